// Sound models for tests, made through the kernel's public interface. Each returns the body.
#pragma once

#include <map>
#include <vector>

#include "qk/primitives.h"
#include "tests/support/inquiries.h"

namespace support {

// From `corner` along the axes. The faces come as low x, high x, low y, high y, low z, high z.
Tag MakeBlock(double x, double y, double z, const QK_VECTOR_t& corner = {});
inline Tag MakeBlock(double size, const QK_VECTOR_t& corner = {}) {
  return MakeBlock(size, size, size, corner);
}

// These stand on `base`, or lie about `centre`, with their axis along z. The curved face is first.
Tag MakeCylinder(double radius, double height, const QK_VECTOR_t& base = {});
Tag MakeCone(double base_radius, double height, double semi_angle, const QK_VECTOR_t& base = {});
Tag MakeSphere(double radius, const QK_VECTOR_t& centre = {});
Tag MakeTorus(double major_radius, double minor_radius, const QK_VECTOR_t& centre = {});

// Sheets of one face. The first two face along z.
Tag MakeRectangle(double x, double y, const QK_VECTOR_t& corner = {});
Tag MakeDisc(double radius, const QK_VECTOR_t& centre = {});
Tag MakePolygon(const std::vector<QK_VECTOR_t>& corners);

// A solid that rises from z = 0 over a counter-clockwise outline. The faces come as the walls, each
// after its corner, then the bottom and the top.
Tag MakePrism(const std::vector<QK_UV_t>& outline, double height);
// A cube from the origin with a bore along z through its middle, the last face, between two rings.
Tag MakeDrilledBlock(double size, double radius);
// A cube from the origin with a slot down the middle of its side at y = size, a third as wide as
// the cube, whose floor is a quarter round that meets one wall of the slot tangentially, in a cusp,
// and the other at a right angle.
Tag MakeCuspedBlock(double size);
// A cube from the origin whose edge at x = y = size is rounded. The round is the third face.
Tag MakeFilletedBlock(double size, double radius);
// A square prism from the origin, `size` across and high, with a keyhole cut into it from its side
// at y = size: a neck `width` across and down to y = 0.6 size, about x = size / 2, that opens into
// a wide pocket. The walls of the neck face each other across the width, and no short edge joins
// them.
Tag MakeKeyholePrism(double size, double width);
// A sheet in z = 0 of `columns` by `rows` squares, row by row, all on one plane.
Tag MakeGridSheet(int columns, int rows, double pitch);
// Two unit tetrahedra, one on each side of the origin, sharing just the vertex there: a solid that
// is not manifold.
Tag MakeTetrahedraMeetingAtAVertex();

// Orphan geometry.
Tag MakePoint(const QK_VECTOR_t& position);
Tag MakeLine(const QK_VECTOR_t& from, const QK_VECTOR_t& towards);
Tag MakeCircle(const QK_FRAME_t& frame, double radius);
Tag MakePlane(const QK_FRAME_t& frame);
// The frame at `location` whose axes are those of space.
inline QK_FRAME_t FrameAt(const QK_VECTOR_t& location) { return {location, {0, 0, 1}, {1, 0, 0}}; }

// Puts any body together, piece by piece. Vertices and edges are known by the indices returned.
class BodyBuilder {
 public:
  using Loop = std::vector<QK_FIN_description_t>;

  int AddVertex(const QK_VECTOR_t& position, double precision = 0);
  // The curve runs with the edge. QK_BODY_no_vertex twice gives a ring.
  int AddEdge(int start, int end, Tag curve, double precision = 0);
  // The loop through the vertices, on the edges that join them already or else on new straight
  // ones.
  Loop Through(const std::vector<int>& vertices);
  static QK_FIN_description_t Use(int edge, bool positive) { return {edge, positive, 0, 1}; }
  void AddFace(Tag surface, bool sense, std::vector<Loop> loops);

  Tag Build(bool solid) const;

 private:
  struct Face {
    Tag surface;
    bool sense;
    std::vector<Loop> loops;
  };

  std::vector<QK_VECTOR_t> positions_;
  std::vector<QK_VERTEX_description_t> vertices_;
  std::vector<QK_EDGE_description_t> edges_;
  std::map<std::pair<int, int>, int> edge_between_;
  std::vector<Face> faces_;
};

}  // namespace support
