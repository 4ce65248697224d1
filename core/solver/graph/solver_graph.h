// The solver's problem as a graph: a node for each surface, a link for each pair of surfaces that a
// relation accepts. Each link is given a direction, which says which surface is fitted to which,
// and the nodes are solved so that each comes after all the nodes that it is fitted to.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/math/box.h"
#include "core/math/containers/tag_graph.h"
#include "core/solver/relations/relation.h"

namespace qmr {

class ASolverNode;

struct ASolverLink {
  enum Direction { kNone, kByFirst, kBySecond };

  // Enters the link, and each end as the other's neighbour, in both nodes.
  ASolverLink(ASolverNode& first, ASolverNode& second);

  ASolverNode* first;
  ASolverNode* second;
  Direction direction = kNone;
};

class ASolverNode {
 public:
  ASolverNode(Tag tag, int version) : tag_(tag), version_(version) {}
  virtual ~ASolverNode() = default;

  virtual int Kind() const { return 0; }
  // Fits the surface to its successors: the code of the relation test, but that what cannot be
  // tested is violated. With `apply`, a corrected surface is replaced on its faces and the node
  // takes the new one; without, `frame` holds the correction for the caller to apply.
  virtual RelationCode Solve(SurfaceFrame& frame, bool apply);

  // The first neighbour that stands for the surface; null for none.
  ASolverNode* FindNeighbour(Tag tag) const;
  void CountUnassignedLinks();
  // Directs every undirected link away from this node, so that the nodes at their other ends
  // constrain it.
  void AssignLinks();
  void CollectSuccessors();

  Tag tag() const { return tag_; }
  // For a pass that solves the node itself.
  void set_tag(Tag tag) { tag_ = tag; }
  bool fixed() const { return fixed_; }
  void set_fixed(bool fixed) { fixed_ = fixed; }
  int unassigned() const { return unassigned_; }
  const std::vector<ASolverLink*>& links() const { return links_; }
  const std::vector<ASolverNode*>& neighbours() const { return neighbours_; }
  const std::vector<ASolverNode*>& successors() const { return successors_; }
  const std::vector<ASolverNode*>& predecessors() const { return predecessors_; }

 private:
  friend ASolverLink;
  RelationCode SolveAgainst(SurfaceFrame& frame, bool apply);

  std::vector<ASolverLink*> links_;
  std::vector<ASolverNode*> neighbours_;
  Tag tag_;
  std::vector<ASolverNode*> successors_, predecessors_;
  int unassigned_ = 0;
  bool fixed_ = false;
  int version_;
};

// One connected part of the graph.
struct ASolverComponent {
  // Enters the node, and those of its links whose other end is already in.
  void Add(ASolverNode* node);

  bool Holds(const ASolverNode* node) const { return members_.contains(node); }

  std::vector<ASolverNode*> nodes;
  std::vector<ASolverLink*> links;

 private:
  std::set<const ASolverNode*> members_;
};

// One run of the analytic solver, which owns the graph of related surfaces. In the form for a body
// it heals edges, and puts each solved surface on its faces at once. In the form for faces it
// serves topology optimisation, and only records the surface chosen for each face; fixed faces
// keep theirs.
class AnalyticSolver {
 public:
  AnalyticSolver(std::vector<Tag> faces, std::set<Tag> fixed_faces, std::set<Tag> second_faces,
                 int version)
      : work_faces_(std::move(faces)),
        fixed_faces_(std::move(fixed_faces)),
        second_faces_(std::move(second_faces)),
        version_(version) {}
  AnalyticSolver(Tag body, int version) : body_(body), version_(version) {}
  explicit AnalyticSolver(int version) : version_(version) {}

  // Each runs one pass over a graph built for it, and answers 0.
  int SolveForEdgeHealing();
  int SolveLegacy();
  // The current pass of topology optimisation.
  bool Solve();

  ASolverNode* CreateNode(Tag tag);
  ASolverLink* Link(ASolverNode* first, ASolverNode* second);

  // Splits the graph into its components; -1 for a graph without nodes, else 0.
  int BuildComponents();
  // Gives every link of the component a direction, nodes with few links and curved surfaces
  // first, fixed nodes last, and then lets every node collect its successors.
  static void OrderComponent(ASolverComponent& component);
  // The nodes that have something to be fitted to, each after the nodes that are fitted to it.
  // They are to be solved from the last to the first.
  static std::vector<ASolverNode*> SolveOrder(const ASolverComponent& component);

  // Links the nodes of two surfaces that stand in a relation, making the nodes that are missing;
  // nothing for a surface and itself. Mode 1 fixes the first surface and mode 2 the second.
  void AddRelatedPair(Tag a, Tag b, int mode);
  // The surfaces of every edge between analytic faces.
  void BuildEdgeGraph();
  // The surfaces of the edges of the faces, or of the body, that may change.
  void BuildLegacyGraph();

  const std::vector<std::unique_ptr<ASolverNode>>& nodes() const { return nodes_; }
  const std::vector<std::unique_ptr<ASolverComponent>>& components() const { return components_; }

 private:
  void WalkComponent(std::vector<ASolverNode*>& remaining, ASolverComponent& component);
  ASolverNode* NodeOf(Tag surface) const;
  // Components, link directions, and the solve order of each component, last first.
  std::vector<ASolverNode*> OrderForSolving();
  // Records the solved surface on the faces of the node's surface, with the flag; null when it
  // cannot be made.
  Tag RecordSolvedSurface(Tag surface, const SurfaceFrame& frame, int flag);

  // The current pass, on a graph of which surface may be fitted to which (x -> y: y to x) and one
  // of the pairs that agree exactly already.
  struct FitGraphs {
    TagGraph fit, equal;
    std::set<Tag> own_surfaces;  // those carried by faces without a recorded replacement
    std::set<Tag> keep;
  };
  bool BuildFitGraphs(FitGraphs& graphs);
  void AddFitEdges(Tag a, Tag b, int mode, FitGraphs& graphs);
  bool FindKeepSet(FitGraphs& graphs) const;
  void ReduceFitGraph(FitGraphs& graphs) const;
  bool CreateSolvedSurfaces(const FitGraphs& graphs);
  // The relation of the surface to the others, about the centre of its faces' box, and from
  // release 16.0 with the angular tolerance widened to suit the surface's size.
  RelationCode Relate(Tag surface, std::vector<Tag> others, SurfaceFrame& frame);

 public:
  // The box of the faces recorded for the surface, cached, and its diagonal.
  Box3 SurfaceBox(Tag surface);
  double SurfaceSize(Tag surface) { return BoxDiagonal(SurfaceBox(surface)); }
  // An angular tolerance that is never lowered, is raised at most tenfold, and is raised above
  // kMostRaisedAngle only when it already was.
  double ClampAngularTolerance(Tag surface, double linear, double angular);
  static constexpr double kMostRaisedAngle = 0.005;

 private:
  std::map<Tag, Box3> box_cache_;

  Tag body_ = kNullTag;
  std::vector<Tag> work_faces_;
  std::set<Tag> fixed_faces_, second_faces_;
  std::map<Tag, std::set<Tag>> surface_faces_;
  int version_;
  std::vector<std::unique_ptr<ASolverNode>> nodes_;
  std::map<Tag, ASolverNode*> node_of_;  // by the surface that each was made for
  std::vector<std::unique_ptr<ASolverLink>> links_;
  std::vector<std::unique_ptr<ASolverComponent>> components_;
};

}  // namespace qmr
