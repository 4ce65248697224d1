// The engine of body cleaning: a fixed sequence of stages over one body, each of which finds faults
// with the kernel's checks and hands them to the fixers of edges, faces and whole bodies.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "core/algo/query/fault_tally.h"
#include "core/clean/repairbody/repair_body.h"
#include "core/frame/library_report.h"
#include "core/kernel/body.h"
#include "core/math/check_record.h"
#include "core/math/containers/tag_graph.h"
#include "qmr/clean.h"

namespace qmr {

class QIM_GeomSimplifier;
struct SimplifyGeomData;
struct SmallEntityRemover;
class MeshFaultGroup;
class QMR_GroupManager;
class QMR_Tracker;

// The loop repairs of one stage may check faces worth this many checks of every face of the body,
// and no less than kLeastLoopRepairAllowance edges' worth.
inline constexpr int kLoopRepairSweeps = 2;
inline constexpr long kLeastLoopRepairAllowance = 1000;
// How many steps a stage that runs entity by entity may undo before it leaves the rest alone.
inline constexpr int kUndoneStepsPerStage = 8;

// The classes of body that the stages tell apart.
inline constexpr int kCleanSolidOrSheet = 1;  // Cleaned face by face.
inline constexpr int kCleanWire = 2;
inline constexpr int kCleanGeneral = 3;
inline constexpr int kCleanOther = 4;

// The angle within which simplifying while cleaning keeps smooth edges smooth: half a degree,
// whatever the caller's simplification options say.
inline constexpr double kCleanSimplifyNormalTolerance = 0.008726646;

// Writes the simplification options of a clean into the simplifier's settings. The face tolerance
// is the options' working tolerance and the blend tolerance their plain one; `rational` says
// whether rational B-geometry is simplified.
void WriteCleanSimplifierSettings(QIM_GeomSimplifier& simplifier,
                                  const QMR_BODY_simplify_geom_o_t& options, bool rational);

// The cleaner works on its body in place; a fixer that has to build a new body hands it back, and
// `body()` is then that one. It lives for one run. The options, the simplifier, the remover and the
// track list are the caller's; the fixers append the kernel's track results of their repairs.
class BodyCleaner {
 public:
  BodyCleaner(Tag body, QMR_BODY_clean_o_t* options, QIM_GeomSimplifier* simplifier,
              SmallEntityRemover* remover, int version, std::vector<QKTrackResult>* tracks);
  // For the cleaning of sheets, whose fixers may also remove spikes.
  BodyCleaner(Tag body, QMR_BODY_clean_o_t* options, QIM_GeomSimplifier* simplifier,
              SmallEntityRemover* remover, int version, std::vector<QKTrackResult>* tracks,
              bool remove_spikes);
  BodyCleaner(const BodyCleaner&) = delete;
  BodyCleaner& operator=(const BodyCleaner&) = delete;
  // Names the faces known to keep faults to the clean report, and frees the default
  // simplification options it attached.
  ~BodyCleaner();

  // Every stage, in order.
  void Run();

  Tag body() const { return body_; }
  int body_class() const { return body_class_; }
  // What the body-check stages left unrepaired.
  const std::vector<CheckRecord>& faults() const { return faults_; }
  const std::vector<Tag>& changed_faces() const { return changed_faces_; }
  const std::map<Tag, bool>& fault_faces() const { return fault_faces_; }

  // ---- The stages ----

  // Runs the kernel's geometry check over every surface and curve; the answers are not kept.
  void PrecheckGeometry();
  // Gives a vertex without a point one at the centre of its edges' ends.
  void RepairVerticesWithoutPoint();
  // Heals the faulty nominal curves of the edges, when asked and the body keeps them.
  void HealNominalCurves(std::span<const Tag> edges);
  // Heals faulty face surfaces and makes edges over faulty geometry tolerant.
  void CheckGeometry(std::span<const Tag> faces, std::span<const Tag> edges);
  void FixEdgesFaceByFace(std::span<const Tag> faces);
  void FixEdgesOneByOne(std::span<const Tag> edges);
  void RemoveSmallEntities();
  // Refits the cone of a face that does not lie on it.
  void RepairCones(std::span<const Tag> faces);
  // The surface and face-check faults of each face; the faces worked on go to `changed_faces()`.
  void FixFaces(std::span<const Tag> faces);
  void FixEdgesForReport(std::span<const Tag> edges);
  void SimplifyCurves();
  // The whole face fixer over the changed faces, and over the faces each fix makes, until none.
  void FixChangedFaces();
  void RepairMeshFaces();
  // The optional loop over the faults of the body check, for solids and sheets.
  void FixBodyFaults();
  // The body check that ends every clean.
  void FinalCheck();

  // ---- Steps that are kept only when they make no fault ----

  // Runs one step under a rollback mark. A step that changed the model and left the body with a
  // fault of a state that `tally` holds fewer of is undone, with what it wrote to the cleaner's
  // lists, the track results and the clean report, and answers false; the faults of `entity`, or
  // of the body when it is null, are then reported as they stand. After a step that stays, `tally`
  // holds the body's faults. The tally is carried from step to step, so that each step that
  // changes something costs one check of the body.
  bool RunKeepingNoNewFault(FaultTally& tally, Tag entity, const std::function<void()>& step);
  // A stage of the run, kept as a whole when it makes no fault. One that does and that works entity
  // by entity is run again with the step of each entity kept or undone alone.
  void RunStage(FaultTally& tally, bool by_entity, const std::function<void()>& stage);
  // The step of one entity of a stage: kept or undone alone while its stage runs again entity by
  // entity, else simply run. Answers whether it stands. Each step that changes something costs a
  // check of the body, so once a stage has had to undo kUndoneStepsPerStage steps, the steps of
  // the entities after are not run, and their faults are reported as they stand.
  bool RunEntityStep(Tag entity, const std::function<void()>& step);

  // ---- Face-fixer passes ----

  void ReportFaceFault(const CheckRecord& fault, Tag face);

  // ---- Geometry checks ----

  void HealFaceBSurf(Tag face, Tag surf);
  void UpdateFaceEdges(Tag face, Tag old_surf);
  void UpdateFaceEdgesOld(Tag face);
  bool GrowVertexTolerancesAtFins(std::span<const Tag> fins);
  bool GrowVertexTolerancesAtFin(Tag fin);
  bool RepairSurfaceFaults(Tag face, Tag surf);
  void MakeEdgesTolerantOverFaultyGeometry(std::span<const Tag> edges);

  // ---- Mesh faces ----

  // Each takes the groups and returns those it did not treat; the faces it touched are appended.
  std::vector<MeshFaultGroup> RepairMeshEdges(const std::vector<MeshFaultGroup>& groups,
                                              std::vector<Tag>& touched);
  std::vector<MeshFaultGroup> FixMeshDefects(const std::vector<MeshFaultGroup>& groups,
                                             std::vector<Tag>& touched);
  std::vector<MeshFaultGroup> FixMeshGroupFaces(const std::vector<MeshFaultGroup>& groups,
                                                std::vector<Tag>& touched);

  // ---- The body check and its faults ----

  // Mode 0 for the fault loop, 1 or 2 for the final check.
  void SetBodyCheckOptions(int mode);
  // Appends the faults of the body check to `faults_`.
  void CheckBody();
  // Rewrites the list without the clashes that turning closed faces inside out dissolves.
  bool FlipInvertedFaces(std::vector<CheckRecord>& faults);
  bool IsClosedSurfaceFace(Tag face) const;

  // Repairs `fault_`, which a repair may overwrite with the fault that it left behind.
  bool FixBodyFault();
  bool FixOrientation();
  bool FixManifoldFault();
  bool RectifyIdentifiers();
  bool RepairShellsKeepingGroups();
  bool FixFaceFaceClash();
  bool FixFacePair();
  bool FixRegionFault13828();
  bool FixRegionFault13835();

  // ---- Face-face clashes: each attempt answers whether the pair then checks clean ----

  // The clash followed through at most four moves of its point, from 26.1.0.
  bool RetryFaceFaceClash();
  // Resets the precision of every edge of the two faces.
  bool ResetClashEdgePrecisions();
  // Grows the precisions of the shared edges, or vertices, that lie within `tolerance` of the
  // clash.
  bool SetClashEdgePrecisions(double tolerance);
  bool SetClashVertexPrecisions(double tolerance);
  // Knits the nearest laminar edges of the two faces of a sheet, and zips on along them.
  bool ZipClashingSheetEdges();
  // Deletes one of two coincident faces, or both and knits their edges. Always false: the caller's
  // own check tells whether the clash has gone.
  bool ReplaceCoincidentFaces();
  // Deletes or offsets one of two faces that lie on each other with opposed normals, from 28.0.0.
  bool SeparateOpposedFaces();
  // False when the normals at the clash point cannot be had.
  bool FacesOpposedAtClash(Tag face_a, Tag face_b, bool& opposed);
  // Replaces `face` by its neighbour across `edge` when that is opposed to `other`.
  bool CrossEdgeToOpposedFace(Tag& face, Tag other, Tag edge);
  // Whether `face_a` lies on `face_b` within the repair tolerance, and so may go.
  bool FaceLiesOnFace(Tag face_a, Tag face_b, const std::set<Tag>& common_edges);
  bool OffsetFaceAtClash(Tag face_a, Tag face_b);
  // A kernel code: 0 when offset, 914 for a face with faults, -1 for problems elsewhere.
  int OffsetFace(Tag face, double distance, double tolerance, QK_TOPOL_track_r_t* tracking);
  // Removes the gash of an open boundary through the clash point, from 27.1.0.
  bool RemoveGashAtClash();
  // Appends the laminar edges at the entity of `face` nearest to `point`. False when the point
  // cannot be ranged, or that entity is an edge that is not laminar.
  bool CollectClashEdges(Tag face, const Vector3& point, std::vector<Tag>& edges);

  // ---- Two laminar edges that touch ----

  bool RelaxFacePairVertices(Tag face_a, Tag face_b, double tolerance);
  bool MergeFacePairEdges(Tag face_a, Tag face_b, double tolerance);
  // Whether the pair check of the faces still finds the current fault, near its position. A check
  // that fails counts as finding it, so that a fault nobody could look at is not taken for gone.
  bool FacePairFaultPersists(Tag face_a, Tag face_b) const;
  // Whether the faults of a pair check hold the current fault, near its position.
  bool ListsCurrentFault(const std::vector<CheckRecord>& faults) const;

  // ---- Regions and shells ----

  bool SplitBodyAtInnerShells(Tag body, std::vector<Tag>& pieces);
  bool RemoveInnerShellsToSolids(Tag body, std::vector<Tag>& pieces);
  bool FindInnerShells(Tag body, std::vector<Tag>& shells);
  bool CopyShellsAsSheets(Tag body, std::vector<Tag>& pieces);
  bool RemoveFaceSetsToSolids(Tag body, std::vector<Tag>& pieces);
  bool FirstShellFaceSet(Tag body, std::vector<Tag>& faces);
  bool CopyFaceSetsAsSheets(Tag body, std::vector<Tag>& pieces);
  // The older repair of regions: the body split in place when cleaned in place, else (or, when
  // asked, after a failed split) copied piece by piece, and the pieces joined again.
  using RegionSplit = bool (BodyCleaner::*)(Tag body, std::vector<Tag>& pieces);
  bool RejoinRegionPieces(RegionSplit split_in_place, RegionSplit copy,
                          bool copy_after_failed_split);
  // Sews the pieces and joins them, by a union or by subtraction, into the cleaner's body. A solid
  // whose pieces each enclose space is joined by subtraction.
  bool JoinRegionPieces(std::vector<Tag>& pieces, int body_type, QMR_GroupManager& groups,
                        QMR_Tracker& tracker);
  bool UniteRegionPieces(std::span<const Tag> pieces, QMR_GroupManager& groups,
                         QMR_Tracker& tracker);
  bool SubtractRegionPieces(std::span<const Tag> pieces, QMR_GroupManager& groups,
                            QMR_Tracker& tracker, Tag& result);
  void AdoptRepairedBody(Tag new_body, QMR_GroupManager& groups, QMR_Tracker& tracker);

  // ---- The solid rebuilt from its shells ----

  bool RebuildSolidFromShells();
  // One body for each face-connected set of faces; `body` keeps a vertex and no face.
  bool SplitIntoShellBodies(Tag body, std::vector<Tag>& shell_bodies);
  // Sews the sheets over a ladder of tolerances up to the clean's. Appends to `out`, which is
  // cleared first unless `keep_out`.
  bool SewShellSheets(std::span<const Tag> sheets, std::vector<Tag>& out, bool keep_out);
  // An edge from each shell's region to those of the shells that lie inside it.
  bool BuildContainmentGraph(std::span<const Tag> shell_bodies, const TagGraph& regions,
                             TagGraph& containment);
  bool ReduceContainmentGraph(std::span<const Tag> from, std::span<const Tag> to,
                              TagGraph& containment);
  // Leaves every shell but the outermost one edge in: from its direct container.
  bool ChooseDirectContainers(const TagGraph& regions, TagGraph& containment);
  bool AssembleNestedShells(Tag& body, std::span<const Tag> shell_bodies,
                            const TagGraph& containment);
  bool ReportGroupsAfterRebuild(Tag body, QMR_GroupManager& groups, QMR_Tracker& tracker);

  // Continues with the body a fixer ended with. Cleaning in place keeps the caller's tag.
  void AdoptBody(Tag fixed_body);

  const QMR_BODY_clean_o_t& options() const { return *options_; }
  int version() const { return version_; }
  bool clean_report() const { return clean_report_; }
  std::vector<QKTrackResult>* tracks() const { return tracks_; }
  void set_fault(const CheckRecord& fault) { fault_ = fault; }
  const CheckRecord& fault() const { return fault_; }

 private:
  void Init(Tag body, QMR_BODY_clean_o_t* options, QIM_GeomSimplifier* simplifier,
            SmallEntityRemover* remover, int version, std::vector<QKTrackResult>* tracks,
            bool remove_spikes);
  bool BehavesFrom(int release) const;
  // Whether the repair tolerance is asked for and larger than the tolerance.
  bool RepairToleranceApplies() const;
  // `repair_tolerance` when the options say to use it, else `tolerance`.
  double WorkingTolerance() const;
  void ListFacesAndEdges(std::vector<Tag>& faces, std::vector<Tag>& edges) const;

  QMR_BODY_clean_o_t* options_ = nullptr;
  bool remove_spikes_ = false;
  QKBodyCheckOptions check_options_{};
  bool clean_report_ = false;
  int version_ = 0;
  bool simplify_ = false;
  std::unique_ptr<QMR_BODY_simplify_geom_o_t> own_simplify_options_;
  std::vector<CheckRecord> faults_;
  std::vector<CheckRecord> previous_faults_;
  CheckRecord fault_{};
  std::vector<Tag> changed_faces_;
  std::map<Tag, bool> fault_faces_;
  std::vector<QKTrackResult>* tracks_ = nullptr;
  int max_final_passes_ = 2;
  int body_class_ = kCleanOther;
  QIM_GeomSimplifier* simplifier_ = nullptr;
  std::unique_ptr<SimplifyGeomData> simplify_driver_;
  SmallEntityRemover* remover_ = nullptr;
  Tag body_ = kNullTag;
  // What the loop repairs of the stage that runs may still spend, and what each stage starts with.
  LoopRepairAllowance loop_repair_allowance_;
  long loop_repair_allowance_per_stage_ = 0;
  // While a stage runs again entity by entity, how many more of its steps may be undone.
  int undone_steps_left_ = 0;
  // While a stage runs again entity by entity, the faults that the body has at its present step.
  FaultTally* entity_tally_ = nullptr;
};

}  // namespace qmr
