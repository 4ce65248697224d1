/*
 * Describes a solid as lists of vertices, edges and faces that refer to each other by index, has
 * the kernel make it in one call, then takes it apart into one sheet body per face. Each of those
 * sheets is put on a B-surface and shifted, and a thin strip is added, so the block's 8 faces give
 * 9 bodies. An edge is entered once and shared by the two loops that use it, which is what closes
 * the solid. The kernel's session must be running already.
 */
#include "part.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace demo {
namespace {

using repair::Check;
using repair::Tags;

constexpr double kSize = 40;           // the block's side; lengths are metres, as everywhere
constexpr double kFilletRadius = 8;    // the rounded edge, upright at the far corner
constexpr double kHoleRadius = 6;      // the hole drilled through the middle, top to bottom
// Two sheets moved opposite ways along one axis end 4e-6 apart, still within the 1e-5 that the
// demo takes as its tolerance, so twice this value has to stay below that.
constexpr double kGap = 2e-6;          // how far each sheet is moved, below the tolerance
constexpr double kSliverWidth = 5e-7;  // a strip an exchange file left between two sheets

template <class Form, class Create>
QK_ENTITY_t Made(Create create, const Form& form) {
  QK_ENTITY_t made = QK_ENTITY_null;
  Check(create(&form, &made));
  return made;
}

QK_FRAME_t FrameAt(const QK_VECTOR_t& location) { return {location, {0, 0, 1}, {1, 0, 0}}; }

// Puts a body together from its vertices, edges and faces, each known by its index.
class BodyBuilder {
 public:
  using Loop = std::vector<QK_FIN_description_t>;

  // The position is kept beside the kernel's point because Line needs coordinates and the
  // description has only a tag. Both lists grow together, so one index serves both.
  int AddVertex(const QK_VECTOR_t& position) {
    positions_.push_back(position);
    vertices_.push_back({Made(QK_POINT_create, QK_POINT_sf_t{position}), 0});
    return static_cast<int>(vertices_.size()) - 1;
  }

  // The key is the pair in ascending order, so an edge is found from either end, and two vertices
  // can have one edge between them. The two rings share a key, so they are reached by the returned
  // index instead.
  int AddEdge(int start, int end, QK_ENTITY_t curve) {
    edges_.push_back({start, end, curve, QK_LOGICAL_true, 0});
    return edge_between_[std::minmax(start, end)] = static_cast<int>(edges_.size()) - 1;
  }

  // The loop through the vertices, on the edges that join them already or else on new lines.
  Loop Through(const std::vector<int>& vertices) {
    Loop loop;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const int from = vertices[i], to = vertices[(i + 1) % vertices.size()];
      const auto known = edge_between_.find(std::minmax(from, to));
      const int edge =
          known != edge_between_.end() ? known->second : AddEdge(from, to, Line(from, to));
      // Positive where the loop runs from the edge's start to its end. Wall 0 makes the upright
      // from low[1] to high[1] and runs up it; wall 1 comes down from high[1], finds the same edge
      // and uses it negatively.
      loop.push_back(Use(edge, edges_[edge].start == from));
    }
    return loop;
  }

  static QK_FIN_description_t Use(int edge, bool positive) { return {edge, positive, 0, 1}; }

  void AddFace(QK_ENTITY_t surface, bool sense, std::vector<Loop> loops) {
    faces_.push_back({surface, sense, std::move(loops)});
  }

  QK_BODY_t Build() const {
    const auto count = [](const auto& items) { return static_cast<int>(items.size()); };
    // Given its full size first, since the face descriptions point into the inner lists. In the
    // loop faces.size() is the index of the face in hand, which is pushed last.
    std::vector<std::vector<QK_LOOP_description_t>> loops(faces_.size());
    std::vector<QK_FACE_description_t> faces;
    for (const Face& face : faces_) {
      std::vector<QK_LOOP_description_t>& own = loops[faces.size()];
      for (const Loop& loop : face.loops)
        own.push_back({count(loop), loop.data(), QK_BODY_no_vertex});
      faces.push_back({face.surface, face.sense, count(own), own.data()});
    }
    const QK_BODY_description_t description{QK_LOGICAL_true, count(vertices_), vertices_.data(),
                                            count(edges_),   edges_.data(),    count(faces),
                                            faces.data()};
    QK_BODY_t body = QK_ENTITY_null;
    Check(QK_BODY_create_from_description(&description, &body));
    return body;
  }

 private:
  struct Face {
    QK_ENTITY_t surface;
    bool sense;
    std::vector<Loop> loops;
  };

  QK_ENTITY_t Line(int from, int to) const {
    // The vertices must lie apart: their distance is the divisor that gives the line a unit
    // direction.
    const QK_VECTOR_t a = positions_[from], b = positions_[to];
    const double length = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
    const QK_VECTOR_t along{(b.x - a.x) / length, (b.y - a.y) / length, (b.z - a.z) / length};
    return Made(QK_LINE_create, QK_LINE_sf_t{a, along});
  }

  std::vector<QK_VECTOR_t> positions_;
  std::vector<QK_VERTEX_description_t> vertices_;
  std::vector<QK_EDGE_description_t> edges_;
  std::map<std::pair<int, int>, int> edge_between_;
  std::vector<Face> faces_;
};

QK_ENTITY_t Plane(const QK_FRAME_t& frame) { return Made(QK_PLANE_create, QK_PLANE_sf_t{frame}); }
QK_ENTITY_t Circle(QK_UV_t centre, double radius, double z) {
  return Made(QK_CIRCLE_create, QK_CIRCLE_sf_t{FrameAt({centre.u, centre.v, z}), radius});
}
QK_ENTITY_t Cylinder(QK_UV_t centre, double radius) {
  return Made(QK_CYL_create, QK_CYL_sf_t{FrameAt({centre.u, centre.v, 0}), radius});
}

// The solid: a square block, its edge at the far corner rounded, drilled through the middle.
QK_BODY_t MakeDrilledFilletedBlock() {
  // Here flat is 32, so side 2 of the outline runs from (40, 32) to (32, 40), round a centre at
  // (32, 32). The corners go anticlockwise seen from above, and the walls' normals and the loops
  // rely on that.
  const double flat = kSize - kFilletRadius;
  const QK_UV_t fillet{flat, flat}, hole{kSize / 2, kSize / 2};
  const std::vector<QK_UV_t> outline{{0, 0}, {kSize, 0}, {kSize, flat}, {flat, kSize}, {0, kSize}};
  constexpr int kArcSide = 2;

  BodyBuilder builder;
  std::vector<int> low, high;
  for (const QK_UV_t& corner : outline) {
    low.push_back(builder.AddVertex({corner.u, corner.v, 0}));
    high.push_back(builder.AddVertex({corner.u, corner.v, kSize}));
  }
  const int count = static_cast<int>(outline.size());
  for (int i = 0; i < count; ++i) {
    const int next = (i + 1) % count;
    QK_ENTITY_t wall = QK_ENTITY_null;
    if (i == kArcSide) {
      // The arcs are entered before Through asks for this side, or it would join the same vertices
      // with straight lines.
      builder.AddEdge(low[i], low[next], Circle(fillet, kFilletRadius, 0));
      builder.AddEdge(high[i], high[next], Circle(fillet, kFilletRadius, kSize));
      wall = Cylinder(fillet, kFilletRadius);
    } else {
      const double du = outline[next].u - outline[i].u, dv = outline[next].v - outline[i].v;
      const double length = std::hypot(du, dv);
      const QK_VECTOR_t along{du / length, dv / length, 0};
      // The normal is the side's direction turned a quarter clockwise, which points out of the
      // block: side 0 runs along (1, 0) and gets (0, -1).
      wall = Plane({{outline[i].u, outline[i].v, 0}, {along.y, -along.x, 0}, along});
    }
    builder.AddFace(wall, true, {builder.Through({low[i], low[next], high[next], high[i]})});
  }

  const int bottom_ring =
      builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, Circle(hole, kHoleRadius, 0));
  const int top_ring =
      builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, Circle(hole, kHoleRadius, kSize));
  // The plane's normal points up into the solid, so the sense is false and the corners are taken
  // in reverse. The ring runs the opposite way to the outer loop, and the hole's own face uses it
  // the other way again.
  builder.AddFace(
      Plane(FrameAt({0, 0, 0})), false,
      {builder.Through({low.rbegin(), low.rend()}), {BodyBuilder::Use(bottom_ring, true)}});
  builder.AddFace(Plane(FrameAt({0, 0, kSize})), true,
                  {builder.Through(high), {BodyBuilder::Use(top_ring, false)}});
  builder.AddFace(Cylinder(hole, kHoleRadius), false,
                  {{BodyBuilder::Use(bottom_ring, false)}, {BodyBuilder::Use(top_ring, true)}});
  return builder.Build();
}

// Puts the sheet's one face on a B-surface of its own surface, as an exchange file brings it.
void MakeSpline(QK_BODY_t sheet) {
  const QK_FACE_t face = repair::Ask(QK_BODY_ask_faces, sheet).front();
  QK_SURF_t surface = QK_ENTITY_null;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  QK_UVBOX_t box{};
  Check(QK_FACE_ask_oriented_surf(face, &surface, &sense));
  // A plane or a cylinder is unbounded, so the B-surface is made only over the parameters that the
  // face covers.
  Check(QK_FACE_find_uvbox(face, &box));
  const QK_SURF_make_bsurf_2_o_t options = QK_SURF_make_bsurf_2_o_default();
  int accuracy = 0, level = 0;
  double deviation = 0;
  QK_BSURF_t spline = QK_ENTITY_null;
  Check(QK_SURF_make_bsurf_2(surface, box, &options, &accuracy, &spline, &deviation, &level));
  const QK_FACE_replace_surfs_o_t replace = QK_FACE_replace_surfs_o_default();
  QK_TOPOL_track_r_t tracking{};
  QK_TOPOL_local_r_t result{};
  Check(QK_FACE_replace_surfs_3(1, &face, &spline, &sense, options.tolerance, &replace, &tracking,
                                &result));
  QK_TOPOL_track_r_f(&tracking);
  QK_TOPOL_local_r_f(&result);
}

}  // namespace

Tags MakeLooseDrilledBlock() {
  const QK_BODY_t solid = MakeDrilledFilletedBlock();
  Tags sheets;
  int index = 0;
  for (const QK_FACE_t face : repair::Ask(QK_BODY_ask_faces, solid)) {
    QK_BODY_t& sheet = sheets.emplace_back();
    Check(QK_FACE_make_sheet_body(1, &face, &sheet));
    MakeSpline(sheet);
    // Each sheet goes its own way: along, across or up, forwards or back.
    const double way = (index % 2 == 0 ? kGap : -kGap);
    // Face 0 goes forwards along x, 1 back along y, 2 up, 3 back along x, 4 forwards along y and 5
    // down; 6 and 7 repeat 0 and 1.
    const QK_VECTOR_t shift{index % 3 == 0 ? way : 0, index % 3 == 1 ? way : 0,
                            index % 3 == 2 ? way : 0};
    Check(QK_BODY_force_shift(sheet, shift));
    ++index;
  }
  // The solid has to last until here, as each sheet is made from one of its faces.
  Check(QK_ENTITY_delete(1, &solid));

  // The sliver: a strip along the block's front bottom edge, in the plane of the bottom face.
  const QK_VECTOR_t strip[] = {
      {0, 0, 0}, {kSize, 0, 0}, {kSize, kSliverWidth, 0}, {0, kSliverWidth, 0}};
  QK_BODY_t& sliver = sheets.emplace_back();
  // This sheet stays flat and unmoved. Its width is a twentieth of the demo's tolerance.
  Check(QK_BODY_create_sheet_polygon(4, strip, &sliver));
  return sheets;
}

}  // namespace demo
