// Whether one face is a constant-radius rolling-ball blend, judged by its shape and its neighbours.
#pragma once

#include <optional>
#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// One of the places where the ball bears on the model.
struct BlendSide {
  std::vector<Face> unders;  // in tag order
  std::vector<Edge> edges;   // along which the blend meets them; none at a corner
  Face touched;              // one of the unders, and parameters there of a point of contact
  Vec2 uv;
};

struct BlendShape {
  double radius;
  bool convex;
  std::vector<BlendSide> sides;   // two, or three and more for a ball at rest in a corner
  std::vector<Edge> cross_edges;  // smooth ones along an arc of the ball, where a chain runs on

  bool is_corner() const { return sides.size() > 2; }
};

// Nothing unless the face lies within the tolerance of such a blend, of `radius` if that is given.
std::optional<BlendShape> RecogniseBlend(Face face, double tolerance,
                                         std::optional<double> radius = std::nullopt);

}  // namespace qk
