#include "qk/facets.h"

#include "qdkernel/edit/make_facets.h"
#include "qdkernel/entry/entry.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/store/memory.h"

using namespace qk;

namespace {

double LimitOf(const QK_facet_limit_t& limit) {
  return limit.is_set && limit.value > 0 ? std::max(limit.value, kLinearResolution) : kInfinity;
}

FacetLimits LimitsOf(const QK_facet_limits_t& limits) {
  return {.chords = {.height = LimitOf(limits.chord_tolerance),
                     .angle = LimitOf(limits.chord_angle),
                     .length = LimitOf(limits.max_chord_length)},
          .height = LimitOf(limits.surface_tolerance),
          .angle = LimitOf(limits.surface_angle),
          .width = LimitOf(limits.max_width)};
}

// The elements of class T of the entities, each once.
template <class T>
std::vector<T> ElementArgs(int n_topols, const QK_TOPOL_t* topols) {
  std::vector<T> found;
  for (const Topol topol : Args<Topol>(n_topols, topols)) {
    for (const Topol element : ElementsOf(topol)) {
      if (element.As<T>()) found.push_back(element.As<T>());
    }
  }
  SortUnique(found);
  return found;
}

int SizeOf(const auto& list) { return static_cast<int>(list.size()); }

// The shared point of a tolerant edge or vertex is a little off each face.
Vec3 OnSurface(const Chart& chart, const Facets::Point& point) {
  return point.on ? chart.Position(point.uv) : point.position;
}

struct FacetTables {
  std::vector<Vec3> points;
  std::vector<Vec2> params;
  std::vector<int> vertex_point, fin_vertex;
  std::vector<QK_facet_edge_fin_t> edge_fins;

  void Add(const Chart& chart, const Facets& facets) {
    const int first_point = SizeOf(points), first_vertex = SizeOf(params);
    for (const Facets::Point& point : facets.points) points.push_back(OnSurface(chart, point));
    for (const Facets::Corner& corner : facets.corners) {
      vertex_point.push_back(first_point + corner.point);
      params.push_back(chart.Wrap(corner.uv));
    }
    for (const Facets::Triangle& triangle : facets.triangles) {
      for (int k = 0; k < 3; ++k) {
        if (triangle.edges[k]) edge_fins.push_back({triangle.edges[k].tag(), SizeOf(fin_vertex)});
        fin_vertex.push_back(first_vertex + triangle.corners[k]);
      }
    }
  }
};

struct PointTables {
  std::vector<Vec3> points;
  std::vector<Vec2> params;
  std::vector<QK_facet_status_t> statuses;
  std::vector<QK_facet_entity_t> entities;

  void Add(Face face, const Facets& facets, bool report_poles) {
    const Chart chart(face.surface().shared());
    const Vec2 middle = IsMeshFace(face) ? Vec2{} : DomainOf(face)->box().mid();
    for (const Facets::Point& point : facets.points) {
      if (point.on) entities.push_back({SizeOf(points), point.on.tag()});
      if (point.at_pole && report_poles)
        statuses.push_back({QK_facet_status_unreliable, SizeOf(points)});
      points.push_back(OnSurface(chart, point));
      params.push_back(chart.Near(point.uv, middle));
    }
  }

  std::vector<QK_facet_table_t> ForCaller(const QK_TOPOL_facet_2_o_t& wanted) const {
    std::vector<QK_facet_table_t> tables;
    const auto add = [&](int token) -> QK_facet_table_t& {
      return tables.emplace_back(QK_facet_table_t{.token = token});
    };
    if (wanted.want_points) {
      QK_facet_table_t& table = add(QK_facet_table_points);
      HandBack(points, &table.length, &table.data.points);
    }
    if (wanted.want_statuses) {
      QK_facet_table_t& table = add(QK_facet_table_statuses);
      HandBack(statuses, &table.length, &table.data.statuses);
    }
    if (wanted.want_entities) {
      QK_facet_table_t& table = add(QK_facet_table_entities);
      HandBack(entities, &table.length, &table.data.entities);
    }
    if (wanted.want_params) {
      QK_facet_table_t& table = add(QK_facet_table_params);
      HandBack(params, &table.length, &table.data.params);
    }
    return tables;
  }
};

// A face that would need more points than the faceter makes is given up like one that it cannot
// mesh at all.
std::optional<Facets> FacetsOrNone(Faceter& faceter, Face face) {
  try {
    return faceter.Facet(face);
  } catch (const Failure& failure) {
    if (failure.code != QK_ERROR_too_small) throw;
    return std::nullopt;
  }
}

}  // namespace

QK_ERROR_code_t QK_TOPOL_facet(int n_topols, const QK_TOPOL_t* topols,
                               const QK_TRANSF_t* transforms, const QK_TOPOL_facet_o_t* options,
                               QK_TOPOL_facet_r_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(result);
    Require(!transforms, QK_ERROR_unsupported);
    const std::vector<Face> faces = ElementArgs<Face>(n_topols, topols);
    Faceter faceter(faces, LimitsOf(OptionsOr(options, QK_TOPOL_facet_o_default()).limits));
    FacetTables tables;
    for (const Face face : faces) {
      const bool is_finite =
          face.surface() &&
          (IsMeshFace(face) || DomainOf(face)->closure() != FaceDomain::Closure::kInfinite);
      Require(is_finite, QK_ERROR_cannot_facet, face.tag());
      const std::optional<Facets> facets = faceter.Facet(face);
      Require(facets.has_value(), QK_ERROR_no_facets, face.tag());
      tables.Add(Chart(face.surface().shared()), *facets);
    }
    HandBack(tables.points, &result->n_points, &result->points);
    HandBack(tables.params, &result->n_params, &result->params);
    HandBack(tables.vertex_point, &result->n_vertices, &result->vertex_point);
    HandBackParallel(std::views::iota(0, result->n_vertices), &result->vertex_param);
    HandBack(tables.fin_vertex, &result->n_fins, &result->fin_vertex);
    HandBack(tables.edge_fins, &result->n_edge_fins, &result->edge_fins);
  });
}

QK_ERROR_code_t QK_TOPOL_facet_r_f(QK_TOPOL_facet_r_t* result) {
  return Entry(__func__, [&] {
    Release(Pointee(result).points);
    Release(result->params);
    Release(result->vertex_point);
    Release(result->vertex_param);
    Release(result->fin_vertex);
    Release(result->edge_fins);
    *result = {};
  });
}

QK_ERROR_code_t QK_TOPOL_facet_2(int n_topols, const QK_TOPOL_t* topols,
                                 const QK_TRANSF_t* transforms, const QK_TOPOL_facet_2_o_t* options,
                                 QK_TOPOL_facet_2_r_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(result);
    Require(!transforms, QK_ERROR_unsupported);
    const QK_TOPOL_facet_2_o_t wanted = OptionsOr(options, QK_TOPOL_facet_2_o_default());
    const std::vector<Face> faces = ElementArgs<Face>(n_topols, topols);
    Faceter faceter(faces, LimitsOf(wanted.limits));
    PointTables tables;
    for (const Face face : faces) {
      if (const std::optional<Facets> facets = FacetsOrNone(faceter, face)) {
        tables.Add(face, *facets, wanted.degenerate != QK_facet_degenerate_ignore);
      } else {
        tables.statuses.push_back({QK_facet_status_failed, -1});
      }
    }
    HandBack(tables.ForCaller(wanted), &result->n_tables, &result->tables);
  });
}

QK_ERROR_code_t QK_TOPOL_facet_2_r_f(QK_TOPOL_facet_2_r_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(result);
    for (const QK_facet_table_t& table : std::span(result->tables, result->n_tables)) {
      FreeBlock(table.data.points);
    }
    Release(result->tables);
    *result = {};
  });
}

QK_ERROR_code_t QK_TOPOL_make_facet_topol(int n_topols, const QK_TOPOL_t* topols, double tolerance,
                                          const QK_TOPOL_make_facet_topol_o_t* options,
                                          QK_ENTITY_track_r_t* geom_tracking,
                                          QK_TOPOL_track_r_t* topol_tracking, int* n_changed,
                                          QK_TOPOL_t** changed) {
  return Entry(__func__, [&] {
    RequirePointers(n_changed);
    Require(tolerance > 0, QK_ERROR_too_small);
    const auto given = OptionsOr(options, QK_TOPOL_make_facet_topol_o_default());
    const FacetLimits limits =
        LimitsOf({.max_width = {given.have_max_facet_width, given.max_facet_width},
                  .chord_tolerance = {QK_LOGICAL_true, tolerance},
                  .max_chord_length = {given.have_max_chord_length, given.max_chord_length},
                  .surface_angle = {given.have_angular_tolerance, given.angular_tolerance}});
    Tracking tracking;
    const std::vector<Topol> made = MakeFacetGeometry(
        ElementArgs<Face>(n_topols, topols), ElementArgs<Edge>(n_topols, topols), limits, tracking);
    HandBack(tracking, geom_tracking);
    HandBack(Tracking(), topol_tracking);
    HandBack(made, n_changed, changed);
  });
}
