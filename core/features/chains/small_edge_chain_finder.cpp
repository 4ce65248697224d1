/*
 * Collects the edges within a length tolerance, joins those that follow one another smoothly into
 * chains, and reports what the chains and replaced edges have become. FindChains fills
 * small_edge_lengths first, then grows a chain from each unvisited edge in it, longest first, both
 * ways along that edge's loop. The map also decides where a side ends, since a smooth next edge
 * that is missing from it becomes the neighbour and not a member. The seeds share one set of
 * visited edges, so no small edge lands in two chains.
 */
#include "core/features/chains/small_edge_chain_finder.h"

#include <algorithm>
#include <numbers>

#include "core/algo/sampling/edge_samples.h"
#include "core/features/chains/edge_directions.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/polyline.h"
#include "core/math/geometry/quadric.h"
#include "core/math/sorting.h"
#include "core/simplify/fit/circle_fit.h"
#include "core/simplify/fit/plane_fit.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;
namespace Fin = ToQKApi::Fin;

// A fit that fails is as bad as this.
constexpr double kFailedFitDeviation = 1000.0;
constexpr double kLeastFitTolerance = 5e-8;
constexpr double kFitTolerancePerGeomTol = 0.1;
constexpr double kGreatestChordTolerance = 1e-5;
// An edge that turns through less than this part of a circle counts as straight...
constexpr double kFlatTurn = 0.2;
constexpr double kStraightCurvature = 1e-8;
// ...and a straight edge next to an arc changes the shape only when it is this many collapse
// tolerances long.
constexpr double kShapeChangeLengthFactor = 20;
constexpr double kCurvatureChangeRatio = 0.1;
constexpr double kLeastCurvature = 1e-7;
// The part of the edge's length within which its fin must run along a side of the surface.
constexpr double kBoundarySideFraction = 0.25;

// The test for empty matters: all_of holds for no edges at all, so a dropped chain would otherwise
// count as made of polylines.
bool OnlyFacetCategories(std::span<const Tag> edges) {
  return !edges.empty() && std::ranges::all_of(edges, [](Tag edge) {
    const int category = Edge::CategoriseGeom(edge);
    return category == kCategoryFacet || category == kCategoryMixed;
  });
}

}  // namespace

// Both heap steps must use the same comparison, as sort_heap relies on the heap that make_heap
// built. With std::greater, 2, 3, 1 becomes 3, 2, 1.
bool HeapSortInts(std::vector<int>& values, bool ascending) {
  const auto sort = [&](auto before) {
    std::ranges::make_heap(values, before);
    std::ranges::sort_heap(values, before);
  };
  if (ascending)
    sort(std::less<>());
  else
    sort(std::greater<>());
  return true;
}

SmallEdgeChainFinder::SmallEdgeChainFinder(std::vector<Tag> faces, double length_tol,
                                           double collapse_tol, double geom_tol, int version)
    : faces(std::move(faces)),
      length_tol(length_tol),
      collapse_tol(collapse_tol),
      geom_tol(geom_tol),
      version(version) {
  // The parameter hides the member and has been moved from, hence the explicit this. Only the
  // first face is asked for its body, which stays null when the kernel cannot tell.
  if (!this->faces.empty() && ToQKApi::Face::AskBody(this->faces.front(), body)) body = kNullTag;
}

SmallEdgeChainFinder::SmallEdgeChainFinder(Tag body, double length_tol, double collapse_tol,
                                           double geom_tol, int version)
    : body(body),
      length_tol(length_tol),
      collapse_tol(collapse_tol),
      geom_tol(geom_tol),
      version(version) {}

namespace {

// Whether a small edge runs along a side of its surface's parameter box, where it bounds the
// surface itself and cannot be merged away.
bool LiesOnSurfaceBoundary(Tag edge, double length, double geom_tol) {
  Vector3 positions[2];
  double precisions[2];
  bool no_vertices = true;
  Tag centre_point = kNullTag;
  double radius = 0;
  if (!Edge::AskVertexPositionsAndPrecisions(edge, positions, precisions, no_vertices) &&
      !no_vertices) {
    // One sphere round both vertices and their precisions stands in for the edge in the distance
    // test below. Without it centre_point stays null, and that test is skipped.
    Vector3 centre;
    if (SphereEnclosingTwoSpheres(positions[0], precisions[0], positions[1], precisions[1], centre,
                                  radius) &&
        ToQKApi::CreatePointFromVector(centre, centre_point))
      centre_point = kNullTag;
  }
  bool open = true;
  // A failed query counts as open, which demands more proof before the edge is kept out of the
  // chains.
  if (Edge::HasFirstTypeToken3650(edge, open)) open = true;

  std::vector<Tag> fins;
  Edge::AskFins(edge, fins);
  bool on_boundary = false;
  for (Tag fin : fins) {
    int side;
    double iso_parameter;
    bool covers_side;
    // The share of the length keeps a very short edge from passing as one along a side merely
    // because it is smaller than the tolerance. With geom_tol and length both 1e-5, the limit is
    // 2.5e-6.
    if (Fin::FindSurfBoundarySide(fin, side, iso_parameter, covers_side,
                                  std::min(geom_tol, kBoundarySideFraction * length)) ||
        side == 0)
      continue;
    if (covers_side || !open) {
      on_boundary = true;
      break;
    }
    Tag surf, side_curve;
    if (centre_point == kNullTag || Fin::AskSurf(fin, surf) || surf == kNullTag ||
        ToQKApi::Surf::MakeSideCurve(surf, side, side_curve))
      continue;
    double distance;
    // The edge counts as on the side when its sphere reaches the side curve to within the linear
    // resolution. A failed range query counts as off the boundary.
    on_boundary = !ToQKApi::Geom::FindRange(centre_point, side_curve, distance) &&
                  distance - radius < kLinearResolution;
    ToQKApi::Geom::DeleteIfNoOwners(side_curve);
    if (on_boundary) break;
  }
  if (centre_point != kNullTag) ToQKApi::DeleteEntity(centre_point);
  return on_boundary;
}

}  // namespace

bool SmallEdgeChainFinder::CollectSmallEdges() {
  small_edge_lengths.clear();
  std::vector<Tag> edges;
  const int code = faces.empty() ? (laminar_only ? ToQKApi::Body::AskLaminarEdges(body, edges)
                                                 : ToQKApi::Body::AskEdges(body, edges))
                                 : (laminar_only ? ToQKApi::Face::AskLaminarEdges(faces, edges)
                                                 : ToQKApi::Face::AskEdgesOfFaceList(faces, edges));
  if (code) return false;
  const bool skip_boundaries = VersionAtLeast(version, Release(28, 0));
  for (Tag edge : edges) {
    double length;
    // An edge whose length cannot be found is passed over without failing the search. The
    // resolution gives slack, so an edge exactly as long as length_tol is still small.
    if (Edge::FindLength(edge, length) || length - length_tol >= kLinearResolution) continue;
    if (skip_boundaries && LiesOnSurfaceBoundary(edge, length, geom_tol)) continue;
    small_edge_lengths[edge] = length;
  }
  return true;
}

// The edges at one vertex of the walk, and the fin by which the walk meets each.
struct WalkStep {
  Tag fin = kNullTag;
  Tag edge = kNullTag;
  // Whether the fin runs the same way as its edge. The directions belong to the edge's own ends,
  // so this flag is needed to pick the end that the walk uses.
  bool positive = true;
  std::array<Vector3, 2> directions;
};

// Grows one chain from a seed edge, both ways along the seed's loop.
class SmallEdgeChainFinder::Growth {
 public:
  Growth(SmallEdgeChainFinder& finder, std::set<Tag>& visited, SmallEdgeChain& chain)
      : finder_(finder), visited_(visited), chain_(chain) {}

  bool Grow(Tag seed) {
    visited_.insert(seed);
    chain_.length = finder_.small_edge_lengths[seed];
    WalkStep start{.edge = seed};
    bool found;
    if (Edge::AskPositiveFin(seed, start.fin, found)) return false;
    start.positive = found;
    const auto directions = EdgeEndDirections(seed);
    if (!directions) return false;
    start.directions = *directions;

    std::vector<Tag> before, after;
    // The two walks share the visited set. In a closed loop a, b, c, d of small smooth edges with
    // seed a, the walk back takes d, c and b, and the walk forwards then stops at once. The first
    // walk is reversed below to give b, c, d, a.
    if (!WalkSide(start, /*forwards=*/false, before, chain_.neighbour_edge[0]) ||
        !WalkSide(start, /*forwards=*/true, after, chain_.neighbour_edge[1]))
      return false;
    chain_.edges.assign(before.rbegin(), before.rend());
    chain_.edges.push_back(seed);
    chain_.edges.insert(chain_.edges.end(), after.begin(), after.end());
    return true;
  }

 private:
  // False when the kernel fails; a side that ends is no failure.
  bool WalkSide(WalkStep current, bool forwards, std::vector<Tag>& side, Tag& neighbour) {
    for (;;) {
      WalkStep next;
      if (Fin::AskNeighbourInLoop(current.fin, forwards, next.fin) ||
          Fin::AskEdge(next.fin, next.edge))
        return false;
      // A visited edge ends the side without being recorded as a neighbour. This is also what
      // stops a walk that comes round to its seed.
      if (visited_.contains(next.edge) || !Passable(current.edge, next.edge)) return true;
      if (Fin::IsPositive(next.fin, next.positive)) return false;
      const auto directions = EdgeEndDirections(next.edge);
      if (!directions) return false;
      next.directions = *directions;
      if (!Continues(current, next, forwards)) return true;
      if (finder_.check_shape_change) {
        const std::optional<bool> changes = finder_.ShapeChangesBetween(
            current.edge, next.edge,
            std::max(kLeastFitTolerance, kFitTolerancePerGeomTol * finder_.geom_tol));
        if (!changes) return false;
        if (*changes) return true;
      }
      const auto small = finder_.small_edge_lengths.find(next.edge);
      // The smoothness and shape tests come before this, so a neighbour has passed them as a
      // member would. It is not marked as visited and may be the neighbour of other chains too.
      if (small == finder_.small_edge_lengths.end()) {
        neighbour = next.edge;
        return true;
      }
      side.push_back(next.edge);
      visited_.insert(next.edge);
      chain_.length += small->second;
      current = next;
    }
  }

  // Whether the two edges meet at a vertex that joins nothing else.
  bool Passable(Tag edge, Tag next) const {
    // Two edges that close a loop between them share both vertices, and one that passes is enough.
    // A vertex that the kernel cannot judge does not pass.
    Tag shared[2];
    if (Edge::AskCommonVertexPair(edge, next, shared[0], shared[1])) return false;
    return std::ranges::any_of(shared, [&](Tag vertex) {
      bool passes = false;
      return vertex != kNullTag && !ToQKApi::Vertex::CheckEdgeTypeToken3650(vertex, passes) &&
             passes && !(finder_.use_kept_vertices && finder_.kept_vertices.contains(vertex));
    });
  }

  static bool Continues(const WalkStep& current, const WalkStep& next, bool forwards) {
    // Forwards on a fin that runs with its edge, the walk leaves at end 1 and enters the next edge
    // at end 0; walking backwards or on a reversed fin swaps the ends. When just one of the two
    // fins is reversed, the edges point against each other at the vertex, so the sign turns one
    // round before they are compared.
    const Vector3 arriving = current.directions[current.positive == forwards ? 1 : 0] *
                             (current.positive == next.positive ? 1.0 : -1.0);
    const Vector3& leaving = next.directions[next.positive == forwards ? 0 : 1];
    return TurnsLittle(arriving, leaving);
  }

  SmallEdgeChainFinder& finder_;
  std::set<Tag>& visited_;
  SmallEdgeChain& chain_;
};

bool SmallEdgeChainFinder::FindChains() {
  if (!CollectSmallEdges()) return false;
  chains.clear();
  std::vector<double> lengths;
  std::vector<int> edges;
  for (const auto& [edge, length] : small_edge_lengths) {
    edges.push_back(edge);
    lengths.push_back(length);
  }
  const bool sorted = HeapSortWithIndices(lengths, edges, /*ascending=*/false);
  std::set<Tag> visited;
  for (Tag seed : edges) {
    if (visited.contains(seed)) continue;
    SmallEdgeChain chain(version);
    const bool grown = Growth(*this, visited, chain).Grow(seed);
    // A single edge with a neighbour survives this, because it can still be merged into that
    // neighbour.
    if (grown && drop_lone_edges && chain.edges.size() == 1 && !chain.HasNeighbour()) {
      chain.edges.clear();
      chain.status = SmallEdgeChain::kDropped;
    } else {
      chain.status = grown ? SmallEdgeChain::kValid : SmallEdgeChain::kFailed;
    }
    chain.only_category_2_or_3 = VersionAtLeast330000(version) && OnlyFacetCategories(chain.edges);
    // Dropped and failed chains are not stored, but their edges stay visited, so no later seed
    // tries them again.
    if (chain.status == SmallEdgeChain::kValid) chains.push_back(std::move(chain));
  }
  return sorted;
}

std::optional<SmallEdgeChainFinder::EdgeShape> SmallEdgeChainFinder::ShapeOf(Tag edge,
                                                                             double fit_tolerance) {
  // The key is the edge alone, so the fit tolerance must stay the same while the cache lives.
  // WalkSide derives it from geom_tol, which therefore should not change between searches.
  if (const auto known = edge_shape_cache_.find(edge); known != edge_shape_cache_.end())
    return known->second;
  std::vector<Vector3> points;
  // Sampling is finer than the fit, so that its own error hardly counts. A geom_tol of 1e-5 gives
  // a fit tolerance of 1e-6 and a chord tolerance of 1e-7.
  const double chord_tolerance =
      std::min(kGreatestChordTolerance,
               std::max(kLeastFitTolerance, kFitTolerancePerGeomTol * fit_tolerance));
  if (!SampleEdgePoints(edge, chord_tolerance, points)) return std::nullopt;

  EdgeShape shape{.curvature = std::nullopt, .length = PolylineLength(points)};
  Vector3 point, direction, centre, normal;
  double line_deviation = kFailedFitDeviation, circle_deviation = kFailedFitDeviation, radius = 0;
  // A line in space: the fit in the plane z = 0 would call every straight edge off that plane bent.
  if (!FitPrincipalLine(points, point, direction, &line_deviation, /*as_polyline=*/false))
    line_deviation = kFailedFitDeviation;
  if (!FitSpaceCircle(points, centre, normal, radius, circle_deviation))
    circle_deviation = kFailedFitDeviation;
  const bool line_fits = line_deviation < fit_tolerance,
             circle_fits = circle_deviation < fit_tolerance;
  // A circle within 5e-8 wins even over a closer line: deviations of 4e-8 for the circle and 3e-8
  // for the line give an arc. If that arc is nearly straight, the flatness test in
  // ShapeChangesBetween still catches it.
  const bool circle_better =
      circle_fits && (circle_deviation < kLeastFitTolerance || circle_deviation < line_deviation);
  if (line_fits && !circle_better)
    shape.curvature = 0;
  else if (circle_fits)
    shape.curvature = 1 / radius;
  return edge_shape_cache_[edge] = shape;
}

std::optional<bool> SmallEdgeChainFinder::ShapeChangesBetween(Tag edge_1, Tag edge_2,
                                                              double fit_tolerance) {
  const std::optional<EdgeShape> first = ShapeOf(edge_1, fit_tolerance);
  const std::optional<EdgeShape> second = ShapeOf(edge_2, fit_tolerance);
  if (!first || !second) return std::nullopt;
  // Edges that are too short or fit neither shape give no evidence of a change, so the chain goes
  // on. Only a failure to sample gives nothing, which makes the chain fail.
  if (first->length < collapse_tol || second->length < collapse_tol || !first->curvature ||
      !second->curvature)
    return false;
  const auto flat = [](const EdgeShape& shape) {
    const double c = *shape.curvature;
    // At radius 10, a length of 5 turns through about 0.08 of a circle and is flat, while a length
    // of 15 turns through about 0.24 and is not.
    return std::abs(c) < kStraightCurvature ||
           shape.length * c / (2 * std::numbers::pi) < kFlatTurn;
  };
  const bool flat_1 = flat(*first), flat_2 = flat(*second);
  if (flat_1 && flat_2) return false;
  if (flat_1 != flat_2)
    return (flat_1 ? second : first)->length > kShapeChangeLengthFactor * collapse_tol;
  const double c1 = *first->curvature, c2 = *second->curvature;
  // Radii of 10 and 12 differ by about 0.017 in curvature, above the limit of 0.01, and end the
  // chain. Radii of 10 and 10.5 differ by about 0.005 and do not.
  return std::abs(c1 - c2) >= kCurvatureChangeRatio * std::max({c1, c2, kLeastCurvature});
}

std::vector<std::vector<Tag>> SmallEdgeChainFinder::GetChains(std::vector<double>* lengths) const {
  std::vector<std::vector<Tag>> edges;
  if (lengths) lengths->clear();
  // Invalid chains are listed too, so that places here match those in GetChainValidity.
  for (const SmallEdgeChain& chain : chains) {
    edges.push_back(chain.edges);
    if (lengths) lengths->push_back(chain.length);
  }
  return edges;
}

std::vector<bool> SmallEdgeChainFinder::GetChainValidity() const {
  std::vector<bool> valid;
  for (const SmallEdgeChain& chain : chains)
    valid.push_back(chain.status == SmallEdgeChain::kValid);
  return valid;
}

std::vector<Tag> SmallEdgeChainFinder::GetResultEdges() const {
  std::vector<Tag> edges;
  for (const SmallEdgeChain& chain : chains) {
    if (chain.status != SmallEdgeChain::kValid) continue;
    for (Tag edge : chain.result_edges) {
      // A later merge may have used up an edge that an earlier chain became, so each is checked
      // again.
      bool alive = false;
      if (!ToQKApi::IsEntityBool(edge, alive) && alive) edges.push_back(edge);
    }
  }
  return edges;
}

void SmallEdgeChainFinder::CollectReplacements(Tag edge, std::set<Tag>& edges) const {
  // Stopping at an edge already collected keeps the recursion finite even if replacements lead
  // back to one another.
  if (!edges.insert(edge).second) return;
  if (const auto replaced = replaced_by.find(edge); replaced != replaced_by.end())
    for (Tag replacement : replaced->second) CollectReplacements(replacement, edges);
}

std::optional<std::vector<Tag>> SmallEdgeChainFinder::LiveReplacements(Tag edge) const {
  // Nothing means that the edge was never replaced; an empty list means that it was and no
  // successor is alive. If a became b and c, and b then became d, the answer for a is c and d once
  // a and b are dead.
  if (!replaced_by.contains(edge)) return std::nullopt;
  std::set<Tag> collected;
  CollectReplacements(edge, collected);
  std::vector<Tag> live;
  for (Tag candidate : collected) {
    bool alive = false;
    if (!ToQKApi::IsEntityBool(candidate, alive) && alive) live.push_back(candidate);
  }
  return live;
}

}  // namespace qmr
