/*
 * Makes new bodies from plain API arguments: solids and sheets of simple shape, bodies round one
 * curve or point, and bodies spelled out in a description. Each entry point works in a lambda
 * given to Entry and passes the finished body to HandBack. Shapes given by lengths check them with
 * SizeArg, then leave the building to a Make routine. DescribedBody puts its topology together
 * itself, in an order set by the indices that refer from one list to another.
 */
#include "qk/primitives.h"

#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/entry/topol/arguments.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/construction.h"
#include "qdkernel/topol/shells.h"

using namespace qk;

namespace {

// Returns the length unchanged, so that a check can stand where the value is used. Zero and
// negative lengths fail the first test, and a NaN fails the second.
double SizeArg(double size) {
  Require(FromApi(size) > kLinearResolution && size <= 2 * kSizeLimit, QK_ERROR_bad_value);
  return size;
}

Frame PlacementArg(const QK_FRAME_t* frame) { return frame ? FrameArg(*frame) : Frame(); }

// The new body is made from the entity itself, not from a description of it, so geometry that
// already has a body is refused.
template <class T>
T OrphanArg(Tag tag) {
  const T geom = Arg<T>(tag);
  Require(!geom.body(), QK_ERROR_has_parent, tag);
  return geom;
}

// Builds what a description says, refusing indices that name nothing.
class DescribedBody {
 public:
  explicit DescribedBody(const QK_BODY_description_t& description) {
    // Edges name vertices by index and fins name edges by index, so each list must be complete
    // before the next is read. Shells are regrouped last, when all the faces are in place.
    for (const auto& vertex : ArrayArg(description.n_vertices, description.vertices)) Add(vertex);
    for (const auto& edge : ArrayArg(description.n_edges, description.edges)) Add(edge);
    for (const auto& face : ArrayArg(description.n_faces, description.faces)) Add(face);
    RegroupShells(body_, description.solid);
  }

  Body body() const { return body_; }

 private:
  template <class T>
  static T At(const std::vector<T>& items, int index) {
    // With three items, 0 to 2 pass while -1 and 3 are refused; with none, every index is refused.
    Require(index >= 0 && index < std::ssize(items), QK_ERROR_bad_value);
    return items[index];
  }

  void Add(const QK_VERTEX_description_t& given) {
    const Vertex vertex = vertices_.emplace_back(Vertex::Create(body_));
    vertex.set_precision(PrecisionArg(given.precision));
    if (given.point) AttachPoint(vertex, GeometryArgFor<PointEntity>(body_, given.point));
  }

  void Add(const QK_EDGE_description_t& given) {
    // Only an edge with neither end is a ring. If just one end is QK_BODY_no_vertex, both values
    // go through At as ordinary indices.
    const bool ring = given.start == QK_BODY_no_vertex && given.end == QK_BODY_no_vertex;
    const Edge edge = edges_.emplace_back(
        ring ? Edge::Create(body_, {}, {})
             : Edge::Create(body_, At(vertices_, given.start), At(vertices_, given.end)));
    edge.set_precision(PrecisionArg(given.precision));
    if (given.curve)
      AttachCurve(edge, GeometryArgFor<CurveEntity>(body_, given.curve), given.sense);
  }

  void Add(const QK_FACE_description_t& given) {
    const Face face = Face::Create(body_);
    if (given.surf)
      AttachSurface(face, GeometryArgFor<SurfaceEntity>(body_, given.surf), given.sense);
    for (const auto& loop : ArrayArg(given.n_loops, given.loops)) Add(face, loop);
  }

  void Add(Face face, const QK_LOOP_description_t& given) {
    const auto described = ArrayArg(given.n_fins, given.fins);
    std::vector<EdgeUse> uses;
    for (const auto& fin : described) uses.push_back({At(edges_, fin.edge), fin.positive != 0});
    const Loop loop = AddLoop(face, uses);
    // A loop without fins consists of a single vertex, so only then is given.vertex read, and it
    // must be a valid index.
    if (uses.empty()) loop.set_isolated_vertex(At(vertices_, given.vertex));

    const std::vector<Fin> fins = loop.fins();
    // Fins exist only once AddLoop has run, so their curves need this second pass. It pairs fin i
    // with description i, which relies on the loop keeping the order of `uses`.
    for (std::size_t i = 0; i < fins.size(); ++i) {
      if (!described[i].curve) continue;
      const auto curve = GeometryArgFor<CurveEntity>(body_, described[i].curve);
      AttachCurveOver(fins[i], curve, described[i].sense, curve.value().interval());
    }
  }

  Body body_ = Body::Create();
  // Kept in the order of the description, so that a position here is the index that edges and
  // loops use. Faces need no such list, as nothing refers to them by index.
  std::vector<Vertex> vertices_;
  std::vector<Edge> edges_;
};

}  // namespace

QK_ERROR_code_t QK_BODY_create_solid_block(double x, double y, double z, const QK_FRAME_t* frame,
                                           QK_BODY_t* body) {
  return Entry(__func__, [&] {
    HandBack(MakeSolidBlock(PlacementArg(frame), {SizeArg(x), SizeArg(y), SizeArg(z)}), body);
  });
}

QK_ERROR_code_t QK_BODY_create_solid_cyl(double radius, double height, const QK_FRAME_t* frame,
                                         QK_BODY_t* body) {
  return Entry(__func__, [&] {
    // A cylinder is the cone whose semi-angle is 0, a value that QK_BODY_create_solid_cone itself
    // refuses.
    HandBack(MakeSolidCone(PlacementArg(frame), SizeArg(radius), SizeArg(height), 0), body);
  });
}

QK_ERROR_code_t QK_BODY_create_solid_cone(double radius, double height, double semi_angle,
                                          const QK_FRAME_t* frame, QK_BODY_t* body) {
  return Entry(__func__, [&] {
    Require(semi_angle > kAngularResolution && semi_angle < kHalfPi - kAngularResolution,
            QK_ERROR_bad_value);
    // Exactly 0 is let past SizeArg, which would refuse it; any other radius must be a proper
    // size.
    const double base = radius == 0 ? 0 : SizeArg(radius);
    HandBack(MakeSolidCone(PlacementArg(frame), base, SizeArg(height), semi_angle), body);
  });
}

QK_ERROR_code_t QK_BODY_create_solid_sphere(double radius, const QK_FRAME_t* frame,
                                            QK_BODY_t* body) {
  return Entry(__func__, [&] {
    HandBack(MakeSolidInside(std::make_shared<Sphere>(PlacementArg(frame), SizeArg(radius))), body);
  });
}

QK_ERROR_code_t QK_BODY_create_solid_torus(double major_radius, double minor_radius,
                                           const QK_FRAME_t* frame, QK_BODY_t* body) {
  return Entry(__func__, [&] {
    // Called only for its checks: the inner calls test each radius, the outer one their
    // difference. Radii of 2 and 2 differ by 0 and are refused, as is a minor radius above the
    // major one, since such a torus would meet itself.
    SizeArg(SizeArg(major_radius) - SizeArg(minor_radius));
    HandBack(
        MakeSolidInside(std::make_shared<Torus>(PlacementArg(frame), major_radius, minor_radius)),
        body);
  });
}

QK_ERROR_code_t QK_BODY_create_sheet_rectangle(double x, double y, const QK_FRAME_t* frame,
                                               QK_BODY_t* body) {
  return Entry(__func__, [&] {
    // The frame's origin is a corner, not the centre: x = 2 and y = 1 give (0,0), (2,0), (2,1),
    // (0,1). The list is evaluated left to right, so x and y are each checked at their first use.
    std::array<Vec3, 4> corners{{{0, 0, 0}, {SizeArg(x), 0, 0}, {x, SizeArg(y), 0}, {0, y, 0}}};
    for (Vec3& corner : corners) corner = PlacementArg(frame).ToWorld(corner);
    HandBack(MakeSheetPolygon(corners), body);
  });
}

QK_ERROR_code_t QK_BODY_create_sheet_circle(double radius, const QK_FRAME_t* frame,
                                            QK_BODY_t* body) {
  return Entry(__func__,
               [&] { HandBack(MakeSheetDisc(PlacementArg(frame), SizeArg(radius)), body); });
}

QK_ERROR_code_t QK_BODY_create_sheet_polygon(int n_corners, const QK_VECTOR_t* corners,
                                             QK_BODY_t* body) {
  return Entry(__func__, [&] {
    std::vector<Vec3> positions;
    for (const QK_VECTOR_t& corner : ArrayArg(n_corners, corners))
      positions.push_back(FromApi(corner));
    HandBack(MakeSheetPolygon(positions), body);
  });
}

QK_ERROR_code_t QK_CURVE_make_wire_body(QK_CURVE_t curve, QK_INTERVAL_t interval, QK_BODY_t* body) {
  return Entry(__func__, [&] {
    HandBack(MakeWireBody(OrphanArg<CurveEntity>(curve), FromApi(interval)), body);
  });
}

QK_ERROR_code_t QK_POINT_make_minimum_body(QK_POINT_t point, QK_BODY_t* body) {
  return Entry(__func__, [&] { HandBack(MakeMinimumBody(OrphanArg<PointEntity>(point)), body); });
}

QK_ERROR_code_t QK_BODY_create_from_description(const QK_BODY_description_t* description,
                                                QK_BODY_t* body) {
  return Entry(__func__, [&] { HandBack(DescribedBody(Pointee(description)).body(), body); });
}
