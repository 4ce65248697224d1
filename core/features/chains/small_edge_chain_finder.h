// Finds chains of small edges, and removes them.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/algo/query/fault_tally.h"
#include "core/features/chains/small_edge_chain.h"
#include "qmr/small_features.h"

namespace qmr {

// Sorts in place by a heap sort. Returns true.
bool HeapSortInts(std::vector<int>& values, bool ascending);

// Construct it, set any of the choices, call FindChains or SetChains, and then any of the rest.
// Chains keep their places through a removal.
class SmallEdgeChainFinder {
 public:
  // An edge shorter than `length_tol` is small. What is no longer than `collapse_tol` after merging
  // becomes a vertex. New curves keep within `geom_tol` of the old ones.
  SmallEdgeChainFinder(std::vector<Tag> faces, double length_tol, double collapse_tol,
                       double geom_tol, int version);
  SmallEdgeChainFinder(Tag body, double length_tol, double collapse_tol, double geom_tol,
                       int version);

  // Longest edge first. False only when the kernel cannot list the edges.
  bool FindChains();

  // Takes those of a caller's chains that are chains of small edges. Returns, for the place of each
  // in `given`, its place among the chains.
  std::map<int, int> SetChains(std::span<const QMR_BODY_edge_chain_r_t> given);

  // A chain that cannot be removed is left as it was, and is no longer valid. False, with the
  // remaining chains not tried, when the kernel cannot say which of them touch.
  bool RemoveChains();

  std::vector<std::vector<Tag>> GetChains(std::vector<double>* lengths = nullptr) const;
  // After RemoveChains: whether each was removed.
  std::vector<bool> GetChainValidity() const;
  // The edges that the removed chains became, as far as they are still there.
  std::vector<Tag> GetResultEdges() const;

  // The live edges, ascending, that an edge has become. Nothing if no merge has split it.
  std::optional<std::vector<Tag>> LiveReplacements(Tag edge) const;

  // ---- Choices ----

  std::set<Tag> kept_vertices;     // No chain passes through these...
  bool use_kept_vertices = false;  // ...when this is set.
  // Merge only: one edge without a neighbour is no chain, and nothing becomes a vertex.
  bool drop_lone_edges = false;
  bool check_shape_change = false;  // End a chain where a line turns into an arc, or the like.
  bool laminar_only = false;
  // Undo each step of a removal that leaves the body with more faults of some state than it had,
  // at a check of the body each; the chain is then not removed.
  bool weigh_each_removal = false;

  Tag body = kNullTag;
  std::vector<Tag> faces;  // Empty for the whole body.
  double length_tol;
  double collapse_tol;
  double geom_tol;
  int version;

  std::vector<SmallEdgeChain> chains;
  std::map<Tag, double> small_edge_lengths;
  std::map<Tag, std::set<Tag>> replaced_by;

 private:
  struct EdgeShape {
    std::optional<double> curvature;  // None when it is neither a line nor an arc.
    double length;
  };
  class Growth;

  bool CollectSmallEdges();
  // With `weigh_each_removal`: takes in the body's faults before a step, unless known.
  void WeighBefore();
  // Whether a step that `done` says succeeded is to stand: with `weigh_each_removal`, only when the
  // body has no more faults of any state than before it. The caller undoes it when not.
  bool Stands(bool done);
  // The body's faults as the last step that stood left them; none while not known.
  std::optional<FaultTally> body_faults_;
  // The chains at these places, which touch no other; and those of one group that touch.
  bool RemoveSeparateChains(std::span<const int> places);
  bool RemoveChainGroup(std::span<const int> places);
  std::optional<EdgeShape> ShapeOf(Tag edge, double fit_tolerance);
  // Nothing when an edge cannot be sampled.
  std::optional<bool> ShapeChangesBetween(Tag edge_1, Tag edge_2, double fit_tolerance);
  void CollectReplacements(Tag edge, std::set<Tag>& edges) const;

  std::map<Tag, EdgeShape> edge_shape_cache_;
};

}  // namespace qmr
