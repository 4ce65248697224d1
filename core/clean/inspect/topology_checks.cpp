// The inspection of edges, faces, pairs of faces and the body. Geometry has been checked by then.
#include "core/clean/inspect/body_inspector.h"
#include "core/clean/inspect/curve_checks.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/containers/box_tree.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Runs the kernel's checks on the body, its edges, its faces and pairs of its faces, and adds what
// they report to the inspector's faults. A faulty edge is handed to BlockFacesOf and a faulty face
// goes straight into the set of blocked faces. The pair checks pass over blocked faces and
// CheckBodyLast does nothing if there are any, so the edges and faces have to be checked before
// them. The stages after the first also share what remains of the allowance of faults, which
// limits each kernel call.
int CheckGeneration() {
  return BehaviourFrom(13, 0, 1) ? kReportingCheckGeneration : QK_check_generation_oldest;
}

// Leaves out every stage that the checks of edges and faces cover.
QKBodyCheckOptions BodyCheckOptions(int max_faults, int shells, int structure) {
  QKBodyCheckOptions options = QK_BODY_check_o_default();
  options.max_faults = max_faults;
  options.geom = QK_check_geom_no;
  options.continuity = QK_check_continuity_no;
  options.fit = QK_check_fit_no;
  options.size_box = QK_check_size_box_no;
  options.self_contact = QK_check_self_contact_no;
  options.loops = QK_check_loops_no;
  options.face_face = QK_check_face_face_no;
  options.shells = shells;
  options.structure = structure;
  options.generation = CheckGeneration();
  return options;
}

// It is reported entity by entity, and only for those that the caller asked about.
void DropMissingGeometry(std::vector<CheckRecord>& faults) {
  std::erase_if(faults,
                [](const CheckRecord& fault) { return fault.state == QK_check_missing_geometry; });
}

}  // namespace

// The answer in found is settled after missing geometry has been dropped, so a body whose only
// faults are of that kind counts as having none.
int BodyInspector::CheckBodyFirst(bool& found) {
  CheckRecords faults;
  const int code = Body::CheckWithOptions(
      body_, BodyCheckOptions(options_.max_faults, QK_check_shells_no, QK_check_structure_yes),
      faults);
  DropMissingGeometry(faults);
  found = !faults.empty();
  return code ? code : AppendConverted(faults);
}

int BodyInspector::CheckEdges() {
  QKEdgeCheckOptions options = QK_EDGE_check_o_default();
  options.max_faults = remaining_;
  options.geom = QK_check_geom_no;
  options.generation = CheckGeneration();
  for (const Tag edge : edges_) {
    if (reported_edges_.contains(edge)) continue;
    CheckRecords faults;
    if (int code = AbsorbFailure(Edge::CheckWithOptions(edge, options, faults), edge)) return code;
    if (faults.empty()) continue;
    if (int code = Gather(faults)) return code;
    options.max_faults = FaultsToAskFor();
    if (int code = BlockFacesOf(edge)) return code;
  }
  return QK_ERROR_none;
}

int BodyInspector::CheckFaces() {
  QKFaceCheckOptions options = QK_FACE_check_o_default();
  options.max_faults = remaining_;
  options.fit = QK_check_fit_faces;
  options.generation = CheckGeneration();
  for (const Tag face : faces_) {
    if (blocked_faces_.contains(face)) continue;
    bool has_facets;
    if (int code = Body::IsGeomCategory2Or3(face, has_facets)) return code;
    // The same options serve every face, so both fields are set on each turn. Otherwise the full
    // checks asked for a face with facets would carry over to the next one without.
    options.geom = has_facets ? QK_check_geom_full : QK_check_geom_no;
    options.mesh = has_facets ? QK_check_mesh_yes : QK_check_mesh_no;
    CheckRecords faults;
    if (int code = AbsorbFailure(Face::CheckWithOptions(face, options, faults), face)) return code;
    if (faults.empty()) continue;
    if (int code = Gather(faults)) return code;
    options.max_faults = FaultsToAskFor();
    blocked_faces_.insert(face);
  }
  return QK_ERROR_none;
}

// The orientation and nesting of shells mean nothing unless all faces are sound.
int BodyInspector::CheckBodyLast() {
  if (!blocked_faces_.empty()) return QK_ERROR_none;
  CheckRecords faults;
  // From 32.0 a failed call that RecordCheckFailure accepts, with no entity to name, counts as
  // done; older releases return its code.
  if (int code = Body::CheckWithOptions(
          body_, BodyCheckOptions(remaining_, QK_check_shells_yes, QK_check_structure_no), faults))
    return BehaviourFrom(32, 0) && RecordCheckFailure(kNullTag, kNullTag) ? QK_ERROR_none : code;
  // Faults are counted before missing geometry is dropped, so the dropped ones use up the
  // allowance too: with 5 remaining and 3 faults, one of them missing geometry, 2 remain and 2 are
  // converted.
  remaining_ -= Count(faults);
  DropMissingGeometry(faults);
  return AppendConverted(faults);
}

int BodyInspector::CheckFacePairs() {
  QK_FACE_check_pair_o_t options = QK_FACE_check_pair_o_default();
  options.max_faults = remaining_;
  switch (options_.check_fa_fa) {
    case QMR_BODY_check_fa_fa_neighbours:
      return CheckNeighbouringFaces(options);
    case QMR_BODY_check_fa_fa_all:
      return CheckOverlappingFaces(options);
    default:
      return QK_ERROR_none;
  }
}

int BodyInspector::CheckNeighbouringFaces(QK_FACE_check_pair_o_t& options) {
  const auto is_wanted = [&](Tag face) {
    return !blocked_faces_.contains(face) && (options_.n_faces == 0 || faces_.contains(face));
  };
  for (const Tag face : faces_) {
    if (!is_wanted(face)) continue;
    std::vector<Tag> vertices, neighbours;
    std::set<Tag> partners;
    if (int code = Face::AskVertices(face, vertices)) return code;
    for (const Tag vertex : vertices) {
      if (int code = Vertex::AskFaces(vertex, neighbours)) return code;
      for (const Tag other : neighbours) {
        // A pair is checked from its lower tag only, and partners stops it coming up again at
        // another shared vertex. Faces 10 and 12 with a common edge meet at both its ends, yet are
        // checked once.
        if (other <= face || !is_wanted(other) || !partners.insert(other).second) continue;
        if (int code = CheckFacePair(face, other, options)) return code;
      }
    }
  }
  return QK_ERROR_none;
}

int BodyInspector::CheckOverlappingFaces(QK_FACE_check_pair_o_t& options) {
  BoxTree unchecked;
  for (const Tag face : faces_) {
    // A face whose box cannot be found never enters the tree, so it takes part in no pair.
    if (Box3 box; !blocked_faces_.contains(face) && !Topol::FindBox(face, box))
      unchecked.Insert(face, box);
  }
  for (const Tag face : faces_) {
    std::vector<Tag> others;
    if (!unchecked.FindOverlapping(face, others, kLinearResolution)) continue;
    // Once its partners are known the face leaves the tree, so that later faces do not find it
    // again. Faces 1, 2 and 3 that all overlap give 1 with 2 and 3, then 2 with 3.
    unchecked.Remove(face);
    if (int code = ForEachUntilError(
            others, [&](Tag other) { return CheckFacePair(face, other, options); }))
      return code;
  }
  return QK_ERROR_none;
}

int BodyInspector::CheckFacePair(Tag face_1, Tag face_2, QK_FACE_check_pair_o_t& options) {
  CheckRecords faults;
  // Older releases pass over a pair that cannot be checked.
  AbsorbFailure(
      Face::CheckPair(face_1, face_2, options, faults, /*both_orders=*/BehaviourFrom(33, 1, 1)),
      face_1, face_2);
  if (faults.empty()) return QK_ERROR_none;
  const int code = Gather(faults);
  options.max_faults = FaultsToAskFor();
  return code;
}

}  // namespace qmr
