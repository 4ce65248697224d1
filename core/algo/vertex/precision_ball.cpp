/*
 * Reads a vertex's position and precision as one ball, joins two balls into one that encloses
 * both, and writes a ball back to a vertex. Kernel failures come back as an empty optional, a code
 * or false. Replacing a vertex's point is done in steps that are undone if the new point is
 * refused.
 */
#include "core/algo/vertex/precision_ball.h"

#include "core/frame/errors.h"
#include "core/kernel/edge.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"

namespace qmr {

std::optional<PrecisionBall> PrecisionBall::Of(Tag vertex) {
  PrecisionBall ball;
  if (ToQKApi::Vertex::AskPositionAndPrecision(vertex, ball.centre, ball.radius))
    return std::nullopt;
  return ball;
}

std::optional<PrecisionBall> PrecisionBall::With(const PrecisionBall& other) const {
  PrecisionBall both;
  if (!SphereEnclosingTwoSpheres(centre, radius, other.centre, other.radius, both.centre,
                                 both.radius))
    return std::nullopt;
  return both;
}

int PrecisionBall::GiveTo(Tag vertex) const {
  return ToQKApi::Vertex::SetPrecision(vertex, centre, radius);
}

int SnapshotVertices(Tag edge, std::vector<VertexSnapshot>& snapshots) {
  snapshots.clear();
  std::vector<Tag> vertices;
  if (int code = ToQKApi::Edge::AskVertexList(edge, vertices)) return code;
  for (Tag vertex : vertices) {
    PrecisionBall ball;
    // A failure here leaves the vertices read so far in the list, so the list is complete only
    // when the code returned is QK_ERROR_none.
    if (int code = ToQKApi::Vertex::AskPositionAndPrecision(vertex, ball.centre, ball.radius))
      return code;
    snapshots.push_back({vertex, ball});
  }
  return QK_ERROR_none;
}

bool ReplaceVertexPoint(Tag vertex, const Vector3& position) {
  Tag old_point = kNullTag, point;
  if (ToQKApi::Vertex::AskPoint(vertex, old_point) || ToQKApi::CreatePoint(position, point))
    return false;
  // The old point is detached but not deleted, so that it can be attached again below if the new
  // one is refused.
  const bool bare =
      old_point == kNullTag || !ToQKApi::Topol::DetachGeom(vertex, /*delete_geometry=*/false);
  const bool replaced = bare && !ToQKApi::Vertex::AttachPoint(vertex, point);
  if (bare && !replaced && old_point != kNullTag) ToQKApi::Vertex::AttachPoint(vertex, old_point);
  // The point that lost its place goes: the old one after a success, the new one after a failure.
  ToQKApi::Geom::DeleteIfOrphan(replaced ? old_point : point);
  return replaced;
}

}  // namespace qmr
