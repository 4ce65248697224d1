/*
 * Puts points, curves and surfaces on topology, takes them off again, and answers which topology
 * or geometry uses a given piece of geometry. Each call does its work inside Entry, where tags
 * first become typed entities and a failed Require turns into the error of the call. The attaching
 * calls follow one path: the place must be bare, the geometry must be of the partition of its
 * owner, and then a function of the kernel makes the link. Curves go through a CurveSlot, so an
 * edge, a fin and the nominal place of an edge share the same checks. The force calls reach the
 * same entities with fewer checks on the way.
 */
#include "qk/attachment.h"

#include "qdkernel/entry/results.h"
#include "qdkernel/entry/topol/arguments.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/ownership.h"
#include "qdkernel/topol/shells.h"
#include "qk/unchecked.h"

using namespace qk;

namespace {

// Attaching never replaces: what is there has to be detached first. The error names the owner,
// since the geometry offered is not what is at fault.
void RequireBare(Topol owner, Entity present) {
  Require(!present, QK_ERROR_unsuitable_entity, owner.tag());
}

// The slot is checked before the curve, so an occupied slot is reported even if the curve's tag is
// bad as well. Edges and fins convert to a CurveSlot when passed here.
CurveEntity CurveArgFor(CurveSlot slot, Tag curve) {
  RequireBare(slot.owner(), slot.attached());
  return GeometryArgFor<CurveEntity>(slot.owner(), curve);
}

// An empty interval is refused here. The force calls convert with FromApi alone and so do without
// this test.
Interval BoundsArg(const QK_INTERVAL_t& interval) {
  const Interval bounds = FromApi(interval);
  Require(!bounds.empty(), QK_ERROR_bad_value);
  return bounds;
}

// Reads and checks the whole input arrays before the first curve is attached, then goes edge by
// edge. Intervals are sparse: each comes with the index of its edge in `edge_tags`. With three
// edges, one interval and a place of 2, only the third edge gets bounds, and the other two are
// attached with none.
void AttachEdgeCurves(int count, const Tag* edge_tags, const Tag* curve_tags,
                      const QK_EDGE_attach_curves_o_t& options) {
  const std::vector<Edge> edges = Args<Edge>(count, edge_tags);
  const auto curves = ArrayArg(count, curve_tags);
  // Without senses the count is 0, and the empty list later stands for a sense of true on every
  // edge.
  const auto senses = ArrayArg(options.have_senses ? count : 0, options.senses);
  const auto intervals = ArrayArg(options.n_intervals, options.intervals);
  const auto places = ArrayArg(options.n_intervals, options.interval_edges);

  std::vector<std::optional<Interval>> bounds(edges.size());
  // The place is checked before it is used as an index into `bounds`. If two intervals name the
  // same edge, the later one wins.
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    Require(places[i] >= 0 && places[i] < count, QK_ERROR_bad_value);
    bounds[places[i]] = BoundsArg(intervals[i]);
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge edge = edges[i];
    // The test for a bare slot is made in the loop and not up front, so it takes into account what
    // earlier turns have attached.
    AttachCurve(edge, CurveArgFor(edge, curves[i]), senses.empty() || senses[i], bounds[i]);
    if (options.vertices_check != QK_EDGE_attach_vertices_check_yes) continue;
    // This has to follow the attachment, because the course is read back from the edge. The
    // distance allowed is the exact precision, whatever precision the edge itself has.
    Require(ReachesVertices(*OwnCourse(edge), edge, kExactPrecision), QK_ERROR_not_on_curve,
            edge.tag());
  }
}

// `ask` picks the direction: what the geometry depends on, or what is built on it. Geometry that
// is no ShapeEntity gives an empty list and no error, while a tag that is not geometry at all
// still fails in Arg.
std::vector<ShapeEntity> RelativesOf(Tag geom,
                                     std::vector<ShapeEntity> (ShapeEntity::*ask)() const) {
  const auto shape = Arg<GeomEntity>(geom).As<ShapeEntity>();
  return shape ? (shape.*ask)() : std::vector<ShapeEntity>();
}

}  // namespace

QK_ERROR_code_t QK_VERTEX_attach_points(int n_vertices, const QK_VERTEX_t* vertices,
                                        const QK_POINT_t* points) {
  return Entry(__func__, [&] {
    const std::vector<Vertex> owners = Args<Vertex>(n_vertices, vertices);
    const auto tags = ArrayArg(n_vertices, points);
    // Vertex and point are matched by index. Each vertex is tested just before its own point goes
    // on.
    for (std::size_t i = 0; i < owners.size(); ++i) {
      RequireBare(owners[i], owners[i].point());
      AttachPoint(owners[i], GeometryArgFor<PointEntity>(owners[i], tags[i]));
    }
  });
}

// Shares the path of QK_EDGE_attach_curves_2 but switches the vertex check off, so a curve that
// misses the vertices of its edge is not refused by that check. Senses and intervals are left at
// their defaults.
QK_ERROR_code_t QK_EDGE_attach_curves(int n_edges, const QK_EDGE_t* edges,
                                      const QK_CURVE_t* curves) {
  return Entry(__func__, [&] {
    QK_EDGE_attach_curves_o_t options = QK_EDGE_attach_curves_o_default();
    options.vertices_check = QK_EDGE_attach_vertices_check_no;
    AttachEdgeCurves(n_edges, edges, curves, options);
  });
}

QK_ERROR_code_t QK_EDGE_attach_curves_2(int n_edges, const QK_EDGE_t* edges,
                                        const QK_CURVE_t* curves,
                                        const QK_EDGE_attach_curves_o_t* options,
                                        QK_ENTITY_track_r_t* tracking) {
  return Entry(__func__, [&] {
    AttachEdgeCurves(n_edges, edges, curves, OptionsOr(options, QK_EDGE_attach_curves_o_default()));
    HandBack(Tracking(), tracking);
  });
}

// Every fin needs an interval of its own, unlike edges, where bounds are optional. There is no
// sense to give either: AttachFinCurve gets only the curve and the bounds.
QK_ERROR_code_t QK_FIN_attach_curves(int n_fins, const QK_FIN_t* fins, const QK_CURVE_t* curves,
                                     const QK_INTERVAL_t* intervals) {
  return Entry(__func__, [&] {
    const std::vector<Fin> owners = Args<Fin>(n_fins, fins);
    const auto tags = ArrayArg(n_fins, curves);
    const auto bounds = ArrayArg(n_fins, intervals);
    for (std::size_t i = 0; i < owners.size(); ++i) {
      AttachFinCurve(owners[i], CurveArgFor(owners[i], tags[i]), BoundsArg(bounds[i]));
    }
  });
}

// The three arrays run in parallel, so `senses` needs one flag for each face.
QK_ERROR_code_t QK_FACE_attach_surfs(int n_faces, const QK_FACE_t* faces, const QK_SURF_t* surfs,
                                     const QK_LOGICAL_t* senses) {
  return Entry(__func__, [&] {
    const std::vector<Face> owners = Args<Face>(n_faces, faces);
    const auto tags = ArrayArg(n_faces, surfs);
    const auto flags = ArrayArg(n_faces, senses);
    for (std::size_t i = 0; i < owners.size(); ++i) {
      RequireBare(owners[i], owners[i].surface());
      AttachSurface(owners[i], GeometryArgFor<SurfaceEntity>(owners[i], tags[i]), flags[i]);
    }
  });
}

// Tries the kinds in turn; As gives a null entity when the kind does not match, which moves on to
// the next branch.
QK_ERROR_code_t QK_TOPOL_detach_geom(QK_TOPOL_t topol) {
  return Entry(__func__, [&] {
    const Topol owner = Arg<Topol>(topol);
    if (const auto vertex = owner.As<Vertex>()) {
      DetachPoint(vertex);
    } else if (const auto face = owner.As<Face>()) {
      DetachSurface(face);
    } else if (const auto fin = owner.As<Fin>()) {
      DetachCurve(fin);
    } else {
      // Arg and not As: whatever is left must be an edge, so a body or a loop ends in an error
      // here.
      const Edge edge = Arg<Edge>(topol);
      DetachCurve(edge);
      // An edge loses the curves of its fins along with its own.
      for (const Fin side : edge.fins()) DetachCurve(side);
    }
  });
}

QK_ERROR_code_t QK_BODY_ask_curve_nmnl_state(QK_BODY_t body, int* state) {
  return Entry(__func__, [&] {
    HandBack(Arg<Body>(body).keeps_nominal_curves() ? QK_nominal_curves_on : QK_nominal_curves_off,
             state);
  });
}

QK_ERROR_code_t QK_BODY_set_curve_nmnl_state(QK_BODY_t body, int state) {
  return Entry(__func__, [&] {
    // Only the two named states pass. The state is tested before the body, so a bad state is
    // reported first.
    Require(state == QK_nominal_curves_on || state == QK_nominal_curves_off, QK_ERROR_bad_option);
    Arg<Body>(body).set_keeps_nominal_curves(state == QK_nominal_curves_on);
  });
}

QK_ERROR_code_t QK_EDGE_attach_curve_nmnl(QK_EDGE_t edge, QK_CURVE_t curve,
                                          const QK_EDGE_attach_curve_nmnl_o_t* options) {
  return Entry(__func__, [&] {
    const Edge owner = Arg<Edge>(edge);
    const auto given = OptionsOr(options, QK_EDGE_attach_curve_nmnl_o_default());
    // Both must hold: the edge is tolerant, and its body has nominal curves switched on, as
    // QK_BODY_set_curve_nmnl_state does.
    Require(owner.is_tolerant() && owner.body().keeps_nominal_curves(), QK_ERROR_unsuitable_entity,
            edge);
    AttachFittingNominal(
        owner, CurveArgFor(CurveSlot::Nominal(owner), curve),
        given.have_interval ? std::optional(BoundsArg(given.interval)) : std::nullopt);
  });
}

// Asks neither for a tolerant edge nor for the state of the body, so that state does not stand in
// the way of a removal here.
QK_ERROR_code_t QK_EDGE_detach_curve_nmnl(QK_EDGE_t edge) {
  return Entry(__func__, [&] { DetachCurve(CurveSlot::Nominal(Arg<Edge>(edge))); });
}

QK_ERROR_code_t QK_POINT_ask_part(QK_POINT_t point, QK_PART_t* part) {
  return Entry(__func__, [&] { HandBack(Arg<PointEntity>(point).body(), part); });
}

QK_ERROR_code_t QK_CURVE_ask_part(QK_CURVE_t curve, QK_PART_t* part) {
  return Entry(__func__, [&] { HandBack(Arg<CurveEntity>(curve).body(), part); });
}

QK_ERROR_code_t QK_SURF_ask_part(QK_SURF_t surf, QK_PART_t* part) {
  return Entry(__func__, [&] { HandBack(Arg<SurfaceEntity>(surf).body(), part); });
}

// Vertices refer to points and not the other way round, so the answer comes from a search of the
// referrers in that one role.
QK_ERROR_code_t QK_POINT_ask_vertex(QK_POINT_t point, QK_VERTEX_t* vertex) {
  return Entry(__func__, [&] {
    HandBack(Arg<PointEntity>(point).FirstReferrer<Vertex>(Role::kVertexPoint), vertex);
  });
}

QK_ERROR_code_t QK_CURVE_ask_edges(QK_CURVE_t curve, int* n_edges, QK_EDGE_t** edges) {
  return Entry(__func__, [&] { HandBack(EdgesOn(Arg<CurveEntity>(curve)), n_edges, edges); });
}

QK_ERROR_code_t QK_CURVE_ask_edges_nmnl(QK_CURVE_t curve, int* n_edges, QK_EDGE_t** edges) {
  return Entry(__func__, [&] {
    std::vector<Edge> users = EdgesOn(Arg<CurveEntity>(curve));
    // The tag has passed Arg on the line before, so it can be wrapped here without a second check.
    Append(users, EdgesWithNominal(CurveEntity(curve)));
    // An edge may use the curve both as its own and as its nominal one; it is to be listed once.
    SortUnique(users);
    HandBack(users, n_edges, edges);
  });
}

QK_ERROR_code_t QK_CURVE_ask_fin(QK_CURVE_t curve, QK_FIN_t* fin) {
  return Entry(__func__, [&] {
    const std::vector<Fin> users = FinsOn(Arg<CurveEntity>(curve));
    // A curve on no fin is answered with a null fin, not with an error.
    HandBack(users.empty() ? Fin() : users.front(), fin);
  });
}

QK_ERROR_code_t QK_SURF_ask_faces(QK_SURF_t surf, int* n_faces, QK_FACE_t** faces) {
  return Entry(__func__, [&] { HandBack(FacesOn(Arg<SurfaceEntity>(surf)), n_faces, faces); });
}

QK_ERROR_code_t QK_GEOM_ask_dependents(QK_GEOM_t geom, int* n_dependents, QK_GEOM_t** dependents) {
  return Entry(__func__, [&] {
    HandBack(RelativesOf(geom, &ShapeEntity::dependents), n_dependents, dependents);
  });
}

QK_ERROR_code_t QK_GEOM_ask_geom_owners(QK_GEOM_t geom, int* n_owners, QK_GEOM_t** owners) {
  return Entry(__func__,
               [&] { HandBack(RelativesOf(geom, &ShapeEntity::owners), n_owners, owners); });
}

// A precision of 0 is accepted and becomes the exact precision; a negative one is refused.
// Topology other than a vertex or an edge fails in Arg<Edge>.
QK_ERROR_code_t QK_TOPOL_force_precision(QK_TOPOL_t topol, double precision) {
  return Entry(__func__, [&] {
    if (const auto vertex = Arg<Topol>(topol).As<Vertex>()) {
      vertex.set_precision(PrecisionArg(precision));
    } else {
      Arg<Edge>(topol).set_precision(PrecisionArg(precision));
    }
  });
}

// Takes the sense and the interval as given, without the test for an empty interval. The slot must
// still be bare and the curve of the right partition.
QK_ERROR_code_t QK_FIN_force_curve(QK_FIN_t fin, QK_CURVE_t curve, QK_INTERVAL_t interval,
                                   QK_LOGICAL_t sense) {
  return Entry(__func__, [&] {
    const Fin owner = Arg<Fin>(fin);
    AttachCurve(owner, CurveArgFor(owner, curve), sense, FromApi(interval));
  });
}

// Leaves out the conditions of QK_EDGE_attach_curve_nmnl on the tolerance of the edge and the
// state of its body. A null interval means that no bounds are passed on.
QK_ERROR_code_t QK_EDGE_force_curve_nmnl(QK_EDGE_t edge, QK_CURVE_t curve,
                                         const QK_INTERVAL_t* interval, QK_LOGICAL_t sense) {
  return Entry(__func__, [&] {
    const CurveSlot slot = CurveSlot::Nominal(Arg<Edge>(edge));
    AttachCurve(slot, CurveArgFor(slot, curve), sense,
                interval ? std::optional(FromApi(*interval)) : std::nullopt);
  });
}

QK_ERROR_code_t QK_SHELL_force_merge(QK_SHELL_t shell, QK_SHELL_t other) {
  return Entry(__func__, [&] {
    const Shell survivor = Arg<Shell>(shell);
    const Shell doomed = Arg<Shell>(other);
    // Both shells must be of one region, and a shell cannot be merged with itself. The order of
    // the arguments matters, as the first shell is the survivor.
    Require(doomed != survivor && doomed.region() == survivor.region(), QK_ERROR_unsuitable_entity,
            other);
    MergeShells(survivor, doomed);
  });
}

// Moves the geometry of the body and leaves the topology alone. An offset of (1, 0, 0) takes a
// point at (2, 3, 4) to (3, 3, 4).
QK_ERROR_code_t QK_BODY_force_shift(QK_BODY_t body, QK_VECTOR_t offset) {
  return Entry(__func__, [&] {
    const Transform shift{.translation = FromApi(offset)};
    for (const GeomEntity geom : WithDependents(Arg<Body>(body).geometry())) {
      if (const PointEntity point = geom.As<PointEntity>()) {
        point.set_position(shift.Apply(point.position()));
        continue;
      }
      // Whatever is not a point is treated as a shape from here on, so a new kind of geometry
      // would need its own branch above.
      const ShapeEntity shape = geom.As<ShapeEntity>();
      const Geometry& value = *shape.geometry();
      // Curve data of two dimensions has no third coordinate for the offset to act on, so it stays
      // as it is.
      if (value.As<BCurve>() && value.As<BCurve>()->data().dimension == 2) continue;
      // Its dependents have moved already.
      shape.SetValue(value.Transformed(shift)->With(value.Dependents()));
    }
  });
}
