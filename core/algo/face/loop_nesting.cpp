#include "core/algo/face/loop_nesting.h"

#include <array>
#include <set>

#include "core/algo/query/loop_orientation.h"
#include "core/algo/sampling/loop_samples.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/math/containers/tag_graph.h"
#include "core/math/geometry/slab_box.h"
#include "core/math/geometry/uv_polyline.h"
#include "core/math/sorting.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr double kLoopSampleTolerance = 1e-5;
constexpr int kLoopSpanBudget = 500;
constexpr int kLargeLoopSpanBudget = 50000;
// A period shorter than this is no period, and a box is never moved by it.
constexpr double kShortestPeriod = 1e-8;
constexpr double kOnBoundaryTolerance = 1e-8;

// The variants of the analysis, by the behaviour version.
struct NestingRules {
  bool orient_loops;        // Only a loop of known orientation may hold others.
  bool band_numbers_apart;  // Bands are numbered below every loop, and the graph by number.
  bool shift_by_periods;    // Also an unclear outer loop fails the analysis.

  explicit NestingRules(int version)
      : orient_loops(VersionAtLeast(version, Release(33, 1, 1))),
        band_numbers_apart(VersionAtLeast(version, Release(33, 1, 0))),
        shift_by_periods(VersionAtLeast(version, Release(33, 1, 8))) {}
};

// A region's outline: a closed loop of the face, or the band between two winding loops.
struct Candidate {
  int node;  // The loop's index in the face; a band's is negative from 33.1.0.
  std::vector<Vector2> polygon;
  SlabBox2D box;
  bool determined = false;  // Whether the polygon is known to run counter-clockwise.
};

// The multiples of a period by which a box or point is moved, the unmoved first.
std::span<const int> ShiftFactors(double period) {
  static constexpr std::array<int, 3> kFactors = {0, -1, 1};
  return std::span(kFactors).first(period < kShortestPeriod ? 1 : 3);
}

bool AnyShift(double u_period, double v_period, const auto& holds) {
  for (int u : ShiftFactors(u_period)) {
    for (int v : ShiftFactors(v_period)) {
      if (holds(u * u_period, v * v_period)) return true;
    }
  }
  return false;
}

// Both winding loops three times over, a period apart, so that the polygon covers the band
// wherever a hole lies in it.
std::vector<Vector2> BandPolygon(std::span<const Vector2> first, std::span<const Vector2> second,
                                 int direction, double period) {
  std::vector<Vector2> band;
  for (std::span<const Vector2> side : {first, second}) {
    if (side.empty()) continue;
    const double step = side.back()[direction] > side.front()[direction] ? period : -period;
    for (int copy : {-1, 0, 1}) {
      for (Vector2 uv : side) {
        uv[direction] += copy * step;
        band.push_back(uv);
      }
    }
  }
  return band;
}

// Enters the containment between two candidates that the boxes suggest, where the container may
// hold others.
void RelatePair(const Candidate& a, const Candidate& b, Tag a_node, Tag b_node,
                const NestingRules& rules, double u_period, double v_period, TagGraph& contains) {
  const auto holds = [&](const Candidate& outer, const Candidate& inner) {
    return !rules.orient_loops ||
           (outer.determined &&
            PointInPolygonShifted(outer.polygon, inner.polygon.front(), u_period, v_period));
  };
  if (SlabBoxInsideShifted(b.box, a.box, u_period, v_period)) {
    if (holds(a, b)) contains.AddEdgeAndNodes(a_node, b_node);
  } else if (SlabBoxInsideShifted(a.box, b.box, u_period, v_period)) {
    if (holds(b, a)) contains.AddEdgeAndNodes(b_node, a_node);
  }
}

// Each node under its innermost container.
TagGraph NestingForest(const TagGraph& contains) {
  TagGraph::TagList order;
  contains.TopologicalOrder(order);
  TagGraph forest;
  for (Tag node : order) forest.AddNode(node);
  std::map<Tag, size_t> place;
  for (size_t i = 0; i < order.size(); ++i) place[order[i]] = i;
  for (Tag node : order) {
    Tag innermost = kNullTag;
    bool found = false;
    for (Tag container : contains.PredecessorsOf(node)) {
      if (!place.contains(container)) continue;
      if (!found || place[container] > place[innermost]) innermost = container;
      found = true;
    }
    if (found) forest.AddEdge(innermost, node);
  }
  return forest;
}

}  // namespace

bool AnalyseLoopNesting(Tag face, int version, LoopRoles& roles) {
  roles = {};
  const NestingRules rules(version);
  Tag surf;
  QK_LOGICAL_t sense;
  std::vector<Tag> loops;
  double periods[2];
  if (Face::AskOrientedSurf(face, surf, sense) != 0 || Face::AskLoops(face, loops) != 0 ||
      Surf::AskPeriodLengths(surf, periods[0], periods[1]) != 0)
    return false;

  std::vector<Candidate> candidates;
  std::set<Tag> undetermined;
  std::map<Tag, std::vector<Vector2>> winding_polygons;
  int band_direction = 0;
  for (size_t i = 0; i < loops.size(); ++i) {
    std::vector<Vector3> samples;
    std::vector<Vector2> uvs;
    Tag loop_surf;
    int wraps[2];
    if (!SampleLoopPolyline(loops[i], kLoopSampleTolerance, samples, version,
                            /*trim_at_vertices=*/true,
                            rules.shift_by_periods ? kLargeLoopSpanBudget : kLoopSpanBudget) ||
        Loop::AskSurf(loops[i], loop_surf) != 0 ||
        !ParameteriseLoopSamples(loop_surf, samples, uvs, wraps, version))
      return false;
    if (wraps[0] != 0 || wraps[1] != 0) {
      band_direction = wraps[0] != 0 ? 0 : 1;
      roles.winding.push_back(loops[i]);
      winding_polygons[loops[i]] = std::move(uvs);
      continue;
    }
    Candidate closed{.node = static_cast<int>(i), .polygon = std::move(uvs)};
    if (!SlabBoxOfPoints(closed.polygon, closed.box)) return false;
    closed.determined = rules.orient_loops && OrientUvPolyline(closed.polygon, version, true);
    if (!closed.determined) undetermined.insert(loops[i]);
    candidates.push_back(std::move(closed));
  }
  if (!roles.winding.empty() && !SortWindingLoops(roles.winding)) return false;
  if (candidates.empty()) return true;

  for (size_t k = 0; 2 * k + 1 < roles.winding.size(); ++k) {
    const int pair = static_cast<int>(2 * k);
    Candidate band{.node = rules.band_numbers_apart ? -1 - pair : -pair,
                   .polygon = BandPolygon(winding_polygons[roles.winding[2 * k]],
                                          winding_polygons[roles.winding[2 * k + 1]],
                                          band_direction, periods[band_direction]),
                   .determined = true};
    if (!SlabBoxOfPoints(band.polygon, band.box) ||
        (rules.orient_loops && !OrientUvPolyline(band.polygon, version, true)))
      return false;
    candidates.push_back(std::move(band));
  }

  // Older releases entered containment by place in the list rather than by number.
  const auto node_of = [&](size_t i) {
    return rules.band_numbers_apart ? candidates[i].node : static_cast<Tag>(i);
  };
  const double u_period = rules.shift_by_periods ? periods[0] : 0;
  const double v_period = rules.shift_by_periods ? periods[1] : 0;
  TagGraph contains;
  for (const Candidate& candidate : candidates) contains.AddNode(candidate.node);
  for (size_t i = 0; i < candidates.size(); ++i) {
    for (size_t j = i + 1; j < candidates.size(); ++j) {
      const bool overlap = AnyShift(u_period, v_period, [&](double du, double dv) {
        return SlabBoxesOverlapShifted(candidates[i].box, candidates[j].box, du, dv);
      });
      if (overlap)
        RelatePair(candidates[i], candidates[j], node_of(i), node_of(j), rules, u_period, v_period,
                   contains);
    }
  }
  const TagGraph forest = NestingForest(contains);

  // The levels of the forest alternate between regions and their holes.
  const auto first_of_band = [&](Tag node) {
    return roles.winding[rules.band_numbers_apart ? -(node + 1) : -node];
  };
  bool ok = true;
  TagGraph::TagSet level;
  forest.SourceNodes(level);
  for (bool outer_level = true; !level.empty() && ok; outer_level = !outer_level) {
    TagGraph::TagSet next;
    for (Tag node : level) {
      const TagGraph::TagSet& children = forest.SuccessorsOf(node);
      next.insert(children.begin(), children.end());
      const bool is_loop = node >= 0 && node < static_cast<Tag>(loops.size());
      if (is_loop) {
        (outer_level ? roles.outer : roles.inner).push_back(loops[node]);
        if (outer_level && rules.shift_by_periods && undetermined.contains(loops[node])) ok = false;
      }
      if (!outer_level) continue;
      const Tag region = is_loop ? loops[node] : first_of_band(node);
      for (Tag child : children) {
        if (child >= 0 && child < static_cast<Tag>(loops.size()))
          roles.parent[loops[child]] = region;
      }
    }
    level = std::move(next);
  }
  return ok;
}

bool SortWindingLoops(std::vector<Tag>& loops) {
  if (loops.empty()) return true;
  if (loops.size() % 2 != 0) return false;
  Tag face, surf;
  bool periodic[2];
  if (Loop::AskFace(loops.front(), face) != 0 || Face::AskSurf(face, surf) != 0 ||
      Surf::AskPeriodicity(surf, periodic[0], periodic[1]) != 0 || periodic[0] == periodic[1])
    return false;
  // A line across the period meets each winding loop once, in the order of the bands.
  GeomTagGuard across;
  if (Surf::MakeIsoCurve(surf, 0.0, /*constant_u=*/periodic[0], across.out()) != 0) return false;
  std::vector<double> keys;
  for (Tag loop : loops) {
    std::vector<Tag> edges;
    double distance;
    Vector2 parameters;
    if (Loop::AskEdges(loop, edges) != 0 ||
        Topol::RangeGeomArray(edges, across.tag(), distance, &parameters) != 0)
      return false;
    keys.push_back(parameters.u);
  }
  SortValuesWithTags(keys, loops);
  return true;
}

bool SlabBoxInsideShifted(const SlabBox2D& inner, const SlabBox2D& outer, double u_period,
                          double v_period) {
  return AnyShift(u_period, v_period, [&](double du, double dv) {
    return SlabBoxContainsShifted(inner, outer, du, dv);
  });
}

bool PointInPolygonShifted(std::span<const Vector2> polygon, const Vector2& point, double u_period,
                           double v_period) {
  for (int u : ShiftFactors(u_period)) {
    for (int v : ShiftFactors(v_period)) {
      int side;
      const Vector2 shifted(point.u + u * u_period, point.v + v * v_period);
      if (!PointSideOfUvPolyline(polygon, shifted, kOnBoundaryTolerance, side) || side < 0)
        continue;
      return side > 0;
    }
  }
  return false;
}

}  // namespace qmr
