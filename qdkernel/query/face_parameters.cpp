/*
 * Reads the type of a loop, the outer loop, the fit to the uv box and the path of a fin from the
 * face's domain; for a mesh, loops are ranked by area instead. FinPath keeps the domain alive
 * because it points at arcs inside it, and settles one shift on construction that At and Box add
 * to what the arcs give.
 */
#include "qdkernel/query/face_parameters.h"

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/samples.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Twice the area that the loop shows from the side where it shows most.
double ShownArea(Loop loop) {
  std::vector<Vec3> points;
  for (const Fin fin : loop.fins()) std::ranges::copy(PointsAlong(fin, 1), back_inserter(points));
  Vec3 area;
  // Triangles fan out from the first point. A unit square gives two cross products of length 1, so
  // 2 in all; fewer than three points give 0.
  for (size_t i = 2; i < points.size(); ++i) {
    area += Cross(points[i - 1] - points[0], points[i] - points[0]);
  }
  return Norm(area);
}

Loop LargestLoop(Face face) {
  std::vector<Loop> loops = face.loops();
  std::erase_if(loops, [](Loop loop) { return !loop.first_fin(); });
  return loops.empty() ? Loop() : std::ranges::max(loops, {}, ShownArea);
}

bool RunsAlongSide(const Chart& chart, const UvArc& arc, int segment, const UvBox& box) {
  const UvSample &a = arc.samples[segment], &b = arc.samples[segment + 1];
  const std::array places{a.uv, arc.At(chart, segment, 0.5 * (a.t + b.t)).uv, b.uv};
  const double reach = ReachOf(arc.fin.edge());
  const auto is_along = [&](int direction, double value) {
    return std::ranges::all_of(places, [&](Vec2 uv) {
      // The gap is measured to halfway and doubled: a whole period from the side the surface is
      // back at the same point, and the full distance would be zero.
      const Vec2 halfway = UvWith(direction, 0.5 * (uv[direction] + value), uv[1 - direction]);
      return 2 * Distance(chart.Position(uv), chart.Position(halfway)) <= reach;
    });
  };
  return is_along(kU, box.u.low) || is_along(kU, box.u.high) || is_along(kV, box.v.low) ||
         is_along(kV, box.v.high);
}

}  // namespace

int LoopType(Loop loop) {
  if (!loop.first_fin()) return QK_LOOP_type_vertex;
  if (!IsMeshFace(loop.face())) return DomainOf(loop.face())->Find(loop).type;
  return loop == LargestLoop(loop.face()) ? QK_LOOP_type_outer : QK_LOOP_type_inner;
}

Loop OuterLoop(Face face) {
  if (IsMeshFace(face)) return LargestLoop(face);
  const auto domain = DomainOf(face);
  return domain->outer_loop() ? domain->outer_loop()->loop : Loop();
}

bool FillsUvBox(Face face) {
  if (IsMeshFace(face)) return false;
  const auto domain = DomainOf(face);
  // Depends on the order of the Closure values.
  if (domain->closure() > FaceDomain::Closure::kSides) return false;
  for (const UvArc& arc : domain->boundary()) {
    for (int i = 0; arc.fin && i < arc.segment_count(); ++i) {
      if (!RunsAlongSide(domain->chart(), arc, i, domain->extent())) return false;
    }
  }
  return true;
}

FinPath::FinPath(Fin fin) : domain_(DomainOf(fin.face())) {
  for (const UvArc& arc : domain_->Find(fin.loop()).arcs) {
    if (arc.fin == fin && arc.curve) arcs_.push_back(&arc);
  }
  Require(!arcs_.empty(), QK_ERROR_missing_geometry, fin.tag());
  const Chart& chart = domain_->chart();
  const UvArc& first = *arcs_.front();
  if (first.plan) {
    shift_ = chart.Near(first.front().uv, InPlane(first.plan->Position(first.front().t))) -
             first.front().uv;
    return;
  }
  constexpr double kInwardStep = 1e-6;  // of the way to the middle of the face
  // Box is called while the shift is still zero. The small step inward takes a path on a seam to
  // the face's side before it is wrapped.
  const Vec2 inside = Lerp(Box().mid(), domain_->Find(fin.loop()).Box().mid(), kInwardStep);
  // With a base range of 0 to 10, a middle at 13 wraps to 3 and the shift is -10.
  shift_ = chart.Near(Vec2{}, chart.Wrap(inside) - inside);
}

Vec2 FinPath::At(double t) const {
  // A parameter between arcs goes to the nearest: with [0, 2] and [3, 5], 2.2 is taken at 2.
  const UvArc* arc = std::ranges::min(arcs_, {}, [&](const UvArc* candidate) {
    return std::abs(candidate->interval().Clamp(t) - t);
  });
  return arc->At(domain_->chart(), arc->interval().Clamp(t)).uv + shift_;
}

UvBox FinPath::Box() const {
  UvBox box;
  for (const UvArc* arc : arcs_) box.Include(arc->Box());
  return {box.u.Shifted(shift_.u), box.v.Shifted(shift_.v)};
}

}  // namespace qk
