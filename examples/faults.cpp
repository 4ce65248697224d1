/*
 * Turns one fault record into a printed line: the state in words, the names of up to three
 * entities, and a place. The place is the first position that the record gives, or failing that
 * the middle of a box round the last entity named. Names and boxes are asked of the kernel, so the
 * session must be running and the entities must still exist.
 */
#include "faults.h"

#include <cstdio>
#include <map>
#include <string>

#include "kernel.h"

namespace repair {
namespace {

std::string InWords(QMR_inspect_state_t state) {
  static const std::map<QMR_inspect_state_t, const char*> kWords{
      {QMR_inspect_corrupt, "the topology is corrupt or not manifold"},
      {QMR_inspect_bad_identifiers, "identifiers are repeated"},
      {QMR_inspect_inside_out, "the body is inside out"},
      {QMR_inspect_bad_nesting, "shells are wrongly nested"},
      {QMR_inspect_open_ring, "a ring edge does not close"},
      {QMR_inspect_vertex_off_curve, "a vertex is off its edge's curve"},
      {QMR_inspect_edge_reversed, "a curve runs against its edge"},
      {QMR_inspect_fin_curves_apart, "an edge's gap exceeds its precision"},
      {QMR_inspect_vertices_touch, "an edge's vertices touch"},
      {QMR_inspect_vertex_off_nominal, "a vertex is off its edge's nominal curve"},
      {QMR_inspect_nominal_apart, "a nominal curve is off its edge"},
      {QMR_inspect_bad_geometry, "geometric data is invalid"},
      {QMR_inspect_vertex_off_face, "a vertex is off its face"},
      {QMR_inspect_edge_off_face, "an edge is off its face"},
      {QMR_inspect_bad_loop_layout, "a face's loops are wrongly laid out"},
      {QMR_inspect_missing_vertex, "a sharp tip has no vertex"},
      {QMR_inspect_bad_loops, "a face's loops bound no single region"},
      {QMR_inspect_fins_touch, "a face's boundary meets itself"},
      {QMR_inspect_loops_unanalysable, "a face's loops cannot be followed"},
      {QMR_inspect_faces_clash, "two faces cross or overlap"},
      {QMR_inspect_self_intersecting, "geometry intersects itself"},
      {QMR_inspect_degenerate, "geometry is degenerate"},
      {QMR_inspect_shell_disconnected, "a shell is in several pieces"},
      {QMR_inspect_shells_meet, "two shells meet"},
      {QMR_inspect_not_smooth, "a curve has a kink"},
      {QMR_inspect_outside_size_box, "it lies too far from the origin"},
      {QMR_inspect_check_failed, "it could not be checked"},
      {QMR_inspect_missing_geometry, "geometry is missing"},
      {QMR_inspect_close_knots, "a curve's knots are too close"},
      {QMR_inspect_close_knots_u, "a surface's knots are too close in u"},
      {QMR_inspect_close_knots_v, "a surface's knots are too close in v"},
      {QMR_inspect_laminar_edges_touch, "two free edges touch"},
      {QMR_inspect_tangent_break, "there is a kink or a crease"},
      {QMR_inspect_crease_along_u, "a face is creased along u"},
      {QMR_inspect_crease_along_v, "a face is creased along v"},
      {QMR_inspect_exact_mesh_edge, "an edge beside a mesh is exact"}};
  // The table goes first, then the range of mesh defects, both ends included. A state in neither
  // is still reported, by its number.
  if (kWords.contains(state)) return kWords.at(state);
  if (state >= QMR_inspect_mesh_defect_first && state <= QMR_inspect_mesh_defect_last) {
    return "a mesh has a defect";
  }
  return "fault " + std::to_string(state);
}

// Named by its identifier, which stays the same when the part is written and read again.
std::string NameOf(QK_ENTITY_t entity) {
  static const std::map<QK_CLASS_t, const char*> kNouns{
      {QK_CLASS_body, "body"}, {QK_CLASS_region, "region"}, {QK_CLASS_shell, "shell"},
      {QK_CLASS_face, "face"}, {QK_CLASS_loop, "loop"},     {QK_CLASS_fin, "fin"},
      {QK_CLASS_edge, "edge"}, {QK_CLASS_vertex, "vertex"}, {QK_CLASS_point, "point"}};
  const QK_CLASS_t kind = Ask(QK_ENTITY_ask_class, entity);
  // Used only for a class that has no noun above: what is not a surface is then called a curve.
  const char* const geometry = Ask(QK_ENTITY_is_surf, entity) ? "surface" : "curve";
  int identifier = 0;
  // The returned code is not checked, so a refusal here does not throw and lose the whole line.
  // The number starts at 0, which is printed if the kernel writes none.
  QK_ENTITY_ask_identifier(entity, &identifier);
  return std::string(kNouns.contains(kind) ? kNouns.at(kind) : geometry) + " " +
         std::to_string(identifier);
}

// All zeros stand for a position that was not given, so a fault exactly at the origin counts as
// unknown too and is placed by its entity's box.
bool IsKnown(const QK_VECTOR_t& place) { return place.x != 0 || place.y != 0 || place.z != 0; }

// Geometry has no bounds of its own, so it is placed by something that uses it.
QK_TOPOL_t TopologyFor(QK_ENTITY_t entity) {
  // Topology stands for itself. A surface is replaced by its faces, a curve by its edges and then
  // its fin, so the fin comes first only when there are no edges.
  Tags users{entity};
  if (Ask(QK_ENTITY_is_surf, entity)) users = Ask(QK_SURF_ask_faces, entity);
  if (Ask(QK_ENTITY_is_curve, entity)) {
    users = Ask(QK_CURVE_ask_edges, entity);
    users.push_back(Ask(QK_CURVE_ask_fin, entity));
  }
  // Geometry that nothing uses ends here, with an empty list or a null fin.
  if (users.empty() || users[0] == QK_ENTITY_null) return QK_ENTITY_null;
  // A fin gives way to its edge, whether it came from a curve or was the entity asked about.
  return Ask(QK_ENTITY_ask_class, users[0]) == QK_CLASS_fin ? Ask(QK_FIN_ask_edge, users[0])
                                                            : users[0];
}

void PrintPlace(const char* word, const QK_VECTOR_t& place) {
  std::printf(" %s (%.9g, %.9g, %.9g)", word, place.x, place.y, place.z);
}

void PrintMiddleOf(QK_ENTITY_t entity) {
  // The null test comes first because TopologyFor throws when an inquiry fails. Without a box
  // nothing is printed, and the fault's line simply has no place.
  QK_BOX_t box;
  if (entity == QK_ENTITY_null || QK_TOPOL_find_box(TopologyFor(entity), &box) != QK_ERROR_none)
    return;
  // The word is "near" because the middle of a box need not lie on the entity: for a ring edge it
  // is about the ring's centre.
  PrintPlace("near", {(box.min_x + box.max_x) / 2, (box.min_y + box.max_y) / 2,
                      (box.min_z + box.max_z) / 2});
}

}  // namespace

void PrintFault(const QMR_inspect_fault_t& fault) {
  std::string line = InWords(fault.state);
  const char* separator = ": ";
  QK_VECTOR_t place{};
  QK_ENTITY_t last_named = QK_ENTITY_null;
  // Null entities are skipped wherever they stand. With faces 12 and 15 the line becomes "two
  // faces cross or overlap: face 12, face 15", the colon being used once and commas after it.
  for (const QMR_inspect_fault_entity_t& part : {fault.entity1, fault.entity2, fault.entity3}) {
    if (part.entity == QK_ENTITY_null) continue;
    line += separator + NameOf(part.entity);
    separator = ", ";
    last_named = part.entity;
    if (!IsKnown(place)) place = part.position;
  }
  // Printed only after all the names are found, so an Error from NameOf leaves no half line
  // behind.
  std::printf("%s", line.c_str());
  if (IsKnown(place)) {
    PrintPlace("at", place);
  } else {
    PrintMiddleOf(last_named);
  }
  std::printf("\n");
}

}  // namespace repair
