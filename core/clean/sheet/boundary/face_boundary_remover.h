// Small features on the boundary of a sheet: tiny loops, chains of short edges, spikes, hair pins
// and gaps between the edges of a loop.
#pragma once

#include <memory>
#include <vector>

#include "core/clean/sheet/boundary/loop_feature_remover.h"
#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// Works on one body, which its owner may set again after a step that replaced it. No pass throws
// on a failed inquiry: the feature is skipped. The passes' answers are for information only, but
// for RemoveHairPin.
class FaceBoundaryFeatureRemover {
 public:
  // With `collect_faces` the face of every loop whose gaps were closed is checked again for the
  // clean report.
  FaceBoundaryFeatureRemover(Tag body, double tolerance, bool use_repair_tolerance,
                             double repair_tolerance, double angular_tolerance, double min_length,
                             double spike_tolerance, bool collect_faces);
  // The tolerance is also the repair tolerance, the least length and the spike tolerance.
  FaceBoundaryFeatureRemover(Tag body, double tolerance, bool collect_faces);
  virtual ~FaceBoundaryFeatureRemover() = default;

  bool SetBody(Tag body) {
    body_ = body;
    return true;
  }

  bool RemoveSmallFeatures();
  bool RemoveLoopSpikes();
  void RemoveEdgeSpikes();
  bool CloseLoopGaps();
  // True when the edge was closed on itself within the spike tolerance, and its halves were glued.
  bool RemoveHairPin(Tag edge);

 private:
  void BuildLoopRemovers();
  // Moves the vertices of short edges, loop by loop, until one loop fails.
  bool RemoveShortLoopEdges();
  // Cuts a spike off the end of the edge's curve. False for an edge too short to have one.
  bool TrimEdgeSpike(Tag edge, Tag curve);
  // Where the curve doubles back on itself at a sharp tip, the part of the interval that keeps
  // only one of the two runs.
  static bool FindSpikeTrimInterval(Tag curve, const Interval& range, Interval& trimmed,
                                    double spike_tolerance);
  double WorkingTolerance() const { return use_repair_tolerance_ ? repair_tolerance_ : tolerance_; }

  bool collect_faces_;
  Tag body_;
  double tolerance_;
  bool use_repair_tolerance_;
  double repair_tolerance_;
  double angular_tolerance_;
  double min_length_;
  double spike_tolerance_;
  std::vector<std::unique_ptr<QIM_LoopFeatureRemover>> loop_removers_;  // Of the pass that runs.
};

}  // namespace qmr
