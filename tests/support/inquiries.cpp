/*
 * Answers questions about a model through Ask and Take, which copy a kernel array into a vector
 * and free it. Many topology inquiries first look up the entity's class to choose the kernel
 * function, and treat a class they do not name as a body. The searches by position build on those
 * lists, working out a point for each candidate and keeping the nearest. A kernel error is
 * recorded as a test failure without leaving the function, so callers still receive a value.
 */
#include "tests/support/inquiries.h"

#include "qk/check.h"
#include "qk/curve.h"
#include "qk/curve_forms.h"
#include "qk/entity.h"
#include "qk/geom_faults.h"
#include "qk/measures.h"
#include "qk/partition.h"
#include "qk/topology.h"

namespace support {
namespace {

// For the inquiries that give a flag with each entity.
Tags AskWithoutFlags(QK_ERROR_code_t (*inquiry)(Tag, int*, Tag**, QK_LOGICAL_t**), Tag entity) {
  int count = 0;
  Tag* array = nullptr;
  EXPECT_OK(inquiry(entity, &count, &array, nullptr));
  return Take(count, array);
}

Tag NearestOf(const Tags& tags, QK_VECTOR_t (*place)(Tag), const QK_VECTOR_t& position) {
  // On a tie the first in the list wins. The list must hold at least one entity, since the minimum
  // of an empty range is undefined.
  return std::ranges::min(tags, {}, [&](Tag tag) {
    const QK_VECTOR_t p = place(tag);
    return std::hypot(p.x - position.x, p.y - position.y, p.z - position.z);
  });
}

// What the amount measures follows from the entities given: callers pass a solid for volume, faces
// for area, and an edge or wire for length.
double AmountOf(const Tags& topols) {
  double amount = 0;
  EXPECT_OK(QK_TOPOL_eval_mass_props(static_cast<int>(topols.size()), topols.data(), 1, nullptr,
                                     &amount, nullptr, nullptr, nullptr, nullptr));
  return amount;
}

template <class Options>
std::vector<int> StatesOf(QK_ERROR_code_t (*check)(Tag, const Options*, int*, QK_check_fault_t**),
                          Options options, Tag topol) {
  // Lifts the limit on reported faults so that the list is not cut short. The options came by
  // value, so only this copy changes.
  options.max_faults = std::numeric_limits<int>::max();
  int count = 0;
  QK_check_fault_t* faults = nullptr;
  EXPECT_OK(check(topol, &options, &count, &faults));
  std::vector<int> states;
  for (const QK_check_fault_t& fault : Take(count, faults)) states.push_back(fault.state);
  return states;
}

}  // namespace

bool IsAlive(Tag entity) { return Ask(QK_ENTITY_is, entity); }
QK_CLASS_t ClassOf(Tag entity) { return Ask(QK_ENTITY_ask_class, entity); }
int BodyTypeOf(Tag body) { return Ask(QK_BODY_ask_type, body); }

Tags RegionsOf(Tag body) { return Ask(QK_BODY_ask_regions, body); }

Tags ShellsOf(Tag body_or_region) {
  const bool is_body = ClassOf(body_or_region) == QK_CLASS_body;
  return Ask(is_body ? QK_BODY_ask_shells : QK_REGION_ask_shells, body_or_region);
}

Tags FacesOf(Tag topol) {
  switch (ClassOf(topol)) {
    case QK_CLASS_shell:
      return AskWithoutFlags(QK_SHELL_ask_oriented_faces, topol);
    case QK_CLASS_edge:
      return Ask(QK_EDGE_ask_faces, topol);
    case QK_CLASS_vertex:
      return Ask(QK_VERTEX_ask_faces, topol);
    default:
      return Ask(QK_BODY_ask_faces, topol);
  }
}

Tags LoopsOf(Tag topol) {
  return Ask(ClassOf(topol) == QK_CLASS_face ? QK_FACE_ask_loops : QK_BODY_ask_loops, topol);
}

Tags FinsOf(Tag topol) {
  if (ClassOf(topol) == QK_CLASS_loop) return Ask(QK_LOOP_ask_fins, topol);
  if (ClassOf(topol) == QK_CLASS_edge) return Ask(QK_EDGE_ask_fins, topol);
  // A face or body is answered loop by loop through the first branch, so its fins come grouped by
  // loop. Edges are dealt with above because LoopsOf knows only faces and bodies.
  Tags fins;
  for (const Tag loop : LoopsOf(topol)) std::ranges::copy(FinsOf(loop), std::back_inserter(fins));
  return fins;
}

Tags EdgesOf(Tag topol) {
  switch (ClassOf(topol)) {
    case QK_CLASS_face:
      return Ask(QK_FACE_ask_edges, topol);
    case QK_CLASS_loop:
      return Ask(QK_LOOP_ask_edges, topol);
    case QK_CLASS_vertex:
      return AskWithoutFlags(QK_VERTEX_ask_oriented_edges, topol);
    default:
      return Ask(QK_BODY_ask_edges, topol);
  }
}

Tags VerticesOf(Tag topol) {
  // An edge or fin gives two entries in every case. A zero stands for an end that is absent, as on
  // a ring edge, so callers must test for it before asking about the vertex.
  Tags ends(2);
  switch (ClassOf(topol)) {
    case QK_CLASS_face:
      return Ask(QK_FACE_ask_vertices, topol);
    case QK_CLASS_loop:
      return Ask(QK_LOOP_ask_vertices, topol);
    case QK_CLASS_edge:
      EXPECT_OK(QK_EDGE_ask_vertices(topol, ends.data()));
      return ends;
    case QK_CLASS_fin:
      ends = VerticesOf(Ask(QK_FIN_ask_edge, topol));
      // A fin that runs against its edge starts where the edge ends: for an edge from vertex 5 to
      // vertex 8 it gives 8, then 5.
      if (!Ask(QK_FIN_is_positive, topol)) std::swap(ends[0], ends[1]);
      return ends;
    default:
      return Ask(QK_BODY_ask_vertices, topol);
  }
}

Tags BodiesOfCurrentPartition() {
  QK_PARTITION_t partition = QK_ENTITY_null;
  EXPECT_OK(QK_SESSION_ask_curr_partition(&partition));
  return Ask(QK_PARTITION_ask_bodies, partition);
}

Counts CountsOf(Tag body) {
  return {FacesOf(body).size(), EdgesOf(body).size(), VerticesOf(body).size()};
}

double PrecisionOf(Tag edge_or_vertex) {
  const bool is_edge = ClassOf(edge_or_vertex) == QK_CLASS_edge;
  return Ask(is_edge ? QK_EDGE_ask_precision : QK_VERTEX_ask_precision, edge_or_vertex);
}

QK_VECTOR_t PositionOf(Tag vertex) {
  return Ask(QK_POINT_ask, Ask(QK_VERTEX_ask_point, vertex)).position;
}

QK_VECTOR_t MiddleOf(Tag edge) {
  Tag curve = 0;
  QK_INTERVAL_t interval{};
  QK_VECTOR_t middle{};
  EXPECT_OK(QK_EDGE_ask_geometry(edge, true, &curve, nullptr, nullptr, &interval, nullptr));
  // The middle is taken in the parameter, not along the length: an interval from 2 to 6 is
  // evaluated at 4. With no derivatives asked for, one vector is room enough.
  EXPECT_OK(QK_CURVE_eval(curve, (interval.low + interval.high) / 2, 0, &middle));
  return middle;
}

Tag VertexNear(Tag topol, const QK_VECTOR_t& position) {
  return NearestOf(VerticesOf(topol), PositionOf, position);
}

Tag EdgeNear(Tag topol, const QK_VECTOR_t& position) {
  return NearestOf(EdgesOf(topol), MiddleOf, position);
}

Tag FaceAt(Tag body, const QK_VECTOR_t& position) {
  int containment = 0;
  Tag topol = 0;
  EXPECT_OK(QK_BODY_contains_vector(body, position, &containment, &topol));
  // A position that falls on an edge or vertex, or on no face at all, fails the test here, but the
  // tag found is still returned.
  EXPECT_EQ(ClassOf(topol), QK_CLASS_face);
  return topol;
}

double VolumeOf(Tag solid) { return AmountOf({solid}); }
double LengthOf(Tag edge_or_wire) { return AmountOf({edge_or_wire}); }
double AreaOf(Tag topol) {
  // A solid passed as it is would give its volume, so a body is replaced by the list of its faces,
  // whose areas are summed in one call.
  return AmountOf(ClassOf(topol) == QK_CLASS_face ? Tags{topol} : FacesOf(topol));
}

std::vector<int> FaultsOf(Tag topol) {
  // Geometry has to be sorted out first, because the switch below would send a curve or surface to
  // the body check.
  if (Ask(QK_ENTITY_is_geom, topol))
    return StatesOf(QK_GEOM_check, QK_GEOM_check_o_default(), topol);
  switch (ClassOf(topol)) {
    case QK_CLASS_edge:
      return StatesOf(QK_EDGE_check, QK_EDGE_check_o_default(), topol);
    case QK_CLASS_face:
      return StatesOf(QK_FACE_check, QK_FACE_check_o_default(), topol);
    default:
      return StatesOf(QK_BODY_check, QK_BODY_check_o_default(), topol);
  }
}

int CountC2Discontinuities(Tag curve_or_surf) {
  int n = 0;
  double* parameters = nullptr;
  int* directions = nullptr;
  int* levels = nullptr;
  if (Ask(QK_ENTITY_is_surf, curve_or_surf)) {
    QK_SURF_find_discontinuity_o_t options = QK_SURF_find_discontinuity_o_default();
    options.level = QK_continuity_c2;
    EXPECT_OK(
        QK_SURF_find_discontinuity(curve_or_surf, &options, &n, &parameters, &directions, &levels));
  } else {
    QK_CURVE_find_discontinuity_o_t options = QK_CURVE_find_discontinuity_o_default();
    options.level = QK_continuity_c2;
    EXPECT_OK(QK_CURVE_find_discontinuity(curve_or_surf, &options, &n, &parameters, &levels));
  }
  // Only the count is wanted, but the arrays belong to the caller and have to be given back, or
  // the test would end with more kernel blocks than it began with.
  QK_MEMORY_free(parameters);
  QK_MEMORY_free(directions);
  QK_MEMORY_free(levels);
  return n;
}

}  // namespace support
