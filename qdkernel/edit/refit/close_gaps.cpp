/*
 * Closes the gaps between successive SP-curves of a loop by bending their ends, in the parameter
 * plane, onto a common point. Each such curve is first copied into a 2-D B-curve that runs with
 * its fin; shifting by periods, moving into range and bending then work on these copies, in that
 * order. The copies are stored back before precisions are looked at, as vertices and edges have to
 * cover the curves as attached. Fins without an SP-curve are passed over, and no joint next to one
 * is touched.
 */
#include "qdkernel/edit/refit/close_gaps.h"

#include "qdkernel/edit/precision/edge_precision.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/spline/exact_form.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/query/domain/chart.h"
#include "qdkernel/topol/attachment.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Of a curve's length: the widest gap that may be closed at one of its ends.
constexpr double kWidestGap = 0.5;
// In gaps: how far off the crossing of the two end tangents may be for the curves to meet there.
constexpr double kCrossingReach = 2;

// The SP-curve of a fin as a clamped 2-D curve that runs with the fin.
class FinTrace {
 public:
  // Needs a fin that HasTrace accepts, as the course and its SP-curve are taken without a test. A
  // course against its curve is mirrored here and mirrored back in Store, so that in between the
  // last vertex is where the fin ends.
  explicit FinTrace(Fin fin) : fin_(fin), course_(*OwnCourse(fin)) {
    data_ = *ExactBCurve(*Untrimmed(*course_.curve).As<SpCurve>()->uv_curve(), course_.interval);
    if (!course_.sense) data_ = Mirrored(data_);
  }

  Fin fin() const { return fin_; }
  bool bent() const { return bent_; }
  double length() const { return Length(*course_.curve, course_.interval); }
  Vec2 End(bool at_end) const {
    return InPlane((at_end ? data_.vertices.back() : data_.vertices.front()).point());
  }
  Vec2 Tangent(bool at_end) const {
    const BCurve curve(data_);
    return InPlane(
        curve.Tangent(curve.interval().At(at_end), at_end ? Side::kBelow : Side::kAbove));
  }
  UvBox Box() const {
    const Box3 box = BCurve(data_).Bounds(data_.knots.interval());
    return {{box.min.x, box.max.x}, {box.min.y, box.max.y}};
  }

  // Moves the whole curve without marking it bent: a move by periods leaves its path in space as
  // it was, so CoverNewCurves need not look at it.
  void Shift(Vec2 shift) {
    if (NormSquared(shift) < Square(kParameterResolution)) return;
    // Vertices are homogeneous, with xyz already multiplied by the weight, so the shift is too.
    for (Vec4& vertex : data_.vertices) vertex.xyz += InSpace(shift) * vertex.w;
    changed_ = true;
  }

  // An end that moves back is cut, so that the curve cannot fold; the rest is made up by moving
  // vertices, the nearer the end the more.
  void MoveEnd(bool at_end, Vec2 target) {
    BCurveData curve = at_end ? data_ : Mirrored(data_);
    const Interval range = curve.knots.interval();
    const Interval last_half{range.mid(), range.high};
    const double cut = NearestFrom(BCurve(curve), InSpace(target), range.high, last_half).t;
    if (cut < range.high) curve = Cut(curve, {range.low, cut});
    const Vec3 miss = InSpace(target) - curve.vertices.back().point();
    double distance = 0;
    // With a miss of 0.1 the move dies away over 1.0 along the control polygon: the end vertex
    // takes all of it, one 0.25 back takes 0.75. The first vertex is never reached, so the other
    // end stays put.
    for (size_t i = curve.vertices.size() - 1; i > 0 && distance <= kFade * Norm(miss); --i) {
      const double step = Distance(curve.vertices[i].point(), curve.vertices[i - 1].point());
      const double share = distance > 0 ? 1 - distance / (kFade * Norm(miss)) : 1;
      curve.vertices[i].xyz += miss * (share * curve.vertices[i].w);
      distance += step;
    }
    // An end that moved may no longer match the other one, so a periodic curve becomes a plain
    // one.
    curve.knots.periodic = false;
    curve.DeriveClosure();
    data_ = at_end ? curve : Mirrored(curve);
    changed_ = bent_ = true;
  }

  void Store() const {
    if (!changed_) return;
    const auto uv_curve = std::make_shared<BCurve>(course_.sense ? data_ : Mirrored(data_));
    const auto curve = std::make_shared<SpCurve>(fin_.face().surface().shared(), uv_curve);
    AttachCurveOver(fin_, CurveEntity::Create(curve), course_.sense, curve->interval());
  }

 private:
  // In lengths of the move: the stretch over which it dies away.
  static constexpr double kFade = 10;

  Fin fin_;
  Course course_;
  BCurveData data_;
  bool changed_ = false, bent_ = false;
};

bool HasTrace(Fin fin) {
  const std::optional<Course> course = HasCurveInFace(fin) ? OwnCourse(fin) : std::nullopt;
  return course && Untrimmed(*course->curve).As<SpCurve>() &&
         course->interval.length() > kParameterResolution;
}

// Where the tangents cross if that is near, which leaves both curves their shape; else half-way.
Vec2 MeetingPlace(Vec2 end, Vec2 arriving, Vec2 start, Vec2 leaving) {
  const Vec2 middle = Lerp(end, start, 0.5);
  // Parallel tangents divide by zero; the result is then not finite, the comparison fails and the
  // middle is taken. With end (0, 0) arriving along (1, 0) and start (1, 1) leaving along (0, 1),
  // the crossing is (1, 0), about 0.71 from the middle and within 2 * 1.41.
  const Vec2 crossing = end + arriving * (Cross(start - end, leaving) / Cross(arriving, leaving));
  return Distance(crossing, middle) <= kCrossingReach * Distance(end, start) ? crossing : middle;
}

class GapCloser {
 public:
  GapCloser(Loop loop, const GapClosing& options)
      : options_(options), chart_(loop.face().surface().shared()) {
    for (const Fin fin : loop.fins()) {
      if (HasTrace(fin)) traces_.emplace_back(fin);
    }
  }

  std::vector<Vertex> Close() {
    if (options_.unwrap) Unwrap();
    if (options_.into_range) MoveIntoRange();
    for (size_t i = 0; i < traces_.size(); ++i) {
      // A loop with a single trace meets itself here: `trace` and `next` are then the same object.
      FinTrace &trace = traces_[i], &next = traces_[(i + 1) % traces_.size()];
      if (trace.fin().next() == next.fin()) CloseJoint(trace, next);
    }
    for (const FinTrace& trace : traces_) trace.Store();
    return CoverNewCurves();
  }

 private:
  const Surface& surface() const { return chart_.surface(); }

  // Along a pole there is no telling which period comes next, so the loop starts afresh there.
  void Unwrap() {
    size_t first = 0;
    for (size_t i = 0; i < traces_.size(); ++i) {
      if (IsAtPole(traces_[i].End(false), traces_[i].fin())) first = i;
    }
    // The step back to `first` is left out, so a loop that runs round a periodic surface keeps its
    // jump of a period there.
    for (size_t k = 1; k < traces_.size(); ++k) {
      FinTrace& trace = traces_[(first + k) % traces_.size()];
      const FinTrace& before = traces_[(first + k - 1) % traces_.size()];
      if (before.fin().next() != trace.fin() || IsAtPole(trace.End(false), trace.fin())) continue;
      trace.Shift(surface().Near(trace.End(false), before.End(true)) - trace.End(false));
    }
  }

  void MoveIntoRange() {
    UvBox box;
    for (const FinTrace& trace : traces_) box.Include(trace.Box());
    // One shift for the whole loop, so that the joins made by Unwrap survive.
    for (FinTrace& trace : traces_) trace.Shift(surface().Wrap(box.mid()) - box.mid());
  }

  bool IsAtPole(Vec2 uv, Fin leaving) const {
    const double reach =
        ReachOf(leaving.start() ? leaving.start().precision() : leaving.edge().precision());
    return std::ranges::any_of(surface().poles(), [&](const Pole& pole) {
      return Distance(pole.position, surface().Position(uv)) <= reach;
    });
  }

  void CloseJoint(FinTrace& trace, FinTrace& next) {
    // With a period of 360, an end at 359 and a start at 1 give a start of 361 and a jump of -360.
    // The meeting place is found as if the curves lay side by side, and `next` gets it with the
    // jump added.
    const Vec2 end = trace.End(true), start = chart_.Near(next.End(false), end);
    const Vec2 seam_jump = next.End(false) - start;
    const double gap = Distance(chart_.Position(end), chart_.Position(start));
    if ((options_.in_uv ? Distance(end, start) : gap) <= options_.tolerance ||
        IsAtPole(end, next.fin()))
      return;
    Require(gap <= kWidestGap * std::min(trace.length(), next.length()), QK_ERROR_tolerance_not_met,
            trace.fin().tag());

    Vec2 place =
        surface().Confine(MeetingPlace(end, trace.Tangent(true), start, next.Tangent(false)));
    // The place must lie in the surface's range on both sides of a seam.
    place = surface().Confine(place + seam_jump) - seam_jump;
    trace.MoveEnd(true, place);
    next.MoveEnd(false, place + seam_jump);
    if (next.fin().start()) joints_.push_back(next.fin().start());
  }

  std::vector<Vertex> CoverNewCurves() {
    SortUnique(joints_);
    std::vector<Vertex> moved;
    for (const Vertex vertex : joints_) {
      if (!options_.move_vertices || !vertex.point()) continue;
      const Vec3 before = vertex.position();
      if (OptimiseVertex(vertex, kInfinity) && vertex.position() != before) moved.push_back(vertex);
    }
    // Vertices have moved by now, so precisions grow from their final positions; an edge that
    // still misses its curves becomes tolerant.
    for (const FinTrace& trace : traces_) {
      if (!trace.bent()) continue;
      const Edge edge = trace.fin().edge();
      const bool covered = GrowVerticesOf(edge, kInfinity) &&
                           (CoversItsGap(edge) || MakeEdgeTolerant(edge, kInfinity));
      Require(covered, QK_ERROR_bad_tolerance, edge.tag());
    }
    return moved;
  }

  const GapClosing& options_;
  const Chart chart_;
  std::vector<FinTrace> traces_;
  std::vector<Vertex> joints_;
};

}  // namespace

std::vector<Vertex> CloseGaps(Loop loop, const GapClosing& options) {
  if (std::ranges::none_of(loop.fins(), HasTrace)) return {};
  return GapCloser(loop, options).Close();
}

}  // namespace qk
