/*
 * Answers geometric questions about an edge by going from its tag to its curve, fins, vertices or
 * faces and evaluating there. Intervals are found by placing the edge's vertices on a curve
 * through the functions of nearest.h and vertices.h. MakeWallSurfaceAtEdge builds on the others:
 * EdgeIntervalByVertices gives EdgeMeanSurfaceNormal its span, and the mean normal gives the plane
 * or the sweep its direction. No state is kept here between calls; the one stored value, a length,
 * belongs to the caller.
 */
#include "core/math/model/edges.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/model/entities.h"
#include "core/math/model/nearest.h"
#include "core/math/model/vertices.h"
#include "core/math/solver_tolerances.h"
#include "qk/derived_geom.h"
#include "qk/part.h"
#include "qk/topology.h"

namespace qmr {
namespace {

constexpr double kPassingPrecision = 1e-5;
constexpr int kResetThrew = -2;
constexpr int kVertexNotPlaced = 1;

// Spans, not points: both ends are sampled, so five spans give six normals, of which at least four
// must succeed.
constexpr int kNormalSpans = 5;
constexpr int kMaxFailedNormals = 2;
constexpr int kDeviationSpans = 10;

Interval Ascending(double a, double b) { return {std::min(a, b), std::max(a, b)}; }

// Goes from the curve's point to the nearest point of the surface and takes the normal at the
// parameters found there, so the curve need not lie exactly on the surface. Null when any of the
// three steps fails.
std::optional<Vector3> NormalBeside(Tag curve, double t, Tag surf) {
  Vector3 point, normal;
  QKRangeResult range;
  if (ToQKApi::Curve::Eval(curve, t, point) != 0 ||
      ToQKApi::Geom::RangeVector(surf, point, &range) != 0)
    return std::nullopt;
  const Vector2 uv = range.parameters;
  if (ToQKApi::Surf::EvalNormalAt(surf, uv.u, uv.v, normal) != 0) return std::nullopt;
  return normal;
}

// The class is tested before each ask, so a curve is asked only for the form of its own class.
std::optional<QK_FRAME_t> FrameOfConic(Tag curve) {
  const QK_CLASS_t curve_class = ClassOf(curve);
  if (QK_CIRCLE_sf_t circle; curve_class == QK_CLASS_circle && QK_CIRCLE_ask(curve, &circle) == 0)
    return circle.frame;
  if (QK_ELLIPSE_sf_t ellipse;
      curve_class == QK_CLASS_ellipse && QK_ELLIPSE_ask(curve, &ellipse) == 0)
    return ellipse.frame;
  return std::nullopt;
}

// The plane of a conic that holds the direction, added to the face's body; or null.
Tag MakePlaneOfConic(Tag curve, const Vector3& direction, Tag face) {
  const std::optional<QK_FRAME_t> frame = FrameOfConic(curve);
  // The direction lies in the conic's plane when it is square to the frame's axis. For unit
  // vectors the dot product is the sine of the angle out of that plane, which for small angles can
  // be held against an angular tolerance.
  if (!frame || std::abs(VectorDot(direction, frame->axis)) > SolverTolerances().angular)
    return kNullTag;
  Tag plane = kNullTag, body = kNullTag;
  if (ToQKApi::CreatePlane(*frame, plane) != 0) return kNullTag;
  if (ToQKApi::Face::AskBody(face, body) == 0 && QK_PART_add_geoms(body, 1, &plane) == 0)
    return plane;
  // A plane that the body did not take has no owner here, so it is deleted rather than left over.
  ToQKApi::DeleteEntity(plane);
  return kNullTag;
}

}  // namespace

double EdgePrecision(Tag edge) {
  double precision = 0;
  ToQKApi::Edge::AskPrecision(edge, precision);
  return precision;
}

int ResetOpenEdgePrecision(Tag edge) {
  try {
    int n_faces = 0;
    if (int code = ToQKApi::Edge::CountFaces(edge, n_faces)) return code;
    if (n_faces != 1) return kFailed;
    // The reset is tried even where the edge could not be made tolerant; the first failure answers.
    const int set = ToQKApi::Edge::SetPrecision(edge, kPassingPrecision, false);
    const int reset = ToQKApi::Edge::ResetPrecision(edge);
    return set != 0 ? set : reset;
  } catch (...) {
    // This has to come first: what it rethrows leaves before the thread is tidied and before a
    // code is returned.
    RethrowIfJumpOrClientException();
    QK_THREAD_tidy();
    return kResetThrew;
  }
}

bool AskEdgeCurveOrFinCurve(Tag edge, Tag& curve) {
  ToQKApi::Edge::AskCurve(edge, curve);
  if (curve != kNullTag) return true;
  std::vector<Tag> fins;
  ToQKApi::Edge::AskFins(edge, fins);
  // With a fin the answer is true even if the fin's curve comes back null, so a caller has to test
  // the tag itself.
  if (!fins.empty()) ToQKApi::Fin::AskCurve(fins.front(), curve);
  return !fins.empty();
}

bool AskFinCurveOrEdgeCurve(Tag fin, Tag& curve) {
  ToQKApi::Fin::AskCurve(fin, curve);
  if (Tag edge; curve == kNullTag && ToQKApi::Fin::AskEdge(fin, edge) == 0)
    ToQKApi::Edge::AskCurve(edge, curve);
  return true;
}

bool AskFinEdgeVertices(Tag fin, Tag vertices[2]) {
  vertices[0] = vertices[1] = kNullTag;
  Tag edge = kNullTag;
  if (ToQKApi::Fin::AskEdge(fin, edge) != 0 || ToQKApi::Edge::AskVertices(edge, vertices) != 0)
    return false;
  // The vertices come in the edge's direction, and a negative fin runs against it. For an edge
  // from A to B such a fin gets B, A. The edge's order stands when the sense cannot be asked.
  if (bool positive; AskFlag(positive, QK_FIN_is_positive, fin) == 0 && !positive)
    std::swap(vertices[0], vertices[1]);
  return true;
}

int AskEdgeFaceSurfs(Tag edge, Tag& surf_1, Tag& surf_2) {
  surf_1 = surf_2 = kNullTag;
  std::vector<Tag> faces;
  if (int code = ToQKApi::Edge::AskFaces(edge, faces)) return code;
  // An edge without faces, or with three or more, is refused before any surface is asked, so both
  // surfaces are then null.
  if (faces.empty() || faces.size() > 2) return kFailed;
  if (int code = ToQKApi::Face::AskSurf(faces[0], surf_1)) return code;
  return faces.size() == 2 ? ToQKApi::Face::AskSurf(faces[1], surf_2) : 0;
}

bool PointAtEdgeFraction(Tag edge, double fraction, Vector3& point) {
  point = {};
  Tag curve = kNullTag;
  Interval interval;
  bool same_sense = true;
  if (ToQKApi::Edge::AskCurveIntervalAndSense(edge, curve, interval, same_sense) != 0) return false;
  // An edge that runs against its curve starts at the high end, so the fraction is counted down
  // from there. On the interval 2 to 6, a fraction of 0.25 gives parameter 3 with the curve and 5
  // against it.
  const double along = interval.Length() * fraction;
  return ToQKApi::Curve::Eval(curve, same_sense ? interval.low + along : interval.high - along,
                              point) == 0;
}

bool EdgeWrapperLength(Tag edge, double& held_length, double& length) {
  length = 0;
  if (held_length < 0) {
    Tag curve = kNullTag;
    Interval interval;
    if (ToQKApi::Edge::AskCurveAndInterval(edge, curve, interval) != 0) return false;
    double measured = 0;
    const int code = ToQKApi::Curve::FindLength(curve, interval, measured);
    // These two codes describe a curve without extent, which is an answer and not a failure. The 0
    // is stored, so later calls do not measure again; after any other failure the held length
    // stays negative and the next call tries once more.
    const bool collapsed = code == QK_ERROR_empty_interval || code == QK_ERROR_zero_length;
    if (code != 0 && !collapsed) return false;
    held_length = collapsed ? 0 : measured;
  }
  length = held_length;
  return true;
}

int EdgeIntervalByVertices(Tag edge, Tag curve, Interval& interval) {
  Tag start = kNullTag, end = kNullTag;
  ToQKApi::Edge::AskVertexPair(edge, start, end);
  if (start == kNullTag || end == kNullTag) {
    ToQKApi::Curve::AskInterval(curve, interval);
    return 0;
  }
  double t_start = 0, t_end = 0, distance = 0;
  GeomRangeToPoint(VertexPositionRaw(start), curve, t_start, distance);
  const int code = GeomRangeToPoint(VertexPositionRaw(end), curve, t_end, distance);
  // Sorting loses which parameter belongs to the start vertex; a caller that needs the direction
  // has to ask for the sense separately.
  interval = Ascending(t_start, t_end);
  return code;
}

int EdgeIntervalOnCurve(Tag curve, Tag edge, Interval& interval, double end_distances[2]) {
  interval = {};
  end_distances[0] = end_distances[1] = 0;
  Tag vertices[2];
  Interval range;
  bool periodic = false;
  if (int code = ToQKApi::Edge::AskVertices(edge, vertices)) return code;
  if (int code = ToQKApi::Curve::AskParamPeriodic(curve, range, periodic)) return code;
  if (vertices[0] == kNullTag || vertices[0] == vertices[1]) {
    interval = range;
    return 0;
  }

  double t_middle = 0, t[2];
  // Two points cut a periodic curve into two arcs. The middle of the edge is placed on the curve
  // to tell which of them the edge covers.
  if (Vector3 middle; periodic && PointAtEdgeFraction(edge, 0.5, middle)) {
    if (int code = CurveParamOfPoint(curve, middle, t_middle)) return code;
  }
  for (int end : {0, 1}) {
    Vector3 position;
    if (!VertexPosition(vertices[end], position) ||
        CurveParamNearPoint(curve, position, t[end], end_distances[end]) != 0) {
      return kVertexNotPlaced;
    }
  }
  interval = Ascending(t[0], t[1]);
  // When the middle is outside the ascending interval, the edge takes the other arc, through the
  // seam. With a range of 0 to 10, ends at 2 and 8 and the middle at 9.5, the result is 8 to 12,
  // so the high end may lie past the range.
  if (periodic && !interval.Contains(t_middle, kParamResolution))
    interval = {interval.high, interval.low + range.Length()};
  return interval.Length() < kLinearResolution ? ToQKApi::Curve::AskInterval(curve, interval) : 0;
}

int EdgeMeanSurfaceNormal(Tag edge, Tag face, Vector3& normal) {
  normal = {};
  Tag curve = kNullTag, surf = kNullTag;
  Interval interval;
  if (ToQKApi::Edge::AskCurve(edge, curve) != 0 || curve == kNullTag ||
      ToQKApi::Face::AskSurf(face, surf) != 0 ||
      EdgeIntervalByVertices(edge, curve, interval) != 0) {
    return kFailed;
  }
  Vector3 sum;
  int failures = 0;
  for (int k = 0; k <= kNormalSpans; ++k) {
    const std::optional<Vector3> sample =
        NormalBeside(curve, interval.low + k * interval.Length() / kNormalSpans, surf);
    // A failed sample adds zero, which leaves the direction to the others. The sum is never
    // divided by a count, because only its direction is kept.
    sum += sample.value_or(Vector3{});
    failures += !sample;
  }
  if (failures > kMaxFailedNormals) return kFailed;
  normal = VectorUnit(sum);
  return 0;
}

// Sampling can miss a bulge between two points, so the result is a lower bound on the true
// deviation. On an interval from 0 to 5 the samples are 0.5 apart. The first failure ends the
// walk, and `max_distance` then covers only the points before it.
int MaxCurveSurfaceDeviation(Tag curve, const Interval& interval, Tag face, double& max_distance) {
  max_distance = 0;
  Tag surf = kNullTag;
  if (int code = ToQKApi::Face::AskSurf(face, surf)) return code;
  const double step = interval.Length() / kDeviationSpans;
  for (int k = 0; k <= kDeviationSpans; ++k) {
    Vector3 point;
    double distance = 0;
    if (int code = ToQKApi::Curve::Eval(curve, interval.low + k * step, point))
      return code;
    if (int code = ToQKApi::Geom::RangeVectorDistance(surf, point, distance)) return code;
    max_distance = std::max(max_distance, distance);
  }
  return 0;
}

int MakeWallSurfaceAtEdge(Tag edge, Tag& surf) {
  surf = kNullTag;
  std::vector<Tag> faces;
  Vector3 normal;
  Tag curve = kNullTag;
  // The count is tested before `faces[0]` is read, so the order of these conditions matters.
  if (ToQKApi::Edge::AskFaces(edge, faces) != 0 || faces.size() != 1 ||
      EdgeMeanSurfaceNormal(edge, faces[0], normal) != 0 ||
      ToQKApi::Edge::AskCurve(edge, curve) != 0) {
    return kFailed;
  }
  // The plane serves only where the face's normal lies in the plane of the conic. For a circle on
  // a flat face the normal runs along the circle's axis, the dot product is 1 in size, and the
  // sweep is used instead. The swept surface is not added to the body here, as the plane is.
  surf = MakePlaneOfConic(curve, normal, faces[0]);
  if (surf == kNullTag) QK_CURVE_sweep(curve, normal, &surf);
  return surf == kNullTag ? kFailed : 0;
}

}  // namespace qmr
