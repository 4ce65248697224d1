// The topology of a body as an application describes it, before any kernel entity exists.
#pragma once

#include <vector>

#include "qk/types.h"

namespace qmr {

// Entities are indexes into the description's classes.
struct TopolRelation {
  int parent = 0;
  int child = 0;
  int sense = 0;  // A QK_sense_ token. An edge runs from its first vertex relation to its second.
};

// Call CheckRelations and, if that passes, the other steps once each and in their order.
class TopolDescription {
 public:
  // Every index must name one of the classes.
  TopolDescription(std::vector<QK_CLASS_t> classes, std::vector<TopolRelation> relations);

  // Whether each child is of a class that its parent can hold, with a sense on edges alone.
  bool CheckRelations() const;

  // Gathers what hangs from the shells. Anything else is lost, and so is the body unless it is the
  // parent of the first relation.
  void BuildTree();

  // Chains the edges of each loop end to start, and makes the faces of a shell use their common
  // edges in opposite senses; the first face decides. A loop with neither edges nor a vertex is
  // left as it is, and written back with nothing below it.
  void OrientShells();

  // Replaces the relations with those of the tree, from the top down. What the tree holds twice is
  // written twice, except for the vertices of an edge.
  void WriteRelations();

  const std::vector<QK_CLASS_t>& classes() const { return classes_; }
  const std::vector<TopolRelation>& relations() const { return relations_; }

 private:
  static constexpr int kNone = -1;

  struct EdgeRecord {
    bool HasVertex(int vertex) const { return vertex == vertex_a || vertex == vertex_b; }
    int OtherVertex(int vertex) const { return vertex == vertex_a ? vertex_b : vertex_a; }

    int vertex_a = kNone, vertex_b = kNone;
    bool written = false;
    bool oriented = false;
    bool orientation = false;  // Once oriented, the sense in which a loop uses it.
  };
  struct EdgeUse {
    int edge;
    bool positive;
  };
  struct LoopNode {
    int loop;
    std::vector<EdgeUse> uses;
    int vertex = kNone;  // Of a loop that is a single vertex.
  };
  struct FaceNode {
    int face;
    std::vector<LoopNode> loops;
    std::vector<int> edges;
  };
  struct ShellNode {
    int shell;
    std::vector<FaceNode> faces;
  };

  using RelationsByParent = std::vector<std::vector<TopolRelation>>;

  FaceNode BuildFace(int face, const RelationsByParent& below) const;

  static std::vector<FaceNode*> OrientationOrder(ShellNode& shell);
  void OrientFirstUse(LoopNode& loop);
  void ChainUses(std::vector<EdgeUse>& uses) const;
  void PropagateSense(std::vector<EdgeUse>& uses);
  void MarkOriented(const EdgeUse& use);

  void WriteLoop(const LoopNode& loop);
  void Relate(int parent, int child);

  std::vector<QK_CLASS_t> classes_;
  std::vector<TopolRelation> relations_;
  int body_ = kNone;
  std::vector<ShellNode> shells_;
  std::vector<EdgeRecord> edges_;  // By entity.
};

}  // namespace qmr
