// Loops wrongly laid out: a face alone in its body is cleaned as a sheet; one among others goes to
// the repair of loops that bound no region, where its loop types call for it.
#include "core/algo/query/lengths.h"
#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/frame/group_manager.h"
#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/vertex.h"

namespace qmr {

namespace {

const std::set<QK_CLASS_t> kGroupedClasses = {QK_CLASS_curve, QK_CLASS_surf, QK_CLASS_edge,
                                              QK_CLASS_face};

// An edge of one face that is open and either wire or manifold: a seam or bridge of the face.
bool IsOpenSeamOrBridge(Tag edge) {
  std::set<Tag> faces;
  QK_EDGE_type_t type;
  return ToQKApi::Edge::AskFaceSet(edge, faces) == 0 && faces.size() < 2 &&
         ToQKApi::Edge::AskType(edge, type) == 0 && type.vertex_type == QK_EDGE_type_open &&
         (type.fins_type == QK_EDGE_type_wire || type.fins_type == QK_EDGE_type_manifold);
}

// Whether the vertex has no edge but this one.
bool IsEndOfSpur(Tag vertex) {
  int edges = 0;
  return ToQKApi::Vertex::CountEdges(vertex, edges) == 0 && edges == 1;
}

}  // namespace

bool RemoveFaceErrors::RemoveLoopErrs() {
  int faces = 0;
  if (ToQKApi::Body::CountFaces(body_, faces) != 0) return false;

  if (faces == 1) {
    ScopedMark mark;
    QMR_GroupManager groups(face_, kGroupedClasses);
    const Tag old_face = face_;
    Tag face = face_;
    SheetFaceCleaner cleaner(face, options_->tolerance, version_);
    cleaner.set_collect_feature_groups(true);
    if (!cleaner.Clean(options_->tolerance)) return false;
    const Tag result = cleaner.result_body();
    const std::vector<FeatureGroupRecord> records = cleaner.GetFeatureGroups();
    const bool transplanted =
        options_->clean_copy == QMR_ENTITY_copy_input_no &&
        ToQKApi::Body::TransplantBodyTracked(body_, result, groups, records) == 0;
    if (!transplanted) {
      if (result != body_) {
        ToQKApi::DeleteEntity(body_);
        body_ = result;
      } else {
        groups.ApplyFeatureGroups(records);
      }
    }
    std::vector<Tag> new_faces;
    ToQKApi::Body::AskFaces(body_, new_faces);
    if (!new_faces.empty()) face_ = new_faces.front();
    ReportFaceReplaced(old_face, new_faces);
    mark.Keep();
    return true;
  }

  int fault_count = 0;
  std::vector<Tag> loops;
  if (ToQKApi::Face::CountFaults18331(face_, fault_count) == 0 && fault_count > 0 &&
      ToQKApi::Face::AskLoops(face_, loops) == 0) {
    int inner = 0, outer = 0;
    for (Tag loop : loops) {
      int type = QK_LOOP_type_unclear;
      if (ToQKApi::Loop::AskType(loop, type) != 0) return false;
      if (type == QK_LOOP_type_inner) ++inner;
      if (type == QK_LOOP_type_outer) ++outer;
    }
    if (inner == 1 || (outer > 1 && VersionAtLeast(version_, Release(33, 0))))
      return RemoveFaceSurfErrs();
    return true;
  }

  // A face without faults: an open seam or bridge whose far end hangs free, or that is too short
  // to matter, is closed up. A long one between two joined vertices belongs to the face's shape.
  std::vector<Tag> edges;
  if (ToQKApi::Face::AskEdges(face_, edges) != 0 || edges.size() < 2) return true;
  std::erase_if(edges, [&](Tag edge) {
    Tag ends[2] = {kNullTag, kNullTag};
    if (!IsOpenSeamOrBridge(edge) || ToQKApi::Edge::AskVertices(edge, ends) != 0) return true;
    const bool spur = IsEndOfSpur(ends[0]) || IsEndOfSpur(ends[1]);
    return !spur && GetEdgeLength(edge) >= tolerance_;
  });
  for (Tag edge : edges) ToQKApi::Edge::MergeVerticesAtEnd(edge, true, true, false, 0.0);
  return true;
}

}  // namespace qmr
