/*
 * Takes one body through a fixed sequence of repairs, from vertices, curves and edges through
 * faces to the body as a whole. Construction reads the options and the class of the body, and Run
 * then hands each repair stage to RunStage together with one running tally of faults, so that
 * later stages are measured against what earlier ones left. Stages that loop over faces or edges
 * wrap the work on each in RunEntityStep, whose answer tells them whether the repair stands and
 * may be reported. Many stages depend on the version asked for. The options struct belongs to the
 * caller and may be lent default simplification options, which the destructor takes back.
 */
#include "core/clean/cleaner/body_cleaner.h"

#include <algorithm>
#include <set>

#include "core/algo/replace/curve_chain.h"
#include "core/algo/replace/face_surface.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/features/entities/driver.h"
#include "core/frame/feature_groups.h"
#include "core/frame/protected_frame.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/qd/heal/geom_heal.h"
#include "core/simplify/simplify_geom_data.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr int kNominalCheckFaults = 20;

// The class chooses the path through Run: solids and sheets have their edges fixed face by face
// and get the body fault loop, the others have their edges fixed one by one. A body whose type
// cannot be read counts as kCleanOther.
int BodyClassOf(Tag body) {
  int type = QK_BODY_type_unspecified;
  if (Body::AskType(body, type)) return kCleanOther;
  switch (type) {
    case QK_BODY_type_solid:
    case QK_BODY_type_sheet:
      return kCleanSolidOrSheet;
    case QK_BODY_type_wire:
      return kCleanWire;
    case QK_BODY_type_general:
      return kCleanGeneral;
    default:
      return kCleanOther;
  }
}

// The defaults of simplification while cleaning, where the caller gave none.
QMR_BODY_simplify_geom_o_t DefaultCleanSimplifyOptions() {
  QMR_BODY_simplify_geom_o_t o = QMR_BODY_simplify_geom_o_default();
  o.o_t_version = 7;
  o.qmr_version = 0;
  o.simplify_bsurfs = o.simplify_swept_spun_surfs = QK_LOGICAL_true;
  o.simplify_bcurves = o.simplify_rational_bgeometry = QK_LOGICAL_true;
  o.simplify_bgeometry = QK_LOGICAL_false;
  o.spcurve_simplification = nullptr;
  // Init hands this tolerance to SetSimplifyTolerance, so without options from the caller
  // simplification works to 1e-6, whatever the tolerance of the clean is.
  o.tolerance = o.repair_tolerance = 1e-6;
  o.use_repair_tolerance = QK_LOGICAL_false;
  o.simplify_to_blends = QMR_BODY_simplify_to_blends_no;
  o.normal_constraint = QMR_SURF_normal_constraint_none;
  o.normal_tolerance = kCleanSimplifyNormalTolerance;
  o.shared_pmark = 0;
  return o;
}

}  // namespace

BodyCleaner::BodyCleaner(Tag body, QMR_BODY_clean_o_t* options, QIM_GeomSimplifier* simplifier,
                         SmallEntityRemover* remover, int version,
                         std::vector<QKTrackResult>* tracks) {
  Init(body, options, simplifier, remover, version, tracks, false);
}

BodyCleaner::BodyCleaner(Tag body, QMR_BODY_clean_o_t* options, QIM_GeomSimplifier* simplifier,
                         SmallEntityRemover* remover, int version,
                         std::vector<QKTrackResult>* tracks, bool remove_spikes) {
  Init(body, options, simplifier, remover, version, tracks, remove_spikes);
}

void BodyCleaner::Init(Tag body, QMR_BODY_clean_o_t* options, QIM_GeomSimplifier* simplifier,
                       SmallEntityRemover* remover, int version, std::vector<QKTrackResult>* tracks,
                       bool remove_spikes) {
  body_ = body;
  options_ = options;
  version_ = version;
  tracks_ = tracks;
  remove_spikes_ = remove_spikes;
  remover_ = remover;
  // The class is read once, from the body given. AdoptBody may change `body_` later but does not
  // read the class again.
  body_class_ = BodyClassOf(body);
  clean_report_ = options->clean_report != QMR_clean_report_no;
  SetSimplifyTolerance(options->tolerance);

  simplify_ = options->simplify == QK_LOGICAL_true;
  // Without simplification `simplifier_` and `simplify_driver_` stay null, so code that uses them
  // has to look at `simplify_` or the pointers first.
  if (!simplify_) return;
  if (!options->simplify_geometry_options) {
    own_simplify_options_ =
        std::make_unique<QMR_BODY_simplify_geom_o_t>(DefaultCleanSimplifyOptions());
    // The caller's struct now points at memory that this object owns. That holds only for the life
    // of the cleaner, and the destructor resets the pointer.
    options->simplify_geometry_options = own_simplify_options_.get();
  }
  simplifier_ = simplifier;
  simplify_driver_ = std::make_unique<SimplifyGeomData>(version);
  RefuseIfError(simplify_driver_->Init(
      body, const_cast<QMR_BODY_simplify_geom_o_t*>(options->simplify_geometry_options),
      simplifier));
  // This replaces the clean's tolerance set above, which remains in force only when nothing is to
  // be simplified.
  SetSimplifyTolerance(options->simplify_geometry_options->tolerance);
}

BodyCleaner::~BodyCleaner() {
  // Inserting into the report can throw, for instance when memory runs out, and an exception must
  // not leave a destructor.
  DropExceptions([&] {
    if (clean_report_) {
      for (const auto& [face, keeps_faults] : fault_faces_)
        if (keeps_faults) CleanReportEntitySet().insert(face);
    }
  });
  // The pointer is cleared only if it still names the cleaner's own defaults, so options that the
  // caller supplied stay attached.
  if (own_simplify_options_ && options_->simplify_geometry_options == own_simplify_options_.get())
    options_->simplify_geometry_options = nullptr;
}

// The comparison includes the release itself: a version of exactly 26.0 already runs RepairCones.
bool BodyCleaner::BehavesFrom(int release) const { return VersionAtLeast(version_, release); }

double BodyCleaner::WorkingTolerance() const {
  return options_->use_repair_tolerance ? options_->repair_tolerance : options_->tolerance;
}

void BodyCleaner::ListFacesAndEdges(std::vector<Tag>& faces, std::vector<Tag>& edges) const {
  faces.clear();
  edges.clear();
  Body::AskFaces(body_, faces, /*skip_facet=*/true);
  Body::AskEdges(body_, edges, /*skip_facet=*/true);
}

void BodyCleaner::Run() {
  // Each stage stays only when it leaves the body no fault that it did not have; one that works
  // entity by entity then loses only the steps that made faults.
  constexpr bool kByEntity = true, kWhole = false;
  // The tally is taken before the first stage, so faults that the body came with are not held
  // against a repair.
  FaultTally tally = TallyFaults(body_);
  std::vector<Tag> faces, edges;
  ListFacesAndEdges(faces, edges);
  // Every edge bounds two faces, so checking each face once looks at twice the edges.
  loop_repair_allowance_per_stage_ = std::max(
      kLeastLoopRepairAllowance, kLoopRepairSweeps * 2 * static_cast<long>(edges.size()));
  if (options_->remove_self_intersections == QK_LOGICAL_true) PrecheckGeometry();
  RunStage(tally, kWhole, [&] { RepairVerticesWithoutPoint(); });
  RunStage(tally, kWhole, [&] { HealNominalCurves(edges); });
  RunStage(tally, kWhole, [&] { CheckGeometry(faces, edges); });
  // The geometry checks may have replaced faces and edges.
  if (BehavesFrom(Release(29, 0))) ListFacesAndEdges(faces, edges);

  if (body_class_ == kCleanSolidOrSheet)
    RunStage(tally, kByEntity, [&] { FixEdgesFaceByFace(faces); });
  else
    RunStage(tally, kByEntity, [&] { FixEdgesOneByOne(edges); });
  if (BehavesFrom(Release(28, 0))) RunStage(tally, kWhole, [&] { RemoveSmallEntities(); });
  if (BehavesFrom(Release(26, 0))) RunStage(tally, kByEntity, [&] { RepairCones(faces); });

  // FixChangedFaces works from this list, so it must start empty before FixFaces fills it.
  changed_faces_.clear();
  RunStage(tally, kByEntity, [&] { FixFaces(faces); });
  RunStage(tally, kByEntity, [&] { FixEdgesForReport(edges); });
  RunStage(tally, kWhole, [&] { SimplifyCurves(); });
  RunStage(tally, kByEntity, [&] { FixChangedFaces(); });
  RunStage(tally, kWhole, [&] { RepairMeshFaces(); });
  RunStage(tally, kWhole, [&] { FixBodyFaults(); });
  // FinalCheck clears `faults_` before it checks, so after a run `faults()` tells what this stage
  // left and not what FixBodyFaults gave up.
  RunStage(tally, kWhole, [&] { FinalCheck(); });
}

void BodyCleaner::PrecheckGeometry() {
  std::set<Tag> surfs, curves;
  // A surface or curve may be shared by several faces or edges; the sets name it once, so it is
  // checked once.
  Body::AskAllSurfaces(body_, surfs, /*with_construction=*/true);
  Body::AskAllCurves(body_, curves, /*with_construction=*/true);
  bool has_faults;
  for (const Tag surf : surfs) Geom::HasCheckFaults(surf, has_faults, /*full=*/true);
  for (const Tag curve : curves) Geom::HasCheckFaults(curve, has_faults, /*full=*/true);
}

void BodyCleaner::RepairVerticesWithoutPoint() {
  std::vector<Tag> vertices;
  Body::AskVertices(body_, vertices);
  for (const Tag vertex : vertices) {
    Tag point = kNullTag;
    int own_category, category;
    if (Vertex::AskPoint(vertex, point) || point != kNullTag) continue;
    // Only a vertex whose geometry category is mixed is given a point; one of another category, or
    // whose category cannot be had, stays without.
    if (Topol::CategoriseGeom(vertex, own_category, category) || category != QK_geom_category_mixed)
      continue;
    RecentreVertexOnEdgeEnds(vertex, /*optimise=*/true);
  }
}

void BodyCleaner::HealNominalCurves(std::span<const Tag> edges) {
  bool nominal_on = false;
  if (options_->clean_nmnl_geom != QMR_BODY_clean_nmnl_geom_yes ||
      Body::IsCurveNmnlStateOn(body_, nominal_on) || !nominal_on)
    return;
  for (const Tag edge : edges) {
    Tag curve = kNullTag;
    std::vector<CheckRecord> faults;
    if (Edge::AskNmnlCurve(edge, curve) || !curve) continue;
    // Only whether there is a fault matters here, so the limit of 20 merely bounds the check. A
    // check that fails leaves the curve alone, like one that finds nothing.
    if (Geom::Check(curve, faults, kNominalCheckFaults, false, false) || faults.empty()) continue;

    QMR_GEOM_heal_o_t heal_options = QMR_GEOM_heal_o_default();
    heal_options.o_t_version = 2;
    heal_options.qmr_version = 0;
    heal_options.tolerance = options_->tolerance;
    heal_options.remove_self_intersections = QK_LOGICAL_true;
    heal_options.remove_discontinuity = QK_LOGICAL_true;
    heal_options.angular_tolerance = options_->angular_tolerance;
    QIM_GeomHeal heal(/*nested=*/true);
    // Nested, the heal does not part its result at the corners left, as an exported heal does.
    if (heal.SetArguments(curve, &heal_options, /*split=*/false) || heal.Execute()) continue;
    std::vector<Tag> healed;
    heal.GetNewGeoms(healed);
    // The heal may return several curves for one, so they are attached as a chain. When the heal
    // fails, the edge is skipped above and keeps its curve.
    AttachNominalCurveChainToEdge(edge, healed, options_->tolerance);
  }
}

void BodyCleaner::FixEdgesFaceByFace(std::span<const Tag> faces) {
  // One cache serves all the faces, because an edge between two faces is met from both of them.
  EdgeFaultCache cache;
  for (const Tag face : faces) {
    RemoveFaceErrors fixer(face, body_, options_, remove_spikes_, version_, tracks_);
    // The fixers are handed the address of one shared allowance, so a costly face leaves less for
    // the faces after it.
    fixer.set_loop_repair_allowance(&loop_repair_allowance_);
    // The cache learns which edges were repaired, so a step that is undone forgets the edges that
    // it added, and they are repaired again from the faces that follow. A copy of the whole cache
    // for each face would cost as the square of the faces.
    std::vector<Tag> learnt;
    if (!RunEntityStep(face, [&] { fixer.FixEdges(cache, &learnt); }))
      for (const Tag edge : learnt) cache.erase(edge);
  }
}

void BodyCleaner::FixEdgesOneByOne(std::span<const Tag> edges) {
  for (const Tag edge : edges) {
    RemoveEdgeErrors fixer(edge, options_, version_, tracks_);
    // A step that does not stand has had its faults reported by RunEntityStep already. The fixer's
    // own list describes a state that was undone, or never reached, and must not be added.
    if (!RunEntityStep(edge, [&] { fixer.Run(); })) continue;
    if (clean_report_ && !fixer.remaining_faults().empty())
      AddCleanReportFaults(fixer.remaining_faults(), false, kNullTag);
  }
}

void BodyCleaner::RemoveSmallEntities() {
  // The member has the same name as the free function and would hide it, so the call needs the
  // `qmr::` qualifier.
  if (remover_ && AnyRemovalRequested(*remover_)) qmr::RemoveSmallEntities(*remover_);
}

void BodyCleaner::RepairCones(std::span<const Tag> faces) {
  const double tolerance = WorkingTolerance();
  for (const Tag face : faces) {
    Tag surf = kNullTag, cone = kNullTag;
    QK_CLASS_t surf_class;
    bool fits = true;
    if (Face::AskSurfAndClass(face, surf, surf_class) || surf_class != QK_CLASS_cone) continue;
    // A cone that the face already fits is left as it is, and so is one whose fit cannot be
    // tested.
    if (Face::LiesOnSurf(face, surf, tolerance, fits) || fits) continue;
    bool replaced = false;
    const bool stands = RunEntityStep(face, [&] {
      // `cone` stays null or is ignored when no alternative is found; the step then changes
      // nothing and `replaced` stays false.
      if (Face::FindAlternativeCone(face, tolerance, version_ == Release(26, 0), cone) || !cone)
        return;
      // The replacement answers with an error code, so the negation makes `replaced` true on
      // success. A new cone that was not used is deleted, so that it does not stay behind.
      replaced = !ReplaceFaceSurfacesUnchecked({&face, 1}, {&cone, 1}, {}, /*delete_old=*/false);
      if (!replaced) Geom::DeleteIfOrphan(cone);
    });
    // Both tests are needed: `replaced` may be true for a step that was undone afterwards, and a
    // step that stands may have found no cone.
    if (!stands || !replaced) continue;
    FeatureGroupCollector& collector = CurrentFeatureGroupCollector();
    // The record leads from the face to itself, as the face keeps its tag and only its surface is
    // new.
    if (collector.CollectsGeometry())
      collector.Add(FeatureGroupRecord::OneToOne(kKindNewGeometry, face, QK_CLASS_face, face));
  }
}

void BodyCleaner::FixEdgesForReport(std::span<const Tag> edges) {
  for (const Tag edge : edges) {
    RemoveEdgeErrors fixer(edge, options_, version_, tracks_);
    bool repaired = false;
    if (!RunEntityStep(edge, [&] { repaired = fixer.RunForReport(); })) continue;
    if (!clean_report_) continue;
    // Earlier stages may have recorded faults for this edge. Once it is repaired those records no
    // longer hold and are removed; otherwise the faults that remain are added.
    if (repaired)
      RemoveCleanReportRecords(edge);
    else
      AddCleanReportFaults(fixer.remaining_faults(), false, kNullTag);
  }
}

void BodyCleaner::AdoptBody(Tag fixed_body) {
  // A fixer that ends without a body has none to hand back; the cleaner's own is kept, so that the
  // stages after it still have one to work on.
  if (fixed_body == kNullTag || fixed_body == body_) return;
  // Transplanting answers with an error code, so success returns here with `body_` unchanged and
  // the caller's tag still valid. If it fails, or a copy is being cleaned, the cleaner moves on to
  // the tag of the new body.
  if (options_->clean_copy == QMR_ENTITY_copy_input_no && !Body::TransplantBody(body_, fixed_body))
    return;
  body_ = fixed_body;
}

}  // namespace qmr
