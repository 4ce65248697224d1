/*
 * Takes an optimise call from raw arguments to reported result; the work between is done in
 * Optimise. SetArguments turns the caller's options into an upgraded copy and plain settings,
 * journals and checks the entities, and leaves the target faces, their body and its box for the
 * run. Run reduces the status of the pipeline to an error code. ReturnResults then reads the
 * optimised faces and the solver's edge records, so the three must be called in that order.
 */
#include "core/optimise/topol_optimise.h"

#include <algorithm>
#include <utility>

#include "core/frame/errors.h"
#include "core/frame/feature_groups.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/topol.h"
#include "core/optimise/blend/blend_merge_set.h"
#include "core/report/argument_list.h"
#include "core/report/class_names.h"
#include "core/report/elements.h"
#include "core/solver/attributes/solver_attributes.h"
#include "qk/classes.h"

namespace qmr {

using namespace ToQKApi;

namespace {

// Options that releases before these did not know keep their defaults for such releases.
constexpr int kSurfaceSharingRelease = Release(26, 0);
constexpr int kReparameteriseRelease = Release(28, 1);
constexpr int kMeshSimplifyRelease = Release(33, 1);
// From this release the solver's edge records are removed from the model before the call ends.
constexpr int kEdgeRecordsRemovedRelease = Release(28, 1);

// An entity that cannot be asked counts as not live, so a tag that died during the run is dropped
// instead of failing the report.
bool IsLiveFace(Tag face) {
  bool is_face = false;
  return Face::IsFace(face, is_face) == QK_ERROR_none && is_face;
}

}  // namespace

// The tests go from the worst status to the mildest, so the order of the arguments does not
// matter: kStepPartlyFailed and kStepFailed give kStepFailed either way round. Any value other
// than the three tested counts as kStepDone.
int CombineStepStatus(int run, int step) {
  if (run == kStepKernelFailure || step == kStepKernelFailure) return kStepKernelFailure;
  if (run == kStepFailed || step == kStepFailed) return kStepFailed;
  if (run == kStepPartlyFailed || step == kStepPartlyFailed) return kStepPartlyFailed;
  return kStepDone;
}

OptimiseSettings OptimiseSettings::From(const QMR_TOPOL_optimise_o_t& o) {
  OptimiseSettings s;
  // Each switch is on only for its exact "yes" token, so an unexpected value leaves it off.
  s.simplify_faces = o.simplify_faces == QMR_optimise_simplify_yes;
  s.improve_edge_accuracy = o.improve_edge_accuracy == QMR_optimise_edge_acc_yes;
  // QMR_optimise_merge_both sets this flag and merge_topology together; a value that is none of
  // the three tokens leaves both off.
  s.merge_geometry = o.merge_geoms_topols == QMR_optimise_merge_geoms ||
                     o.merge_geoms_topols == QMR_optimise_merge_both;
  s.merge_topology = o.merge_geoms_topols == QMR_optimise_merge_topols ||
                     o.merge_geoms_topols == QMR_optimise_merge_both;
  // Anything but ignore or preserve means merge, which is also the default of the struct.
  s.blend_mode = o.blend_treatment == QMR_optimise_blend_ignore     ? kBlendModeIgnore
                 : o.blend_treatment == QMR_optimise_blend_preserve ? kBlendModeKeep
                                                                    : kBlendModeMerge;
  s.avoid_face_clashes = o.avoid_fa_fa == QMR_avoid_fa_fa_yes;
  s.surface_sharing = o.surface_sharing == QMR_GEOM_share_yes;
  s.reparameterise_surfaces = o.reparam_surfaces == QMR_SURF_reparam_yes ? 1 : 0;
  s.simplify_mesh = o.simplify_mesh == QMR_mesh_simplify_yes;
  s.surface_fit_tolerance = o.surface_fit_tolerance;
  s.edge_tolerance = o.edge_tolerance;
  s.mesh_fit_tolerance = o.mesh_fit_tolerance;
  return s;
}

// The operation works in the partition of its body.
QIM_TopolOptimise::QIM_TopolOptimise(bool nested) : QIM_API(nested, false) {}

QIM_TopolOptimise::~QIM_TopolOptimise() = default;

// requested_version_ is 0 until SetArguments has stored the behaviour version, so the answer means
// something only after that.
bool QIM_TopolOptimise::VersionFrom(int release) const {
  return VersionAtLeast(requested_version_, release);
}

// Null options stand for the defaults. When the layout is unknown, options_ stays empty, because
// the old copy is dropped first; CallerMark then answers 0.
bool QIM_TopolOptimise::UpgradeOptionsCopy(const QMR_TOPOL_optimise_o_t* given) {
  options_.reset();
  std::optional<QMR_TOPOL_optimise_o_t> upgraded =
      given ? UpgradeOptions(given) : QMR_TOPOL_optimise_o_default();
  if (!upgraded) return false;
  QMR_TOPOL_optimise_o_t& o = *upgraded;
  // The latest version is tested apart from the comparison, so it never counts as an older
  // release. A request for 27.0 keeps surface_sharing as given but has reparam_surfaces and
  // simplify_mesh turned off, since 27.0 lies below 28.1 and 33.1.
  const auto below = [&](int release) {
    return o.qmr_version != kLatestVersion && o.qmr_version < release;
  };
  if (below(kSurfaceSharingRelease)) o.surface_sharing = QMR_GEOM_share_no;
  if (below(kReparameteriseRelease)) o.reparam_surfaces = QMR_SURF_reparam_no;
  if (below(kMeshSimplifyRelease)) o.simplify_mesh = QMR_mesh_simplify_no;
  options_ = std::make_unique<QMR_TOPOL_optimise_o_t>(o);
  return true;
}

// The upgrade comes first because the settings, the journal and the checks all read the upgraded
// copy. Journalling precedes the checks, so a call refused for its entities is journalled too,
// unless it is nested.
int QIM_TopolOptimise::SetArguments(int n_topols, const QK_TOPOL_t* topols,
                                    const QMR_TOPOL_optimise_o_t* options) {
  if (!UpgradeOptionsCopy(options)) return QMR_ERROR_bad_value;
  settings_ = OptimiseSettings::From(*options_);
  JournalCall(n_topols, topols);
  RefuseIfError(CheckArguments(n_topols, topols));
  RefuseUnlessFinite(
      {options_->surface_fit_tolerance, options_->edge_tolerance, options_->mesh_fit_tolerance});
  if (int code = ApplyRequestedVersion(options_->qmr_version)) return code;
  const bool collected = CollectTargetFaces(n_topols, topols);
  // Stored even when the faces could not be collected, and only after ApplyRequestedVersion has
  // accepted the version in the options.
  requested_version_ = BehaviourVersion();
  return collected ? QMR_ERROR_no_errors : QMR_ERROR_bad_value;
}

// A nested call writes nothing. The "not started" code survives only if JournalArguments does not
// run the lambda; SetArguments ignores the answer, so a call without a journal goes on.
int QIM_TopolOptimise::JournalCall(int n_topols, const QK_TOPOL_t* topols) {
  if (IsNested()) return QMR_ERROR_no_errors;
  int code = QMR_ERROR_dbg_rprt_not_started;
  JournalArguments([&](ArgumentList& in) {
    // A body is named by itself; only it and the first entity carry their part's data.
    std::vector<serial_qx_part> journalled;
    bool first = true;
    for (Tag topol : ArrayOf(n_topols, topols)) {
      // The first place is used up even if that entity is skipped below. If the first tag has no
      // readable class, the face after it still goes in with Transmit::kNo.
      const bool is_first = std::exchange(first, false);
      QK_CLASS_t topol_class = 0;
      if (AskClass(topol, topol_class)) continue;
      if (topol_class != QK_CLASS_body && topol_class != QK_CLASS_vertex &&
          topol_class != QK_CLASS_edge && topol_class != QK_CLASS_face &&
          topol_class != QK_CLASS_fin)
        continue;
      const bool is_body = topol_class == QK_CLASS_body;
      Tag body = is_body ? topol : kNullTag;
      if (!is_body) Topol::AskBody(topol, body);
      journalled.emplace_back(is_body || is_first ? in.transmit() : Transmit::kNo, body,
                              is_body ? 0 : GetEntityIdentifier(topol),
                              EntityClassName(topol_class));
    }
    in.Parts("TOPOL", "topols", std::move(journalled), Shape::kCountedArray).Record(*options_);
    code = QMR_ERROR_no_errors;
  });
  return code;
}

// The first entity decides the case: a body has to come alone, otherwise the entities must be
// faces of the body that the first belongs to. The code is returned for SetArguments to throw.
int QIM_TopolOptimise::CheckArguments(int n_topols, const QK_TOPOL_t* topols) const {
  if (n_topols < 1 || !topols) return QMR_ERROR_bad_value;
  const Tag first = topols[0];
  Tag body = kNullTag;
  bool compound = false, category_2_or_3 = false;
  if (Topol::AskBody(first, body) || Body::IsCompound(body, compound))
    return QMR_ERROR_wrong_entity;
  if (compound) return QMR_ERROR_compound_body;
  // The category refuses nothing; only a failure to say counts.
  if (Body::IsGeomCategory2Or3(body, category_2_or_3)) return QMR_ERROR_wrong_entity;
  // A body is its own body, which is how it is recognised. {body, face} is thus a bad value,
  // whereas {face, body} fails the face test below as a wrong entity.
  if (first == body) {
    if (n_topols != 1) return QMR_ERROR_bad_value;
    bool is_body = false, in_compound = false, supported = false;
    if (IsBody(first, is_body) || !is_body) return QMR_ERROR_wrong_entity;
    if (Topol::IsInCompoundBody(first, in_compound)) return QMR_ERROR_wrong_entity;
    if (in_compound) return QMR_ERROR_compound_body;
    if (Body::IsGeomCategory2Or3(first, category_2_or_3)) return QMR_ERROR_wrong_entity;
    if (Body::HasSupportedType(first, supported) || !supported) return QMR_ERROR_wrong_entity;
    return QMR_ERROR_no_errors;
  }
  // Starts again from the first entity, of which only the body is known so far; an edge or vertex
  // is refused here. The same face given twice passes.
  for (Tag topol : ArrayOf(n_topols, topols)) {
    bool is_face = false;
    Tag face_body = kNullTag;
    if (Face::IsFace(topol, is_face) || !is_face || Face::AskBody(topol, face_body) ||
        face_body != body)
      return QMR_ERROR_wrong_entity;
  }
  return QMR_ERROR_no_errors;
}

// On failure the members may be partly filled; SetArguments then returns QMR_ERROR_bad_value.
bool QIM_TopolOptimise::CollectTargetFaces(int n_topols, const QK_TOPOL_t* topols) {
  target_faces_.clear();
  target_body_ = kNullTag;
  if (n_topols == 1) {
    QK_CLASS_t topol_class = 0;
    if (AskClass(topols[0], topol_class)) return false;
    if (topol_class == QK_CLASS_body) {
      if (Body::AskFaces(topols[0], target_faces_)) return false;
      target_body_ = topols[0];
    } else if (topol_class == QK_CLASS_face) {
      target_faces_.push_back(topols[0]);
    } else {
      return false;
    }
  } else {
    if (n_topols < 1) return true;
    target_faces_.assign(topols, topols + n_topols);
  }
  // A body without faces has set target_body_ above, so front() is reached only when there is at
  // least one face.
  if (!target_body_ && Face::AskBody(target_faces_.front(), target_body_)) return false;
  // The box is that of the whole body, even when only some of its faces are targets.
  return Topol::FindBox(target_body_, body_box_) == QK_ERROR_none;
}

int QIM_TopolOptimise::Run() {
  CurrentFeatureGroupCollector().SetFlags(FeatureGroupCollector::kTopologyChanges);
  const int status = Optimise();
  // A partly failed run still counts as a success to the caller; only kStepFailed and
  // kStepKernelFailure become an error.
  return status == kStepDone || status == kStepPartlyFailed ? QMR_ERROR_no_errors
                                                            : QMR_ERROR_internal_error;
}

void QIM_TopolOptimise::ReturnResults(QMR_TOPOL_optimise_r_t* results) {
  std::set<Tag> live_faces;
  // Collecting into a set also folds together a face that the caller gave more than once.
  std::ranges::copy_if(target_faces_, std::inserter(live_faces, live_faces.end()), IsLiveFace);
  std::vector<Tag> reported_faces;
  std::ranges::copy_if(optimised_faces_, std::back_inserter(reported_faces),
                       [&](Tag face) { return live_faces.contains(face); });

  optimised_edges_.clear();
  std::vector<Tag> edges;
  // If the edges cannot be asked, no edge is reported, but the faces still are.
  if (Face::AskEdgesOfFaceList(reported_faces, edges) == QK_ERROR_none) {
    for (Tag edge : edges) {
      int status = 0;
      ASolverEdgeAttrib(edge).AskStatus(status);
      if (status == ASolverEdgeAttrib::kRebuilt) optimised_edges_.insert(edge);
    }
  }
  // Has to follow the loop above, which reads the statuses from the records deleted here. It
  // covers the edges of the live target faces, not just of those reported.
  if (VersionFrom(kEdgeRecordsRemovedRelease)) {
    std::set<Tag> live_edges;
    Face::AskEdgesOfFaceSet(live_faces, live_edges);
    for (Tag edge : live_edges) DeleteAttribRecordAttribs(ASolverEdgeAttrib(edge));
  }

  *results = {};
  // Edges and faces share three parallel arrays, edges first: 3 edges and 2 faces give a count of
  // 5, with the edges at 0 to 2 and the faces at 3 and 4.
  const int count = Count(optimised_edges_) + Count(reported_faces);
  // Arrays that cannot all be had are given back; the result is then empty.
  KernelArray<QK_ENTITY_t> entities;
  KernelArray<QK_CLASS_t> classes;
  KernelArray<QMR_optimise_status_t> statuses;
  // Allocate answers with an error code, so `!` means success, and the chain stops at the first
  // failure.
  if (count > 0 && !entities.Allocate(count) && !classes.Allocate(count) &&
      !statuses.Allocate(count)) {
    int i = 0;
    const auto put = [&](Tag entity, QK_CLASS_t entity_class) {
      entities[i] = entity;
      classes[i] = entity_class;
      statuses[i++] = QMR_optimise_status_ok;
    };
    for (Tag edge : optimised_edges_) put(edge, QK_CLASS_edge);
    for (Tag face : reported_faces) put(face, QK_CLASS_face);
    results->n_optimised_entities = count;
    // Release hands the arrays over to the result, so the KernelArray objects no longer free them.
    results->optimised_entities = entities.Release();
    results->entity_classes = classes.Release();
    results->optimisation_statuses = statuses.Release();
  }
  JournalResults([&](ArgumentList& out) { out.Record(*results); });
}

}  // namespace qmr
