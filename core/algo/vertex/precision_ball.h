#pragma once

#include <optional>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// The ball that a vertex has, or is to be given.
struct PrecisionBall {
  Vector3 centre;
  double radius = 0;

  static std::optional<PrecisionBall> Of(Tag vertex);

  // The smallest that holds both. None for a negative radius.
  std::optional<PrecisionBall> With(const PrecisionBall& other) const;

  // Whether the point is strictly inside.
  bool Holds(const Vector3& point) const { return VectorDistance(point, centre) < radius; }

  // By ToQKApi::Vertex::SetPrecision, whose code it returns.
  int GiveTo(Tag vertex) const;
};

struct VertexSnapshot {
  Tag vertex;
  PrecisionBall ball;
};

// The vertices of an edge as they are now: each once, the start first. Returns a kernel code.
int SnapshotVertices(Tag edge, std::vector<VertexSnapshot>& snapshots);

// Gives the vertex a new point and deletes the old. A failure changes nothing.
bool ReplaceVertexPoint(Tag vertex, const Vector3& position);

}  // namespace qmr
