#include "qdkernel/query/face_index.h"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "qdkernel/query/boxes.h"

namespace qk {
namespace {

using Leaf = std::pair<Face, Box3>;

// A bounding-volume hierarchy over faces that grows with them. A face whose box changes has its
// leaf and everything above it widened to take the new box in; a new face goes where it widens the
// tree least. Boxes only grow, so a search may meet faces that have since moved away: the caller
// checks each against its box of now.
class GrowingTree {
 public:
  GrowingTree() = default;
  explicit GrowingTree(std::vector<Leaf> leaves) {
    if (leaves.empty()) return;
    nodes_.reserve(2 * leaves.size());
    root_ = Build(leaves, -1);
  }

  int size() const { return static_cast<int>(leaf_of_.size()); }

  // Takes in the face's box of now. An empty box adds nothing.
  void Put(Face face, const Box3& box) {
    if (box.empty()) return;
    if (const auto known = leaf_of_.find(face.tag()); known != leaf_of_.end()) {
      for (int node = known->second; node >= 0; node = nodes_[node].parent) {
        nodes_[node].box.Include(box);
      }
      return;
    }
    const int leaf = Add({.box = box, .face = face});
    if (root_ < 0) {
      root_ = leaf;
      return;
    }
    int sibling = root_;
    while (!nodes_[sibling].is_leaf()) {
      nodes_[sibling].box.Include(box);
      const auto& [first, second] = nodes_[sibling].children;
      sibling = Growth(nodes_[second].box, box) < Growth(nodes_[first].box, box) ? second : first;
    }
    const int parent = nodes_[sibling].parent;
    Box3 both = nodes_[sibling].box;
    both.Include(box);
    const int joint = Add({.box = both, .parent = parent, .children = {sibling, leaf}});
    if (parent < 0) {
      root_ = joint;
    } else {
      std::ranges::replace(nodes_[parent].children, sibling, joint);
    }
    nodes_[sibling].parent = nodes_[leaf].parent = joint;
  }

  // Calls `visit(face)` for each face whose box, as far as the tree knows it, comes within `slack`
  // of `box`.
  template <class Visit>
  void ForEachMeeting(const Box3& box, double slack, const Visit& visit) const {
    if (root_ < 0) return;
    std::vector<int> pending = {root_};
    while (!pending.empty()) {
      const Node& node = nodes_[pending.back()];
      pending.pop_back();
      if (!node.box.Overlaps(box, slack)) continue;
      if (node.is_leaf()) {
        visit(node.face);
      } else {
        pending.insert(pending.end(), std::begin(node.children), std::end(node.children));
      }
    }
  }

 private:
  struct Node {
    Box3 box;
    Face face;  // of a leaf
    int parent = -1;
    std::array<int, 2> children = {-1, -1};  // of an inner node

    bool is_leaf() const { return children[0] < 0; }
  };

  // What taking `box` in adds to the surface of `into`, in the half measure.
  static double Growth(const Box3& into, const Box3& box) {
    const auto area = [](const Box3& of) {
      const Vec3 extent = of.extent();
      return extent.x * extent.y + extent.y * extent.z + extent.z * extent.x;
    };
    Box3 grown = into;
    grown.Include(box);
    return area(grown) - area(into);
  }

  int Add(Node node) {
    if (node.is_leaf()) leaf_of_[node.face.tag()] = static_cast<int>(nodes_.size());
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size()) - 1;
  }

  // Splits at the middle of the centres along their widest spread, as the static tree does.
  int Build(std::span<Leaf> leaves, int parent) {
    if (leaves.size() == 1) {
      return Add({.box = leaves.front().second, .face = leaves.front().first, .parent = parent});
    }
    Box3 all, centres;
    for (const auto& [face, box] : leaves) {
      all.Include(box);
      centres.Include(box.centre());
    }
    const int node = Add({.box = all, .parent = parent});
    const Vec3 extent = centres.extent();
    const int axis = extent.x >= std::max(extent.y, extent.z) ? 0 : extent.y >= extent.z ? 1 : 2;
    const std::size_t half = leaves.size() / 2;
    std::ranges::nth_element(leaves, leaves.begin() + half, {}, [&](const Leaf& leaf) {
      return std::pair(leaf.second.centre()[axis], leaf.first);
    });
    const int first = Build(leaves.first(half), node);
    const int second = Build(leaves.subspan(half), node);
    nodes_[node].children = {first, second};
    return node;
  }

  std::vector<Node> nodes_;
  int root_ = -1;
  std::unordered_map<Tag, int> leaf_of_;
};

// The faces whose boxes may rest on the entities: those whose last change, as topology.h reckons
// it, those entities can move.
std::vector<Face> FacesChangedBy(std::span<const Tag> changed) {
  std::vector<Face> faces;
  const auto add_loop = [&](Loop loop) {
    if (loop && loop.alive() && loop.face()) faces.push_back(loop.face());
  };
  const auto add_edge = [&](Tag edge) {
    for (const Tag fin : store.Referrers(edge, Role::kFinEdge)) add_loop(Fin(fin).loop());
  };
  const auto add_vertex = [&](Tag vertex) {
    for (const Role role : {Role::kEdgeStart, Role::kEdgeEnd}) {
      for (const Tag edge : store.Referrers(vertex, role)) add_edge(edge);
    }
    for (const Tag loop : store.Referrers(vertex, Role::kLoopVertex)) add_loop(Loop(loop));
  };

  for (const Tag tag : changed) {
    const Record* record = store.Find(tag);
    if (!record) continue;
    switch (record->kind) {
      case QK_CLASS_face:
        faces.push_back(Face(tag));
        break;
      case QK_CLASS_loop:
        add_loop(Loop(tag));
        break;
      case QK_CLASS_fin:
        add_loop(Fin(tag).loop());
        if (const Edge edge = Fin(tag).edge()) add_edge(edge.tag());
        break;
      case QK_CLASS_edge:
        add_edge(tag);
        break;
      case QK_CLASS_vertex:
        add_vertex(tag);
        break;
      default:  // geometry, or what holds none
        for (const Tag face : store.Referrers(tag, Role::kFaceSurface)) faces.push_back(Face(face));
        for (const Role role : {Role::kEdgeCurve, Role::kEdgeNominal}) {
          for (const Tag edge : store.Referrers(tag, role)) add_edge(edge);
        }
        for (const Tag fin : store.Referrers(tag, Role::kFinCurve)) {
          if (const Edge edge = Fin(fin).edge()) add_edge(edge.tag());
        }
        for (const Tag vertex : store.Referrers(tag, Role::kVertexPoint)) add_vertex(vertex);
    }
  }
  SortUnique(faces);
  return faces;
}

// Every face put since the tree was built widens it a little; past this many more than it holds,
// a fresh tree is cheaper to search.
constexpr int kSpareChanges = 64;

struct FaceIndex {
  Body body;
  GrowingTree tree;
  int changes = 0;  // faces put since the tree was built
};

FaceIndex IndexOf(Body body) {
  std::vector<Leaf> leaves;
  for (const Face face : body.faces()) {
    if (const Box3 box = BoxOf(face); !box.empty()) leaves.emplace_back(face, box);
  }
  return {.body = body, .tree = GrowingTree(std::move(leaves))};
}

// The index of the last body asked about. It holds no entity alive and nothing of the store.
std::optional<FaceIndex>& TheIndex() {
  static std::optional<FaceIndex> index;
  return index;
}

}  // namespace

std::vector<Face> FacesMeeting(Body body, const Box3& box, double slack) {
  static const int feed = store.OpenFeed();
  const std::optional<std::vector<Tag>> changed = store.TakeChanged(feed);
  std::optional<FaceIndex>& index = TheIndex();
  if (changed && index && index->body == body) {
    for (const Face face : FacesChangedBy(*changed)) {
      if (!face.alive() || face.body() != body) continue;
      index->tree.Put(face, BoxOf(face));
      ++index->changes;
    }
  }
  if (!changed || !index || index->body != body ||
      index->changes > index->tree.size() + kSpareChanges) {
    index = IndexOf(body);
  }

  std::vector<Face> meeting;
  index->tree.ForEachMeeting(box, slack, [&](Face face) {
    if (!face.alive() || face.body() != body) return;
    const Box3 now = BoxOf(face);
    if (!now.empty() && now.Overlaps(box, slack)) meeting.push_back(face);
  });
  SortUnique(meeting);
  return meeting;
}

}  // namespace qk
