// The edges and vertices at which a surface replacement leaves meshes beside ordinary surfaces.
#include <algorithm>
#include <map>
#include <set>

#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/replace/boundary_data.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"

namespace qmr::ToQKApi::Face {
namespace {

// The least tolerance given to border edges and held vertices, even when the caller asks for a
// smaller one.
constexpr double kLeastBorderTolerance = 5e-8;

// Which faces will be on meshes once the replacement is made.
class MeshFaces {
 public:
  // surfs[i] is the new surface of faces[i], so surfs must be at least as long as faces. The
  // subscript makes the map entry before IsMesh is called, and the face counts as replaced even if
  // IsMesh fails.
  MeshFaces(std::span<const Tag> faces, std::span<const Tag> surfs) {
    for (size_t i = 0; i < faces.size(); ++i) Surf::IsMesh(surfs[i], replaced_[faces[i]]);
  }

  // One mesh among two faces is mixed; none or both are not. An empty list is not mixed either.
  bool AreMixed(std::span<const Tag> faces) const {
    const auto n_meshes = std::ranges::count_if(faces, [&](Tag face) { return WillBeMesh(face); });
    return 0 < n_meshes && n_meshes < Count(faces);
  }

  bool AreAllReplaced(std::span<const Tag> faces) const {
    return std::ranges::all_of(faces, [&](Tag face) { return replaced_.contains(face); });
  }

 private:
  bool WillBeMesh(Tag face) const {
    // A face under replacement is judged by its new surface. The others are judged by the surface
    // they have now.
    if (const auto found = replaced_.find(face); found != replaced_.end()) return found->second;
    bool is_mesh;
    HasSurfClass100001(face, is_mesh);
    return is_mesh;
  }

  std::map<Tag, bool> replaced_;
};

struct MeshBorder {
  std::set<Tag> edges;
  std::set<Tag> vertices;       // All that have faces of both kinds.
  std::set<Tag> lone_vertices;  // Those of them that are on none of the edges.
};

// The edges are sorted first, and the vertices follow from them. An error on the way returns what
// has been found so far.
MeshBorder FindMeshBorder(std::span<const Tag> faces, std::span<const Tag> surfs) {
  const MeshFaces meshes(faces, surfs);
  MeshBorder border;
  std::set<Tag> edges;
  if (AskEdgeSetOfFaceList(faces, edges)) return border;
  std::vector<Tag> outer_edges, around;
  for (Tag edge : edges) {
    Edge::AskFaces(edge, around);
    if (meshes.AreMixed(around)) {
      border.edges.insert(edge);
    } else if (!meshes.AreAllReplaced(around)) {
      // Outer edges also touch a face that is not being replaced, but all their faces will be of
      // one kind. Their vertices may still meet both kinds through other faces, which the second
      // loop finds out.
      outer_edges.push_back(edge);
    }
  }
  Edge::AskVertexSetOfEdgeSet(border.edges, border.vertices);

  std::set<Tag> outer_vertices;
  if (Edge::AskVertexSetOfEdges(outer_edges, outer_vertices)) return border;
  for (Tag vertex : outer_vertices) {
    // A vertex of a border edge is already listed and must not become a lone one, so it is skipped
    // before its faces are asked.
    if (border.vertices.contains(vertex) || Vertex::AskFaces(vertex, around) ||
        !meshes.AreMixed(around))
      continue;
    border.vertices.insert(vertex);
    border.lone_vertices.insert(vertex);
  }
  return border;
}

// The set is taken by value because it is used up as a checklist. Edges found in the given section
// are loosened in place, and those left over get entries of their own.
EdgeSection LoosenEdges(EdgeSection section, std::set<Tag> border, double least) {
  for (size_t i = 0; i < section.edges.size(); ++i) {
    // The erase succeeds once for each edge, so a second entry for the same edge stays as it was
    // given.
    if (!border.erase(section.edges[i])) continue;
    section.curves[i] = kNullTag;
    // A given tolerance of 0 with a least value of 5e-8 becomes 5e-8, while a larger one is kept.
    section.tolerances[i] = std::max(section.tolerances[i], least);
  }
  for (Tag edge : border) {
    if (double precision; Edge::AskPrecision(edge, precision) == QK_ERROR_none)
      section.Add(edge, kNullTag, std::max(precision, least));
  }
  return section;
}

// The vertices of the border that are held in place, with a tolerance. The kernel places the
// others.
std::set<Tag> HeldVertices(const MeshBorder& border) {
  // From 33.1.4 only the lone vertices are held. From 33.1 up to that point none are, and before
  // 33.1 all vertices of the border are.
  if (BehaviourFrom(33, 1, 4)) return border.lone_vertices;
  return BehaviourFrom(33, 1) ? std::set<Tag>() : border.vertices;
}

VertexSection LoosenVertices(const VertexSection& given, const MeshBorder& border, double least) {
  VertexSection section;
  std::set<Tag> held = HeldVertices(border);
  // Once a border vertex has its entry, a further entry for it is taken as it is given.
  std::set<Tag> unlisted = border.vertices;
  // A held vertex is loosened at its given position, a border vertex that is not held loses its
  // entry, and the rest pass through unchanged.
  for (size_t i = 0; i < given.vertices.size(); ++i) {
    const Tag vertex = given.vertices[i];
    if (held.erase(vertex)) {
      unlisted.erase(vertex);
      section.Add(vertex, given.positions[i], std::max(given.tolerances[i], least));
    } else if (!unlisted.contains(vertex)) {
      section.Add(vertex, given.positions[i], given.tolerances[i]);
    }
  }
  // Held vertices that the options did not mention are added at their present position. One that
  // cannot be asked is left out.
  for (Tag vertex : held) {
    Vector3 position;
    double precision;
    if (Vertex::AskPositionAndPrecision(vertex, position, precision) == QK_ERROR_none)
      section.Add(vertex, position, std::max(precision, least));
  }
  return section;
}

}  // namespace

bool AdjustMeshBorderTolerances(std::span<const Tag> faces, std::span<const Tag> surfs,
                                const QKReplaceSurfsOptions& options, double tolerance,
                                EdgeSection& edges, VertexSection& vertices) {
  const MeshBorder border = FindMeshBorder(faces, surfs);
  if (border.edges.empty() && border.vertices.empty()) return false;
  const double least = std::max(tolerance, kLeastBorderTolerance);
  // From 33.1.4 both sections are made as soon as the border has anything in it, so the caller's
  // entries are carried over even for the kind that has no border. Earlier, only the kind that has
  // a border is made.
  const bool make_both = BehaviourFrom(33, 1, 4);
  if (make_both || !border.edges.empty())
    edges.Append(LoosenEdges(EdgeSection(options.edge_data), border.edges, least));
  if (make_both || !border.vertices.empty())
    vertices.Append(LoosenVertices(VertexSection(options.vertex_data), border, least));
  return true;
}

}  // namespace qmr::ToQKApi::Face
