// The curve stage of output preprocessing: the curves of edges, the curves of the fins of tolerant
// edges and their nominal curves become B-curves where the options ask for it, lose or are cut at
// their discontinuities at the strict continuity level, and take the options' form of B-curve.
// Tolerant edges get B-curves as nominal curves when 3-D curves are to be ensured. The edges that
// changed are repaired at the end. Edges whose curves could not be remade are recorded as failures
// of the call.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"
#include "core/preprocess/curve/curve_conversion.h"
#include "qmr.h"

namespace qmr {

class QIM_PreProcessCurves {
 public:
  // The options must outlive the stage.
  QIM_PreProcessCurves(Tag body, const QMR_BODY_output_preprocess_o_t& options);
  QIM_PreProcessCurves(const QIM_PreProcessCurves&) = delete;
  QIM_PreProcessCurves& operator=(const QIM_PreProcessCurves&) = delete;
  ~QIM_PreProcessCurves();

  // The whole stage. 0, or the first kernel code of the analysis or of a pass, which then ends it.
  int Run();

  // One item for each curve that needs work, in the order that the edges give. 0, or the code of
  // the edge inquiry.
  int Analyse();
  void ClearItems();

  // Makes the nominal curve of a tolerant edge a B-curve, or records the failure.
  void RebuildNominalCurve(Tag edge);
  // A B-curve from the best of the fin curves of a tolerant edge, or null. The code of the last
  // inquiry.
  int CurveFromFins(Tag edge, Tag& bcurve);
  // The curve of the fin to build from: an SP-curve on an edge of mixed geometry, then one that is
  // an isoparameter, then one on the simplest surface, then the positive fin. Returns 0.
  int ChooseFinCurve(const std::vector<Tag>& fins, Tag& curve);
  void MakeBCurveFromFinCurve(Tag curve, Tag& bcurve,
                              const std::optional<Interval>& interval = std::nullopt);
  // 0, a kernel code, or QK_ERROR_bad_tolerance when a vertex could not be repaired.
  int RepairChangedEdges();

  // ---- The passes over the items; each returns 0 ----

  int ConvertEach();
  int ConvertAll();
  int RetryWithTolerance(double tolerance, bool averaged);
  int TrimPass();
  int SplitPass();

  using Items = std::list<std::unique_ptr<QIM_CurveConversion>>;
  const Items& items() const { return items_; }
  const std::vector<Tag>& changed_edges() const { return changed_edges_; }

 private:
  bool HasWork() const;
  // Keeps the item when it has users; otherwise it stays the spare.
  void Offer(Tag curve, Tag edge, const QMR_GEOM_convert_to_bspline_o_t* spline_conversion,
             const QMR_GEOM_ensure_continuity_o_t* ensure_continuity);
  // Takes the done list of a served item and drops it when no user is left.
  Items::iterator Served(Items::iterator item);

  std::vector<Tag> changed_edges_;
  Tag body_;
  double fallback_tolerance_;
  bool pspace_loops_off_;
  Items items_;
  std::unique_ptr<QIM_CurveConversion> spare_;
  const QMR_GEOM_convert_to_bspline_o_t* spline_conversion_;
  const QMR_GEOM_ensure_continuity_o_t* ensure_continuity_;
  const QMR_GEOM_rep_constraints_o_t* constraints_;
  bool ensure_3d_curve_;
  double tolerance_;
};

}  // namespace qmr
