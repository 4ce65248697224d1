// Cutting a face along curves that lie in its surface.
#pragma once

#include <vector>

#include "qdkernel/geom/curve.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// What is this near an exact edge or vertex cannot be told from it.
inline constexpr double kLeastImprintTolerance = 2 * kLinearResolution;

// A stretch of a curve that lies in a surface and does not cross itself.
struct Incision {
  CurvePtr curve;
  Interval part;
  // It meets an edge or vertex when it comes this much nearer than their precision.
  double tolerance = kLeastImprintTolerance;
};

// A vertex of the edge that holds a point which misses it by `miss`: one of its own, grown if need
// be, where a new one would be too near that.
Vertex VertexOnEdgeAt(Edge edge, const Vec3& point, double miss = 0);

// One face, and the pieces that it falls into.
class Imprinter {
 public:
  // Refuses a mesh face, and one without a surface.
  explicit Imprinter(Face face);

  // Makes exact edges of the incision wherever it runs inside a piece. They run with its curve,
  // which becomes an entity unless it is one of the body's already. Refuses an incision that ends
  // so near a short edge that one vertex would have to swallow another.
  void Imprint(const Incision& incision);

  // The original first.
  const std::vector<Face>& faces() const { return faces_; }
  std::vector<Face> new_faces() const { return {faces_.begin() + 1, faces_.end()}; }
  // Those along the incisions, in order.
  const std::vector<Edge>& new_edges() const { return new_edges_; }

 private:
  std::vector<Face> faces_;
  std::vector<Edge> new_edges_;
};

// Cuts all the pieces along the line on which the parameter `direction` is `value`, in any period.
// Gives the edges on that line, old and new.
std::vector<Edge> ImprintIsoLine(Imprinter& imprinter, int direction, double value);

}  // namespace qk
