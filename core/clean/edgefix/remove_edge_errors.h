// The repair of the faults that the kernel's edge check finds in one edge.
#pragma once

#include <optional>
#include <vector>

#include "core/frame/library_report.h"
#include "core/kernel/edge.h"
#include "core/math/check_record.h"
#include "core/math/interval.h"
#include "qmr/clean.h"

namespace qmr {

// What one of the edge fixers' repairs came to. Callers count kImproved and kRepaired as success;
// a larger value is a better outcome.
enum class RepairOutcome : int {
  kKernelError = 1,  // A kernel query failed before anything was changed.
  kNotRepaired =
      2,           // It did not apply, its last step was refused, or a fault of the state remains.
  kFailed = 3,     // Not run, or nothing came of it; also when the option that enables it is off.
  kUnchanged = 4,  // Nothing to do, or nothing done.
  kImproved = 5,   // The model changed, but the fault is not wholly gone or new ones came.
  kRepaired = 6,   // The model changed and the fault is gone.
};

constexpr bool Succeeded(RepairOutcome outcome) { return outcome >= RepairOutcome::kImproved; }

// Repairs the faults that the kernel's edge check finds in one edge.
//
// An object serves one edge: construct it, then Run or RunForReport or both, then read what it
// could not fix. A caller that wants one repair only sets up the check options, sets a fault of
// its own making and calls that fixer. The fixers work on the current fault and answer whether it
// is repaired; none throws of its own, and a kernel call that fails ends the attempt at hand.
class RemoveEdgeErrors {
 public:
  // The track results of its repairs are appended to `tracks`, and are the caller's to release.
  // `options` is the caller's, read only; its working tolerance is taken now.
  RemoveEdgeErrors(Tag edge, const QMR_BODY_clean_o_t* options, int version,
                   std::vector<QKTrackResult>* tracks);

  // Checks the edge and fixes what it finds, for three rounds at most. The faults that stay
  // unfixed go to the clean report list.
  void Run();
  // One protected repair by the kernel, with a fallback of the library's own. Returns whether the
  // edge counts as repaired.
  bool RunForReport();

  // The faults handed on to the clean report: a first fault that repeated, those that are not
  // attempted, and those that fixers found on the edge when they checked it after a repair.
  const std::vector<CheckRecord>& remaining_faults() const { return report_faults_; }

  // The options of the edge check that Run starts from. Run relaxes them round by round.
  void InitCheckOptions();
  // One edge check, its faults appended to those pending; a failed check leaves none pending.
  void CollectFaults();
  void SetCurrentFault(const CheckRecord& fault) { fault_ = fault; }

  // Handles the current fault by its state; `fixed` says whether it is repaired. False when the
  // state asks Run to stop after this round.
  bool FixFault(bool& fixed);

  // ---- The fixers, one for each state of the edge check ----

  bool FixEdgeVertexFault();     // Missing geometry of the edge or of a vertex.
  bool FixSelfIntersection();    // A curve of the edge crosses itself.
  bool FixDegenerateCurve();     // A curve of the edge is degenerate at a place.
  bool FixCurveFault();          // The data of a curve is invalid.
  bool SplitOrRebuildEdge();     // A ring edge whose curve does not close smoothly.
  bool FixVertexNotOnCurve();    // A vertex is not where the curves end.
  bool FixFinCurves();           // The fin curves of a tolerant edge lie apart.
  bool FixEdgePrecision();       // The nominal curve lies apart from the fin curves.
  bool FixCloseKnots();          // A B-curve has knots too close together.
  bool FixCurveDiscontinuity();  // An exact edge's curve is not smooth enough.
  // The two vertices' balls touch, or lie farther apart than the edge allows. With `recheck` the
  // fault is gone when the edge check finds nothing; else when the vertices are separated.
  bool FixVertexSeparation(bool recheck = true);
  // Splits the fin's edge at the discontinuities of its curve at the continuity level, and refits
  // the SP-curve of every piece. Reads nothing of the current fault.
  RepairOutcome FixFinCurveDiscontinuity(Tag fin, int level);

  // ---- Shared repairs ----

  // Gives the edge the intersection of the surfaces of its first two faces, the one nearest to its
  // vertices. `mode` hints where to look: 2 at the start vertex, 1 at the middle, else nowhere.
  // A tolerant edge loses its fin curves to it and is made exact.
  bool RebuildEdgeCurve(Tag& edge, double tolerance, int mode);
  // Sets `out` to `curve`, or to a reversed copy where that runs against the edge's present curve.
  // With `delete_unreversed` the curve given is deleted once reversed, if nothing uses it. False
  // when the two could not be compared.
  bool OrientCurveLikeEdge(Tag edge, Tag curve, bool delete_unreversed, Tag& out);
  // Puts the new curve on every edge or fin that uses the old one: kRepaired when every attachment
  // succeeded, kImproved when some did, kFailed when none did, kUnchanged when nothing used it. The
  // old curve is deleted after complete success; the new one when nothing took it.
  static RepairOutcome ReplaceCurveOnTopology(Tag old_curve, Tag new_curve, double tolerance,
                                              bool on_fins, bool on_edges, bool nominal);
  // Puts the basis of the trimmed curve in the current fault on the edge (mode 0), on the edge as
  // its nominal curve (1), or on the fin (2).
  bool ReplaceTrimmedCurve(int mode, Tag entity);
  // Collapses an edge shorter than the tolerance. Returns whether it went.
  bool RemoveShortEdge(Tag edge, double tolerance);

 private:
  // ---- Self-intersections ----
  // The edge split where its curve crosses, and the curve healed whole by the nested heal. No
  // answer when the curve has gone and the kernel's repair is to decide.
  std::optional<bool> SplitAndHealSelfIntersection();
  // The kernel's repair of a curve of the edge that still crosses itself.
  bool FixSelfIntersectionByKernel();

  // ---- Vertex separation ----
  bool VerticesSeparated(Tag vertex_0, Tag vertex_1);
  void OptimiseEdgeNeighbourhood(Tag edge);
  bool MergeHairpinEdges(Tag fin_a, Tag fin_b, double tolerance);
  bool CollectHairpinFins(Tag fin_a, Tag fin_b, double tolerance, std::vector<Tag>& side_a,
                          std::vector<Tag>& side_b);

  // ---- Degenerate curves ----
  bool FixDegenerateBCurve();
  bool RemakeSPCurve();
  bool FixDegenerateSPCurve();
  bool RemoveDegenerateRingEdge(Tag edge);
  // The vertex separation repair on a fault of its own making, when the vertices have run together.
  bool FixVerticesRunTogether();

  // ---- Precision, fin curves and close knots ----
  Tag TrimBCurveAtCloseKnot(Tag bcurve, Tag reference, double t, double distance);

  // ---- Missing geometry ----
  bool FixVertexFault();
  bool RaiseEdgePrecision(Tag& edge);
  bool CopyFinCurveToEdge(Tag edge);
  bool RebuildFinSPCurve(Tag& edge);
  bool MoveSPCurveToSurface(Tag spcurve, Tag surf, double tolerance, Tag& out);
  bool ProjectSPCurveToSurface(Tag spcurve, Tag surf, double tolerance, Tag& out);
  bool RemoveRedundantEdgeChain(Tag edge);
  bool MergeEdgeVertices(Tag edge);

  // ---- Discontinuous edge curves ----
  bool FindVertexOffCurveFaults(Tag edge, Tag& first, Tag& second);
  RepairOutcome HealEdgeCurve();
  RepairOutcome SplitEdgeAtDiscontinuities();

  // ---- Vertices off their curves ----
  bool FixReversedEdgeCurve(Tag edge, double tolerance);
  bool FixReversedFinCurve(Tag fin, double tolerance);
  bool RepairEdgeAtVertex(Tag edge, bool& give_up);
  bool RepairEdgeCurvesAtVertices(Tag edge, bool& give_up);
  bool FindCurvesOffVertexBalls(Tag edge, bool& found, Tag& reference, double& largest_gap,
                                std::vector<Tag>& off);
  bool RepairTolerantEdgeFinCurves(Tag edge, bool& repaired, bool& give_up);
  bool ChooseReferenceFinCurve(Tag edge, const std::vector<Tag>& fins,
                               const std::vector<Tag>& curves,
                               const std::vector<Interval>& intervals, double tolerance,
                               int& index);
  bool EdgeCurveDeviatesFromFaces(Tag edge, double& deviation);
  bool RebuildDeviatingEdgeCurve(Tag edge, double deviation);

  // ---- Curve faults ----
  RepairOutcome FixCurveFaultOnEdge();
  bool FixTrimmedCurveFault();
  bool FixCurveByClass();
  bool RebuildOrResetEdge(Tag& edge, int mode);
  RepairOutcome HealCurveWithSelfHealer();
  RepairOutcome RefreshEdgePrecision();
  RepairOutcome FixSPCurveFault();
  bool RefitSPCurveAsBCurve(Tag spcurve, Tag& out);
  RepairOutcome RepairEdgesOfSPCurve();
  // The edge check after a repair: the faults it finds go to the report faults.
  RepairOutcome FollowUpCheck(Tag edge);

  // ---- Geometry-check faults of a curve ----
  bool FixGeometryCheckFaults();
  bool FixSPCurveFinDiscontinuity(int level);
  bool FindFinOfEdgeOnCurve(Tag curve, Tag edge, Tag& fin);
  RepairOutcome DropSPCurvePointsOutsideSurface();
  RepairOutcome HealSPCurve();
  bool FixByEdgePrecisionSteps();
  bool UntrimCurveOnTopology();
  // The SP-curve in the current fault, or the basis of a trimmed one, which then takes its place.
  bool CurrentFaultOnSPCurve();

  // ---- Refits through the vertices ----
  bool RefitEdgeCurveThroughVertices(Tag edge, double distance);
  bool RebuildSmoothEdgeCurve(Tag& edge);
  int MakeSPCurveBetweenVertices(Tag edge, Tag& curve);
  int MakeStraightSPCurve(const Vector3& start, const Vector3& end, Tag surf, Tag& curve);
  int ExtendSPCurveToPoint(Tag spcurve, int end, double reference_t, const Vector3& position,
                           Tag reference_curve, Tag& curve);

  // ---- Report ----
  bool RepairForReport(Tag edge);

  // ---- Helpers ----
  bool VersionFrom(int major, int minor, int build = 0) const;
  // The results of the nested geometry heal of a curve with the clean options; none when it fails.
  std::vector<Tag> HealCurveByNestedOperation(Tag curve) const;
  // The first of them, the others deleted; null for none.
  Tag FirstHealedCurve(Tag curve) const;
  bool WantsCleanReport() const { return options_->clean_report != QMR_clean_report_no; }
  double PlainTolerance() const { return options_->tolerance; }
  bool CleansNominalGeometry() const {
    return options_->clean_nmnl_geom == QMR_BODY_clean_nmnl_geom_yes;
  }

  double tolerance_;  // The working tolerance.
  Tag edge_;
  const QMR_BODY_clean_o_t* options_;
  QKEdgeCheckOptions check_options_{};
  int version_;
  std::vector<CheckRecord> faults_;
  CheckRecord fault_{};
  std::vector<CheckRecord> previous_faults_;
  std::vector<QKTrackResult>* tracks_;
  int max_rounds_ = 3;
  std::vector<CheckRecord> report_faults_;
};

}  // namespace qmr
