// Points spread over topology, for measuring it against something else.
#pragma once

#include <optional>
#include <vector>

#include "qdkernel/topol/course.h"

namespace qk {

std::optional<Course> CourseOfEither(Topol edge_or_fin);

// `per_piece` points on each gently turning piece of an edge's or fin's geometry, from end to end.
std::vector<Vec3> PointsAlong(Topol edge_or_fin, int per_piece);

struct FacePoint {
  Vec2 uv;
  Vec3 position;
};

// About `count` squared points strictly inside a face; none if it has no area.
std::vector<FacePoint> PointsInside(Face face, int count);

// A point well inside a face; none if it has no area.
std::optional<FacePoint> InteriorPoint(Face face);

// Points along all the entity's edges, at its vertices and inside its faces.
std::vector<Vec3> PointsOver(Topol topol, int density);

}  // namespace qk
