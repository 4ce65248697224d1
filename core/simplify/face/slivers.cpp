/*
 * Finds faces bounded by two edges that lie close together, removes those that it can and records
 * the rest in sliver_faces. EdgeTouchesSliver and HasSliverNeighbour read that set, so the removal
 * has to run before they can report what it left. The fallbacks given to TestOr lean towards
 * leaving faces alone: a face whose own test fails is not taken for a sliver, but a failed
 * neighbour test counts as having one.
 */
#include "core/simplify/face/slivers.h"

#include <algorithm>

#include "core/algo/topology/small_repairs.h"
#include "core/frame/feature_groups.h"
#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/values.h"
#include "core/simplify/geom_simplifier.h"
#include "qk/topology_edit.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// What the test gives, or `fallback` when the kernel fails it.
bool TestOr(bool fallback, const auto& test) {
  try {
    return test();
  } catch (const qmr_unexpected& failure) {
    DebugTrace(0, "%s::failed::unexpected::%d", "sliver test", failure.code);
    return fallback;
  }
}

std::set<Tag> FacesOfShellsMadeOf(const std::set<Tag>& slivers) {
  std::set<Tag> shells, faces;
  for (const Tag sliver : slivers) {
    Tag sides[2];
    if (Face::AskShells(sliver, sides)) return {};
    shells.insert(sides, sides + 2);
  }
  for (const Tag shell : shells) {
    std::vector<Tag> of_shell;
    std::vector<bool> orientations;
    // With three slivers a shell of four faces cannot consist of slivers alone, so the count
    // settles it before the look at each face.
    if (AskShellOrientedFaces(shell, of_shell, orientations) == QK_ERROR_none &&
        of_shell.size() <= slivers.size() &&
        std::ranges::all_of(of_shell, [&](Tag face) { return slivers.contains(face); }))
      faces.insert(of_shell.begin(), of_shell.end());
  }
  return faces;
}

SliverRemovalContext ContextOf(Tag body, int version, double tolerance) {
  return {body, QKOrThrow::Body::AskType(body), version, tolerance};
}

}  // namespace

bool IsTwoEdgeSliver(double tolerance, Tag face) {
  return TestOr(false, [&] {
    const QKArray<Tag> edges = QKOrThrow::Face::AskEdges(face);
    if (edges.size() != 2) return false;
    // Two inner edges can meet halfway.
    const double widest = QKOrThrow::Face::HasEdgeWithTypeToken(face) ? tolerance : 2 * tolerance;
    // At a tolerance of 0.01 a deviation of 0.015 passes for a face without an edge that
    // HasEdgeWithTypeToken reports, and fails for one that has such an edge.
    return QKOrDefault::Edge::FindDeviation(edges[0], edges[1]) <= widest;
  });
}

bool RemoveSliverFace(const SliverRemovalContext& context, Tag face) {
  // A body's only face is kept.
  if (QKOrDefault::Body::CountFaces(context.body) < 2) return false;
  if (context.body_type == QK_BODY_type_sheet &&
      TestOr(false, [&] { return QKOrThrow::Face::HasEdgeWithTypeToken(face); }))
    return QK_FACE_delete_from_sheet_body(face) == QK_ERROR_none;
  return MergeEdgesOfTwoEdgeFace(face, context.tolerance,
                                 VersionAtLeast(context.behaviour_version, Release(31, 1, 1)));
}

bool EdgeTouchesSliver(const QIM_GeomSimplifier& simplifier, Tag edge) {
  return TestOr(true, [&] {
    return std::ranges::any_of(QKOrThrow::Edge::AskFaces(edge),
                               [&](Tag face) { return simplifier.sliver_faces.contains(face); });
  });
}

bool HasSliverNeighbour(const QIM_GeomSimplifier& simplifier, Tag face) {
  return TestOr(true, [&] {
    return std::ranges::any_of(QKOrThrow::Face::AskEdges(face),
                               [&](Tag edge) { return EdgeTouchesSliver(simplifier, edge); });
  });
}

void QIM_GeomSimplifier::SimplifyFaces(std::vector<Tag>& faces, double tolerance) {
  std::set<Tag> slivers;
  std::ranges::copy_if(faces, std::inserter(slivers, slivers.end()),
                       [&](Tag face) { return IsTwoEdgeSliver(tolerance, face); });
  if (slivers.empty()) return;

  Tag body;
  Face::AskBody(faces.front(), body);
  const SliverRemovalContext context = ContextOf(body, behaviour_version, tolerance);
  // Worked out before any removal, as removals change the shells. A shell made up of slivers alone
  // could otherwise lose all its faces.
  const std::set<Tag> spared = BehavesFrom(27, 1) ? FacesOfShellsMadeOf(slivers) : std::set<Tag>();
  // The removal happens inside the predicate, against the set made above, so a face that a removal
  // leaves with two edges is not taken in this pass.
  std::erase_if(faces, [&](Tag face) {
    if (!slivers.contains(face)) return false;
    if (spared.contains(face) || !RemoveSliverFace(context, face)) {
      // It stays in the list as well, and HasSliverNeighbour will then report the faces beside it.
      sliver_faces.insert(face);
      return false;
    }
    FeatureGroupCollector& collector = CurrentFeatureGroupCollector();
    if (collector.CollectsTopology()) collector.Add({kKindDeleted, {face}, {QK_CLASS_face}});
    return true;
  });
}

void QIM_GeomSimplifier::SimplifyBodyFaces(Tag body, double tolerance) {
  std::vector<Tag> faces;
  Body::AskFaces(body, faces);
  for (const Tag face : faces) {
    // Here each face is tested after the removals before it, so one that they have turned into a
    // sliver is caught too. No shell is spared and no deletion is recorded.
    if (IsTwoEdgeSliver(tolerance, face) &&
        !RemoveSliverFace(ContextOf(body, behaviour_version, tolerance), face))
      sliver_faces.insert(face);
  }
}

}  // namespace qmr
