// Making a chain of small edges one edge: of a neighbour that carries it on, or of its own.
#include <algorithm>

#include "core/algo/edge/exact_edge.h"
#include "core/algo/query/lengths.h"
#include "core/algo/sampling/deviation.h"
#include "core/features/chains/small_edge_chain_finder.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;

// The kinds of curve that a merged edge is to end with.
constexpr int kNoSpecialKind = QK_CLASS_null;
constexpr int kLineKind = QK_CLASS_line;
constexpr int kCircleKind = QK_CLASS_circle;
constexpr int kIntersectionKind = QK_CLASS_icurve;

// A neighbour is absorbed only when the chain with it stays near the small-edge length.
constexpr double kAbsorbLimitPerLengthTol = 1.2;
// A target's own line or circle serves only when it is this many times as long as the chain.
constexpr double kKeptCurveLengthRatio = 10;
constexpr double kKeptCurveMargin = 1.05;
constexpr int kInteriorSamplesPerSpan = 3;
constexpr int kChordSamples = 15;
constexpr double kUnknownSmallLength = 1000.0;

// The edge of the candidates that meets `edge`, or null. False when the kernel fails.
bool FirstEdgeSharingVertex(Tag edge, std::span<const Tag> candidates, Tag& found) {
  found = kNullTag;
  for (Tag candidate : candidates) {
    Tag first, second;
    if (Edge::AskCommonVertexPair(edge, candidate, first, second)) return false;
    if (first != kNullTag) {
      found = candidate;
      return true;
    }
  }
  return true;
}

// What kind of curve the target should end with. False when the kernel fails.
bool TargetMergeKind(Tag edge, int& kind) {
  kind = kNoSpecialKind;
  Tag curve;
  QK_CLASS_t curve_class;
  if (Edge::AskCurve(edge, curve)) return false;
  if (curve == kNullTag) return true;
  if (ToQKApi::AskClass(curve, curve_class)) return false;
  if (curve_class != kLineKind && curve_class != kCircleKind && curve_class != kIntersectionKind)
    return true;
  std::set<Tag> surfs;
  if (Edge::AskFaceSurfs(edge, surfs)) return false;
  if (curve_class == kIntersectionKind) {
    if (surfs.size() == 2) kind = kIntersectionKind;
    return true;
  }
  if (surfs.size() >= 3) return true;
  for (Tag surf : surfs) {
    bool analytic = false;
    if (ToQKApi::Surf::IsAnalytic(surf, analytic)) return false;
    if (!analytic) return true;
  }
  kind = surfs.size() == 1 ? curve_class : kIntersectionKind;
  return true;
}

// Which vertex of an end edge of a run it shares with the edge next to it in the run.
bool InnerVertex(Tag end_edge, Tag next, Tag& vertex) {
  Tag shared[2], end;
  if (Edge::AskCommonVertexPair(end_edge, next, shared[0], shared[1]) || shared[0] == kNullTag)
    return false;
  if (shared[1] != kNullTag) return !Edge::AskEndVertex(end_edge, true, vertex);
  if (Edge::AskEndVertex(end_edge, true, end)) return false;
  if (end == shared[0]) {
    vertex = end;
    return true;
  }
  return !Edge::AskEndVertex(end_edge, false, vertex);
}

}  // namespace

struct SmallEdgeChain::MergePlan {
  Tag target = kNullTag;
  int kind = kNoSpecialKind;
  std::vector<Tag> merged_edges;  // In loop order, the target among them.
  bool at_start = true;           // The target comes before the chain.
};

bool SmallEdgeChain::Merge(SmallEdgeChainFinder& finder) {
  MergePlan plan;
  const bool merged = status == kValid && !edges.empty() &&
                      (!result_edges.empty() ||
                       (ChooseTarget(finder, plan) && MergeIntoTarget(finder, plan)));
  if (merged && RepairResultEdges(plan.kind, finder.geom_tol)) return true;
  result_edges.clear();
  return false;
}

bool SmallEdgeChain::MergeIntoTarget(SmallEdgeChainFinder& finder, MergePlan& plan) {
  if (plan.merged_edges.size() == 1) {
    result_edges = plan.merged_edges;
    return true;
  }
  // The new geometry follows the chain as it is, before any edge collapses.
  MergedGeometry geometry;
  if (!only_category_2_or_3) {
    if (!MakeMergedCurve(plan, finder.geom_tol, geometry)) return false;
  } else if (Edge::JoinPolylineEdges(plan.merged_edges, finder.geom_tol, plan.target,
                                     geometry.curve)) {
    return false;
  }
  std::vector<Tag> new_edges;
  if (!CollapseNonTargetEdges(plan.merged_edges, plan.target) ||
      !AttachMergedGeometry(plan.target, geometry, finder.geom_tol,
                            std::max(finder.geom_tol, finder.collapse_tol), new_edges))
    return false;
  if (!new_edges.empty()) {
    result_edges = new_edges;
    std::set<Tag>& replacements = finder.replaced_by[plan.target];
    replacements.insert(plan.target);
    replacements.insert(new_edges.begin(), new_edges.end());
  }
  result_edges.push_back(plan.target);
  return true;
}

void SmallEdgeChain::FollowReplacedNeighbours(const SmallEdgeChainFinder& finder) {
  for (int end = 0; end < 2; ++end) {
    Tag& neighbour = neighbour_edge[end];
    if (neighbour == kNullTag) continue;
    const std::optional<std::vector<Tag>> live = finder.LiveReplacements(neighbour);
    if (!live) continue;
    Tag found;
    if (!FirstEdgeSharingVertex(end == 0 ? edges.front() : edges.back(), *live, found))
      found = kNullTag;
    neighbour = found;
  }
}

// The chain goes into the shorter neighbour, unless the longer would still be short enough.
bool SmallEdgeChain::PrefersFirstNeighbour(double limit) const {
  double lengths[2];
  if (Edge::FindLength(neighbour_edge[0], lengths[0]) ||
      Edge::FindLength(neighbour_edge[1], lengths[1]))
    return true;
  if (lengths[1] > lengths[0]) return length + lengths[0] > limit;
  return length + lengths[1] <= limit;
}

bool SmallEdgeChain::ChooseTarget(const SmallEdgeChainFinder& finder, MergePlan& plan) {
  const bool newer = VersionAtLeast(version, Release(28, 0));
  const double limit = kAbsorbLimitPerLengthTol * finder.length_tol;
  plan.kind = kNoSpecialKind;
  plan.target = kNullTag;
  if (limit > length && HasNeighbour()) {
    if (newer) FollowReplacedNeighbours(finder);
    const Tag first = neighbour_edge[0], last = neighbour_edge[1];
    if (last == kNullTag || last == first)
      plan.at_start = true;
    else if (first == kNullTag)
      plan.at_start = false;
    else
      plan.at_start = PrefersFirstNeighbour(limit);
    plan.target = plan.at_start ? first : last;
    if (plan.target == kNullTag || !TargetMergeKind(plan.target, plan.kind)) return false;
  }

  plan.merged_edges.clear();
  if (plan.target == kNullTag) {
    plan.merged_edges = edges;
    plan.target = edges.front();
    if (newer && edges.size() >= 2) {
      double longest = 0;
      for (Tag edge : edges) {
        const auto known = finder.small_edge_lengths.find(edge);
        double edge_length;
        if (known != finder.small_edge_lengths.end() && known->second < kUnknownSmallLength)
          edge_length = known->second;
        else if (!ApproxEdgeLengthByChords(edge, edge_length, kChordSamples))
          continue;
        if (edge_length > longest) {
          longest = edge_length;
          plan.target = edge;
        }
      }
    }
  } else if (plan.at_start) {
    plan.merged_edges.push_back(plan.target);
    plan.merged_edges.insert(plan.merged_edges.end(), edges.begin(), edges.end());
  } else {
    plan.merged_edges = edges;
    plan.merged_edges.push_back(plan.target);
  }
  return true;
}

bool SmallEdgeChain::MakeMergedCurve(MergePlan& plan, double tolerance,
                                     MergedGeometry& geometry) const {
  geometry = {};
  if (plan.kind == kLineKind || plan.kind == kCircleKind) {
    double target_length;
    if (Edge::FindLength(plan.target, target_length)) return false;
    if (target_length >= kKeptCurveLengthRatio * length) {
      Tag target_curve;
      if (Edge::AskCurve(plan.target, target_curve) || target_curve == kNullTag) return false;
      bool all_on_it = true;
      for (Tag edge : plan.merged_edges) {
        if (edge == plan.target) continue;
        Tag curve;
        Interval interval;
        if (Edge::AskCurveAndInterval(edge, curve, interval)) return false;
        const double deviation =
            SampledDeviationFromGeom(curve, interval, target_curve, kInteriorSamplesPerSpan,
                                     /*refine=*/true);
        if (!(kKeptCurveMargin * deviation < tolerance)) {
          all_on_it = false;
          break;
        }
      }
      if (all_on_it) return true;
    }
    plan.kind = kNoSpecialKind;
  }
  if (VersionAtLeast(version, Release(28, 0)))
    geometry.fin_curves = MakeFinCurves(plan.merged_edges, plan.target, tolerance);
  if (!geometry.fin_curves.empty()) return true;
  return Edge::MakeCurveAlongEdges(plan.merged_edges, tolerance, plan.target, geometry.curve) == 0;
}

bool SmallEdgeChain::CollapseNonTargetEdges(std::span<const Tag> run, Tag target) {
  const size_t n = run.size();
  if (n < 2) return true;
  Tag inner;
  if (!InnerVertex(run.front(), run[1], inner) || !InnerVertex(run.back(), run[n - 2], inner))
    return false;
  for (size_t i = 1; i + 1 < n; ++i) {
    if (run[i] != target && Edge::MergeVerticesAtEnd(run[i], /*at_end=*/true, false, false, 0))
      return false;
  }
  // Each end edge dies at the vertex that it shares with what is left of the run, so that the
  // run's outer vertices survive. Which vertex that is depends on how the others collapsed.
  const auto collapse_end = [&](Tag edge) {
    if (edge == target) return true;
    Tag doomed;
    return InnerVertex(edge, target, doomed) &&
           Edge::MergeVertices(edge, doomed, /*adjust=*/false, /*optimise=*/false, 0) == 0;
  };
  return collapse_end(run.front()) && collapse_end(run.back());
}

bool SmallEdgeChain::RepairResultEdges(int merge_kind, double tolerance) const {
  for (Tag edge : result_edges) {
    if (merge_kind == kIntersectionKind)
      FixEdgeCheckFaults(edge, /*check_type=*/true, tolerance, version);
    else
      Edge::Optimise(edge, 0, /*enforce=*/false);
  }
  std::vector<Tag> vertices;
  if (Edge::AskVerticesOfEdges(result_edges, vertices)) return false;
  for (Tag vertex : vertices)
    ToQKApi::Vertex::OptimisePrecision(vertex, /*widen=*/false, /*allow_set=*/false);
  return true;
}

}  // namespace qmr
