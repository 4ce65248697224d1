// The stages that run the face fault fixer face by face, and the simplification of curves.
#include <algorithm>

#include "core/clean/cleaner/body_cleaner.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/simplify/curve/edge_passes.h"
#include "core/simplify/face/face_replacement.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/simplify_geom_data.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Used for both curve passes in place of the tolerance in the options.
constexpr double kCurveSimplifyTolerance = 1e-8;

bool IsSurfaceClass(QK_CLASS_t entity_class) {
  // Relies on the numeric order of the class constants, with the particular surface classes lying
  // between plane and fsurf.
  return entity_class == QK_CLASS_surf ||
         (entity_class >= QK_CLASS_plane && entity_class <= QK_CLASS_fsurf);
}

// Keeps the order of first appearance, so faces are visited in the order in which they were found.
void AppendNew(std::vector<Tag>& list, const std::vector<Tag>& faces) {
  for (const Tag face : faces)
    if (std::ranges::find(list, face) == list.end()) list.push_back(face);
}

}  // namespace

void WriteCleanSimplifierSettings(QIM_GeomSimplifier& simplifier,
                                  const QMR_BODY_simplify_geom_o_t& o, bool rational) {
  simplifier.simplify_bgeometry = o.simplify_bgeometry == QK_LOGICAL_true;
  // Faces follow the repair tolerance if it is switched on, but blends keep to the general
  // tolerance in either case.
  simplifier.face_tolerance = o.use_repair_tolerance ? o.repair_tolerance : o.tolerance;
  simplifier.blend_tolerance = o.tolerance;
  // Taken from the caller, as the function does not read the option of the same meaning in o.
  simplifier.simplify_rational_bgeometry = rational;
  simplifier.class_mask = (o.simplify_bsurfs ? kMaskBSurf : 0) |
                          (o.simplify_swept_spun_surfs ? kMaskSwept | kMaskSpun : 0);
  simplifier.blend_token = o.simplify_to_blends;
  simplifier.keep_smooth_edges = false;
  simplifier.normal_tolerance = kCleanSimplifyNormalTolerance;
}

void BodyCleaner::FixFaces(std::span<const Tag> faces) {
  if (body_class_ != kCleanSolidOrSheet) return;
  if (simplify_) {
    simplify_driver_->KernelSimplify();
    if (const QMR_BODY_simplify_geom_o_t* o = options_->simplify_geometry_options) {
      SetSimplifyTolerance(o->tolerance);
      WriteCleanSimplifierSettings(*simplifier_, *o,
                                   o->simplify_rational_bgeometry == QK_LOGICAL_true);
    }
  }
  for (const Tag face : faces) {
    RemoveFaceErrors fixer(face, body_, options_, remove_spikes_, version_, tracks_);
    // A pointer to the member, so all faces of this stage and of FixChangedFaces work with one
    // shared allowance instead of a fresh one each.
    fixer.set_loop_repair_allowance(&loop_repair_allowance_);
    const bool stands = RunEntityStep(face, [&] {
      // Done inside the step, so that the new surface stands or falls together with the fixes.
      if (simplify_) SimplifyFaceAndReplaceSurf(*simplifier_, face);
      fixer.RemoveSurfaceErrs();
      fixer.RemoveFaceCheckErrs();
      // Noted whether or not anything was altered, so FixChangedFaces looks at the face again
      // unless it is marked in fault_faces_.
      changed_faces_.push_back(face);
      if (fixer.made_new_faces()) AppendNew(changed_faces_, fixer.new_faces());
      for (const CheckRecord& fault : fixer.unfixed_faults()) ReportFaceFault(fault, face);
      AdoptBody(fixer.body());
    });
    // A fix that was undone would only be tried again.
    if (!stands) fault_faces_[face] = true;
  }
}

void BodyCleaner::ReportFaceFault(const CheckRecord& fault, Tag face) {
  bool is_face = false;
  // A fault on a face only marks that face, so that FixChangedFaces passes over it. This comes
  // before the test of the report option because the mark is needed without a report too.
  if (!Face::IsFace(fault.entity_1, is_face) && is_face) {
    fault_faces_[fault.entity_1] = true;
    return;
  }
  if (!clean_report_) return;
  CheckRecord reported = fault;
  Tag code = kNullTag;
  QK_CLASS_t entity_class = QK_CLASS_null;
  AskClass(fault.entity_1, entity_class);
  if (IsSurfaceClass(entity_class)) {
    // A fault of a shared surface belongs to the first of its faces.
    std::vector<Tag> surf_faces;
    if (Surf::AskFaces(fault.entity_1, surf_faces)) return;
    // If faces 12 and 15 share the surface and 15 is being fixed, the code is 12, so the same
    // fault met from either face has one owner. A surface without faces falls back to the face in
    // hand.
    code = !surf_faces.empty() && surf_faces[0] ? surf_faces[0] : face;
  } else if (entity_class == QK_CLASS_face) {
    if (Face::AskSurf(fault.entity_1, reported.entity_1)) return;
    code = fault.entity_1;
  } else {
    // Other entities, such as edges, are listed under the face being fixed. The flag is on because
    // work on a later face may still cure the fault.
    AddCleanReportRecord({true, fault, face});
    return;
  }
  if (reported.entity_1) AddCleanReportRecord({true, reported, code});
}

void BodyCleaner::SimplifyCurves() {
  if (!simplify_) return;
  const QMR_BODY_simplify_geom_o_t& o = *options_->simplify_geometry_options;
  const PassTolerances tolerances{.tolerance = kCurveSimplifyTolerance,
                                  .use_alt_tolerance = false,
                                  .alt_tolerance = kCurveSimplifyTolerance};
  // Any of the three options starts the pass, but only two of them set a choice. With rational
  // simplification alone, the pass runs with both choices false.
  if (o.simplify_bcurves == QK_LOGICAL_true || o.simplify_rational_bgeometry == QK_LOGICAL_true ||
      o.simplify_bgeometry) {
    const BCurvePassChoices choices{.try_analytic = o.simplify_bcurves == QK_LOGICAL_true,
                                    .reduce_degree = o.simplify_bgeometry == QK_LOGICAL_true};
    SimplifyEdgeCurvesOfBody(*simplifier_, body_, tolerances, choices, nullptr);
  }
  if (const QMR_SPCURVE_simplify_o_t* spcurves = o.spcurve_simplification;
      spcurves && (spcurves->make_const_uv || spcurves->merge_segments)) {
    const SPCurvePassChoices choices{.straighten = spcurves->make_const_uv == QK_LOGICAL_true,
                                     .rebuild = spcurves->merge_segments == QK_LOGICAL_true};
    SimplifySPCurvesOfBody(*simplifier_, body_, tolerances, choices, nullptr);
  }
}

// Works in sweeps until one yields no new faces. If the list holds A and B and fixing A makes C,
// the first sweep takes A and B, the second takes C, and changed_faces_ ends as A, B, C.
void BodyCleaner::FixChangedFaces() {
  if (body_class_ != kCleanSolidOrSheet) return;
  std::vector<Tag> pending = std::exchange(changed_faces_, {});
  while (!pending.empty()) {
    const std::vector<Tag> sweep = std::exchange(pending, {});
    for (const Tag face : sweep) {
      // Looked up with find, because indexing the map would insert an entry for each face asked
      // about.
      if (const auto known = fault_faces_.find(face); known != fault_faces_.end() && known->second)
        continue;
      RemoveFaceErrors fixer(face, body_, options_, remove_spikes_, version_, tracks_);
      fixer.set_loop_repair_allowance(&loop_repair_allowance_);
      // The step may append faces that no longer exist once it is undone, so the list is copied
      // first and put back below if the step does not stand.
      const std::vector<Tag> pending_before = pending;
      const bool stands = RunEntityStep(face, [&] {
        fixer.Run();
        if (fixer.made_new_faces()) AppendNew(pending, fixer.new_faces());
        if (!fixer.unfixed_faults().empty()) {
          // Marked even without a report, so that a later sweep does not try the face again.
          fault_faces_[face] = true;
          if (clean_report_) AddCleanReportFaults(fixer.unfixed_faults(), true, face);
        }
        AdoptBody(fixer.body());
      });
      if (!stands) {
        pending = pending_before;
        fault_faces_[face] = true;
      }
    }
    // Faces that were skipped or whose step was undone are put back as well, so the list still
    // names all that were visited.
    changed_faces_.insert(changed_faces_.end(), sweep.begin(), sweep.end());
  }
}

}  // namespace qmr
