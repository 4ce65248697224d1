// Changes to topology of any class.
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "qk/attachment.h"
#include "qk/facets.h"

namespace qmr::ToQKApi::Topol {

namespace {

// Classes other than these four give kFailed, which makes DetachGeom stop before it has changed
// anything.
int AskGeomToDelete(Tag topol, Tag& geom) {
  QK_CLASS_t topol_class;
  if (int code = AskClass(topol, topol_class)) return code;
  switch (topol_class) {
    case QK_CLASS_vertex:
      AskValue(geom, QK_VERTEX_ask_point, topol);
      break;
    case QK_CLASS_edge:
      Edge::AskCurveOrFinCurve(topol, geom);
      break;
    case QK_CLASS_face:
      Face::AskSurf(topol, geom);
      break;
    case QK_CLASS_fin:
      Fin::AskCurve(topol, geom);
      break;
    default:
      return kFailed;
  }
  return QK_ERROR_none;
}

}  // namespace

int DetachGeom(Tag topol, bool delete_geometry) {
  Tag geom = kNullTag;
  if (delete_geometry) {
    // Asked before the detach, because afterwards the entity no longer leads to its geometry.
    if (int code = AskGeomToDelete(topol, geom)) return code;
  }
  if (int code = CallOn(QK_TOPOL_detach_geom, topol)) return code;
  // Reached only when the detach worked. The outcome of the deletion is not passed on, so the
  // returned code speaks for the detach alone.
  DeleteEntity(geom);
  return QK_ERROR_none;
}

int DeleteRedundant(std::span<const Tag> topols, QK_TOPOL_track_r_t* tracking) {
  return DeleteRedundantWithList(topols, {}, tracking);
}

int DeleteRedundantWithList(std::span<const Tag> topols, std::span<const Tag> spared,
                            QK_TOPOL_track_r_t* tracking) {
  QK_TOPOL_delete_redundant_o_t options = QK_TOPOL_delete_redundant_o_default();
  options.n_protected = Count(spared);
  // An empty list goes to the kernel as a count of 0 with a null pointer.
  options.protected_topols = spared.empty() ? nullptr : spared.data();
  return DeleteRedundantWithOptions(topols, options, tracking);
}

// The other list forms of DeleteRedundant end here, so tracking is handled in one place.
int DeleteRedundantWithOptions(std::span<const Tag> topols,
                               const QK_TOPOL_delete_redundant_o_t& options,
                               QK_TOPOL_track_r_t* tracking) {
  ScopedTrackResult result;
  const int code = QK_TOPOL_delete_redundant_2(Count(topols), topols.data(), &options, &result);
  // Release hands the tracking record over to the caller, who then has to free it. Without a
  // `tracking` pointer it stays with `result` and goes at the end of the scope. The hand-over
  // happens before the code is looked at, so it takes place on failure too.
  if (tracking) *tracking = result.Release();
  return code;
}

int DeleteRedundantOne(Tag topol) { return DeleteRedundant({&topol, 1}); }

// Goes to the older kernel call, which takes neither options nor tracking, and so shares nothing
// with the functions above.
int DeleteRedundantPlain(Tag topol) { return CallOn(QK_TOPOL_delete_redundant, topol); }

int MakeFacetTopol(std::span<const Tag> topols, double tolerance, bool have_angle, double angle,
                   bool have_chord_length, double max_chord_length, bool have_width,
                   double max_facet_width, bool store_normals) {
  QK_TOPOL_make_facet_topol_o_t options = QK_TOPOL_make_facet_topol_o_default();
  options.have_angular_tolerance = have_angle;
  // The angle is set to 0 when it is not wanted, while the chord length and the facet width are
  // passed as given and depend on their flags.
  options.angular_tolerance = have_angle ? angle : 0;
  options.have_max_chord_length = have_chord_length;
  options.max_chord_length = max_chord_length;
  options.have_max_facet_width = have_width;
  options.max_facet_width = max_facet_width;
  options.store_normals = store_normals;
  // The kernel's two tracking records and its list of changed entities are received here only to
  // be dropped on return. Callers learn nothing but the code.
  KernelResult<QK_ENTITY_track_r_t, QK_ENTITY_track_r_f> geom_tracking;
  ScopedTrackResult topol_tracking;
  KernelArray<Tag> changed;
  return QK_TOPOL_make_facet_topol(Count(topols), topols.data(), tolerance, &options,
                                   &geom_tracking, &topol_tracking, changed.count_out(),
                                   changed.out());
}

}  // namespace qmr::ToQKApi::Topol
