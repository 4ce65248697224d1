// The repair of the faults that the kernel finds in one face of a body being cleaned.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "core/frame/library_report.h"
#include "core/kernel/face/checks.h"
#include "core/math/check_record.h"
#include "core/math/vector.h"
#include "qmr/clean.h"

namespace qmr {

class QMR_GroupManager;
struct FeatureGroupRecord;
struct LoopRepairAllowance;

// The report faults of every edge whose fixer has run in one clean pass, shared by the face
// fixers of that pass so that no edge is repaired twice.
using EdgeFaultCache = std::map<Tag, std::vector<CheckRecord>>;

// What HealFaceSurface answers.
enum HealFaceSurfaceResult {
  kHealFailed = 0,          // The heal passes failed.
  kHealNoOrientedSurf = 1,  // The kernel gave no oriented surface for the face.
  kHealNoReplacement = 2,   // The healed data gave nothing that the face would take.
  kHealNothingDone = 4,     // No B-surface, nothing to heal, or no remedy.
  kHealStillCreased = 5,    // On the face, but still with tangent breaks.
  kHealHealed = 6,
};

// One object per face. The cleaner runs one or two of its passes, then reads what it left:
// `unfixed_faults()`, `body()` (a fixer may replace the body) and the faces the fixers made. None
// of the passes returns a value.
//
// Each fixer works on the current fault, and answers true when that is repaired. A fixer never
// throws for a failing kernel call: the attempt at hand ends and the next is tried.
class RemoveFaceErrors {
 public:
  // The track results of its repairs are appended to `tracks`, and are the caller's to release.
  // `options` is the caller's, read only.
  RemoveFaceErrors(Tag face, Tag body, const QMR_BODY_clean_o_t* options, bool remove_spikes,
                   int version, std::vector<QKTrackResult>* tracks);

  // The loop repairs of the fixers spend from `allowance`, which is the caller's; without one they
  // are not bounded.
  void set_loop_repair_allowance(LoopRepairAllowance* allowance) {
    loop_repair_allowance_ = allowance;
  }

  // Runs the edge fault fixer once on every edge of the face that is not in the cache yet, and
  // appends each edge that it puts into the cache to `learnt`, if given.
  void FixEdges(EdgeFaultCache& cache, std::vector<Tag>* learnt = nullptr);
  // One pass over the faults of a geometry check of the face's surface.
  void RemoveSurfaceErrs();
  // Two passes over the faults of the kernel's face check, each with its own options.
  void RemoveFaceCheckErrs();
  // Rounds of face check and repair, five at most, until no fault is left or nothing changes.
  void Run();

  // Repairs the current fault; true when it is repaired.
  bool FixFault();
  // For a caller that wants one fixer only: the fault that it is to work on.
  void SetCurrentFault(const CheckRecord& fault) { fault_ = fault; }
  // Faults of the loops come first, then those of touching fins, each in their order, within the
  // places that those two states hold; every other fault keeps its place.
  static void SortFaults(std::vector<CheckRecord>& faults);
  // Bookkeeping after a fixer replaced `face` by `new_faces`.
  void ReportFaceReplaced(Tag face, const std::vector<Tag>& new_faces);

  Tag body() const { return body_; }
  Tag face() const { return face_; }
  bool made_new_faces() const { return made_new_faces_; }
  const std::vector<Tag>& new_faces() const { return new_faces_; }
  const std::vector<CheckRecord>& unfixed_faults() const { return unfixed_faults_; }
  const QKFaceCheckOptions& check_options() const { return check_options_; }

  // ---- The surface of the face ----

  // Self-intersecting geometry: from blend conversion, heal and spline conversion to a refit.
  bool FixSelfIntersection();
  // Makes the face (and, for the chain token, the other faces of its blend) a kernel blend.
  bool ConvertFaceToBlend(int clean_to_blends, bool require_bsurf);
  bool FixSurfSelfIntByKernel();
  bool RefitSelfIntSurf();
  // Whether the face's surface is now free of geometry faults and tangent breaks.
  bool IsReplacedSurfGood();
  // The sense in which the face is to run with `surf`, which is to replace its surface: that of
  // the face, turned over where `surf` runs against the old surface at the middle of the face.
  bool SenseForNewSurf(Tag face, Tag surf);

  // A HealFaceSurfaceResult.
  int HealFaceSurface(bool heal_discontinuity, bool heal_self_intersection, bool extra_pass,
                      bool use_healer);
  bool IsSliverFace(Tag face, double tolerance);
  bool RemoveSliverFace(Tag face, double tolerance);

  bool RemoveDegenerateSurfErrs();
  // False only for a B-surface that is smooth, not closed in a way that needs mending, and sound.
  bool SurfNeedsG1Repair();

  bool RemoveSurfGeomErrs();

  bool RemoveSurfDiscontinuityErrs();
  bool RemoveSurfG1Errs();
  bool ReplaceFaceSurfErrs();

  // ---- Loops that bound no single region ----

  bool RemoveFaceSurfErrs();
  bool RemoveLooplessFaceErrs();
  bool RepairIfVextexDisplacedFromSpinAxis(Tag face);
  bool FindIsolatedLoops(Tag face, std::vector<Tag>& loops);
  bool RemoveSliverBetweenEdgesErrs();
  bool JoinTouchingLoopsErrs();
  // `face` 0 is the fault's.
  bool FlipFaceSenseErrs(Tag face);
  bool TightenEdgePrecisionsErrs();
  bool RefillFaceAsHoleErrs();
  bool ReplaceFaceByTrimSheetErrs();
  bool MakeSheetFromFace(Tag face, Tag& sheet, std::vector<FeatureGroupRecord>& records);
  bool SplitNestedLoopsErrs();

  // ---- Broken loops ----

  bool RemoveBrokenLoopErrs();
  // The face of a loop, a fin or a face; 0 for anything else, and when the kernel cannot say.
  Tag FaceOfFaultEntity(Tag entity);
  // The first two laminar edges of the face whose curves coincide and whose ends meet.
  bool FindCoincidentLaminarEdges(Tag& edge_1, Tag& edge_2);
  // Of two vertices at the fault, collapses the shorter edge between them, if it is short.
  bool CollapseShortFinEdge(const std::vector<Tag>& vertices);
  // Joins two loops of the face at vertices that lie together.
  bool JoinLoopsAtVertices(const std::vector<Tag>& vertices);
  // Merges the two edges of a face that has no more, where they lie within `tolerance`.
  bool MergeTwoEdgeFace(double tolerance);
  // Takes over a body that a repair made in place of the fixer's.
  void SetBody(Tag new_body, QMR_GroupManager& groups,
               const std::vector<FeatureGroupRecord>& records);

  // ---- Vertices off cones and spun surfaces ----

  bool MoveVertexOntoFaceSurf(Tag face, Tag vertex, double tolerance);
  bool RemoveConesSpunsErrs(Tag face);
  bool RemoveConesSpunsNotOnEdgesOfFacesErrs(Tag face);
  bool RemoveConeApexErrs();
  bool ReverseConeErrs(Tag face);

  // ---- Edges off the face ----

  bool RemoveEdgeOfFaceErrs();
  bool RemoveEdgeOfFaceErrsOld();
  bool RemovePreciseEdgeErrs(Tag face, Tag edge);
  bool RebuildEdgeCurveFromFaces(Tag edge);
  // Always false: any change it makes only helps the repairs that follow.
  bool AlignFaceSurfWithFinCurves(Tag face, Tag edge);
  int CountFaceFinsOnSurf(Tag face, Tag surf, int& with_spcurve);
  int CountFinsOnSurf(const std::vector<Tag>& fins, Tag surf, int& with_spcurve);
  bool RebuildFinSPCurvesErrs(Tag face, Tag edge);
  bool MoveSPCurveToSurf(Tag spcurve, bool same_sense, Tag surf, double tolerance, Tag& new_curve);

  // ---- Loops, and small faults ----

  bool RemoveLoopErrs();
  // Always false.
  bool RemoveCoincidentEdgesErrs();
  bool RemoveBadVertexErrs();
  bool RemoveFaultPointErrs();
  bool TrimBSurfAtFaultParam(bool in_u);
  // A new B-surface without the part on one side of `param`; 0 when none.
  Tag MakeTrimmedBSurf(Tag surf, bool in_u, double param, double tolerance);

 private:
  void ResetCheckOptions();
  void CheckAndCollect(bool sort);
  bool IsKnownUnfixed(const CheckRecord& fault) const;
  void SetPassCheckOptions(int pass);
  static bool UseCachedEdgeFaults(Tag edge, const EdgeFaultCache& cache);
  // The step common to the runs that report: true when fixed.
  bool HandleFault(const CheckRecord& fault);
  void AfterFixed();
  bool RepeatsPreviousFault(const CheckRecord& fault) const;
  void RelaxCheckAfter(int state);
  // Puts `surf` on the face in `sense`, as the face fixers all do.
  bool ReplaceSurf(Tag surf, bool sense, bool accept_faulty, bool delete_on_faulty);
  void AddNewFaces(const std::vector<Tag>& faces);

  Tag face_;
  const QMR_BODY_clean_o_t* options_;
  // The clean-sheet option to remove spikes, kept with the face. The loop repairs hand faces to the
  // sheet-face cleaner, which has no such choice, so no repair here reads it.
  bool remove_spikes_;
  QKFaceCheckOptions check_options_{};
  std::vector<CheckRecord> faults_;
  std::vector<CheckRecord> previous_faults_;
  CheckRecord fault_{};
  std::vector<QKTrackResult>* tracks_;
  int fault_count_ = 0;
  double tolerance_ = 0;
  int version_;
  int max_rounds_ = 5;
  bool stop_ = false;
  bool report_unfixed_ = true;
  bool made_new_faces_ = false;
  std::vector<Tag> new_faces_;
  Tag body_;
  std::vector<CheckRecord> unfixed_faults_;
  std::list<Tag> tried_edges_;
  LoopRepairAllowance* loop_repair_allowance_ = nullptr;
};

}  // namespace qmr
