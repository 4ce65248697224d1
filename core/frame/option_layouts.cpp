/*
 * Brings an options structure that a caller filled in under an earlier layout up to the current
 * one. Upgrade starts from the current defaults, lets LayoutReader read the layout number at the
 * front, refuses a number out of range, and then calls the ReadFields overload for the type. That
 * overload names the fields in the order in which they lie in the structure, with the layout that
 * brought them in. The order is vital: the reader works out offsets from the fields read so far,
 * so one that is misplaced or left out shifts those after it.
 */
#include "core/frame/option_layouts.h"

#include <cstddef>
#include <cstring>
#include <span>

namespace qmr {
namespace {

// Reads a caller's structure field by field. An earlier layout is the current one without the
// fields added since, so each field lies where the compiler would put it after the one before.
class LayoutReader {
 public:
  // The layout number is read first, as the int at offset 0. With a four-byte int this leaves
  // offset_ at 4, where the search for the next field begins.
  explicit LayoutReader(const void* given) : bytes_(static_cast<const std::byte*>(given)) {
    Read(layout_);
  }

  int layout() const { return layout_; }

  // The next fields, which exist from `first_layout` on.
  LayoutReader& Since(int first_layout, auto&... fields) {
    // A field newer than the caller's layout keeps its default and does not move the offset, as
    // the caller's structure has no room for it. The comma fold reads from left to right, so the
    // arguments must stand in structure order too.
    if (layout_ >= first_layout) (Read(fields), ...);
    return *this;
  }

 private:
  // Aligns the offset, copies the field's bytes and steps past them. The copy is raw, so a field
  // type must be trivially copyable and have the same size in the caller's layout.
  template <class Field>
  void Read(Field& field) {
    // Rounds up to the field's alignment by integer division. After a one-byte field at 4 the
    // offset is 5, and a double aligned to 8 is read at (5 + 7) / 8 * 8 = 8; an offset of 8 stays
    // 8.
    offset_ = (offset_ + alignof(Field) - 1) / alignof(Field) * alignof(Field);
    // A field may be a pointer, which the layout holds as it is.
    const std::span<std::byte> target = std::as_writable_bytes(std::span(&field, 1));
    std::memcpy(target.data(), bytes_ + offset_, target.size());
    offset_ += target.size();
  }

  const std::byte* bytes_;
  // Just past the last field read. Padding is added only when the next field, and so its
  // alignment, is known.
  size_t offset_ = 0;
  int layout_ = 0;
};

// The numbers do not rise, because newer fields were put between older ones. For layout 1 the
// reader skips qmr_version and simplify_bgeometry, so spcurve_simplification is looked for right
// after simplify_rational_bgeometry.
void ReadFields(LayoutReader& in, QMR_BODY_simplify_geom_o_t& o) {
  in.Since(6, o.qmr_version)
      .Since(1, o.simplify_bsurfs, o.simplify_swept_spun_surfs, o.simplify_bcurves,
             o.simplify_rational_bgeometry)
      .Since(2, o.simplify_bgeometry)
      .Since(1, o.spcurve_simplification, o.tolerance)
      .Since(4, o.use_repair_tolerance, o.repair_tolerance, o.simplify_to_blends)
      .Since(5, o.normal_constraint, o.normal_tolerance)
      .Since(7, o.shared_pmark);
  // These two are overwritten whatever the caller gave, in every layout. They must still be read
  // above, or simplify_to_blends and the fields after it would be taken from the wrong place.
  o.use_repair_tolerance = QK_LOGICAL_false;
  o.repair_tolerance = o.tolerance;
}

void ReadFields(LayoutReader& in, QMR_GEOM_simplify_o_t& o) {
  in.Since(2, o.qmr_version).Since(1, o.spcurve_simplification, o.tolerance);
}

// Calls with the same number stay apart where a newer field lies between them: for a layout 8
// caller remove_discontinuity directly follows remove_self_intersections, and from layout 9 on
// self_int_repair comes first. simplify_geometry_options is copied byte for byte, without an
// upgrade of its own.
void ReadFields(LayoutReader& in, QMR_BODY_clean_o_t& o) {
  in.Since(11, o.qmr_version)
      .Since(1, o.remove_small_edges, o.min_length, o.tolerance)
      .Since(2, o.use_repair_tolerance, o.repair_tolerance)
      .Since(1, o.remove_self_intersections)
      .Since(9, o.self_int_repair)
      .Since(1, o.remove_discontinuity)
      .Since(3, o.suppress_surf_modification, o.preserve_nominal_geom)
      .Since(1, o.angular_tolerance)
      .Since(4, o.clean_fa_fa_error)
      .Since(5, o.simplify, o.simplify_geometry_options)
      .Since(6, o.clean_to_blends)
      .Since(7, o.clean_nmnl_geom)
      .Since(8, o.clean_copy)
      .Since(10, o.tracking_type)
      .Since(12, o.clean_report)
      .Since(13, o.shared_pmark);
  // Layout 1 has no repair_tolerance, so the caller's tolerance stands in for it and not the
  // default: a tolerance of 0.01 gives a repair_tolerance of 0.01. From layout 2 on the caller's
  // own value is kept.
  if (in.layout() == 1) o.repair_tolerance = o.tolerance;
}

// The layouts are numbered apart from those of QMR_BODY_clean_o_t, though many fields are shared:
// self_int_repair came with layout 8 here and with layout 9 there. Numbers cannot be carried over
// from one list to the other.
void ReadFields(LayoutReader& in, QMR_BODY_clean_sheet_o_t& o) {
  in.Since(10, o.qmr_version)
      .Since(1, o.remove_small_edges, o.min_length, o.remove_self_intersections)
      .Since(8, o.self_int_repair)
      .Since(1, o.remove_spikes, o.spike_tolerance, o.tolerance)
      .Since(2, o.use_repair_tolerance, o.repair_tolerance)
      .Since(1, o.remove_discontinuity)
      .Since(3, o.suppress_surf_modification, o.preserve_nominal_geom)
      .Since(1, o.angular_tolerance)
      .Since(4, o.simplify, o.simplify_geometry_options)
      .Since(5, o.clean_to_blends)
      .Since(6, o.clean_nmnl_geom)
      .Since(7, o.clean_copy)
      .Since(9, o.tracking_type)
      .Since(11, o.clean_report)
      .Since(12, o.shared_pmark);
  // The same rule as for QMR_BODY_clean_o_t.
  if (in.layout() == 1) o.repair_tolerance = o.tolerance;
}

void ReadFields(LayoutReader& in, QMR_BODY_heal_and_sew_o_t& o) {
  in.Since(3, o.qmr_version)
      .Since(1, o.angular_tolerance, o.replace_missing_geometry)
      .Since(2, o.heal_and_sew_copies)
      .Since(4, o.shared_pmark);
}

void ReadFields(LayoutReader& in, QMR_BODY_heal_edges_o_t& o) {
  in.Since(2, o.qmr_version).Since(1, o.tolerance, o.merge_edges).Since(3, o.shared_pmark);
}

// Here the fields after qmr_version stand in the order of their layouts, so an older structure
// simply ends sooner.
void ReadFields(LayoutReader& in, QMR_TOPOL_optimise_o_t& o) {
  in.Since(3, o.qmr_version)
      .Since(1, o.simplify_faces, o.surface_fit_tolerance, o.improve_edge_accuracy,
             o.edge_tolerance, o.merge_geoms_topols, o.blend_treatment)
      .Since(2, o.avoid_fa_fa)
      .Since(4, o.shared_pmark)
      .Since(5, o.surface_sharing)
      .Since(6, o.reparam_surfaces)
      .Since(7, o.simplify_mesh, o.mesh_fit_tolerance);
}

// `edges` and `faces` are copied as pointers. The arrays stay the caller's and must live as long
// as the upgraded options are used.
void ReadFields(LayoutReader& in, QMR_BODY_inspect_o_t& o) {
  in.Since(2, o.qmr_version)
      .Since(1, o.max_faults, o.check_fa_fa, o.check_part_geometry, o.check_nominal_geometry,
             o.check_model, o.n_edges, o.edges, o.n_faces, o.faces);
}

void ReadFields(LayoutReader& in, QMR_GEOM_heal_o_t& o) {
  in.Since(2, o.qmr_version)
      .Since(1, o.tolerance, o.remove_self_intersections, o.remove_discontinuity,
             o.angular_tolerance);
}

void ReadFields(LayoutReader& in, QMR_SURF_heal_trim_data_o_t& o) {
  in.Since(2, o.qmr_version)
      .Since(1, o.remove_small_spcurves, o.min_length, o.close_gaps, o.remove_intersections,
             o.remove_spikes, o.spike_tolerance);
}

void ReadFields(LayoutReader& in, QMR_VECTOR_fit_bcurve_o_t& o) {
  in.Since(2, o.qmr_version).Since(1, o.use_line_fit, o.use_interpolation);
}

void ReadFields(LayoutReader& in, QMR_BODY_find_small_edges_o_t& o) {
  in.Since(2, o.qmr_version).Since(1, o.tolerance);
}

void ReadFields(LayoutReader& in, QMR_BODY_find_small_faces_o_t& o) {
  in.Since(2, o.qmr_version).Since(1, o.face_size);
}

void ReadFields(LayoutReader& in, QMR_BODY_find_sliver_faces_o_t& o) {
  in.Since(2, o.qmr_version).Since(1, o.tolerance);
}

void ReadFields(LayoutReader& in, QMR_BODY_find_spikes_o_t& o) {
  in.Since(2, o.qmr_version).Since(1, o.tolerance);
}

// There is a single layout, so one call covers all fields.
void ReadFields(LayoutReader& in, QMR_BODY_find_gashes_o_t& o) {
  in.Since(1, o.qmr_version, o.gash_width_bound, o.gash_aspect_bound, o.n_seed_edges, o.seed_edges);
}

// The lists of spikes, edge chains, faces and gashes also remain the caller's arrays; only counts
// and pointers are copied.
void ReadFields(LayoutReader& in, QMR_BODY_remove_small_entity_o_t& o) {
  in.Since(2, o.qmr_version)
      .Since(1, o.remove_spikes, o.spike_tolerance, o.n_spikes, o.spikes, o.remove_small_edges,
             o.min_length, o.n_edge_chains, o.edge_chains, o.remove_small_faces, o.face_size,
             o.n_small_faces, o.small_faces, o.remove_sliver_faces, o.sliver_tolerance,
             o.n_sliver_faces, o.sliver_faces, o.remove_edge_pinches, o.edge_pinch_tolerance)
      .Since(3, o.remove_gashes, o.gash_width_bound, o.gash_aspect_bound, o.n_gashes, o.gashes)
      .Since(4, o.heal_wound)
      .Since(5, o.fitting_tolerance);
}

// In layout 1 `method` directly follows identify_sliver_faces. The two calls for layout 1 can
// therefore not be joined across identify_small_edges.
void ReadFields(LayoutReader& in, QMR_TOPOL_find_small_ents_o_t& o) {
  in.Since(1, o.qmr_version, o.tolerance, o.identify_small_faces, o.identify_sliver_faces)
      .Since(2, o.identify_small_edges)
      .Since(1, o.method, o.shared_pmark);
}

void ReadFields(LayoutReader& in, QMR_BODY_check_fidelity_o_t& o) {
  in.Since(2, o.qmr_version)
      .Since(1, o.tolerance, o.topology_class, o.find_infidelity, o.ignore_missing_info,
             o.check_geometrically_only);
}

void ReadFields(LayoutReader& in, QMR_TOPOL_check_fidelity_o_t& o) {
  in.Since(2, o.qmr_version)
      .Since(1, o.tolerance, o.find_infidelity, o.ignore_missing_info, o.check_geometrically_only);
}

void ReadFields(LayoutReader& in, QMR_TOPOL_delete_fidelity_o_t& o) {
  in.Since(2, o.qmr_version).Since(1, o.specified_topol_only);
}

void ReadFields(LayoutReader& in, QMR_TOPOL_generate_fidelity_info_o_t& o) {
  in.Since(2, o.qmr_version)
      .Since(1, o.quantity_lower_bound, o.quantity_upper_bound, o.preferred_density);
}

// Fields of twelve layouts are interleaved here. A method may be newer than what follows it:
// split_ring_edge_method, of layout 4, lies before split_singular_edges, of layout 3.
void ReadFields(LayoutReader& in, QMR_BODY_output_preprocess_o_t& o) {
  in.Since(8, o.qmr_version)
      .Since(1, o.remove_small_edges, o.min_length, o.split_ring_edges)
      .Since(4, o.split_ring_edge_method)
      .Since(3, o.split_singular_edges, o.singular_tolerance)
      .Since(1, o.split_periodic_faces)
      .Since(4, o.split_periodic_face_method)
      .Since(1, o.simplify_spline_geometry, o.spline_conversion)
      .Since(2, o.ensure_continuity)
      .Since(3, o.representation_constraints)
      .Since(4, o.constraints_in_2d, o.ensure_pspace_loops, o.pspace_curve_tolerance)
      .Since(5, o.use_fallback_tolerance, o.fallback_tolerance)
      .Since(6, o.trim_fin_geom)
      .Since(7, o.conceal_face_seam)
      .Since(9, o.shared_pmark)
      .Since(10, o.force_trim_loop)
      .Since(11, o.ensure_3d_curve)
      .Since(12, o.facet_conversion);
}

void ReadFields(LayoutReader& in, QMR_DEBUG_report_start_o_t& o) {
  in.Since(2, o.qmr_version).Since(1, o.output_binary_parts);
}

// A layout 1 structure holds nothing that is read beyond its layout number.
void ReadFields(LayoutReader& in, QMR_DEBUG_report_stop_o_t& o) { in.Since(2, o.qmr_version); }

// No layout of this structure has a qmr_version, so the list begins with the tolerance.
void ReadFields(LayoutReader& in, QMR_GEOM_convert_to_bspline_o_t& o) {
  in.Since(1, o.tolerance, o.blend_surf_to_bsurf, o.offset_surf_to_bsurf, o.foreign_surf_to_bsurf,
           o.swept_and_spun_surf_to_bsurf, o.surfs_to_bsurfs, o.foreign_curves_to_bcurves,
           o.intersection_curves_to_bcurves, o.curves_to_bcurves)
      .Since(2, o.nominal_geom)
      .Since(3, o.degenerate_tori_to_bsurf);
}

void ReadFields(LayoutReader& in, QMR_LOOP_2d_constraints_o_t& o) {
  in.Since(1, o.continuity, o.confinement).Since(2, o.gap_limit_in_2_space);
}

// `current` comes in by value, filled with the defaults, and is overwritten field by field. Its
// o_t_version is left alone, so the result bears the current layout number and not the caller's.
// Nothing is returned for a null pointer or a layout that is not known here.
template <class Options>
std::optional<Options> Upgrade(const Options* given, Options current) {
  if (!given) return std::nullopt;
  LayoutReader in(given);
  // Must come before ReadFields: up to here only the number has been read, and a structure with an
  // unknown number cannot be walked. If the current layout is 7, then 0 and 8 are refused, 1 to 7
  // accepted.
  if (in.layout() < 1 || in.layout() > current.o_t_version) return std::nullopt;
  ReadFields(in, current);
  return current;
}

}  // namespace

// Defines the specialisation of UpgradeOptions for one type, pasting both names from the stem:
// QMR_GEOM_heal gives QMR_GEOM_heal_o_t and QMR_GEOM_heal_o_default().
#define QMR_UPGRADE(name)                                             \
  template <>                                                         \
  std::optional<name##_o_t> UpgradeOptions(const name##_o_t* given) { \
    return Upgrade(given, name##_o_default());                        \
  }
// A type listed here needs a ReadFields overload above. The bspline conversion and 2d constraint
// options are not listed and are reached only through their named functions below.
QMR_UPGRADE(QMR_BODY_simplify_geom)
QMR_UPGRADE(QMR_GEOM_simplify)
QMR_UPGRADE(QMR_BODY_clean)
QMR_UPGRADE(QMR_BODY_clean_sheet)
QMR_UPGRADE(QMR_BODY_heal_and_sew)
QMR_UPGRADE(QMR_BODY_heal_edges)
QMR_UPGRADE(QMR_TOPOL_optimise)
QMR_UPGRADE(QMR_BODY_inspect)
QMR_UPGRADE(QMR_GEOM_heal)
QMR_UPGRADE(QMR_SURF_heal_trim_data)
QMR_UPGRADE(QMR_VECTOR_fit_bcurve)
QMR_UPGRADE(QMR_BODY_find_small_edges)
QMR_UPGRADE(QMR_BODY_find_small_faces)
QMR_UPGRADE(QMR_BODY_find_sliver_faces)
QMR_UPGRADE(QMR_BODY_find_spikes)
QMR_UPGRADE(QMR_BODY_find_gashes)
QMR_UPGRADE(QMR_BODY_remove_small_entity)
QMR_UPGRADE(QMR_TOPOL_find_small_ents)
QMR_UPGRADE(QMR_BODY_check_fidelity)
QMR_UPGRADE(QMR_TOPOL_check_fidelity)
QMR_UPGRADE(QMR_TOPOL_delete_fidelity)
QMR_UPGRADE(QMR_TOPOL_generate_fidelity_info)
QMR_UPGRADE(QMR_BODY_output_preprocess)
QMR_UPGRADE(QMR_DEBUG_report_start)
QMR_UPGRADE(QMR_DEBUG_report_stop)
#undef QMR_UPGRADE

std::optional<QMR_BODY_simplify_geom_o_t> UpgradeSimplifyGeomOptions(
    const QMR_BODY_simplify_geom_o_t* given) {
  // Gives the same result as the UpgradeOptions specialisation for this type.
  return Upgrade(given, QMR_BODY_simplify_geom_o_default());
}

std::optional<QMR_GEOM_convert_to_bspline_o_t> UpgradeConvertToBsplineOptions(
    const QMR_GEOM_convert_to_bspline_o_t* given) {
  return Upgrade(given, QMR_GEOM_convert_to_bspline_o_default());
}

std::optional<QMR_LOOP_2d_constraints_o_t> UpgradeLoop2dConstraintsOptions(
    const QMR_LOOP_2d_constraints_o_t* given) {
  return Upgrade(given, QMR_LOOP_2d_constraints_o_default());
}

}  // namespace qmr
