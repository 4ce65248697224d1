// The repair of a face two of whose fins touch, or whose loop does not join up where the kernel
// finds it broken (QK_check_fins_touch).
//
// One repair step locates the break, rebuilds the loop there by one of four routines, which each
// record what is to follow, and carries that out. Every step runs under its own rollback mark,
// taken through the running operation, so an object may only be used inside one.
#pragma once

#include <set>
#include <vector>

#include "core/features/spikes/spike.h"
#include "core/math/check_record.h"
#include "core/math/tag.h"
#include "core/math/vector.h"
#include "qmr/clean.h"

namespace qmr {

// What a loop rebuild leaves for the tidy step to do. The kinds are those of LoopAction.
struct LoopRepairAction {
  int kind = 0;
  Tag tag1 = kNullTag, tag2 = kNullTag;  // The fins at the break; for kShortEdges, the short ones.
  Tag tag3 = kNullTag, tag4 = kNullTag;  // The vertices at the break, or the ones to slide or keep.
  Tag tag5 = kNullTag;                   // The isolated loop.
  Vector3 position;
  // The ends of two stretches that run together: s1 to s2 on one side, s4 to s3 on the other.
  Tag stretch[4] = {};
  int fin_count[2] = {};
  int typed_fin_count[2] = {};  // Of those fins, how many have a laminar edge.
  double max_gap = 0;
  double max_precision[2] = {};
  bool reversed = false;  // Which way round the two fins go when the face is cut.
};

// What the loop repairs of a run may still spend, counted in the edges of the faces that they check.
// Over a body whose edges are loose a repair can find a break again after every step, so without a
// bound the passes of every face would run to their end; past the allowance the faces are left as
// they are. The count, not the clock, keeps the result the same on every run.
struct LoopRepairAllowance {
  long edges_left = 0;
};

// The follow-up actions. Those not named carry no action, and the tidy step refuses them.
enum LoopAction {
  kNoAction = 0,
  kCutAcross = 1,
  kJoinVertices = 2,
  kCutStretches = 3,
  kZipStretches = 4,
  kCutFlipSeparate = 5,
  kCutSliver = 6,
  kCutSeparate = 7,
  kCutFlipSliver = 8,
  kUnresolved = 9,
  kStretchUnresolved = 10,
  kJoinLoops = 11,
  kTwoLoopUnresolved = 12,
  kJoinLoopsStretches = 13,
  kTwoLoopStretchUnresolved = 14,
  kTwoLoopCrossing = 15,
  kTwoLoopOther = 16,
  kTwoLoopStretchOther = 17,
  kCutBeforeBreak = 18,
  kJoinAdjacentVertices = 19,
  kWrapZip = 20,
  kWrapCut = 21,
  kWrapUnresolved = 22,
  kShortEdges = 23,
  kSlideVertex = 24,
  kCutNext = 25,
  kCutNextFlipSeparate = 26,
  kCutNextFlip = 27,
  kCutNextSeparate = 28,
  kAdjacentUnresolved = 29,
  kCloseLoopFace = 30,
  kZipLoop = 31,
  kOptimiseLoop = 32,
  kUnslitSmallLoop = 33,
  kDeleteIsolatedLoop = 34,
  kWideVertices = 35,
};

class QD_RepairBody {
 public:
  // `fault` is a QK_check_fins_touch. Of the options only the tolerances count.
  QD_RepairBody(int version, const CheckRecord& fault, const QMR_BODY_clean_o_t& options);
  QD_RepairBody(const QD_RepairBody&) = default;
  virtual ~QD_RepairBody();

  // Checks the face, repairs each break found, and follows the faces that the repairs make, for
  // 200 passes at most. With an allowance, each check of a face spends as many of it as the face
  // has edges, and once it is spent the faces not yet checked are failed. False only when no
  // rollback mark could be made.
  bool RepairFaces(std::set<Tag>& good, std::set<Tag>& failed,
                   LoopRepairAllowance* allowance = nullptr);
  // One step on the current fault: 0 done, 1 failed, or the tidy step's refusal. The faces to check
  // next are added to `next`.
  int RepairFault(std::set<Tag>& next);
  // Parts the two fins of the fault; returns 0 on success.
  int RepairIntersectedFault();
  // Widens and optimises the precisions near the fault: 0 when nothing is left to do, 1 when the
  // face still has faults.
  int RepairByPrecision();

  // Sets `face()` from the fault's first live tag: a loop, a face or a fin.
  void FindFaultFace();
  bool LocateFault(Tag& fin_a, Tag& fin_b, Vector3& position, bool& adjacent, bool& two_loops,
                   bool& isolated);
  bool ChooseBreakFins(const CheckRecord& fault, Tag& fin_a, Tag& fin_b, bool& adjacent,
                       Vector3& position);
  bool FindBreakVertices(Tag fin_a, Tag fin_b, bool adjacent, Vector3& position, Tag& vertex_a,
                         Tag& vertex_b);
  // Whether the edges of the fins come together within their precisions, or the tolerance where
  // that is at least the linear resolution. `closer` is the fin that lies nearer the other.
  bool FinsMeet(Tag fin_1, Tag fin_2, bool& meet, double tolerance, Tag* closer = nullptr,
                double* gap = nullptr);

  // ---- Rebuilding the loop at the break. Each records its action. ----

  bool RebuildAdjacentBreak(Tag fin_a, Tag fin_b, Tag vertex_a, Tag vertex_b, Vector3& position,
                            LoopRepairAction& action);
  bool RebuildTwoLoopBreak(Tag fin_a, Tag fin_b, Tag vertex_a, Tag vertex_b, Vector3& position,
                           LoopRepairAction& action);
  bool RebuildBreak(Tag fin_a, Tag fin_b, Tag vertex_a, Tag vertex_b, Vector3& position,
                    LoopRepairAction& action);
  bool RebuildIsolatedLoop(Tag tag_a, Tag tag_b, Vector3& position, LoopRepairAction& action);

  // ---- Measuring the break ----

  bool ScanFinChain(Tag from, Tag to, int& count, int& typed_count, double& max_precision);
  bool ImprintBreakVertices(const Vector3& position, Tag& fin_a, Tag& fin_b, Tag& vertex_a,
                            Tag& vertex_b, bool move_fins);
  bool FindCoincidentStretch(Tag& fin_b, Tag& fin_a, Tag& end_b, Tag& end_a, double& max_gap,
                             bool& closes);
  void ImprintFacingVertex(Tag& fin_1, Tag& fin_2, int direction_1, int direction_2);
  // The kind counts the groups in which the four fins round the break leave it; the arrangement is
  // their cyclic order. `usable` is false when the break is wider than one of its fins.
  bool ClassifyBreak(Tag fin_a, Tag fin_b, Tag vertex_a, Tag vertex_b, int& arrangement, int& kind,
                     bool& usable, Tag* partner_a = nullptr, Tag* partner_b = nullptr);
  void GroupFinsAtSphere(const Tag fins[4], const bool away[4], Tag surf, const Vector3& centre,
                         double radius, int groups[4], int order[4]);
  bool CheckOtherLoops(Tag fin, bool& flag);
  bool FaceLoopKind(Tag fin, int& kind);
  void KeepWideVertices(Tag fin, double tolerance, int version, Tag& vertex_a, Tag& vertex_b,
                        bool& found);

  // ---- Carrying out the action ----

  // 0 when carried out or tried; 2 when the kind has none, a precondition fails, or a cut of the
  // face fails, so that the step is rolled back.
  int TidyAfterRepair(LoopRepairAction& action, Tag& new_face);
  bool ZipStretches(Tag s1, Tag s2, Tag s3, Tag s4, double gap);
  bool ChainEdges(Tag first, Tag last, bool flag, std::vector<Tag>& edges);
  bool RemoveSliverFace(Tag face, double width, bool flag);
  bool RemoveSliverFaceOld(Tag face, double width);
  // 0 done, 1 failed, 2 the edge is not short.
  int RemoveShortEdge(Tag edge, double tolerance);
  bool SeparateSheetPiece(Tag face, Tag& new_face, bool reverse);

  // ---- Precisions near the fault ----

  void ExtendVertexPrecisions();
  bool CollectBreakEdges(std::vector<Tag>& edges, std::vector<double>& precisions,
                         std::vector<double>& gaps);
  bool RepairNearbyFaults(const std::vector<Tag>& break_edges);
  void RepairNearbyFault();
  void CloseBreakByIntersection(Tag& fin_a, Tag& fin_b, Vector3& position);
  int ImprintPointOnFin(Tag& fin, const Vector3& position);
  void OtherFaceOfFin(Tag fin, Tag& face);
  int RefitFaceSurface(Tag face);

  // ---- Fins that run over each other, spikes and hair pins ----

  // 0 when the overlap or the spikes went, 1 when the attempt was rolled back, or the code of the
  // spike removal.
  int RepairIntersectedFins(Tag fin_1, Tag fin_2);
  int FindIntersectedEdges(Tag fin_1, Tag fin_2, Tag& edge_a, Tag& edge_b);
  int ImprintAtPosition(Tag fin, const Vector3& position, double tolerance, bool use_positive,
                        Tag& edge);
  bool MergeOverlappingEdges(Tag edge_a, Tag edge_b);
  bool KnitSlitEdges(Tag edge_a, Tag edge_b);
  int CloseZipEdges(Tag edge_a, Tag edge_b);
  void CollectSpikes(Tag loop);
  void FindSpikesInLoop(Tag loop, std::vector<Spike>& found);
  bool RemoveHairPin(Tag edge);
  int RemoveSpikes();

  Tag face() const { return face_; }
  const CheckRecord& fault() const { return fault_; }
  const std::vector<Spike>& spikes() const { return spikes_; }

 private:
  int ApplyStretchAction(LoopRepairAction& action, Tag& new_face);
  int ApplyCutNext(LoopRepairAction& action, Tag& new_face);
  bool SheetTest();
  double EffectiveGap(const LoopRepairAction& action) const;
  int CloseCutFace(const LoopRepairAction& action, Tag face, int kind);
  int KnitOrZip(const LoopRepairAction& action);
  bool FillStretch(Tag s1, Tag s2, Tag s3, Tag s4, double gap, LoopRepairAction& action);
  // The stretch from the partner towards the fin it faces. An imprint at the stretch's far end may
  // put another piece of a fin in its place, and the two tags follow it.
  bool StretchFromPartner(Tag& partner, Tag& facing, int arrangement, Tag& s_from, Tag& s_to,
                          double& gap, bool& closes, int& end_arrangement);
  // What ClassifyBreak says of a break.
  struct BreakClass {
    int arrangement = 4;
    int kind = 0;
    bool usable = true;
    Tag partner_a = kNullTag, partner_b = kNullTag;
  };
  bool ImprintAndClassify(const Vector3& position, Tag& fin_a, Tag& fin_b, Tag& vertex_a,
                          Tag& vertex_b, bool move_fins, BreakClass& found);
  // The sides that run together from a break: one stretch from the single partner, or one from
  // each of two.
  struct BreakStretch {
    Tag s[4] = {};
    double gap = 0;
    bool closes[2] = {};
    int arrangements[2] = {};
  };
  bool OnePartnerStretch(Tag& fin_a, Tag& fin_b, Tag partner_a, Tag partner_b, int arrangement,
                         BreakStretch& stretch);
  bool TwoPartnerStretch(Tag& fin_a, Tag& fin_b, Tag partner_a, Tag partner_b, int arrangement,
                         BreakStretch& stretch);
  // The stretch of a break whose fins pair up, and how it closes (a loop_rebuild.cpp Closure).
  // `arrangement` becomes the face's loop kind when both sides close. False when the stretches
  // disagree or cannot be found.
  bool StretchOfBreak(Tag& fin_a, Tag& fin_b, const BreakClass& found, int one_side_closure,
                      BreakStretch& stretch, int& closure, int& arrangement);

  CheckRecord fault_;
  Tag face_ = kNullTag;
  double tolerance_;
  bool use_repair_tolerance_;
  double repair_tolerance_;
  std::vector<Spike> spikes_;
  bool hair_pin_removed_ = false;
  int version_;
};

}  // namespace qmr
