// Inquiries of fins, edges and vertices.

#include "qdkernel/entry/entry.h"
#include "qdkernel/topol/course.h"
#include "qk/topology.h"

using namespace qk;

namespace {

// Serves fins and edges alike, as both convert to a CurveSlot. Both outputs are required, and they
// are checked before the first is written.
void HandBackOriented(CurveSlot slot, QK_CURVE_t* curve, QK_LOGICAL_t* sense) {
  RequirePointers(curve, sense);
  HandBack(slot.curve(), curve);
  HandBack(slot.sense(), sense);
}

// The outputs of the three geometry inquiries.
struct GeometryOutputs {
  // Governs `ends` as well as `interval`: when false, neither is written.
  QK_LOGICAL_t want_interval;
  QK_CURVE_t* curve;
  QK_CLASS_t* curve_class;
  // Room for two positions, or null if they are not wanted.
  QK_VECTOR_t* ends;
  QK_INTERVAL_t* interval;
  QK_LOGICAL_t* sense;
};

// Any output may be null and is then passed over. Without a course the caller gets a null curve,
// the null class and a sense of true, and the interval and the ends keep whatever they held
// before.
void HandBackCourse(const std::optional<Course>& course, const GeometryOutputs& out) {
  HandBackIfWanted(course ? course->entity : CurveEntity(), out.curve);
  HandBackIfWanted(course ? course->entity.kind() : QK_CLASS_null, out.curve_class);
  HandBackIfWanted(!course || course->sense, out.sense);
  // Must come before the lines below, which read the course without testing it again.
  if (!course || !out.want_interval) return;
  HandBackIfWanted(course->interval, out.interval);
  // The ends follow the parameter of the curve, low before high, even if the edge runs against it.
  // QK_EDGE_find_interval is the call that takes the direction of the edge into account.
  if (!out.ends) return;
  HandBack(course->curve->Position(course->interval.low), out.ends);
  HandBack(course->curve->Position(course->interval.high), out.ends + 1);
}

// Sorts an edge by two independent questions: how it stands to its vertices, and how many fins it
// has.
QK_EDGE_type_t TypeRecordOf(Edge edge) {
  // The position in the array is the number of fins: 0 wire, 1 laminar, 2 manifold, and the last
  // entry for 3 or more. Reordering the entries would change the answers.
  constexpr std::array kByFins{QK_EDGE_type_wire, QK_EDGE_type_laminar, QK_EDGE_type_manifold,
                               QK_EDGE_type_general};
  // The ring is tested first, since closed is simply what remains when an edge is neither a ring
  // nor open.
  const int by_vertices = edge.is_ring()   ? QK_EDGE_type_ring
                          : edge.is_open() ? QK_EDGE_type_open
                                           : QK_EDGE_type_closed;
  // The count is capped at the last index, so an edge with 5 fins reads entry 3 and is general.
  return {by_vertices, 0, kByFins[std::min<std::size_t>(edge.fin_count(), kByFins.size() - 1)]};
}

}  // namespace

QK_ERROR_code_t QK_FIN_ask_body(QK_FIN_t fin, QK_BODY_t* body) {
  return Entry(__func__, [&] { HandBack(Arg<Fin>(fin).body(), body); });
}

QK_ERROR_code_t QK_FIN_ask_face(QK_FIN_t fin, QK_FACE_t* face) {
  return Entry(__func__, [&] { HandBack(Arg<Fin>(fin).face(), face); });
}

QK_ERROR_code_t QK_FIN_ask_loop(QK_FIN_t fin, QK_LOOP_t* loop) {
  return Entry(__func__, [&] { HandBack(Arg<Fin>(fin).loop(), loop); });
}

QK_ERROR_code_t QK_FIN_ask_edge(QK_FIN_t fin, QK_EDGE_t* edge) {
  return Entry(__func__, [&] { HandBack(Arg<Fin>(fin).edge(), edge); });
}

// A fin is of type wire when its edge has the same face on the other side, so that the edge runs
// inside the face and does not part it from another.
QK_ERROR_code_t QK_FIN_ask_type(QK_FIN_t fin, int* type) {
  return Entry(__func__, [&] {
    const Fin asked = Arg<Fin>(fin);
    // A fin alone on its edge is its own mate. Without the first test it would share a face with
    // itself and pass for a wire.
    const bool inside_face = asked.mate() != asked && asked.mate().face() == asked.face();
    HandBack(inside_face ? QK_FIN_type_wire : QK_FIN_type_normal, type);
  });
}

QK_ERROR_code_t QK_FIN_ask_next_in_loop(QK_FIN_t fin, QK_FIN_t* next) {
  return Entry(__func__, [&] { HandBack(Arg<Fin>(fin).next(), next); });
}

QK_ERROR_code_t QK_FIN_ask_previous_in_loop(QK_FIN_t fin, QK_FIN_t* previous) {
  return Entry(__func__, [&] { HandBack(Arg<Fin>(fin).previous(), previous); });
}

// Hands back the mate, which for a fin alone on its edge is the fin itself. A walk around the edge
// therefore ends on coming back to the fin it started from, not on null.
QK_ERROR_code_t QK_FIN_ask_next_of_edge(QK_FIN_t fin, QK_FIN_t* next) {
  return Entry(__func__, [&] { HandBack(Arg<Fin>(fin).mate(), next); });
}

QK_ERROR_code_t QK_FIN_is_positive(QK_FIN_t fin, QK_LOGICAL_t* is_positive) {
  return Entry(__func__, [&] { HandBack(Arg<Fin>(fin).positive(), is_positive); });
}

// Reads the slot of the fin alone, so a fin without a curve of its own gives null.
// QK_FIN_ask_geometry asks CourseOf instead.
QK_ERROR_code_t QK_FIN_ask_curve(QK_FIN_t fin, QK_CURVE_t* curve) {
  return Entry(__func__, [&] { HandBack(CurveSlot(Arg<Fin>(fin)).curve(), curve); });
}

QK_ERROR_code_t QK_FIN_ask_oriented_curve(QK_FIN_t fin, QK_CURVE_t* curve, QK_LOGICAL_t* sense) {
  return Entry(__func__, [&] { HandBackOriented(Arg<Fin>(fin), curve, sense); });
}

QK_ERROR_code_t QK_FIN_ask_geometry(QK_FIN_t fin, QK_LOGICAL_t want_interval, QK_CURVE_t* curve,
                                    QK_CLASS_t* curve_class, QK_VECTOR_t ends[2],
                                    QK_INTERVAL_t* interval, QK_LOGICAL_t* sense) {
  // The values in braces are matched to GeometryOutputs by position, so the fields there and the
  // lists in the three geometry calls must keep the same order.
  return Entry(__func__, [&] {
    HandBackCourse(CourseOf(Arg<Fin>(fin)),
                   {want_interval, curve, curve_class, ends, interval, sense});
  });
}

// Unlike QK_FIN_ask_geometry, which reports a missing course as null, this call fails without one,
// as there is no interval to give.
QK_ERROR_code_t QK_FIN_find_interval(QK_FIN_t fin, QK_INTERVAL_t* interval) {
  return Entry(__func__, [&] { HandBack(RequireCourse(Arg<Fin>(fin)).interval, interval); });
}

QK_ERROR_code_t QK_EDGE_ask_body(QK_EDGE_t edge, QK_BODY_t* body) {
  return Entry(__func__, [&] { HandBack(Arg<Edge>(edge).body(), body); });
}

QK_ERROR_code_t QK_EDGE_ask_type(QK_EDGE_t edge, QK_EDGE_type_t* type) {
  return Entry(__func__, [&] { HandBack(TypeRecordOf(Arg<Edge>(edge)), type); });
}

QK_ERROR_code_t QK_EDGE_ask_faces(QK_EDGE_t edge, int* n_faces, QK_FACE_t** faces) {
  return Entry(__func__, [&] { HandBack(Arg<Edge>(edge).faces(), n_faces, faces); });
}

QK_ERROR_code_t QK_EDGE_ask_fins(QK_EDGE_t edge, int* n_fins, QK_FIN_t** fins) {
  return Entry(__func__, [&] { HandBack(Arg<Edge>(edge).fins(), n_fins, fins); });
}

QK_ERROR_code_t QK_EDGE_ask_first_fin(QK_EDGE_t edge, QK_FIN_t* fin) {
  return Entry(__func__, [&] { HandBack(Arg<Edge>(edge).first_fin(), fin); });
}

// The start goes to vertices[0] and the end to vertices[1], so the caller must provide room for
// two.
QK_ERROR_code_t QK_EDGE_ask_vertices(QK_EDGE_t edge, QK_VERTEX_t vertices[2]) {
  return Entry(__func__, [&] {
    const Edge asked = Arg<Edge>(edge);
    HandBack(asked.start(), vertices);
    HandBack(asked.end(), vertices + 1);
  });
}

QK_ERROR_code_t QK_EDGE_ask_precision(QK_EDGE_t edge, double* precision) {
  return Entry(__func__, [&] { HandBack(Arg<Edge>(edge).precision(), precision); });
}

QK_ERROR_code_t QK_EDGE_ask_curve(QK_EDGE_t edge, QK_CURVE_t* curve) {
  return Entry(__func__, [&] { HandBack(CurveSlot(Arg<Edge>(edge)).curve(), curve); });
}

QK_ERROR_code_t QK_EDGE_ask_oriented_curve(QK_EDGE_t edge, QK_CURVE_t* curve, QK_LOGICAL_t* sense) {
  return Entry(__func__, [&] { HandBackOriented(Arg<Edge>(edge), curve, sense); });
}

// Looks only in the nominal slot; QK_EDGE_ask_curve is the one that reads the edge's own curve.
QK_ERROR_code_t QK_EDGE_ask_curve_nmnl(QK_EDGE_t edge, QK_CURVE_t* curve) {
  return Entry(__func__, [&] { HandBack(NominalSlotOf(Arg<Edge>(edge)).curve(), curve); });
}

QK_ERROR_code_t QK_EDGE_ask_geometry(QK_EDGE_t edge, QK_LOGICAL_t want_interval, QK_CURVE_t* curve,
                                     QK_CLASS_t* curve_class, QK_VECTOR_t ends[2],
                                     QK_INTERVAL_t* interval, QK_LOGICAL_t* sense) {
  return Entry(__func__, [&] {
    HandBackCourse(CourseOf(Arg<Edge>(edge)),
                   {want_interval, curve, curve_class, ends, interval, sense});
  });
}

// Differs from QK_EDGE_ask_geometry only in the course it starts from, so missing nominal geometry
// is reported in the same way, with a null curve.
QK_ERROR_code_t QK_EDGE_ask_geometry_nmnl(QK_EDGE_t edge, QK_LOGICAL_t want_interval,
                                          QK_CURVE_t* curve, QK_CLASS_t* curve_class,
                                          QK_VECTOR_t ends[2], QK_INTERVAL_t* interval,
                                          QK_LOGICAL_t* sense) {
  return Entry(__func__, [&] {
    HandBackCourse(NominalCourseOf(Arg<Edge>(edge)),
                   {want_interval, curve, curve_class, ends, interval, sense});
  });
}

QK_ERROR_code_t QK_EDGE_find_interval(QK_EDGE_t edge, QK_INTERVAL_t* interval) {
  return Entry(__func__, [&] {
    const Course course = RequireCourse(Arg<Edge>(edge));
    const Interval& bounds = course.interval;
    // The interval is handed back in the direction of the edge. Bounds of 0 to 2 on an edge that
    // runs backwards come out as 2 to 0, so callers cannot count on the low value being the
    // smaller.
    HandBack(course.backwards ? Interval{bounds.high, bounds.low} : bounds, interval);
  });
}

QK_ERROR_code_t QK_VERTEX_ask_body(QK_VERTEX_t vertex, QK_BODY_t* body) {
  return Entry(__func__, [&] { HandBack(Arg<Vertex>(vertex).body(), body); });
}

QK_ERROR_code_t QK_VERTEX_ask_faces(QK_VERTEX_t vertex, int* n_faces, QK_FACE_t** faces) {
  return Entry(__func__, [&] { HandBack(Arg<Vertex>(vertex).faces(), n_faces, faces); });
}

// Lists ends of edges, not edges: one that both starts and ends at this vertex can take two
// entries, told apart by `ends_here`.
QK_ERROR_code_t QK_VERTEX_ask_oriented_edges(QK_VERTEX_t vertex, int* n_edges, QK_EDGE_t** edges,
                                             QK_LOGICAL_t** ends_here) {
  return Entry(__func__, [&] {
    const std::vector<EdgeEnd> ends = Arg<Vertex>(vertex).edge_ends();
    HandBack(ends | std::views::transform(&EdgeEnd::edge), n_edges, edges);
    // Made from the same list as the edges, so both arrays have the same length and order.
    HandBackParallel(ends | std::views::transform(&EdgeEnd::at_end), ends_here);
  });
}

QK_ERROR_code_t QK_VERTEX_ask_isolated_loops(QK_VERTEX_t vertex, int* n_loops, QK_LOOP_t** loops) {
  return Entry(__func__, [&] { HandBack(Arg<Vertex>(vertex).isolated_loops(), n_loops, loops); });
}

QK_ERROR_code_t QK_VERTEX_ask_point(QK_VERTEX_t vertex, QK_POINT_t* point) {
  return Entry(__func__, [&] { HandBack(Arg<Vertex>(vertex).point(), point); });
}

QK_ERROR_code_t QK_VERTEX_ask_precision(QK_VERTEX_t vertex, double* precision) {
  return Entry(__func__, [&] { HandBack(Arg<Vertex>(vertex).precision(), precision); });
}
