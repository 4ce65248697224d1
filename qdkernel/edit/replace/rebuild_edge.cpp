/*
 * Finds geometry for an edge whose faces may have new surfaces. It keeps what already fits, or
 * else tries a wished curve, then an exact intersection of the surfaces, and last a tolerant edge
 * with a curve in each face and a precision that covers the gap between them. Attempts that may
 * fail halfway run in transactions, so that the next starts from the same state. The helpers at
 * the end serve the caller, which uses them to choose a search distance and to split an edge that
 * has no curve in one piece.
 */
#include "qdkernel/edit/replace/rebuild_edge.h"

#include "qdkernel/check/edge_fit.h"
#include "qdkernel/edit/precision/exact_edge.h"
#include "qdkernel/edit/split_edge.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fit/sp_curve_fit.h"
#include "qdkernel/geom/intersect/intersection_curve.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/entity_of.h"
#include "qk/errors.h"

namespace qk {
namespace {

constexpr std::array kProbeFractions{0.1, 0.37, 0.63, 0.9};

// Fin curves are fitted to a share of the gap that they must span anyway. Finer than kFineFit they
// would only copy the flaws of their sources, unless the ceiling demands it.
constexpr double kFitShareOfGap = 0.05;
constexpr double kFitShareOfCeiling = 0.05;
constexpr double kFineFit = 5e-8;
constexpr double kFinestFit = kLinearResolution / 5;

bool IsSimple(const Curve& curve) {
  const Curve& basis = Untrimmed(curve);
  return basis.As<Line>() || AsConic(basis);
}

// Whether the edge is exact and its curve lies in its faces, whatever its vertices say.
bool CurveFits(Edge edge) {
  if (edge.is_tolerant() || !edge.curve() || !ExactEdgeOnMesh(edge).empty()) return false;
  const std::vector<Course> courses = CoursesAlong(edge);
  // More than one course, or one that runs backwards, means that the curve does not serve the edge
  // as it stands.
  return courses.size() == 1 && !courses.front().backwards && CoversItsGap(edge);
}

bool FinCurvesFit(Edge edge) {
  return edge.is_tolerant() && !edge.curve() && std::ranges::all_of(edge.fins(), HasCurveInFace) &&
         CoversItsGap(edge);
}

bool ReachesItsVertices(Edge edge) {
  return edge.is_ring() || std::ranges::all_of(std::array{false, true}, [&](bool at_end) {
           return EndGap({edge, at_end}) <= ReachOf(edge.vertex(at_end).precision());
         });
}

// An intersection curve that stays must not keep the surfaces of the past alive.
void RebaseIntersection(Edge edge) {
  // Needs an edge with a curve of its own, so the caller must have found that the curve fits.
  const Course course = *OwnCourse(edge);
  const auto* old = course.curve->As<IntersectionCurve>();
  if (!old) return;
  const SurfaceEntity a = edge.faces().front().surface(), b = edge.faces().back().surface();
  const auto is_present = [&](const SurfacePtr& surface) {
    return (a && surface == a.shared()) || (b && surface == b.shared());
  };
  if (is_present(old->surface_a()) && is_present(old->surface_b())) return;
  // The chart is carried over, so the parameters still hold and the old sense and interval can be
  // used again below. Without two different surfaces there is no intersection to define, and a
  // copy of the chart becomes the curve.
  const CurvePtr curve =
      a && b && a != b ? std::make_shared<IntersectionCurve>(a.shared(), b.shared(), old->chart())
                       : AsCurve(old->chart()->Clone());
  AttachCurveOver(edge, CurveEntity::Create(curve), course.sense, course.interval);
}

class EdgeBuilder {
 public:
  EdgeBuilder(Edge edge, const EdgeTask& task) : edge_(edge), task_(task) {}

  EdgeOutcome Build() const {
    const EdgeWish* wish = task_.wish;
    if (!wish || !wish->curve || Has(*wish->curve)) {
      // A wish without a curve asks for a new one even if the present one fits. So does a wish for
      // the curve that a tolerant edge already has. An edge that stays is never started afresh.
      const bool afresh = wish && !task_.stays && (!wish->curve || edge_.is_tolerant());
      return FromPresentCurves(afresh, !task_.stays);
    }
    {
      Transaction attempt;
      // A binding wish forbids the intersection, which would put another curve in place of the
      // wished one. If the attempt fails, the edge gets its former curves back before the line
      // after this block goes on.
      if (Install(wish->curve) &&
          FromPresentCurves(false, !task_.stays && !wish->binding) != EdgeOutcome::kNoCurve) {
        attempt.Keep();
        return EdgeOutcome::kRebuilt;
      }
    }
    return wish->binding ? EdgeOutcome::kBadCurveWished : FromPresentCurves(false, !task_.stays);
  }

 private:
  EdgeOutcome FromPresentCurves(bool afresh, bool intersect) const {
    const bool curve_fits = CurveFits(edge_), fin_curves_fit = FinCurvesFit(edge_);
    // A line or conic that fits counts as settled even when a fresh curve is asked for.
    const bool settled =
        curve_fits ? !afresh || IsSimple(edge_.curve().value()) : fin_curves_fit && !afresh;
    if (!settled || !ReachesItsVertices(edge_)) {
      // An edge with no course at all is intersected even if it should stay, since there is
      // nothing to keep.
      if ((intersect || !CourseOf(edge_)) && Intersect()) return EdgeOutcome::kRebuilt;
      if (!curve_fits && MakeTolerant()) return EdgeOutcome::kRebuilt;
    }
    if (curve_fits) RebaseIntersection(edge_);
    // An edge that fits but stops short of its vertices is still kept if neither attempt worked.
    // Closing the distance is then left to the vertices' balls.
    return curve_fits || fin_curves_fit ? EdgeOutcome::kKept : EdgeOutcome::kNoCurve;
  }

  bool Has(const Curve& curve) const {
    // Compares the curve objects, not their shapes: an equal copy counts as another curve.
    return std::ranges::any_of(CoursesAlong(edge_),
                               [&](const Course& course) { return course.curve.get() == &curve; });
  }

  // Makes `curve` the edge's only one, if it runs from vertex to vertex.
  bool Install(const CurvePtr& curve) const {
    // Must be read before the new curve is attached, as it tells which way the edge ran.
    const std::optional<Course> before = CourseOf(edge_);
    const auto runs_with_edge = [&] {
      // Ends cannot give the direction of a ring or on a closed curve, so the tangents are
      // compared at the old middle.
      if (before && (!edge_.is_open() || curve->closed())) {
        const double foot = Nearest(*curve, before->Position(0.5)).t;
        return Dot(curve->Tangent(foot), before->Tangent(before->At(0.5))) >= 0;
      }
      return BoundsBetween(*curve, edge_.start(), edge_.end()).length() > 0;
    };
    AttachCurve(edge_, EntityOf(curve), runs_with_edge());
    // Fin curves and a nominal curve belong to the old shape and would contradict the new one.
    for (const CurveSlot slot : SlotsOf(edge_)) {
      if (slot.role() != Role::kEdgeCurve) DiscardCurve(slot);
    }
    edge_.set_precision(kExactPrecision);
    const Course course = *OwnCourse(edge_);
    return !course.backwards && course.interval.length() > 0 &&
           ReachesVertices(course, edge_, task_.reach);
  }

  bool Intersect() const {
    // The precision of a free edge says how far off its future partner may lie.
    if (edge_.is_laminar() && edge_.is_tolerant()) return false;
    const ResetOptions options{task_.reach, /*prefer_nominal=*/true, task_.search};
    try {
      return MakeEdgeExact(edge_, options) == ResetOutcome::kDone;
    } catch (const Failure& failure) {
      // A search that cannot follow the surfaces still leaves the tolerant form.
      if (failure.code != QK_ERROR_tolerance_not_met) throw;
      return false;
    }
  }

  // Tracing every fin from its own past keeps the faces' outlines. Tracing the others from one fin
  // gives the least gap.
  bool MakeTolerant() const {
    // With no room above the exact precision a tolerant edge is pointless, and without a course
    // there is nothing to trace.
    if (task_.ceiling <= kExactPrecision || !CourseOf(edge_)) return false;
    // A gap of 4e-6 gives 2e-7, and no gap at all 5e-8. A ceiling of 4e-7 would press both down to
    // 2e-8, unless kFinestFit is coarser.
    const double fit =
        std::max(kFinestFit, std::min(std::max(kFitShareOfGap * RoughGap(edge_), kFineFit),
                                      kFitShareOfCeiling * task_.ceiling));
    std::vector<Fin> leaders = edge_.fins();
    // Fins in faces that kept their surfaces lead first, since their curves are the likeliest to
    // be still right.
    std::ranges::stable_partition(leaders, [&](Fin fin) { return !IsChanged(fin); });
    const bool tighten = !task_.stays && !IsChanged(leaders.front()) && HasCurveInFace(leaders[0]);
    // The null fin stands for tracing all fins from the edge's course. For fins f1 and f2 the
    // order is f1, null, f2 if f1 may lead with the curve it has, and otherwise null, f1, f2.
    leaders.insert(leaders.begin() + tighten, Fin());
    return std::ranges::any_of(leaders, [&](Fin leader) {
      Transaction attempt;
      const std::optional<double> moved =
          leader ? TraceFrom(leader, fit) : GiveFinsCurves(edge_, fit);
      // A result too far from the old place, or with a gap above the ceiling, is undone and the
      // next leader tried.
      if (!moved || *moved > task_.reach || !CoverGap()) return false;
      attempt.Keep();
      return true;
    });
  }

  bool IsChanged(Fin fin) const { return task_.changed.contains(fin.face()); }

  // Answers how far the leader's curve lies from where the edge was.
  std::optional<double> TraceFrom(Fin leader, double fit) const {
    // A leader that already has a curve in its face keeps it, and so has moved by nothing.
    std::optional<double> moved = 0;
    if (!HasCurveInFace(leader)) {
      moved = GiveFinCurve(leader, AgainstEdge(leader).value_or(*CourseOf(edge_)), fit);
    }
    if (!moved) return std::nullopt;
    for (const Fin fin : edge_.fins()) {
      if (fin == leader || !fin.face().surface()) continue;
      // The leader has its curve by now, so its course against the edge can be read without a
      // test.
      if (!GiveFinCurve(fin, *AgainstEdge(leader), fit)) return std::nullopt;
    }
    return moved;
  }

  bool CoverGap() const {
    if (!edge_.body().keeps_nominal_curves()) DiscardCurve(edge_);
    if (TakePrecision()) return true;
    // The old course may be too far from the new one to serve as its nominal curve.
    if (!edge_.curve() && !edge_.nominal()) return false;
    DiscardCurve(edge_);
    DiscardCurve(CurveSlot::Nominal(edge_));
    return TakePrecision();
  }

  bool TakePrecision() const {
    const double before = edge_.precision();
    if (!MakeEdgeTolerant(edge_, task_.ceiling)) return false;
    // An edge that stays does not lose precision it already had, nor does a free one, whose
    // precision Intersect reads as a sign of how far off a partner may lie.
    if ((task_.stays || edge_.is_laminar()) && edge_.precision() < before) {
      edge_.set_precision(before);
    }
    return true;
  }

  Edge edge_;
  const EdgeTask& task_;
};

// A surface that closes without being periodic has a seam that a single curve in its parameters
// cannot run across.
bool HasFixedSeam(const Surface& surface) {
  return std::ranges::any_of(std::array{kU, kV}, [&](int direction) {
    return surface.range(direction).closed() && !surface.range(direction).periodic;
  });
}

}  // namespace

EdgeOutcome RebuildEdge(Edge edge, const EdgeTask& task) { return EdgeBuilder(edge, task).Build(); }

std::vector<Vertex> SplitAtFixedSeams(Edge edge, double tolerance) {
  const std::optional<Course> course = CourseOf(edge);
  if (!course) return {};
  std::vector<Vec3> crossings;
  for (const Face face : edge.faces()) {
    if (!face.surface() || !HasFixedSeam(face.surface().value())) continue;
    const std::vector<SpCurveFit> pieces =
        FitSpCurves(*course->curve, course->interval, face.surface().value(), tolerance);
    // The first piece starts where the edge does, so the crossings are the starts of the others.
    // They are kept as points, because splitting changes the edges that parameters would refer to.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      crossings.push_back(course->curve->Position(pieces[i].curve->interval().low));
    }
  }

  std::vector<Edge> pieces{edge};
  std::vector<Vertex> vertices;
  for (const Vec3& crossing : crossings) {
    const Edge piece = std::ranges::min(pieces, {}, [&](Edge candidate) {
      const Course along = RequireCourse(candidate);
      return Nearest(*along.curve, crossing, along.interval).distance;
    });
    const auto is_there = [&](Vertex vertex) {
      // Two faces may report the same crossing, or one may lie at an end of the edge. A second
      // split there would leave a piece of almost no length.
      return vertex && Distance(vertex.position(), crossing) <= vertex.precision() + tolerance;
    };
    if (is_there(piece.start()) || is_there(piece.end())) continue;
    const EdgeSplit split = SplitEdgeNear(piece, crossing);
    vertices.push_back(split.vertex);
    if (split.edge) pieces.push_back(split.edge);
  }
  return vertices;
}

// The largest distance from four points of the edge's course to its faces' surfaces. It is an
// estimate that can miss a wider gap between the probes, and is zero if the edge has no course.
double RoughGap(Edge edge) {
  const std::optional<Course> course = CourseOf(edge);
  double gap = 0;
  for (const Face face : edge.faces()) {
    if (!course || !face.surface()) continue;
    for (const double fraction : kProbeFractions) {
      gap = std::max(gap, Nearest(face.surface().value(), course->Position(fraction)).distance);
    }
  }
  return gap;
}

}  // namespace qk
