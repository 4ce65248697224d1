// A new curve for an edge: the intersection of the surfaces of its faces.
#include <limits>

#include "core/algo/replace/curve_set.h"
#include "core/algo/surface/surface_queries.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/rollback.h"
#include "core/kernel/curve.h"
#include "core/kernel/face.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/resolution.h"

namespace qmr {
namespace {

enum HintMode { kHintAtMiddle = 1, kHintAtStart = 2 };

void DeleteCurves(const std::vector<Tag>& curves) {
  for (const Tag curve : curves) ToQKApi::Geom::DeleteIfOrphan(curve);
}

// The mean distance from the ball centres to the curve; with `all_or_nothing`, kNoDistance when a
// distance cannot be measured, which otherwise adds nothing.
double MeanDistance(Tag curve, const std::vector<Vector3>& centres, bool all_or_nothing) {
  double sum = 0;
  for (const Vector3& centre : centres) {
    double distance = 0;
    if (RangePointToSurf(centre, curve, distance) == 0) {
      sum += distance;
    } else if (all_or_nothing) {
      return edgefix::kNoDistance;
    }
  }
  return sum / static_cast<double>(centres.size());
}

// Of the intersection curves, the one that runs through the edge's vertices. The others are
// deleted, and all of them when none does.
Tag ChooseCurve(Tag edge, std::vector<Tag>& curves, double tolerance, int version) {
  if (curves.size() == 1) return curves.front();
  if (curves.size() > 2 && !VersionAtLeast(version, Release(33, 0, 4))) {
    DeleteCurves(curves);
    return kNullTag;
  }
  std::vector<Tag> vertices;
  std::vector<Vector3> centres;
  std::vector<double> radii;
  ToQKApi::Edge::AskVertexList(edge, vertices);
  if (VersionAtLeast(version, Release(32, 0, 7)) && !vertices.empty())
    ComputeVertexBalls(vertices, edge, centres, radii, false);
  if (vertices.empty() || centres.empty()) {
    DeleteCurves(curves);
    return kNullTag;
  }

  if (curves.size() == 2) {
    const double s0 = MeanDistance(curves[0], centres, false);
    const double s1 = MeanDistance(curves[1], centres, false);
    if (std::min(s0, s1) - tolerance > kLinearResolution) {
      DeleteCurves(curves);
      return kNullTag;
    }
    const int chosen = s0 - s1 < kLinearResolution ? 0 : 1;
    ToQKApi::Geom::DeleteIfOrphan(curves[1 - chosen]);
    return curves[chosen];
  }

  Tag chosen = kNullTag;
  double best = edgefix::kNoDistance;
  for (const Tag curve : curves) {
    const double mean = MeanDistance(curve, centres, true);
    if (tolerance - mean > kLinearResolution && mean < best) {
      best = mean;
      if (chosen) ToQKApi::Geom::DeleteIfOrphan(chosen);
      chosen = curve;
    } else {
      ToQKApi::Geom::DeleteIfOrphan(curve);
    }
  }
  return chosen;
}

int IntersectFaceSurfaces(Tag edge, Tag surf_1, Tag surf_2, double tolerance, int mode,
                          std::vector<Tag>& curves) {
  Box3 box;
  if (ToQKApi::Topol::FindBox(edge, box) != 0)
    return ToQKApi::Surf::Intersect(surf_1, surf_2, curves);
  BoxGrow(box, tolerance);
  Vector3 hint;
  bool have_hint = false;
  if (mode == kHintAtStart) {
    double precision = 0;
    bool no_vertex = true;
    have_hint = ToQKApi::Edge::AskEndVertexPositionAndPrecision(edge, false, hint, precision,
                                                                no_vertex) == 0 &&
                !no_vertex;
  } else if (mode == kHintAtMiddle) {
    have_hint = ToQKApi::Edge::FindMidPosition(edge, hint) == 0;
  }
  if (have_hint) return ToQKApi::Surf::IntersectNear(surf_1, surf_2, box, hint, curves);
  return ToQKApi::Surf::IntersectInBox(surf_1, surf_2, box, curves);
}

// The faults of the two faces, or a number above any when they cannot be counted.
int FaultsOfFaces(const std::vector<Tag>& faces) {
  int total = 0;
  for (int i = 0; i < 2; ++i) {
    int count = 0;
    if (ToQKApi::Face::CountCheckFaults(faces[i], count) != 0)
      return std::numeric_limits<int>::max();
    total += count;
  }
  return total;
}

// A reversed copy in the curve's partition, or null.
Tag ReversedCopy(Tag curve) {
  Tag copy = kNullTag, reversed = kNullTag;
  if (ToQKApi::Geom::CopyInPartition(curve, copy) != 0 || !copy) return kNullTag;
  ToQKApi::Curve::MakeReversed(copy, reversed);
  ToQKApi::Geom::DeleteIfOrphan(copy);
  return reversed;
}

bool HasLoopFaults(Tag face) {
  int count = 0;
  return ToQKApi::Face::CountFaults18331(face, count) == 0 && count > 0;
}

// Puts the intersection on the edge in place of all its curves. It lies in both surfaces, so a
// tolerant edge, whose fin curves go with the rest, is made exact on it: otherwise it would keep
// its precision with neither the fin curves that such an edge needs nor an exact edge's sound
// curve. A failure leaves the edge as it was.
int AttachAsOnlyCurve(Tag edge, Tag curve, double tolerance) {
  bool tolerant = false;
  if (int code = ToQKApi::Edge::IsTolerant(edge, tolerant)) return code;
  ScopedMark mark;
  int code = ReplaceEdgeAndFinCurves(edge, {.curve = curve}, tolerance, true);
  if (code == 0 && tolerant) code = ToQKApi::Edge::ResetPrecision(edge);
  if (code == 0) mark.Keep();
  return code;
}

}  // namespace

bool RemoveEdgeErrors::RebuildEdgeCurve(Tag& edge, double tolerance, int mode) {
  std::vector<Tag> faces;
  if (ToQKApi::Edge::AskFaces(edge, faces) != 0 || faces.size() < 2) return false;
  Tag surf_1 = kNullTag, surf_2 = kNullTag;
  ToQKApi::Face::AskSurf(faces[0], surf_1);
  ToQKApi::Face::AskSurf(faces[1], surf_2);

  std::vector<Tag> curves;
  if (IntersectFaceSurfaces(edge, surf_1, surf_2, tolerance, mode, curves) != 0 || curves.empty())
    return false;
  Tag chosen = ChooseCurve(edge, curves, tolerance_, version_);
  if (!chosen) return false;

  bool oriented = false;
  if (VersionFrom(28, 1)) {
    Tag out = chosen;
    oriented = OrientCurveLikeEdge(edge, chosen, true, out);
    if (oriented) chosen = out;
  }

  const double working =
      options_->use_repair_tolerance ? options_->repair_tolerance : options_->tolerance;
  int code = AttachAsOnlyCurve(edge, chosen, working);
  if (code != 0) {
    ToQKApi::Geom::DeleteIfOrphan(chosen);
    return false;
  }

  // Unless it could be turned like the old curve, the new one may run the wrong way round. On a
  // line that shows in the edge itself. A closed edge is tried the other way when the loops of
  // both faces object.
  bool open = true;  // A failed test skips the retry.
  if (ToQKApi::Edge::HasFirstTypeToken3650(edge, open) != 0 || oriented || !VersionFrom(30, 1, 2))
    return true;
  if (!open) {
    if (!HasLoopFaults(faces[0]) || !HasLoopFaults(faces[1])) return true;
    Tag reversed = ReversedCopy(chosen);
    if (!reversed) return false;
    code = ReplaceEdgeAndFinCurves(edge, {.curve = reversed}, working, true);
    if (code != 0) ToQKApi::Geom::DeleteIfOrphan(reversed);
    return code == 0;
  }
  // An open edge on a closed curve may bound the other arc of it, which only its faces show. The
  // other way round is kept where it leaves them fewer faults.
  bool periodic = false;
  ToQKApi::Curve::IsPeriodic(chosen, periodic);
  const int faults = periodic ? FaultsOfFaces(faces) : 0;
  if (faults == 0) return true;
  const Tag reversed = ReversedCopy(chosen);
  if (!reversed) return true;
  ScopedMark mark;
  if (ReplaceEdgeAndFinCurves(edge, {.curve = reversed}, working, true) == 0 &&
      FaultsOfFaces(faces) < faults) {
    mark.Keep();
    return true;
  }
  // Given up once rolled back: its end would roll back again, and bring back the deleted curve.
  mark.RollBack();
  mark.Release();
  ToQKApi::Geom::DeleteIfOrphan(reversed);
  return code == 0;
}

bool RemoveEdgeErrors::OrientCurveLikeEdge(Tag edge, Tag curve, bool delete_unreversed, Tag& out) {
  out = curve;
  Tag old_curve = kNullTag;
  if (ToQKApi::Edge::AskCurveOrFinCurve(edge, old_curve) != 0 || !old_curve) return false;
  Tag start = kNullTag, end = kNullTag;
  if (ToQKApi::Edge::AskVertexPair(edge, start, end) != 0) return false;

  Interval old_range, new_range;
  if (ToQKApi::Curve::AskInterval(old_curve, old_range) != 0 ||
      ToQKApi::Curve::AskInterval(curve, new_range) != 0)
    return false;
  double t_old = 0, t_new = 0;
  Vector3 position, foot;
  if (start != end && (start || end)) {
    if (ToQKApi::Vertex::AskPosition(start, position) != 0 &&
        ToQKApi::Vertex::AskPosition(end, position) != 0)
      return false;
    if (ToQKApi::Curve::RangeToPositionInInterval(old_curve, old_range, position, t_old, foot) != 0)
      return false;
  } else {
    t_old = old_range.Middle();
    if (ToQKApi::Curve::Eval(old_curve, t_old, position) != 0) return false;
  }
  if (ToQKApi::Curve::RangeToPositionInInterval(curve, new_range, position, t_new, foot) != 0)
    return false;

  Vector3 old_tangent, new_tangent;
  if (ToQKApi::Curve::EvalTangent(old_curve, t_old, old_tangent) != 0 ||
      ToQKApi::Curve::EvalTangent(curve, t_new, new_tangent) != 0)
    return false;
  if (VectorDot(old_tangent, new_tangent) >= 0) return true;

  Tag reversed = kNullTag;
  if (ToQKApi::Curve::MakeReversed(curve, reversed) != 0 || !reversed) return false;
  out = reversed;
  if (delete_unreversed) ToQKApi::Geom::DeleteIfOrphan(curve);
  return true;
}

}  // namespace qmr
