/*
 * Measures and looks up things about edges, fins and surfaces through kernel calls, keeping no
 * state between them. The functions mostly stand alone, but EdgesCoincideWithin builds on
 * EdgeLeavesTolerance, and FindOtherSPCurveSurface on AppendFaceFins. Those that return bool use
 * false both for a plain no and for a kernel failure, so a caller cannot tell the two apart.
 */
#include "core/algo/query/edge_queries.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/model/edges.h"
#include "core/math/model/entities.h"
#include "core/math/model/nearest.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The ends and the middle of an edge, or the thirds of a ring.
bool ThreePointsOf(Tag edge, std::array<Vector3, 3>& points) {
  // The end of a ring would repeat its start, so thirds are used: a range of 0 to 3 gives 0, 1 and
  // 2 for a ring, and 0, 1.5 and 3 for an edge with both vertices.
  Tag start, end, curve;
  Interval range;
  if (Edge::AskVertexPair(edge, start, end) != 0 || !AskEdgeCurveOrFinCurve(edge, curve) ||
      Edge::FindInterval(edge, range) != 0)
    return false;
  const auto [lo, hi] = range;
  const std::array<double, 3> at =
      start != kNullTag && end != kNullTag
          ? std::array{lo, (lo + hi) / 2, hi}
          : std::array{lo, (2 * lo + hi) / 3, (lo + 2 * hi) / 3};
  for (int i = 0; i < Count(points); ++i) {
    if (Curve::Eval(curve, at[i], points[i]) != 0) return false;
  }
  return true;
}

// From a vertex of the edge to the other. None when it has no length.
std::optional<Vector3> Chord(Tag edge, Tag from) {
  Tag to;
  Vector3 start, end;
  // Refusing coincident ends keeps ChordAngleAtCommonVertex from dividing by zero.
  if (Edge::AskOtherVertex(edge, from, to) != 0 || Vertex::AskPosition(from, start) != 0 ||
      Vertex::AskPosition(to, end) != 0 || PointsCoincide(start, end))
    return std::nullopt;
  return end - start;
}

// A fin whose curve does not answer as a curve is passed over.
bool FindWholeFinCurveLength(Tag fin, double& length) {
  Tag curve;
  Interval whole;
  bool periodic;
  return Fin::AskCurve(fin, curve) == 0 && Curve::AskInterval(curve, whole) == 0 &&
         Curve::IsPeriodic(curve, periodic) == 0 && Curve::FindLength(curve, whole, length) == 0;
}

}  // namespace

// The points are held against the curve of a without regard to the range of a, so a b that runs
// past the end of a can still pass. False is therefore no proof that the edges coincide.
bool EdgeLeavesTolerance(Tag a, Tag b, double tolerance) {
  Tag curve;
  std::array<Vector3, 3> points;
  return AskEdgeCurveOrFinCurve(a, curve) && ThreePointsOf(b, points) &&
         std::ranges::any_of(points, [&](const Vector3& point) {
           double distance;
           return Geom::RangeVectorDistance(curve, point, distance) == 0 && distance > tolerance;
         });
}

// The three points are the cheap test; one that lies too far off spares the deviation call.
bool EdgesCoincideWithin(Tag a, Tag b, double tolerance) {
  double deviation;
  return !EdgeLeavesTolerance(a, b, tolerance) &&
         Edge::FindDeviation(a, b, deviation, /*check_overlap=*/false, /*ratio_tolerance=*/1) ==
             0 &&
         deviation <= tolerance;
}

bool ChordAngleAtCommonVertex(Tag edge_1, Tag edge_2, double& angle) {
  Tag common, second_common;
  if (Edge::AskCommonVertexPair(edge_1, edge_2, common, second_common) != 0 || common == kNullTag)
    return false;
  const std::optional<Vector3> chord_1 = Chord(edge_1, common);
  const std::optional<Vector3> chord_2 = Chord(edge_2, common);
  if (!chord_1 || !chord_2) return false;
  // Both chords leave the common vertex, so edges that carry straight on give pi and an exact
  // spike gives 0.
  const double cosine =
      VectorDot(*chord_1, *chord_2) / (VectorLength(*chord_1) * VectorLength(*chord_2));
  // For the collinear chords of an exact spike, rounding can put the cosine just out of range.
  angle = std::acos(std::clamp(cosine, -1.0, 1.0));
  return true;
}

bool FindSurfBoundarySideFin(Tag edge, double tolerance, int& side, double& param, Tag& fin) {
  side = kNoSide;
  param = 0;
  fin = kNullTag;
  std::vector<Tag> fins;
  bool tolerant;
  if (Edge::AskFins(edge, fins) != 0 || Edge::IsTolerant(edge, tolerant) != 0) return false;

  double longest = 0;
  for (Tag candidate : fins) {
    int its_side;
    double its_param, length = 0;
    bool covers_side;
    if (Fin::FindSurfBoundarySide(candidate, its_side, its_param, covers_side, tolerance) != 0 ||
        its_side == kNoSide || (tolerant && !FindWholeFinCurveLength(candidate, length)))
      continue;
    // On a tolerant edge a later fin must be longer by more than the resolution: lengths 2, 2 and
    // 3 choose the third, while 2 and 2 keep the first. On any other edge the first match ends the
    // search and no length is measured.
    if (fin != kNullTag && length - longest <= kLinearResolution) continue;
    side = its_side;
    param = its_param;
    fin = candidate;
    longest = length;
    if (!tolerant) break;
  }
  return fin != kNullTag;
}

bool FindTrimmedNominalOwner(Tag edge, Tag& trimmed) {
  trimmed = kNullTag;
  Tag nominal;
  std::vector<Tag> owners;
  if (Edge::AskNmnlCurve(edge, nominal) != 0 || Geom::AskOwners(nominal, owners) != 0) return false;
  // An owner counts only if this edge comes first in its list of edges; for an edge listed second
  // it is passed over.
  const auto found = std::ranges::find_if(owners, [&](Tag owner) {
    std::vector<Tag> edges;
    return IsOfClass(owner, QK_CLASS_trcurve) && Curve::AskEdgesNmnl(owner, edges) == 0 &&
           !edges.empty() && edges.front() == edge;
  });
  if (found != owners.end()) trimmed = *found;
  return trimmed != kNullTag;
}

int OtherFaceOfEdge(Tag face, Tag edge, Tag& other) {
  other = kNullTag;
  std::vector<Tag> faces;
  if (int code = Edge::AskFaces(edge, faces)) return code;
  // Faces A and B give B when asked for A; an edge with one face or three gives kNoOtherFace.
  if (faces.size() != 2 || (faces[0] != face && faces[1] != face)) return kNoOtherFace;
  other = faces[0] == face ? faces[1] : faces[0];
  return QK_ERROR_none;
}

int SurfNormalAtPoint(Tag surf, const Vector3& position, Vector3& normal) {
  constexpr double kFarAway = 0.0001;
  Vector2 uv;
  double distance;
  if (int code = SurfParamOrNearest(position, surf, uv, distance)) return code;
  // A distant point is only traced; the normal at the nearest place is still returned.
  if (distance > kFarAway) DebugTrace(1, "Point far away from surf - %.8f\n", distance);
  return Surf::EvalNormalAt(surf, uv.u, uv.v, normal);
}

// `fins` is not cleared, so what it held stays in front.
void AppendFaceFins(Tag face, std::vector<Tag>& fins) {
  std::vector<Tag> loops, loop_fins;
  Face::AskLoops(face, loops);
  for (Tag loop : loops) {
    Loop::AskFins(loop, loop_fins);
    fins.insert(fins.end(), loop_fins.begin(), loop_fins.end());
  }
}

Tag FindOtherSPCurveSurface(Tag face) {
  Tag own_surf, other = kNullTag;
  Face::AskSurf(face, own_surf);
  std::vector<Tag> fins;
  AppendFaceFins(face, fins);
  for (Tag fin : fins) {
    // `surf` starts as null for each fin, and the last one that differs from the face's own
    // surface wins. Surfaces S (its own), T and S give T, but T followed by a curve with none
    // gives null.
    Tag curve, surf = kNullTag;
    if (Fin::AskCurve(fin, curve) != 0 || curve == kNullTag) continue;
    AskSPCurveSurf(curve, surf);
    if (surf != own_surf) other = surf;
  }
  return other;
}

}  // namespace qmr
