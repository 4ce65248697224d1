// A run of small edges that follow each other smoothly, through vertices that join nothing else.
#pragma once

#include <array>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

class SmallEdgeChainFinder;

struct SmallEdgeChain {
  enum Status { kDropped, kValid, kFailed };

  // The geometry for the one edge that a chain becomes. Without any, the edge keeps its curve.
  struct MergedGeometry {
    Tag curve = kNullTag;
    std::map<Tag, Tag> fin_curves;  // By fin; null where no curve fits.
  };

  explicit SmallEdgeChain(int version) : version(version) {}

  bool HasNeighbour() const { return neighbour_edge[0] || neighbour_edge[1]; }

  // Makes the chain one edge: a part of a neighbour if it is short and has one, otherwise an edge
  // of its own. Fills `result_edges`, which a failure leaves empty. A failure may leave the model
  // half changed.
  bool Merge(SmallEdgeChainFinder& finder);

  // Collapses all of a run of edges but `target`, which then joins the run's outer vertices. No
  // geometry is changed.
  static bool CollapseNonTargetEdges(std::span<const Tag> run, Tag target);

  std::vector<Tag> edges;  // In the order of a loop.
  // The edges that carry on smoothly before the first edge and after the last; null for none.
  std::array<Tag, 2> neighbour_edge{};
  bool only_category_2_or_3 = false;  // All its edges are polylines. From release 33.0.
  Status status = kDropped;
  double length = 0;
  std::vector<Tag> result_edges;
  int version;

 private:
  struct MergePlan;

  bool MergeIntoTarget(SmallEdgeChainFinder& finder, MergePlan& plan);
  bool ChooseTarget(const SmallEdgeChainFinder& finder, MergePlan& plan);
  void FollowReplacedNeighbours(const SmallEdgeChainFinder& finder);
  bool PrefersFirstNeighbour(double limit) const;
  bool MakeMergedCurve(MergePlan& plan, double tolerance, MergedGeometry& geometry) const;
  bool RepairResultEdges(int merge_kind, double tolerance) const;

  // For each fin of the target, a curve that is straight in the parameters of its surface and
  // follows the whole run. Empty when no fin has one.
  std::map<Tag, Tag> MakeFinCurves(std::span<const Tag> run, Tag target, double tolerance) const;
  // The fins of the fin's loop that cover the run, in loop order; false when the kernel fails.
  bool FinRunAlongChain(const std::set<Tag>& run_edges, Tag fin, const Tag outer_vertices[2],
                        std::vector<Tag>& run) const;
  // A null curve, and true, when no straight line in the parameters fits the run.
  bool FitFinCurveAsUVLine(std::span<const Tag> run, Tag fin, double tolerance, Tag& curve) const;

  // Gives the edge the geometry, and it and its vertices the precisions that this needs.
  // `new_edges` are those that the kernel split off on the way.
  bool AttachMergedGeometry(Tag edge, const MergedGeometry& geometry, double tolerance,
                            double wide_tolerance, std::vector<Tag>& new_edges) const;
  // For an edge that keeps its own curve: its vertices are moved onto that.
  bool SnapVerticesToCurve(Tag edge, double tolerance) const;
  bool AttachAndSettlePrecision(Tag edge, const MergedGeometry& geometry, double tolerance,
                                double wide_tolerance, std::vector<Tag>& new_edges) const;
  // The precisions that the new geometry needs, never below 5e-8.
  bool CurveToFacesDeviation(Tag curve, Tag edge, double& deviation) const;
  bool FinCurveDeviation(Tag edge, const std::map<Tag, Tag>& fin_curves, double& deviation) const;
};

}  // namespace qmr
