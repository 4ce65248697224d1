// The directions in which edges leave a vertex, as seen in one of its faces.
#pragma once

#include <span>

#include "qdkernel/topol/topology.h"

namespace qk {

class Compass {
 public:
  // For telling `edges` apart, all of which end at the vertex. Refuses missing geometry.
  Compass(Face face, Vertex vertex, std::span<const Edge> edges);

  // Counter-clockwise about the face's normal, in [-pi, pi]. Edges that leave the vertex together
  // are judged a little way from it.
  double AngleOf(EdgeEnd end) const;

 private:
  Frame frame_;
  double reach_;
};

}  // namespace qk
