#include "core/algo/replace/curve_chain.h"

#include <optional>
#include <utility>

#include "core/algo/query/intervals.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/exchange.h"
#include "core/algo/replace/fin_curve.h"
#include "core/algo/sampling/curve_samples.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/model/coincident_edges.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The ends of a curve in the order in which a walk meets them.
struct WalkedEnds {
  Vector3 near, far;
};

WalkedEnds EndsOf(Tag curve, bool forward) {
  Interval whole;
  WalkedEnds ends;
  if (Curve::AskInterval(curve, whole) == 0) EvalCurveEnds(curve, whole, ends.near, ends.far);
  if (!forward) std::swap(ends.near, ends.far);
  return ends;
}

std::optional<double> DistanceFrom(Tag curve, const Vector3& position) {
  double distance;
  if (Geom::RangeArrayVectorDistance(1, &curve, position, distance) != 0) return std::nullopt;
  return distance;
}

// No curve begins at the position, so it is inside the one that begins nearest, or else inside the
// one before that. Null when it is in neither.
// Distances are compared squared, as `start_squared` is.
Tag CurvePassing(const std::vector<Tag>& curves, size_t nearest, double start_squared,
                 const Vector3& position, double tolerance) {
  const double tolerance_squared = Square(tolerance);
  const std::optional<double> distance = DistanceFrom(curves[nearest], position);
  if (distance && ((start_squared > Square(*distance) && Square(*distance) < tolerance_squared) ||
                   start_squared == 0 || curves.size() == 1))
    return curves[nearest];
  const Tag previous = curves[(nearest == 0 ? curves.size() : nearest) - 1];
  if (curves.size() == 1 || previous == kNullTag) return kNullTag;
  const std::optional<double> to_previous = DistanceFrom(previous, position);
  return to_previous && Square(*to_previous) < tolerance_squared ? previous : kNullTag;
}

// Follows a chain from vertex to vertex, splitting an edge where each of its curves ends.
class ChainWalk {
 public:
  ChainWalk(std::vector<Tag> curves, bool forward, double tolerance)
      : curves_(std::move(curves)), forward_(forward), tolerance_(tolerance) {}

  // A ring has no vertex to start at, so it is given one at the end of the chain's curve that
  // begins where `ring_curve` does.
  void Start(Tag vertex, Tag edge, Tag ring_curve) {
    vertex_ = vertex;
    Interval whole;
    Vector3 origin, far_end;
    if (vertex == kNullTag && Curve::AskInterval(ring_curve, whole) == 0 &&
        Curve::Eval(ring_curve, whole.low, origin) == 0 &&
        FindChainCurveAt(curves_, origin, tolerance_, forward_, curve_, far_end, /*take=*/false))
      Edge::ImprintPosition(edge, far_end, vertex_, new_edge_);
  }

  // Takes the next curve, and splits the edge where that ends, unless a vertex is there already.
  bool Advance(Tag edge) {
    Vector3 position, far_end;
    Tag point;
    // The search keeps a curve it was handed when it finds none, and the last one is on an edge
    // already: a gap in the chain ends the walk rather than putting that curve on again.
    curve_ = kNullTag;
    if (vertex_ == kNullTag || Vertex::AskPosition(vertex_, position) != 0 ||
        !FindChainCurveAt(curves_, position, tolerance_, forward_, curve_, far_end,
                          /*take=*/true) ||
        CreatePoint(far_end, point) != 0)
      return false;
    if (!ImprintPointOnEdge(edge, point, /*retry=*/true, /*check_ends=*/false, tolerance_, vertex_,
                            new_edge_))
      vertex_ = new_edge_ = kNullTag;
    Geom::DeleteIfOrphan(point);
    return true;
  }

  Tag curve() const { return curve_; }
  // The piece with the old end of the edge; null when there was no split.
  Tag new_edge() const { return new_edge_; }

 private:
  std::vector<Tag> curves_;
  bool forward_;
  double tolerance_;
  Tag vertex_ = kNullTag, curve_ = kNullTag, new_edge_ = kNullTag;
};

// `attach(edge, curve)` puts one curve on one piece, and returns 0 if it could.
int AttachAlongEdge(Tag edge, Tag old_curve, ChainWalk walk, const auto& attach) {
  Tag start;
  if (Edge::AskEndVertex(edge, /*at_end=*/false, start) != 0) return 0;
  walk.Start(start, edge, old_curve);
  int attached = 0;
  for (; walk.Advance(edge) && attach(edge, walk.curve()) == 0; edge = walk.new_edge()) ++attached;
  return attached;
}

// A fin curve runs with its fin, but the chain runs as the fin's old curve did, so where that ran
// against the fin each piece goes on turned round.
bool AttachBetweenVertices(Tag fin, Tag curve, bool forward) {
  const CurveToAttach next(curve, !forward);
  Interval range;
  return FinCurveIntervalFromVertices(fin, next.tag(), range) &&
         AttachFinCurveUnchecked(fin, next.tag(), range) == 0;
}

// A lone curve may run either way. One that is closed gives no sign of which, and runs with the
// fin.
bool AttachLoneCurve(Tag fin, Tag curve) {
  Interval range;
  if (FinCurveIntervalFromVertices(fin, curve, range))
    return AttachFinCurveUnchecked(fin, curve, range) == 0;
  return AttachBetweenVertices(fin, curve, /*forward=*/false);
}

}  // namespace

int AttachCurveChainToEdge(Tag edge, std::vector<Tag> curves, double tolerance) {
  const auto attach = [&](Tag piece, Tag curve) {
    return AttachEdgeCurveUnchecked(piece, curve, tolerance, /*delete_old=*/true);
  };
  if (curves.size() <= 1) return !curves.empty() && attach(edge, curves.front()) == 0;
  const bool forward = QKOrThrow::Edge::AskCurveSense(edge);
  Tag old;
  Edge::AskCurveOrFinCurve(edge, old);
  return AttachAlongEdge(
      edge, old, {std::move(curves), forward, tolerance},
      [&](Tag piece, Tag curve) { return attach(piece, CurveToAttach(curve, !forward).tag()); });
}

int AttachNominalCurveChainToEdge(Tag edge, std::vector<Tag> curves, double tolerance) {
  const auto attach = [&](Tag piece, Tag curve) {
    return AttachEdgeNominalCurveUnchecked(piece, curve, tolerance);
  };
  if (curves.size() <= 1) return !curves.empty() && attach(edge, curves.front()) == 0;
  Tag old;
  bool forward = true;
  Edge::AskNmnlCurveAndSense(edge, old, forward);
  return AttachAlongEdge(edge, old, {std::move(curves), forward, tolerance}, attach);
}

int AttachCurveChainToFin(Tag fin, std::vector<Tag> curves, double tolerance) {
  if (curves.size() <= 1) return !curves.empty() && AttachLoneCurve(fin, curves.front());
  const bool forward = QKOrThrow::Fin::AskSense(fin);
  ChainWalk walk(std::move(curves), forward, tolerance);
  Tag edge, start, old;
  if (Fin::AskEdge(fin, edge) != 0 || Fin::AskEndVertex(fin, /*at_end=*/false, start) != 0)
    return 0;
  Fin::AskCurve(fin, old);
  walk.Start(start, edge, old);

  int attached = 0;
  while (walk.Advance(edge)) {
    // The old edge keeps its start, which is where a negative fin ends.
    bool positive;
    if (walk.new_edge() != kNullTag && Fin::IsPositive(fin, positive) == 0 && !positive)
      Fin::AskPreviousInLoop(fin, fin);
    if (!AttachBetweenVertices(fin, walk.curve(), forward)) break;
    ++attached;
    if (Fin::AskNextInLoop(fin, fin) != 0 || Fin::AskEdge(fin, edge) != 0) break;
  }
  return attached;
}

bool FindChainCurveAt(std::vector<Tag>& curves, const Vector3& position, double tolerance,
                      bool forward, Tag& curve, Vector3& far_end, bool take) {
  std::optional<size_t> nearest;
  double least = 0;
  for (size_t i = 0; i < curves.size(); ++i) {
    if (curves[i] == kNullTag) continue;
    const WalkedEnds ends = EndsOf(curves[i], forward);
    const double squared = VectorDistanceSquared(position, ends.near);
    if (squared - Square(tolerance) < kLinearResolutionSquared &&
        VectorDistanceSquared(position, ends.far) > squared) {
      curve = take ? std::exchange(curves[i], kNullTag) : curves[i];
      far_end = ends.far;
      return true;
    }
    if (nearest && squared >= least) continue;
    nearest = i;
    least = squared;
  }
  if (!nearest) return false;
  // The far end is written only with the curve it belongs to: a curve left from an earlier search
  // still counts as found, and it must not come back with the end of another curve.
  if (const Tag passing = CurvePassing(curves, *nearest, least, position, tolerance)) {
    curve = passing;
    far_end = EndsOf(passing, forward).far;
  }
  return curve != kNullTag;
}

}  // namespace qmr
