/*
 * Checks a body's topology without looking at its geometry. Unless the body is flagged general, it
 * looks for edges and vertices that are not manifold; then for broken links between regions,
 * shells and faces, for shells in several pieces, and for bad identifiers.
 */
#include "qdkernel/check/structure.h"

#include <algorithm>

#include "qdkernel/topol/fans.h"
#include "qdkernel/topol/ownership.h"
#include "qdkernel/topol/shells.h"

namespace qk {
namespace {

// The topology that only a general body may have.
std::vector<Topol> NonManifoldTopology(Body body) {
  // Wire edges and lone vertices are faults only beside faces, so a body of wires alone passes.
  const bool has_faces = body.CountReferrers(Role::kFaceBody) > 0;
  const auto borders_material = [](Face face) {
    const auto solid = [](Shell shell) { return shell && shell.region().solid(); };
    return solid(face.front_shell()) || solid(face.back_shell());
  };

  std::vector<Topol> found;
  for (const Edge edge : body.edges()) {
    // A face that borders solid may not end at an edge with a single fin, as the material would be
    // open there.
    const bool leaks = edge.is_laminar() && borders_material(edge.first_fin().face());
    if (!IsManifold(edge) || leaks || (has_faces && edge.is_wire())) found.push_back(edge);
  }
  for (const Vertex vertex : body.vertices()) {
    if (!IsManifold(vertex) || (has_faces && vertex.lone_shell())) found.push_back(vertex);
  }
  return found;
}

bool IsEmpty(Shell shell) {
  return shell.sides().empty() && shell.wire_edges().empty() && !shell.lone_vertex();
}

// The shells and regions that hold nothing, or what is not their body's.
std::vector<Topol> BrokenShellLinks(Body body) {
  std::vector<Topol> found;
  for (const Region region : body.regions()) {
    const std::vector<Shell> shells = region.shells();
    // The outside region may have no shells but must be void; another region needs at least one
    // shell.
    if (region == body.outside() ? region.solid() : shells.empty()) found.push_back(region);
    for (const Shell shell : shells) {
      const auto foreign = [&](Face face) { return face.body() != body; };
      if (IsEmpty(shell) || std::ranges::any_of(shell.faces(), foreign)) found.push_back(shell);
    }
  }
  const auto adrift = [](Face face) { return !face.front_shell() || !face.back_shell(); };
  // Faces without a shell on one side are reported once, on the outside region, however many there
  // are.
  if (std::ranges::any_of(body.faces(), adrift)) found.push_back(body.outside());
  return found;
}

bool IsDisconnected(Shell shell) {
  // The groups are joined through faces alone, so a shell with wire edges, which might link them,
  // is not judged.
  return shell.wire_edges().empty() && ConnectedGroups(shell.faces()).size() > 1;
}

}  // namespace

Faults StructureFaults(Body body, bool detailed_states) {
  Faults faults;
  const auto report = [&](int detailed_state, const std::vector<Topol>& culprits) {
    // Only the states passed through here collapse into the general one; the two faults pushed
    // directly below keep their own.
    const int state = detailed_states ? detailed_state : QK_check_corrupt;
    for (const Topol culprit : culprits) faults.push_back({state, culprit});
  };
  if (!body.flagged_general()) report(QK_check_bad_structure, NonManifoldTopology(body));
  report(QK_check_bad_shell_links, BrokenShellLinks(body));
  for (const Shell shell : body.shells()) {
    if (IsDisconnected(shell)) faults.push_back({QK_check_shell_disconnected, shell});
  }
  if (!FindBadIdentifiers(body).empty()) faults.push_back({QK_check_bad_identifiers, body});
  return faults;
}

}  // namespace qk
