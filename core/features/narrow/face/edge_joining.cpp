// How the face manager makes one edge of two that face each other across a narrow place: their
// vertices are brought together at both ends and the edges zipped, or, where both are short,
// collapsed into the vertex that they share.
#include <algorithm>

#include "core/algo/sampling/deviation.h"
#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/end_points.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/features/narrow/edge_joins.h"
#include "core/features/narrow/face/face_manager.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;

// A gap measured between the fins off the face may exceed the precisions and the width by this
// much before the edges are taken to be too far apart to join.
constexpr double kGreatestGapFactor = 10;
constexpr double kGapAllowance = 1.05;
constexpr int kGapSamples = 2;
// How far the ball of a collapse may grow past the vertices' own, in tolerances.
constexpr double kCollapseGrowthInTolerances = 20;
// The precision that the first edge is given, when the full gap is refused, as parts of the way
// from its own precision to the gap.
constexpr double kPrecisionSteps[] = {0.8, 0.6, 0.4};

bool IsLaminar(Tag edge) {
  bool laminar;
  return !Edge::HasTypeToken(edge, laminar) && laminar;
}

struct Ball {
  Vector3 centre;
  double radius;
  double precision;  // The greatest of its vertices.
};

// About the ends of all edges at the vertices, and no smaller than their precisions or `least`.
std::optional<Ball> BallAtVertices(std::initializer_list<Tag> vertices, double least) {
  std::vector<Vector3> points;
  double precision = 0;
  for (Tag vertex : vertices) {
    double own;
    if (ToQKApi::Vertex::AskPrecision(vertex, own) ||
        !CollectVertexEndPointsAll(vertex, points, /*use_nominal=*/false,
                                   /*use_curve_end=*/false))
      return std::nullopt;
    precision = std::max(precision, own);
  }
  Ball ball;
  if (!PointSetCentreAndRadius(points, ball.centre, ball.radius)) return std::nullopt;
  ball.radius = std::max({ball.radius, precision, least});
  ball.precision = precision;
  return ball;
}

// The gap between the curves of the two fins that are not on the face; none for exact edges.
std::optional<double> GapOffFace(Tag edge_1, Tag edge_2, Tag face) {
  Tag fins[2], curves[2];
  Interval intervals[2];
  const Tag edges[2] = {edge_1, edge_2};
  for (int i = 0; i < 2; ++i) {
    if (Edge::AskFinNotOnFace(edges[i], face, fins[i]) ||
        ToQKApi::Fin::AskCurve(fins[i], curves[i]) || curves[i] == kNullTag ||
        ToQKApi::Fin::FindInterval(fins[i], intervals[i]))
      return std::nullopt;
  }
  return std::min(SampledDeviationFromGeom(curves[0], intervals[0], curves[1], kGapSamples, true),
                  SampledDeviationFromGeom(curves[1], intervals[1], curves[0], kGapSamples, true));
}

// Widens the edge to the gap or, when the kernel refuses, as near to it as it will.
void RaisePrecision(Tag edge, double precision, double gap) {
  if (!Edge::SetPrecision(edge, gap, /*smooth_curves=*/false)) return;
  for (double step : kPrecisionSteps) {
    if (!Edge::SetPrecision(edge, precision + step * (gap - precision), /*smooth_curves=*/false))
      return;
  }
}

}  // namespace

bool FaceNarrowFeatureManager::JoinEdges(Tag edge_1, Tag edge_2, Tag face, int kind, double gap) {
  const bool from_26 = VersionAtLeast(version_, Release(26, 0));
  const bool from_30 = VersionAtLeast(version_, Release(30, 0));
  const bool laminar_1 = IsLaminar(edge_1), laminar_2 = IsLaminar(edge_2);
  if (VersionAtLeast330000(version_) && kind == kFeatureConcave &&
      (IsFaceted(edge_1) || IsFaceted(edge_2)) && laminar_1 && laminar_2)
    return KnitTolerantEdges(edge_1, edge_2, face, kind, gap);

  double precision_1, precision_2;
  Tag a1, b1, a2, b2;
  bool known;
  if (Edge::HasTypeToken(edge_1, known) || Edge::HasTypeToken(edge_2, known) ||
      Edge::AskPrecision(edge_1, precision_1) || Edge::AskPrecision(edge_2, precision_2) ||
      Edge::AskVertexPair(edge_1, a1, b1) || Edge::AskVertexPair(edge_2, a2, b2) ||
      a1 == kNullTag || a2 == kNullTag)
    return false;
  const auto on_2 = [&](Tag vertex) { return vertex == a2 || vertex == b2; };
  if (!on_2(a1) && !on_2(b1)) return false;
  const bool ring_1 = a1 == b1, ring_2 = a2 == b2;
  if (ring_1 != ring_2 || (!from_30 && ring_1)) return false;

  GiveMinimalPrecision(edge_1, gap);
  GiveMinimalPrecision(edge_2, gap);
  if (face != kNullTag && !(laminar_1 && laminar_2) && from_26) {
    if (const std::optional<double> apart = GapOffFace(edge_1, edge_2, face)) {
      const double most = precision_1 + gap + precision_2;
      if (*apart > kGreatestGapFactor * most && from_30) return false;
      gap = std::min(kGapAllowance * *apart, most);
    }
  }

  if (from_26 || gap > precision_1) {
    const Tag common = on_2(a1) ? a1 : b1;
    const Tag far_1 = common == a1 ? b1 : a1;
    const Tag far_2 = a2 == common ? b2 : a2;
    const std::optional<Ball> near = BallAtVertices({common}, gap);
    const std::optional<Ball> far = ring_1           ? std::nullopt
                                    : far_1 == far_2 ? BallAtVertices({far_1}, gap)
                                                     : BallAtVertices({far_1, far_2}, gap);

    if (near && far &&
        VectorDistance(near->centre, far->centre) - (near->radius + far->radius) <
            kLinearResolution) {
      // Both edges are short: collapse them into the vertex that they share.
      const double grown =
          EnclosingRadiusOfTwoSpheres(near->centre, near->radius, far->centre, far->radius);
      if (grown > std::max(near->precision, far->precision) +
                      kCollapseGrowthInTolerances * tolerance_ &&
          VersionAtLeast(version_, Release(31, 0, 4)))
        return false;
      if (far_1 == far_2 && VersionAtLeast(version_, Release(30, 1, 4))) {
        // The two bound a slit, which goes first.
        if (ToQKApi::Face::EulerUnslit(face, edge_1)) return false;
        Edge::MergeVertices(edge_1, far_1, /*adjust=*/true, /*optimise=*/false, 0);
        return true;
      }
      // A collapse in which neither merge went through has joined nothing, and says so rather
      // than leave the feature counted as closed.
      const bool merged_1 =
          !Edge::MergeVertices(edge_1, far_1, /*adjust=*/true, /*optimise=*/false, 0);
      const bool merged_2 =
          !Edge::MergeVertices(edge_2, far_2, /*adjust=*/true, /*optimise=*/false, 0);
      return merged_1 || merged_2;
    }
    if (near) MergeShortEdgeVertices(common, near->centre, near->radius, version_);
    if (far) {
      MergeShortEdgeVertices(far_1, far->centre, far->radius, version_);
      if (far_2 != far_1) MergeShortEdgeVertices(far_2, far->centre, far->radius, version_);
    }
    RaisePrecision(edge_1, precision_1, gap);
  }
  return !Edge::ZipOrUnslit(edge_1, edge_2, version_, face, kind, /*with_rollback=*/false);
}

bool FaceNarrowFeatureManager::KnitTolerantEdges(Tag edge_1, Tag edge_2, Tag, int, double gap) {
  return qmr::KnitTolerantEdges(edge_1, edge_2, gap);
}

}  // namespace qmr
