// The engine of body cleaning: a fixed sequence of stages over one body, each of which finds faults
// with the kernel's checks and hands them to the fixers of edges, faces and whole bodies.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <vector>

#include "core/frame/library_report.h"
#include "core/kernel/body.h"
#include "core/math/check_record.h"
#include "qmr/clean.h"

namespace qmr {

class QIM_GeomSimplifier;
struct SimplifyGeomData;
struct SmallEntityRemover;
class MeshFaultGroup;

// The classes of body that the stages tell apart.
inline constexpr int kCleanSolidOrSheet = 1;  // Cleaned face by face.
inline constexpr int kCleanWire = 2;
inline constexpr int kCleanGeneral = 3;
inline constexpr int kCleanOther = 4;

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
};

}  // namespace qmr
