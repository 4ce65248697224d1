/*
 * Finds the faults on faces whose surface is a mesh, gathers those with neighbouring carriers into
 * groups, and repairs the groups in three rounds: edges, then the meshes themselves, then faces.
 * Each round treats the groups in which it finds something of its own kind, returns the others,
 * and lists in `touched` the faces of those it treated. Between rounds the touched faces are
 * checked and grouped afresh, because a repair can cure faults or make new ones, while the
 * untreated groups are carried over as they were.
 */
#include "core/clean/cleaner/mesh_faces.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/clean/cleaner/body_cleaner.h"
#include "core/frame/version.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/neighbours.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/containers/tag_graph.h"
#include "qk/check.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr int kMeshCheckFaults = 5;
constexpr double kMeshDefectTolerance = 5e-9;

bool MeshStageRuns(int version) { return VersionAtLeast(version, Release(34, 0, 1)); }

QK_CLASS_t ClassOf(Tag entity) {
  QK_CLASS_t entity_class = QK_CLASS_null;
  return AskClass(entity, entity_class) ? 0 : entity_class;
}

// A fin stands for its face.
Tag CarrierOf(Tag topol) {
  Tag face = topol;
  if (ClassOf(topol) == QK_CLASS_fin && Fin::AskFace(topol, face)) return kNullTag;
  return face;
}

// Only the first entity of the fault is looked at. Geometry is carried by whatever uses it, so a
// fault on a mesh shared by two faces has both as carriers. A face can occur twice in the result,
// when two of its fins use the same geometry.
std::vector<Tag> CarriersOf(const CheckRecord& fault) {
  bool is_topol = false, is_geom = false;
  std::vector<Tag> carriers;
  if (!IsTopol(fault.entity_1, is_topol) && is_topol) {
    if (const Tag carrier = CarrierOf(fault.entity_1)) carriers.push_back(carrier);
  } else if (!IsGeom(fault.entity_1, is_geom) && is_geom) {
    std::vector<Tag> users;
    Geom::AskUsers(fault.entity_1, users);
    for (const Tag user : users)
      if (const Tag carrier = CarrierOf(user)) carriers.push_back(carrier);
  }
  return carriers;
}

// The entities whose faults count as neighbours of those of the carrier.
std::set<Tag> NeighbourhoodOf(Tag carrier) {
  // Vertices serve only to reach further edges, so an edge that meets the carrier at a single
  // corner is still a neighbour. Any carrier that is neither face nor edge has no neighbourhood.
  std::set<Tag> around{carrier};
  const QK_CLASS_t carrier_class = ClassOf(carrier);
  std::set<Tag> vertices;
  if (carrier_class == QK_CLASS_face) {
    std::vector<Tag> faces, edges;
    Face::AskAdjacentFaces(carrier, faces);
    Face::AskEdges(carrier, edges);
    around.insert(faces.begin(), faces.end());
    around.insert(edges.begin(), edges.end());
    Face::AskVertexSet(carrier, vertices);
  } else if (carrier_class == QK_CLASS_edge) {
    Edge::AskFacesAroundEdge(carrier, around, /*keep=*/true);
    Edge::AskVertexSet(carrier, vertices);
  } else {
    return {};
  }
  Vertex::AskEdgeSetOfVertices(vertices, around);
  return around;
}

std::vector<Tag> SortedUnique(std::vector<Tag> entities) {
  Topol::SortByIdentifier(entities);
  // Only adjacent duplicates are dropped by std::unique, so the sort has to come first.
  entities.erase(std::unique(entities.begin(), entities.end()), entities.end());
  return entities;
}

}  // namespace

std::vector<CheckRecord> MeshFaultGrouper::CheckEntities() const {
  // Every stage, as the kernel defaults them.
  QKEdgeCheckOptions edge_options = QK_EDGE_check_o_default();
  edge_options.max_faults = kMeshCheckFaults;
  SetVersionedEdgeCheckOptions(edge_options);
  QKFaceCheckOptions face_options = QK_FACE_check_o_default();
  face_options.max_faults = kMeshCheckFaults;
  SetVersionedFaceCheckOptions(face_options);

  std::vector<CheckRecord> faults;
  for (const Tag entity : entities_) {
    std::vector<CheckRecord> found;
    const QK_CLASS_t entity_class = ClassOf(entity);
    // An entity whose check fails adds nothing, even if some faults were found, and nor does one
    // that is neither an edge nor a face.
    if ((entity_class == QK_CLASS_edge && !Edge::CheckWithOptions(entity, edge_options, found)) ||
        (entity_class == QK_CLASS_face && !Face::CheckWithOptions(entity, face_options, found)))
      faults.insert(faults.end(), found.begin(), found.end());
  }
  return faults;
}

std::vector<MeshFaultGroup> MeshFaultGrouper::Run() {
  std::vector<CheckRecord> faults = CheckEntities();
  const auto key = [&](const CheckRecord& f) {
    return std::tuple(f.state, Identifier(f.entity_1), Identifier(f.entity_2));
  };
  std::ranges::stable_sort(
      faults, [&](const CheckRecord& a, const CheckRecord& b) { return key(a) < key(b); });
  // The same fault can turn up in the checks of several entities. The place is not part of the
  // key, so of two faults with equal state and entities the one found first stays, as the sort is
  // stable. State s on entities 12 and 15 is kept apart from s on 15 and 12.
  faults.erase(
      std::unique(faults.begin(), faults.end(),
                  [&](const CheckRecord& a, const CheckRecord& b) { return key(a) == key(b); }),
      faults.end());

  // From here on faults are known by their index, so `faults` must not be sorted or shortened
  // again. A fault with no carrier gets no entry and ends in no group.
  std::map<Tag, std::vector<int>> carried;  // The places of the faults in `faults`.
  std::vector<std::vector<Tag>> carriers_of(faults.size());
  for (size_t i = 0; i < faults.size(); ++i) {
    carriers_of[i] = CarriersOf(faults[i]);
    for (const Tag carrier : carriers_of[i]) carried[carrier].push_back(static_cast<int>(i));
  }

  TagGraph graph;
  for (const auto& [carrier, _] : carried) graph.AddNode(carrier);
  // Only neighbours that carry faults themselves are linked, so an entity without faults does not
  // join two groups. Links go in both directions because neighbourhoods are not mutual: a face
  // reaches an edge that touches it at one corner, but that edge does not reach the face.
  for (const auto& [carrier, _] : carried)
    for (const Tag neighbour : NeighbourhoodOf(carrier))
      if (neighbour != carrier && carried.contains(neighbour))
        graph.AddEdge(carrier, neighbour), graph.AddEdge(neighbour, carrier);
  // Carriers of one fault are linked even when they lie far apart, as two faces on one mesh may.
  // This puts each fault that has a carrier into exactly one group.
  for (const std::vector<Tag>& carriers : carriers_of)
    for (size_t i = 0; i < carriers.size(); ++i)
      for (size_t j = i + 1; j < carriers.size(); ++j)
        if (carriers[i] != carriers[j])
          graph.AddEdge(carriers[i], carriers[j]), graph.AddEdge(carriers[j], carriers[i]);

  TagGraph::Groups components;
  graph.ConnectedComponents(components, /*keep_singletons=*/true);
  std::vector<MeshFaultGroup> groups;
  for (const TagGraph::TagList& component : components) {
    MeshFaultGroup group;
    group.entities = component;
    // The set keeps a fault shared by several carriers from being listed twice. Carriers with
    // faults 0, 2 and 2, 3 give the group 0, 2, 3, in sorted order.
    std::set<int> places;
    for (const Tag carrier : component)
      places.insert(carried[carrier].begin(), carried[carrier].end());
    for (const int place : places) group.faults.push_back(faults[place]);
    groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<Tag> MeshFaultGroup::AskFaces() const {
  std::vector<Tag> faces;
  for (const Tag entity : entities) {
    const QK_CLASS_t entity_class = ClassOf(entity);
    std::set<Tag> around;
    if (entity_class == QK_CLASS_face) {
      faces.push_back(entity);
    } else if (entity_class == QK_CLASS_edge && !Edge::AskFaceSet(entity, around)) {
      faces.insert(faces.end(), around.begin(), around.end());
    }
  }
  return SortedUnique(std::move(faces));
}

void BodyCleaner::RepairMeshFaces() {
  if (!MeshStageRuns(version_)) return;
  std::vector<Tag> faces, mesh_faces;
  Body::AskFaces(body_, faces);
  for (const Tag face : faces) {
    QK_CLASS_t surf_class = QK_CLASS_null;
    if (!Face::AskSurfClass(face, surf_class) && surf_class == QK_CLASS_mesh)
      mesh_faces.push_back(face);
  }
  if (mesh_faces.empty()) return;

  // Untreated groups are added without a new check, still with the faults found earlier. If
  // nothing was touched, they are all that the next round gets.
  const auto regroup = [&](const std::vector<Tag>& touched,
                           const std::vector<MeshFaultGroup>& untreated) {
    std::vector<MeshFaultGroup> groups = MeshFaultGrouper(touched).Run();
    groups.insert(groups.end(), untreated.begin(), untreated.end());
    return groups;
  };
  std::vector<Tag> touched;
  std::vector<MeshFaultGroup> left = RepairMeshEdges(MeshFaultGrouper(mesh_faces).Run(), touched);
  std::vector<Tag> defect_touched;
  left = FixMeshDefects(regroup(touched, left), defect_touched);
  std::vector<Tag> face_touched;
  FixMeshGroupFaces(regroup(defect_touched, left), face_touched);
}

std::vector<MeshFaultGroup> BodyCleaner::RepairMeshEdges(const std::vector<MeshFaultGroup>& groups,
                                                         std::vector<Tag>& touched) {
  if (!MeshStageRuns(version_)) return {};
  const double tolerance = WorkingTolerance();
  std::vector<MeshFaultGroup> untreated;
  for (const MeshFaultGroup& group : groups) {
    std::vector<Tag> edges;
    for (const CheckRecord& fault : group.faults) {
      const Tag entity = fault.entity_1;
      const QK_CLASS_t entity_class = ClassOf(entity);
      std::vector<Tag> more;
      // A faulty edge brings in the edges of the faces beside it as well. It is pushed first on
      // its own, so it is repaired even if those faces cannot be asked.
      if (entity_class == QK_CLASS_edge) {
        edges.push_back(entity);
        std::vector<Tag> faces;
        Edge::AskFaces(entity, faces);
        for (const Tag face : faces)
          if (!Face::AskEdges(face, more)) edges.insert(edges.end(), more.begin(), more.end());
      } else if (entity_class == QK_CLASS_face) {
        if (!Face::AskEdges(entity, more)) edges.insert(edges.end(), more.begin(), more.end());
      } else if (entity_class == QK_CLASS_pline) {
        if (!Curve::AskEdges(entity, more)) edges.insert(edges.end(), more.begin(), more.end());
      }
    }
    if (edges.empty()) {
      untreated.push_back(group);
      continue;
    }
    // The faces are gathered before the repair, while the edges that the group names are still as
    // they were when it was made.
    const std::vector<Tag> faces = group.AskFaces();
    touched.insert(touched.end(), faces.begin(), faces.end());
    edges = SortedUnique(std::move(edges));
    // The edges are repaired together first, and one by one only if that fails, so that one bad
    // edge does not hold up the rest. The group counts as treated either way, and what remains is
    // found when its faces are checked again.
    if (Edge::ProtectedRepair(edges, true, true, tolerance))
      for (const Tag edge : edges) Edge::RepairTracked(edge, true, true, tolerance);
  }
  return untreated;
}

std::vector<MeshFaultGroup> BodyCleaner::FixMeshDefects(const std::vector<MeshFaultGroup>& groups,
                                                        std::vector<Tag>& touched) {
  if (!MeshStageRuns(version_)) return {};
  std::vector<MeshFaultGroup> untreated;
  for (const MeshFaultGroup& group : groups) {
    std::vector<Tag> faces;
    for (const CheckRecord& fault : group.faults) {
      std::vector<Tag> mesh_faces;
      // Only faults recorded on the mesh itself count here. A fault recorded on a face leaves the
      // group to the next round unless another of its faults names a mesh.
      if (ClassOf(fault.entity_1) == QK_CLASS_mesh && !Surf::AskFaces(fault.entity_1, mesh_faces))
        faces.insert(faces.end(), mesh_faces.begin(), mesh_faces.end());
    }
    if (faces.empty()) {
      untreated.push_back(group);
      continue;
    }
    const std::vector<Tag> group_faces = group.AskFaces();
    touched.insert(touched.end(), group_faces.begin(), group_faces.end());
    faces = SortedUnique(std::move(faces));
    // As with the edges, a joint attempt that fails is followed by one for each face, whose
    // results are not looked at.
    if (Face::FixMeshDefectsOfFaces(faces, kMeshDefectTolerance))
      for (const Tag face : faces) Face::FixMeshDefects(face, kMeshDefectTolerance);
  }
  return untreated;
}

std::vector<MeshFaultGroup> BodyCleaner::FixMeshGroupFaces(
    const std::vector<MeshFaultGroup>& groups, std::vector<Tag>& touched) {
  if (!MeshStageRuns(version_)) return {};
  std::vector<MeshFaultGroup> untreated;
  for (const MeshFaultGroup& group : groups) {
    std::vector<Tag> faces;
    for (const CheckRecord& fault : group.faults) {
      const QK_CLASS_t entity_class = ClassOf(fault.entity_1);
      Tag face = kNullTag;
      // Unlike the grouping, which also reaches faces through geometry, this takes just the faces
      // named by the faults, directly or through a fin.
      if (entity_class == QK_CLASS_face)
        faces.push_back(fault.entity_1);
      else if (entity_class == QK_CLASS_fin && !Fin::AskFace(fault.entity_1, face) && face)
        faces.push_back(face);
    }
    if (faces.empty()) {
      untreated.push_back(group);
      continue;
    }
    const std::vector<Tag> group_faces = group.AskFaces();
    touched.insert(touched.end(), group_faces.begin(), group_faces.end());
    // The faces are handed over in a member, which is overwritten for each group, so
    // FixChangedFaces has to run before the next group is taken up.
    changed_faces_ = SortedUnique(std::move(faces));
    FixChangedFaces();
  }
  return untreated;
}

}  // namespace qmr
