/*
 * Facets a face through the kernel and hands out the facet corners as a cloud of points, or fits a
 * B-surface through them. An entry point fills in an options struct, FacetTables runs the kernel
 * on it and keeps the result, and the points are then read from the tables. A point's place in the
 * points table is its index in the other tables too, so filtering works on indices and copies
 * afterwards. FacetFace replaces its outputs and keeps every point, while the other point
 * functions append and drop points with an unreliable status.
 */
#include "core/kernel/face/facets.h"

#include <algorithm>

#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "qk/facets.h"

namespace qmr::ToQKApi::Face {
namespace {

// Floor for the width limit in FacetFace: a factor of 1e-6 on a diagonal of 0.01 would give 1e-8,
// and is raised to 1e-7.
constexpr double kLeastFacetWidth = 1e-7;

// The last status of a point at a degenerate place, under QK_facet_degenerate_report.
constexpr int kLastPlainUnreliable = QK_facet_status_unreliable_last - 1;

constexpr QK_facet_limit_t Limit(double value) { return {QK_LOGICAL_true, value}; }

// Only the chord tolerance and the treatment of degenerate places are set here. The surface
// tolerance and the greatest width keep the kernel's defaults unless the caller sets them
// afterwards.
QK_TOPOL_facet_2_o_t FacetOptions(double chord_tolerance, int degenerate) {
  QK_TOPOL_facet_2_o_t options = QK_TOPOL_facet_2_o_default();
  options.limits.chord_tolerance = Limit(chord_tolerance);
  options.degenerate = degenerate;
  return options;
}

// The tables of one faceted face. One that the kernel did not return is empty.
class FacetTables {
 public:
  int Facet(Tag face, const QK_TOPOL_facet_2_o_t& options) {
    return QK_TOPOL_facet_2(1, &face, nullptr, &options, &result_);
  }

  std::span<QK_VECTOR_t> points() const { return Table(QK_facet_table_points, &Data::points); }
  std::span<QK_UV_t> params() const { return Table(QK_facet_table_params, &Data::params); }
  std::span<QK_facet_entity_t> entities() const {
    return Table(QK_facet_table_entities, &Data::entities);
  }
  std::span<QK_facet_status_t> statuses() const {
    return Table(QK_facet_table_statuses, &Data::statuses);
  }

  // The indices of the points that have no status from QK_facet_status_unreliable to `last`.
  std::vector<size_t> ReliablePoints(int last) const {
    // A status refers to its point by index, and several may refer to the same one, hence the set.
    // With five points and statuses in the range on 1, 3 and 3 again, the result is 0, 2, 4. The
    // order stays ascending.
    std::set<int> unreliable;
    for (const auto& [status, point] : statuses()) {
      if (QK_facet_status_unreliable <= status && status <= last) unreliable.insert(point);
    }
    std::vector<size_t> indices;
    for (int i = 0, count = Count(points()); i < count; ++i) {
      if (!unreliable.contains(i)) indices.push_back(i);
    }
    return indices;
  }

  void AppendPoints(std::span<const size_t> indices, std::vector<Vector3>& positions) const {
    const std::span<QK_VECTOR_t> all = points();
    positions.reserve(positions.size() + indices.size());
    for (size_t i : indices) positions.push_back(all[i]);
  }

 private:
  using Data = decltype(QK_facet_table_t::data);

  template <class T>
  std::span<T> Table(int token, T* Data::*member) const {
    // The kernel returns a list of tables, each marked by a token. The token and the member must
    // belong together, because the length comes from the table that the token finds and the array
    // from the member.
    for (const QK_facet_table_t& table : ArrayOf(result_.n_tables, result_.tables)) {
      if (table.token == token) return ArrayOf(table.length, table.data.*member);
    }
    return {};
  }

  // The spans handed out above point into this result, so they must not be used after the object
  // is gone.
  KernelResult<QK_TOPOL_facet_2_r_t, QK_TOPOL_facet_2_r_f> result_;
};

// A limit of that part of the surface's greatest extent over the face; unset when there is no box.
int FindWidthLimit(Tag face, double part, QK_facet_limit_t& limit) {
  Tag surf;
  UVBox range;
  // Failing to get the surface or its parameter box is an error for the caller, but failing to get
  // the 3D box is not: `limit` then stays as it was. With a part of 0.1 and sizes 20, 5 and 1 the
  // limit is 2.
  if (int code = AskSurf(face, surf)) return code;
  if (int code = FindUvBox(face, range)) return code;
  std::array<double, 3> sizes;
  if (Surf::FindNonAlignedBox(surf, range, nullptr, nullptr, &sizes) == QK_ERROR_none)
    limit = Limit(part * std::ranges::max(sizes));
  return QK_ERROR_none;
}

int AppendReliablePoints(Tag face, const QK_TOPOL_facet_2_o_t& options, int last_unreliable,
                         std::vector<Vector3>& points) {
  FacetTables tables;
  // Returning here, before anything is appended, leaves `points` as it was on failure.
  if (int code = tables.Facet(face, options)) return code;
  tables.AppendPoints(tables.ReliablePoints(last_unreliable), points);
  return QK_ERROR_none;
}

}  // namespace

int FacetFace(Tag face, double surface_tolerance, double chord_tolerance,
              std::vector<Vector3>& points, std::set<int>* boundary_points, double size_factor) {
  QK_TOPOL_facet_2_o_t options = FacetOptions(chord_tolerance, QK_facet_degenerate_ignore);
  options.limits.surface_tolerance = Limit(surface_tolerance);
  options.want_entities = boundary_points != nullptr;
  // A factor at or below kParamResolution, or a box that cannot be found, leaves the width without
  // a limit of its own. A factor of 0.05 on a diagonal of 10 limits it to 0.5.
  if (QK_NABOX_t nabox; size_factor > kParamResolution &&
                        Topol::FindNonAlignedBox(face, nabox, /*tight=*/false) == QK_ERROR_none)
    options.limits.max_width =
        Limit(std::max(kLeastFacetWidth, size_factor * BoxDiagonal(nabox.box)));

  // Cleared before the kernel is called, so a failure leaves both outputs empty rather than
  // holding an earlier face's points.
  points.clear();
  if (boundary_points) boundary_points->clear();
  FacetTables tables;
  if (int code = tables.Facet(face, options)) return code;
  if (tables.points().empty()) {
    const bool given_up = std::ranges::count(tables.statuses(), QK_facet_status_failed,
                                             &QK_facet_status_t::status) > 0;
    return given_up ? QK_ERROR_no_facets : QK_ERROR_not_applicable;
  }
  points.assign(tables.points().begin(), tables.points().end());
  if (boundary_points) {
    // These indices hold for `points` because that is a full, unfiltered copy of the table. The
    // set keeps a point once, however many entries name it.
    for (const QK_facet_entity_t& entry : tables.entities()) boundary_points->insert(entry.point);
  }
  return QK_ERROR_none;
}

int FacetPointsFine(Tag face, double tolerance, std::vector<Vector3>& points) {
  constexpr double kWidthPerExtent = 0.1;
  // Reporting all degenerate places goes with filtering up to QK_facet_status_unreliable_last
  // below. The plain report goes with kLastPlainUnreliable, so option and bound have to change
  // together.
  QK_TOPOL_facet_2_o_t options = FacetOptions(tolerance, QK_facet_degenerate_report_all);
  options.limits.surface_tolerance = Limit(tolerance);
  if (int code = FindWidthLimit(face, kWidthPerExtent, options.limits.max_width)) return code;
  return AppendReliablePoints(face, options, QK_facet_status_unreliable_last, points);
}

int FacetPointsPlain(Tag face, double tolerance, std::vector<Vector3>& points) {
  return AppendReliablePoints(face, FacetOptions(tolerance, QK_facet_degenerate_report),
                              kLastPlainUnreliable, points);
}

int FacetPointsWithParams(Tag face, double tolerance, std::vector<Vector3>& points,
                          std::vector<double>& us, std::vector<double>& vs) {
  constexpr double kWidthPerExtent = 0.05;
  QK_TOPOL_facet_2_o_t options = FacetOptions(tolerance, QK_facet_degenerate_report);
  // Without this request the params table would be empty, and the loop below reads it by point
  // index.
  options.want_params = QK_LOGICAL_true;
  if (BehaviourFrom(27, 1)) {
    // The code is not passed on, unlike in FacetPointsFine: without a limit the faceting goes
    // ahead all the same.
    FindWidthLimit(face, kWidthPerExtent, options.limits.max_width);
    options.limits.surface_tolerance = Limit(tolerance);
  }
  FacetTables tables;
  if (int code = tables.Facet(face, options)) return code;
  const std::vector<size_t> reliable = tables.ReliablePoints(kLastPlainUnreliable);
  tables.AppendPoints(reliable, points);
  const std::span<QK_UV_t> params = tables.params();
  // The same indices select points and parameters, so the three outputs grow by equal amounts and
  // in the same order.
  for (size_t i : reliable) {
    us.push_back(params[i].u);
    vs.push_back(params[i].v);
  }
  return QK_ERROR_none;
}

int FitBSurfToFacets(Tag face, double tolerance, Tag& bsurf, int version) {
  constexpr double kFacetShare = 0.1, kFitShare = 0.33;
  // The version decides only how the points are gathered; the fit is the same for both. For a
  // tolerance of 0.01 the facets get 0.001 and the fit 0.0033, which together stay below the
  // whole.
  const auto facet = VersionAtLeast(version, Release(26, 1)) ? FacetPointsFine : FacetPointsPlain;
  std::vector<Vector3> points;
  if (int code = facet(face, kFacetShare * tolerance, points)) return code;
  return Surf::MakeBSurfThroughPoints(points, kFitShare * tolerance, bsurf);
}

}  // namespace qmr::ToQKApi::Face
