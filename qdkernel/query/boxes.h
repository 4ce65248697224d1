// Boxes round topology.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/geom/box_tree.h"
#include "qdkernel/geom/net.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// A box that holds the entity with the precisions of its edges and vertices; empty when it has no
// geometry at all. Those of edges and faces are kept until they change.
Box3 BoxOf(Topol topol);

// A tight box round the entities, turned to suit them, with its extents in falling order.
OrientedBox OrientedBoxOf(std::span<const Topol> topols);

// The faces, wire edges and lone vertices of a body, region or shell; the fins or the vertex of a
// loop; any other entity itself.
std::vector<Topol> ElementsOf(Topol topol);

// A box hierarchy over some entities, as they were when it was made.
class TopolTree {
 public:
  explicit TopolTree(std::vector<Topol> topols);
  template <class T>
  explicit TopolTree(const std::vector<T>& topols)
      : TopolTree(std::vector<Topol>(topols.begin(), topols.end())) {}

  const std::vector<Topol>& topols() const { return topols_; }
  const Box3& box(int index) const { return boxes_[index]; }
  Box3 box() const { return tree_.box(); }

  // The indices, ascending, of the entities whose boxes come within `slack` of `box`.
  std::vector<int> Meeting(const Box3& box, double slack = 0) const;
  // The pairs of indices, ascending and each once, of entities whose boxes do so.
  std::vector<std::array<int, 2>> MeetingPairs(double slack = 0) const;
  // Asks the `distance` from the point of every entity that might be nearer than all asked so far.
  void VisitNearestFirst(const Vec3& point, FunctionRef<double(Topol)> distance) const;

 private:
  std::vector<Topol> topols_;
  std::vector<Box3> boxes_;
  BoxTree tree_;  // over the boxes that are not empty
  std::vector<int> index_of_item_;
};

// The fins and isolated vertices of the face, kept until it changes.
std::shared_ptr<const TopolTree> RimOf(Face face);

}  // namespace qk
