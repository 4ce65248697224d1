// Unit cubes with small features planted in them, for the finders and removers of small features.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"

namespace support {

// A convex solid with planar faces, each given by its corners in either order round it.
inline Tag MakeConvexPolyhedron(const std::vector<QK_VECTOR_t>& corners,
                                std::vector<std::vector<int>> faces) {
  QK_VECTOR_t centre{};
  for (const QK_VECTOR_t& c : corners) {
    centre.x += c.x / corners.size();
    centre.y += c.y / corners.size();
    centre.z += c.z / corners.size();
  }
  BodyBuilder builder;
  for (const QK_VECTOR_t& c : corners) builder.AddVertex(c);
  for (std::vector<int>& face : faces) {
    // Newell's normal, turned outwards.
    QK_VECTOR_t normal{}, middle{};
    for (size_t i = 0; i < face.size(); ++i) {
      const QK_VECTOR_t& p = corners[face[i]];
      const QK_VECTOR_t& q = corners[face[(i + 1) % face.size()]];
      normal.x += (p.y - q.y) * (p.z + q.z);
      normal.y += (p.z - q.z) * (p.x + q.x);
      normal.z += (p.x - q.x) * (p.y + q.y);
      middle.x += p.x / face.size();
      middle.y += p.y / face.size();
      middle.z += p.z / face.size();
    }
    if (normal.x * (middle.x - centre.x) + normal.y * (middle.y - centre.y) +
            normal.z * (middle.z - centre.z) <
        0) {
      std::reverse(face.begin(), face.end());
      normal = {-normal.x, -normal.y, -normal.z};
    }
    const double n = std::hypot(normal.x, normal.y, normal.z);
    const QK_VECTOR_t& a = corners[face[0]];
    const QK_VECTOR_t& b = corners[face[1]];
    const double ab = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
    const QK_FRAME_t frame{a,
                           {normal.x / n, normal.y / n, normal.z / n},
                           {(b.x - a.x) / ab, (b.y - a.y) / ab, (b.z - a.z) / ab}};
    builder.AddFace(MakePlane(frame), true, {builder.Through(face)});
  }
  return builder.Build(true);
}

// A unit square with a needle 0.3 long standing out of its top side, `mouth` wide where it meets
// the side. `step` puts a vertex on that side so far from the mouth.
inline std::vector<QK_UV_t> NeedleSquare(double mouth, double step = 0) {
  std::vector<QK_UV_t> outline{{0, 0}, {1, 0}, {1, 1}};
  if (step > 0) outline.push_back({0.5 + mouth / 2 + step, 1});
  outline.insert(outline.end(), {{0.5 + mouth / 2, 1}, {0.5, 1.3}, {0.5 - mouth / 2, 1}, {0, 1}});
  return outline;
}

// The same square made a block of unit height, whose top and bottom faces have the needle.
inline Tag MakeNeedlePrism(double mouth, double step = 0) {
  return MakePrism(NeedleSquare(mouth, step), 1);
}

// A unit cube whose corner at (1, 1, 1) is cut off by a triangle with sides `cut` along the edges.
inline Tag MakeCubeWithCutCorner(double cut) {
  return MakeConvexPolyhedron({{0, 0, 0},
                               {1, 0, 0},
                               {1, 1, 0},
                               {0, 1, 0},
                               {0, 0, 1},
                               {1, 0, 1},
                               {0, 1, 1},
                               {1 - cut, 1, 1},
                               {1, 1 - cut, 1},
                               {1, 1, 1 - cut}},
                              {{0, 3, 2, 1},
                               {4, 5, 8, 7, 6},
                               {0, 4, 6, 3},
                               {1, 2, 9, 8, 5},
                               {0, 1, 5, 4},
                               {3, 6, 7, 9, 2},
                               {7, 8, 9}});
}

// Splits a straight edge at the given fractions of its length from its start, in order.
inline void SplitEdgeAt(Tag edge, std::vector<double> fractions) {
  const Tags ends = VerticesOf(edge);
  const QK_VECTOR_t a = PositionOf(ends[0]), b = PositionOf(ends[1]);
  Tag rest = edge;
  for (double f : fractions) {
    qmr::Tag vertex, piece;
    const qmr::Vector3 at(std::lerp(a.x, b.x, f), std::lerp(a.y, b.y, f), std::lerp(a.z, b.z, f));
    EXPECT_OK(qmr::ToQKApi::Edge::ImprintPosition(rest, at, vertex, piece));
    rest = piece;  // The new edge takes the end, which is split next.
  }
}

// A circle of that radius on the face, about the centre, with its normal along `axis`.
inline Tag ImprintCircle(Tag face, const QK_VECTOR_t& centre, const QK_VECTOR_t& axis,
                         const QK_VECTOR_t& ref, double radius) {
  const Tag circle = MakeCircle({centre, axis, ref}, radius);
  EXPECT_OK(qmr::ToQKApi::Face::ImprintCurve(face, circle, {0, 2 * M_PI}));
  return circle;
}

}  // namespace support
