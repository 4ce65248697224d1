// Making two laminar edges one, with their geometry: the step that sewing and knitting share.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/mass.h"
#include "qdkernel/store/tracking.h"
#include "qdkernel/topol/course.h"
#include "qdkernel/topol/topology.h"

namespace qk {

struct EdgeMatch {
  Edge survivor, doomed;
  bool same_direction = true;
  double gap = 0;  // of the curves, or of the ends beyond their vertices' balls, whichever is wider
  // Of the curves alone, outside the balls, when it is known apart from `gap`. The ends may lie
  // further apart: the vertices that the join fuses get one ball round both.
  std::optional<double> curve_gap;

  // Whether the two laminar fins run against each other, as those of one edge must.
  bool fins_opposed() const {
    return (survivor.first_fin().positive() != doomed.first_fin().positive()) == same_direction;
  }
};

// Whether two edges that lie side by side run the same way. Both need geometry.
bool RunTogether(Edge a, Edge b);
// The same of their courses, given the point of the second nearest the middle of the first.
bool RunTogether(const Course& first, const Course& second, const CurvePoint& across);

// The precision of a joined edge that stays tolerant.
enum class JoinedPrecision {
  kKeepLarger,  // the larger of the two edges' own, raised where the gap needs more
  kCoverGap,    // the least that covers the gap
};

// Joins edges, and afterwards settles the vertices and the bodies that this has touched.
class Joiner {
 public:
  // An edge shorter than `negligible` may be collapsed where it is in the way.
  explicit Joiner(double negligible = 0,
                  JoinedPrecision precision = JoinedPrecision::kKeepLarger)
      : negligible_(negligible), precision_(precision) {}

  // Joins laminar edges of one body whose fins are opposed. The survivor stays exact if its curve
  // suits both faces; otherwise each fin keeps its place and the precision covers the gap, as the
  // joiner was told. Changes nothing and answers false if that cannot be done.
  bool Join(const EdgeMatch& match);

  // Gives each vertex of a joined edge a ball that holds its curves, and no larger one than that
  // where fusing vertices grew it.
  void SettleVertices();

  const Tracking& tracking() const { return tracking_; }

 private:
  bool Fuse(Vertex survivor, Vertex doomed, const EdgeMatch& match, Tracking& tracking,
            std::vector<Vertex>& grown) const;
  bool IsNegligible(Edge edge) const;
  bool CanCollapse(Edge edge) const;
  void Settle(Vertex vertex);

  double negligible_;
  JoinedPrecision precision_;
  std::vector<Edge> joined_;
  std::vector<Vertex> grown_;  // whose balls fusing made larger than any of theirs
  Tracking tracking_;
};

// Rebuilds the shells and regions of a body whose edges were joined. If nothing is open any more it
// becomes a solid that faces outwards.
void CloseUp(Body body);
// The same, with the cone volumes of faces that were measured already.
void CloseUp(Body body, ConeVolumes& cones);

}  // namespace qk
