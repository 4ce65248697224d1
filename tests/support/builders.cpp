/*
 * Builds the test bodies, some by a direct call to a kernel primitive and the others from a
 * description gathered in a builder. The builder collects vertices, edges and faces under running
 * indices, and its last call turns them into the kernel's arrays and creates the body. Vertices
 * come first, then any curved edges, then the loops, which reuse known edges and add straight ones
 * where none exists. Prismatic solids share one extrusion routine, which takes an outline, its
 * arcs and its bores.
 */
#include "tests/support/builders.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "qk/curve_forms.h"
#include "qk/surf_forms.h"

namespace support {
namespace {

// What a call makes, given all its arguments but the last.
template <class Call, class... Arguments>
Tag Made(Call call, Arguments... arguments) {
  // Stays 0 if the call fails without setting it. The failure is reported but doesn't stop the
  // caller, since a fatal assertion can't be used in a function that returns a value.
  Tag made = 0;
  EXPECT_OK(call(arguments..., &made));
  return made;
}

// The same for a call that takes a frame last.
template <class Call, class... Sizes>
Tag MadeAt(const QK_VECTOR_t& location, Call call, Sizes... sizes) {
  const QK_FRAME_t frame = FrameAt(location);
  return Made(call, sizes..., &frame);
}

// The points must differ, or the length is zero and the division gives no direction.
QK_VECTOR_t Direction(const QK_VECTOR_t& from, const QK_VECTOR_t& to) {
  const double length = std::hypot(to.x - from.x, to.y - from.y, to.z - from.z);
  return {(to.x - from.x) / length, (to.y - from.y) / length, (to.z - from.z) / length};
}

// A circle in the outline of a prism.
struct Round {
  QK_UV_t centre;
  double radius;

  Tag CircleAt(double z) const { return MakeCircle(FrameAt({centre.u, centre.v, z}), radius); }
  Tag Cylinder() const {
    const QK_CYL_sf_t form{FrameAt({centre.u, centre.v, 0}), radius};
    return Made(QK_CYL_create, &form);
  }
};

// `arcs` holds the sides that are convex arcs, by their first corner.
Tag Extrude(const std::vector<QK_UV_t>& outline, const std::map<int, Round>& arcs,
            const std::vector<Round>& bores, double height) {
  // Faces are added as the walls in outline order, then bottom, top and bores. Callers rely on
  // that order to find a face by its index.
  BodyBuilder builder;
  std::vector<int> low, high;
  for (const QK_UV_t& corner : outline) {
    low.push_back(builder.AddVertex({corner.u, corner.v, 0}));
    high.push_back(builder.AddVertex({corner.u, corner.v, height}));
  }

  const int count = static_cast<int>(outline.size());
  for (int i = 0; i < count; ++i) {
    const int next = (i + 1) % count;
    Tag wall = 0;
    if (const auto arc = arcs.find(i); arc != arcs.end()) {
      // The arcs must be entered before the wall's loop is asked for, or the loop would join the
      // same corners with straight edges.
      builder.AddEdge(low[i], low[next], arc->second.CircleAt(0));
      builder.AddEdge(high[i], high[next], arc->second.CircleAt(height));
      wall = arc->second.Cylinder();
    } else {
      const QK_VECTOR_t from{outline[i].u, outline[i].v, 0};
      const QK_VECTOR_t along = Direction(from, {outline[next].u, outline[next].v, 0});
      // The normal is the direction turned clockwise, which points out of a counter-clockwise
      // outline: a side along (1, 0, 0) gets (0, -1, 0).
      wall = MakePlane({from, {along.y, -along.x, 0}, along});
    }
    builder.AddFace(wall, true, {builder.Through({low[i], low[next], high[next], high[i]})});
  }

  // The bottom is seen from below, so its loop runs backwards, and its face sense is false because
  // the plane's normal points up into the solid.
  std::vector<BodyBuilder::Loop> bottom{builder.Through({low.rbegin(), low.rend()})};
  std::vector<BodyBuilder::Loop> top{builder.Through(high)};
  for (const Round& bore : bores) {
    const auto ring = [&](double z) {
      return builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, bore.CircleAt(z));
    };
    // A ring is used positively by the bottom and negatively by the top. The bore's wall takes the
    // opposite senses, so the two uses of each ring oppose each other.
    bottom.push_back({BodyBuilder::Use(ring(0), true)});
    top.push_back({BodyBuilder::Use(ring(height), false)});
  }
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), false, bottom);
  builder.AddFace(MakePlane(FrameAt({0, 0, height})), true, top);
  // Entry 0 of both lists is the outline, so the ring of bore i is at i + 1.
  for (std::size_t i = 0; i < bores.size(); ++i) {
    builder.AddFace(bores[i].Cylinder(), false,
                    {{BodyBuilder::Use(bottom[i + 1][0].edge, false)},
                     {BodyBuilder::Use(top[i + 1][0].edge, true)}});
  }
  return builder.Build(true);
}

}  // namespace

Tag MakeBlock(double x, double y, double z, const QK_VECTOR_t& corner) {
  return MadeAt(corner, QK_BODY_create_solid_block, x, y, z);
}

Tag MakeCylinder(double radius, double height, const QK_VECTOR_t& base) {
  return MadeAt(base, QK_BODY_create_solid_cyl, radius, height);
}

Tag MakeCone(double base_radius, double height, double semi_angle, const QK_VECTOR_t& base) {
  return MadeAt(base, QK_BODY_create_solid_cone, base_radius, height, semi_angle);
}

Tag MakeSphere(double radius, const QK_VECTOR_t& centre) {
  return MadeAt(centre, QK_BODY_create_solid_sphere, radius);
}

Tag MakeTorus(double major_radius, double minor_radius, const QK_VECTOR_t& centre) {
  return MadeAt(centre, QK_BODY_create_solid_torus, major_radius, minor_radius);
}

Tag MakeRectangle(double x, double y, const QK_VECTOR_t& corner) {
  return MadeAt(corner, QK_BODY_create_sheet_rectangle, x, y);
}

Tag MakeDisc(double radius, const QK_VECTOR_t& centre) {
  return MadeAt(centre, QK_BODY_create_sheet_circle, radius);
}

Tag MakePolygon(const std::vector<QK_VECTOR_t>& corners) {
  return Made(QK_BODY_create_sheet_polygon, static_cast<int>(corners.size()), corners.data());
}

Tag MakePrism(const std::vector<QK_UV_t>& outline, double height) {
  return Extrude(outline, {}, {}, height);
}

Tag MakeCuspedBlock(double size) {
  // With size 3 the arc runs from (2, 2) to (1, 1) about (2, 1). It arrives vertically at the wall
  // x = 1, which makes the cusp, and leaves (2, 2) horizontally, square to the wall x = 2.
  const double s = size / 3;
  const Round floor{{2 * s, s}, s};
  return Extrude({{0, 0},
                  {size, 0},
                  {size, size},
                  {2 * s, size},
                  {2 * s, 2 * s},
                  {s, s},
                  {s, size},
                  {0, size}},
                 {{4, floor}}, {}, size);
}

Tag MakeDrilledBlock(double size, double radius) {
  // The radius must stay below half the size, or the bore reaches the walls.
  const Round bore{{size / 2, size / 2}, radius};
  return Extrude({{0, 0}, {size, 0}, {size, size}, {0, size}}, {}, {bore}, size);
}

Tag MakeFilletedBlock(double size, double radius) {
  // With size 4 and radius 1 the arc runs from corner 2 at (4, 3) to (3, 4) about (3, 3). The
  // radius must be less than the size, or corners coincide.
  const double flat = size - radius;
  const Round fillet{{flat, flat}, radius};
  return Extrude({{0, 0}, {size, 0}, {size, flat}, {flat, size}, {0, size}}, {{2, fillet}}, {},
                 size);
}

Tag MakeKeyholePrism(double size, double width) {
  // With size 10 and width 1 the neck spans x = 4.5 to 5.5 down to y = 6, and the pocket x = 3 to
  // 7 from y = 3 to 6. The width must be below 0.4 of the size, or the neck is no narrower than
  // the pocket.
  const double left = size / 2 - width / 2, right = size / 2 + width / 2;
  const double neck = 0.6 * size, pocket = 0.3 * size;
  return MakePrism({{0, 0},
                    {size, 0},
                    {size, size},
                    {right, size},
                    {right, neck},
                    {size - pocket, neck},
                    {size - pocket, pocket},
                    {pocket, pocket},
                    {pocket, neck},
                    {left, neck},
                    {left, size},
                    {0, size}},
                   size);
}

Tag MakeGridSheet(int columns, int rows, double pitch) {
  BodyBuilder builder;
  for (int row = 0; row <= rows; ++row) {
    for (int column = 0; column <= columns; ++column) {
      builder.AddVertex({column * pitch, row * pitch, 0});
    }
  }
  const Tag plane = MakePlane(FrameAt({}));
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // Vertices were added row by row, columns + 1 to a row. In a 3 by 3 sheet the square at row
      // 1, column 2 has corner 6 and above 10, so its loop is 6, 7, 11, 10.
      const int corner = row * (columns + 1) + column;
      const int above = corner + columns + 1;
      builder.AddFace(plane, true, {builder.Through({corner, corner + 1, above + 1, above})});
    }
  }
  return builder.Build(false);
}

Tag MakePoint(const QK_VECTOR_t& position) {
  const QK_POINT_sf_t form{position};
  return Made(QK_POINT_create, &form);
}

Tag MakeLine(const QK_VECTOR_t& from, const QK_VECTOR_t& towards) {
  const QK_LINE_sf_t form{from, Direction(from, towards)};
  return Made(QK_LINE_create, &form);
}

Tag MakeCircle(const QK_FRAME_t& frame, double radius) {
  const QK_CIRCLE_sf_t form{frame, radius};
  return Made(QK_CIRCLE_create, &form);
}

Tag MakeTetrahedraMeetingAtAVertex() {
  BodyBuilder builder;
  const int apex = builder.AddVertex({0, 0, 0});
  const double k = 1 / std::sqrt(3.0);
  for (const double s : {1.0, -1.0}) {
    const int x = builder.AddVertex({s, 0, 0}), y = builder.AddVertex({0, s, 0});
    const int z = builder.AddVertex({0, 0, s});
    // The loops run anticlockwise seen from outside, which the mirror image turns round.
    const auto face = [&](const QK_FRAME_t& frame, std::vector<int> loop) {
      // Keeps the first vertex and reverses the rest: {apex, y, x} becomes {apex, x, y}.
      if (s < 0) std::reverse(loop.begin() + 1, loop.end());
      builder.AddFace(MakePlane(frame), true, {builder.Through(loop)});
    };
    face({{0, 0, 0}, {0, 0, -s}, {1, 0, 0}}, {apex, y, x});
    face({{0, 0, 0}, {0, -s, 0}, {1, 0, 0}}, {apex, x, z});
    face({{0, 0, 0}, {-s, 0, 0}, {0, 1, 0}}, {apex, z, y});
    face({{s, 0, 0}, {s * k, s * k, s * k}, {k, -k, 0}}, {x, y, z});
  }
  return builder.Build(true);
}

Tag MakePlane(const QK_FRAME_t& frame) {
  const QK_PLANE_sf_t form{frame};
  return Made(QK_PLANE_create, &form);
}

int BodyBuilder::AddVertex(const QK_VECTOR_t& position, double precision) {
  // Kept in step with the vertices, so one index serves both and a straight edge can be made from
  // two indices.
  positions_.push_back(position);
  vertices_.push_back({MakePoint(position), precision});
  return static_cast<int>(vertices_.size()) - 1;
}

int BodyBuilder::AddEdge(int start, int end, Tag curve, double precision) {
  edges_.push_back({start, end, curve, QK_LOGICAL_true, precision});
  // The key has the smaller index first, so the edge is found from either end. A second edge
  // between the same vertices replaces the first in the map, though both stay in the body.
  return edge_between_[std::minmax(start, end)] = static_cast<int>(edges_.size()) - 1;
}

BodyBuilder::Loop BodyBuilder::Through(const std::vector<int>& vertices) {
  Loop loop;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const int from = vertices[i];
    const int to = vertices[(i + 1) % vertices.size()];
    const auto known = edge_between_.find(std::minmax(from, to));
    const int edge = known != edge_between_.end()
                         ? known->second
                         : AddEdge(from, to, MakeLine(positions_[from], positions_[to]));
    // The use is positive when the edge starts where this step does. A wall that creates the edge
    // from 0 to 1 uses it positively, and the bottom, going from 1 to 0, negatively.
    loop.push_back(Use(edge, edges_[edge].start == from));
  }
  return loop;
}

void BodyBuilder::AddFace(Tag surface, bool sense, std::vector<Loop> loops) {
  faces_.push_back({surface, sense, std::move(loops)});
}

Tag BodyBuilder::Build(bool solid) const {
  const auto count = [](const auto& items) { return static_cast<int>(items.size()); };
  // Sized once and not resized, because the face descriptions keep pointers into these vectors
  // until the body is created.
  std::vector<std::vector<QK_LOOP_description_t>> loops(faces_.size());
  std::vector<QK_FACE_description_t> faces;
  for (const Face& face : faces_) {
    // The number of faces described so far is the index of this one, so the loops must be fetched
    // before the face is appended.
    std::vector<QK_LOOP_description_t>& own = loops[faces.size()];
    for (const Loop& loop : face.loops)
      own.push_back({count(loop), loop.data(), QK_BODY_no_vertex});
    faces.push_back({face.surface, face.sense, count(own), own.data()});
  }
  const QK_BODY_description_t description{solid,         count(vertices_), vertices_.data(),
                                          count(edges_), edges_.data(),    count(faces),
                                          faces.data()};
  return Made(QK_BODY_create_from_description, &description);
}

}  // namespace support
