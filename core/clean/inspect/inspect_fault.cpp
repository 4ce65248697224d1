/*
 * Turns a check record of the kernel into a fault of the library. The state is mapped through a
 * table of number runs, the entities and the point are copied, and the place is then refined
 * according to the kernel's state, mostly into curve or surface parameters. Refining is done as
 * far as it will go: a helper that gets no answer leaves its target as it was, and the fault is
 * still delivered. While this happens the kernel's self-intersection check is switched off, and
 * the earlier setting is put back at the end.
 */
#include "core/clean/inspect/inspect_fault.h"

#include <algorithm>

#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// States that other kernels report, and the bundled one does not.
constexpr int kWireFault = 13832;
constexpr int kShellFault = 13833;
// Starts a run of two: 13841 and 13842 become the first two of the library's "other" states, and
// the run at 22890 carries on from the third.
constexpr int kFirstOtherTopologyState = 13841;
constexpr int kFirstOtherGeometryState = 22890;
// The kernel's numbers have a gap here and the library's do not. 16402 and 16403 map to offsets 0
// and 1, 16405 and 16406 to offsets 2 and 3, and 16404 is in neither run.
constexpr int kFirstTrimmedSheetState = 16402;
constexpr int kThirdTrimmedSheetState = 16405;
// Left out of the general geometry range in MapCheckState, so that they come out as unknown and
// not as bad geometry, unless a run in the table claims them first.
constexpr int kUnnamedGeometryDetails[] = {25763, 25770, 25771};

// Consecutive states of the kernel, and as many of the library.
struct StateRun {
  // A run covers `kernel` up to but not including `kernel + count`, and both numberings must rise
  // in step within it.
  int kernel;
  QMR_inspect_state_t library;
  int count = 1;
};

// Searched from the top, and the first run that holds the state wins. Two of the counts are
// differences of kernel constants: each such run ends just before the state that has an entry of
// its own right after it.
constexpr StateRun kStates[] = {
    {QK_check_inside_out, QMR_inspect_inside_out},
    {QK_check_corrupt, QMR_inspect_corrupt},
    {QK_check_missing_geometry, QMR_inspect_missing_geometry},
    {QK_check_fins_touch, QMR_inspect_fins_touch},
    {QK_check_self_intersecting, QMR_inspect_self_intersecting},
    {QK_check_degenerate, QMR_inspect_degenerate},
    {QK_check_bad_geometry, QMR_inspect_bad_geometry},
    {QK_check_outside_size_box, QMR_inspect_outside_size_box},
    {QK_check_failed, QMR_inspect_check_failed},
    {QK_check_faces_clash, QMR_inspect_faces_clash},
    {QK_check_open_ring, QMR_inspect_open_ring},
    {QK_check_vertex_off_curve, QMR_inspect_vertex_off_curve},
    {QK_check_edge_reversed, QMR_inspect_edge_reversed},
    {QK_check_fin_curves_apart, QMR_inspect_fin_curves_apart},
    {QK_check_vertices_touch, QMR_inspect_vertices_touch},
    {QK_check_vertex_off_face, QMR_inspect_vertex_off_face},
    {QK_check_edge_off_face, QMR_inspect_edge_off_face},
    {QK_check_bad_loop_layout, QMR_inspect_bad_loop_layout},
    {QK_check_missing_vertex, QMR_inspect_missing_vertex},
    {QK_check_bad_loops, QMR_inspect_bad_loops},
    {QK_check_not_smooth, QMR_inspect_not_smooth},
    {QK_check_shell_disconnected, QMR_inspect_shell_disconnected},
    {QK_check_loops_unanalysable, QMR_inspect_loops_unanalysable},
    {QK_check_wire_meets_face, QMR_inspect_wire_meets_face},
    {QK_check_wires_meet, QMR_inspect_wires_meet},
    {kWireFault, QMR_inspect_wire_fault},
    {kShellFault, QMR_inspect_shell_fault},
    {QK_check_shells_meet, QMR_inspect_shells_meet},
    {QK_check_bad_nesting, QMR_inspect_bad_nesting},
    {QK_check_bad_identifiers, QMR_inspect_bad_identifiers},
    {QK_check_open_nominal, QMR_inspect_open_nominal},
    {QK_check_vertex_off_nominal, QMR_inspect_vertex_off_nominal},
    {QK_check_nominal_apart, QMR_inspect_nominal_apart},
    {QK_check_nominal_reversed, QMR_inspect_nominal_reversed},
    {kFirstOtherTopologyState, QMR_inspect_other_first, 2},
    {kFirstTrimmedSheetState, QMR_inspect_bad_trimmed_sheet_first, 2},
    {kThirdTrimmedSheetState, QMR_inspect_bad_trimmed_sheet_first + 2, 2},
    {kFirstOtherGeometryState, QMR_inspect_other_first + 2,
     QK_check_close_knots - kFirstOtherGeometryState},
    {QK_check_close_knots, QMR_inspect_close_knots},
    {QK_check_close_knots_u, QMR_inspect_close_knots_u},
    {QK_check_close_knots_v, QMR_inspect_close_knots_v},
    {QK_check_laminar_edges_touch, QMR_inspect_laminar_edges_touch},
    {QK_check_tangent_break, QMR_inspect_tangent_break},
    {QK_check_crease_along_u, QMR_inspect_crease_along_u},
    {QK_check_crease_along_v, QMR_inspect_crease_along_v},
    {QK_check_crease_at_point, QMR_inspect_crease_at_point},
    {QK_check_kink_along_u, QMR_inspect_kink_along_u},
    {QK_check_kink_along_v, QMR_inspect_kink_along_v},
    {QK_check_kink_at_point, QMR_inspect_kink_at_point},
    {QK_check_exact_mesh_edge, QMR_inspect_exact_mesh_edge},
    {QK_check_mesh_defect_at_uv, QMR_inspect_mesh_defect_first,
     QK_check_mesh_defect_last - QK_check_mesh_defect_at_uv},
    {QK_check_mesh_defect_last, QMR_inspect_mesh_defect_other},
};

// A single point is stored as a box of no size, with its low and high corners equal.
constexpr UVBox BoxAt(const Vector2& uv) { return {uv.u, uv.v, uv.u, uv.v}; }
// A curve parameter goes into u with v at zero, so t = 2.5 gives the corners (2.5, 0) and (2.5,
// 0).
constexpr UVBox BoxAt(double t) { return BoxAt({t, 0}); }

// Depends on the numeric order of the kernel's class constants: whatever lies between the two ends
// counts as a curve. The surface test below works in the same way.
constexpr bool IsCurveClass(QK_CLASS_t kind) {
  return kind == QK_CLASS_curve || (QK_CLASS_line <= kind && kind <= QK_CLASS_trcurve) ||
         kind == QK_CLASS_pline;
}
constexpr bool IsSurfClass(QK_CLASS_t kind) {
  return kind == QK_CLASS_surf || (QK_CLASS_plane <= kind && kind <= QK_CLASS_fsurf) ||
         kind == QK_CLASS_mesh;
}

// Returns the kernel's code so that ParameteriseOnEdge can tell a point off the curve from other
// failures.
int ParameteriseOnCurve(Tag curve, const Vector3& point, QK_UVBOX_t& box) {
  double t;
  const int code = Curve::ParameteriseVector(curve, point, t);
  if (code == QK_ERROR_none) box = BoxAt(t);
  return code;
}

void ParameteriseOnSurf(Tag surf, const Vector3& point, QK_UVBOX_t& box) {
  Vector2 uv;
  if (!Surf::ParameteriseVectorUV(surf, point, uv.u, uv.v)) box = BoxAt(uv);
}

void ParameteriseOnEdge(Tag edge, const Vector3& point, QK_UVBOX_t& box) {
  Tag curve;
  // Only a point that is off the curve goes on to the nearest-point search. Success has already
  // filled the box, and another error leaves it alone.
  if (Edge::AskCurveOrFinCurve(edge, curve) ||
      ParameteriseOnCurve(curve, point, box) != QK_ERROR_not_on_curve)
    return;
  // The search is held to the edge's own interval, so the parameter found belongs to the edge and
  // not to some other stretch of its curve.
  Interval interval;
  QKRangeResult nearest;
  if (Edge::FindInterval(edge, interval) ||
      Curve::RangeVectorViaWire(curve, interval, point, &nearest))
    return;
  box = BoxAt(nearest.parameters.u);
}

void ParameteriseOnFin(Tag fin, const Vector3& point, QK_UVBOX_t& box) {
  Tag curve, edge;
  if (Fin::AskCurve(fin, curve)) return;
  // A fin without a curve of its own borrows that of its edge. Unlike an edge, a fin gets no
  // nearest-point search, so a point off the curve leaves the box as it was.
  if (curve == kNullTag && (Fin::AskEdge(fin, edge) || Edge::AskCurveOrFinCurve(edge, curve)))
    return;
  ParameteriseOnCurve(curve, point, box);
}

void PlaceOnSurf(Tag surf, const Vector2& uv, QMR_inspect_fault_entity_t& place) {
  Vector3 position;
  // The position is written only once the evaluation has succeeded, so a failure does not
  // overwrite it.
  if (surf != kNullTag && !Surf::EvalAt(surf, uv.u, uv.v, position)) place.position = position;
}

// In the next four the kernel's point holds parameters, and is no position.

void LocateCurveKnot(QMR_inspect_fault_t& fault, Tag curve, double t) {
  // ConvertCheckFault has already copied the parameters in as a position, so that must be cleared.
  // The real position goes to the second entity, which is the curve itself.
  fault.entity1.position = {};
  fault.entity1.param_box = BoxAt(t);
  Vector3 position;
  if (!Curve::Eval(curve, t, position)) fault.entity2.position = position;
}

// The knot line runs right across the surface.
void LocateSurfKnot(QMR_inspect_fault_t& fault, Tag surf, int direction, double knot) {
  fault.entity1.position = {};
  UVBox line;
  if (Surf::AskUVBox(surf, line)) return;
  // Pins one direction to the knot and leaves the other at its full range. On a surface with u
  // from 0 to 1 and v from 0 to 2, a u knot of 0.5 gives the corners (0.5, 0) and (0.5, 2), and
  // the position is taken at the first.
  line.low[direction] = line.high[direction] = knot;
  fault.entity1.param_box = line;
  PlaceOnSurf(surf, line.low, fault.entity2);
}

void LocateCrease(QMR_inspect_fault_entity_t& face, const UVBox& line) {
  face.position = {};
  face.param_box = line;
  bool is_face;
  Tag surf;
  // An entity that is not a face keeps the parameter line but gets no position, as there is no
  // surface to evaluate.
  if (!Face::IsFace(face.entity, is_face) && is_face && !Face::AskSurf(face.entity, surf))
    PlaceOnSurf(surf, line.low, face);
}

void LocateMeshDefect(QMR_inspect_fault_entity_t& mesh, const Vector2& uv) {
  mesh.position = {};
  mesh.param_box = BoxAt(uv);
  PlaceOnSurf(mesh.entity, uv, mesh);
}

bool Touches(const QKRangeResult& nearest) {
  return std::abs(nearest.distance) < kLinearResolution;
}

// Finds the face, edge or vertex of the shell that the point lies on.
void LocateInShell(Tag shell, const Vector3& point, QMR_inspect_fault_entity_t& place) {
  // A sub-entity is preferred, since a point on the border of a face belongs more exactly to the
  // edge or vertex there. The parameters are those of the entity that was searched, so they are
  // stored only when that entity is the one named.
  const auto name_holder = [&](const QKRangeResult& nearest, const Vector2& parameters) {
    place.entity = nearest.sub_entity != kNullTag ? nearest.sub_entity : nearest.entity;
    if (nearest.sub_entity == kNullTag) place.param_box = BoxAt(parameters);
  };

  KernelArray<Tag> faces;
  if (QK_SHELL_ask_oriented_faces(shell, faces.count_out(), faces.out(), nullptr)) return;
  QKRangeResult nearest;
  if (!faces.empty()) {
    // Faces come first, and the wireframe edges are tried only when the shell has no faces or none
    // of them touches the point.
    if (Topol::RangeArrayVectorN(faces.size(), faces.data(), point, &nearest)) return;
    if (Touches(nearest)) {
      name_holder(nearest, nearest.parameters);
      // The box was left empty for a sub-entity, so its own parameters are worked out from the
      // nearest position.
      if (nearest.sub_entity != kNullTag)
        ParameteriseOnEntity(nearest.sub_entity, nearest.position, place.param_box);
      return;
    }
  }
  std::vector<Tag> edges;
  if (AskShellWireframeEdges(shell, edges) || edges.empty()) return;
  // A sub-entity of an edge is a vertex, which has no parameters, so no further step is needed
  // here.
  if (!Topol::RangeArrayVectorN(Count(edges), edges.data(), point, &nearest) && Touches(nearest))
    name_holder(nearest, {nearest.parameters.u, 0});
}

void Locate(QMR_inspect_fault_t& fault, const CheckRecord& record) {
  // Taken apart because in several of the states below the three numbers are parameters and not
  // coordinates.
  const auto [x, y, z] = record.position;
  switch (record.state) {
    case QK_check_fins_touch:
    case QK_check_faces_clash:
    case QK_check_wire_meets_face:
    case QK_check_wires_meet:
    case QK_check_laminar_edges_touch:
      ParameteriseOnEntity(record.entity_1, record.position, fault.entity1.param_box);
      return ParameteriseOnEntity(record.entity_2, record.position, fault.entity2.param_box);
    case QK_check_self_intersecting:
    case QK_check_degenerate:
    case QK_check_missing_vertex:
      return ParameteriseOnEntity(record.entity_1, record.position, fault.entity1.param_box);
    case QK_check_close_knots:
      return LocateCurveKnot(fault, record.entity_2, x);
    case QK_check_close_knots_u:
      return LocateSurfKnot(fault, record.entity_2, 0, x);
    case QK_check_close_knots_v:
      return LocateSurfKnot(fault, record.entity_2, 1, x);
    case QK_check_crease_along_u:
    case QK_check_kink_along_u:
      // The first two numbers are the range along the line and the third is the fixed parameter.
      // With (0.1, 0.9, 0.5) the line runs from (0.1, 0.5) to (0.9, 0.5) along u, and in the case
      // for v from (0.5, 0.1) to (0.5, 0.9).
      return LocateCrease(fault.entity1, {x, z, y, z});
    case QK_check_crease_along_v:
    case QK_check_kink_along_v:
      return LocateCrease(fault.entity1, {z, x, z, y});
    case QK_check_shells_meet:
      // The second shell is searched, and what is found there goes into the third entity, so the
      // two shells stay named in the first and second.
      return LocateInShell(record.entity_2, record.position, fault.entity3);
    default:
      // Only the mesh defects below the "at point" state carry parameters. For the others, and for
      // states not listed above, the position copied earlier stands.
      if (QK_check_mesh_defect_at_uv <= record.state &&
          record.state < QK_check_mesh_defect_at_point)
        LocateMeshDefect(fault.entity1, {x, y});
  }
}

}  // namespace

QMR_inspect_state_t MapCheckState(int kernel_state) {
  for (const auto& [kernel, library, count] : kStates) {
    // The offset within the run carries over: 13842 is one past 13841, so it gives
    // QMR_inspect_other_first + 1.
    if (kernel <= kernel_state && kernel_state < kernel + count)
      return library + (kernel_state - kernel);
  }
  // Geometry details without a run of their own fall back to plain bad geometry, and what lies
  // outside the range is unknown.
  const bool is_geometry_detail = QK_check_geometry_detail_first <= kernel_state &&
                                  kernel_state <= QK_check_geometry_detail_last &&
                                  std::ranges::count(kUnnamedGeometryDetails, kernel_state) == 0;
  return is_geometry_detail ? QMR_inspect_bad_geometry : QMR_inspect_unknown;
}

QMR_inspect_fault_t MakeInspectFault(QMR_inspect_state_t state, Tag entity_1, Tag entity_2) {
  // Value-initialised, so places that are not filled in later do not hold leftover memory.
  QMR_inspect_fault_t fault{};
  fault.state = state;
  fault.entity1.entity = entity_1;
  fault.entity2.entity = entity_2;
  return fault;
}

int ConvertCheckFault(QMR_inspect_fault_t& fault, const CheckRecord& record) {
  fault = MakeInspectFault(MapCheckState(record.state), record.entity_1);
  // For bad geometry only the first entity is kept. The second entity and the point are not
  // copied, and this also goes for the details that were mapped to that state.
  if (fault.state != QMR_inspect_bad_geometry) {
    fault.entity2.entity = record.entity_2;
    fault.entity1.position = record.position;
    if (record.entity_2 != kNullTag) fault.entity2.position = record.position;
  }

  // The kernel must answer for geometry that intersects itself.
  bool checks_self_int;
  // The setting is saved and put back around Locate, which returns nothing, so a fault that could
  // not be located is still converted. The only error reported is a failure to restore the
  // setting.
  AskCheckSelfInt(checks_self_int);
  SetCheckSelfInt(QK_LOGICAL_false);
  Locate(fault, record);
  return SetCheckSelfInt(checks_self_int);
}

// Picks the method by the class of the entity. The box is left untouched when the class cannot be
// asked, is not handled here, or is a face whose surface cannot be asked.
void ParameteriseOnEntity(Tag entity, const Vector3& point, QK_UVBOX_t& box) {
  QK_CLASS_t kind;
  if (AskClass(entity, kind)) return;
  if (kind == QK_CLASS_vertex) {
    // A vertex has no parameters, so its box is cleared and does not keep earlier contents.
    box = {};
  } else if (kind == QK_CLASS_edge) {
    ParameteriseOnEdge(entity, point, box);
  } else if (kind == QK_CLASS_fin) {
    ParameteriseOnFin(entity, point, box);
  } else if (Tag surf; kind == QK_CLASS_face && !Face::AskSurf(entity, surf)) {
    ParameteriseOnSurf(surf, point, box);
  } else if (IsCurveClass(kind)) {
    ParameteriseOnCurve(entity, point, box);
  } else if (IsSurfClass(kind)) {
    ParameteriseOnSurf(entity, point, box);
  }
}

}  // namespace qmr
