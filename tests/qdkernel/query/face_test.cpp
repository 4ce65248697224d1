// Faces against curves, surfaces and other faces, and as trimmed surfaces.
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/query/face_intersection.h"
#include "qk/face_measures.h"
#include "tests/qdkernel/query/sheets.h"
#include "tests/support/builders.h"

namespace qk {
namespace {

using support::FacesOf;
using support::Take;
using testing::ElementsAre;

// Returns what the stretch of line from -5 to 5 hits, in the order the kernel gives it.
support::Tags Hits(Tag face, const QK_VECTOR_t& from, const QK_VECTOR_t& towards) {
  int count = 0;
  Tag* topols = nullptr;
  EXPECT_OK(QK_FACE_intersect_curve(face, support::MakeLine(from, towards), {-5, 5}, &count,
                                    nullptr, nullptr, nullptr, &topols, nullptr));
  return Take(count, topols);
}

TEST(FaceIntersection, WithACurveNamesWhatIsHit) {
  const Tag face = FacesOf(support::MakeRectangle(1, 1))[0];
  EXPECT_THAT(Hits(face, {0.5, 0.5, 0}, {0.5, 0.5, 1}), ElementsAre(face));
  EXPECT_THAT(Hits(face, {1.5, 0.5, 0}, {1.5, 0.5, 1}), ElementsAre());
  // This line lies in the plane of the face. It is reported by where it enters and leaves, first a
  // vertex and then an edge, and not by the face.
  EXPECT_THAT(
      Hits(face, {0, 0, 0}, {1, 0.5, 0}),
      ElementsAre(support::VertexNear(face, {0, 0, 0}), support::EdgeNear(face, {1, 0.5, 0})));
}

TEST(FaceIntersection, WithABallIsEmptyOnlyWhenTheFaceIsInsideIt) {
  const Face speck(FacesOf(support::MakeRectangle(1e-6, 1e-6, {3, 4, 5}))[0]);
  const auto branches = [&](double radius) {
    // The centre is the middle of the square, whose sides are 5e-7 away and whose corners are
    // about 7.07e-7 away.
    const auto ball = std::make_shared<Sphere>(Frame{{3 + 5e-7, 4 + 5e-7, 5}}, radius);
    const SurfaceIntersection found = IntersectFaceSurface(speck, *ball);
    EXPECT_THAT(found.points, ElementsAre());
    return found.branches.size();
  };
  // Radius 1e-6 reaches past the corners, so nothing is cut. At 6e-7 the circle pokes out through
  // all four sides and leaves four arcs, and at 3e-7 it lies whole within the face.
  EXPECT_EQ(branches(1e-6), 0u);
  EXPECT_EQ(branches(6e-7), 4u);
  EXPECT_EQ(branches(3e-7), 1u);
}

TEST(FaceIntersection, OfTwoFacesIsClippedToBoth) {
  const Tag floor = FacesOf(support::MakeRectangle(1, 1))[0];
  const auto meet = [&](const std::vector<QK_VECTOR_t>& corners) {
    int n_points = 0, n_curves = 0;
    QK_INTERVAL_t* intervals = nullptr;
    EXPECT_OK(QK_FACE_intersect_face(floor, FacesOf(support::MakePolygon(corners))[0], nullptr,
                                     &n_points, nullptr, &n_curves, nullptr, &intervals, nullptr));
    double length = 0;
    for (const QK_INTERVAL_t& part : Take(n_curves, intervals)) length += part.high - part.low;
    // Rounding to 1e-6 lets the tuples be compared exactly.
    return std::tuple(n_points, n_curves, std::round(length * 1e6) / 1e6);
  };
  // At height 0 the triangle spans x from 0.5 to 1.75, and the floor ends at 1, which leaves 0.5.
  // The other two triangles meet the floor just at a tip and at its corner, so they give a point
  // and no curve.
  EXPECT_EQ(meet({{0.5, 0.5, -1}, {3, 0.5, -1}, {0.5, 0.5, 1}}), std::tuple(0, 1, 0.5));
  EXPECT_EQ(meet({{0.5, 0.5, 0}, {1, 0.5, 1}, {0, 0.5, 1}}), std::tuple(1, 0, 0.0));
  EXPECT_EQ(meet({{1, 1, 0}, {2, 1, 0}, {1, 1, 1}}), std::tuple(1, 0, 0.0));
}

TEST(FaceCoincidence, NeedsTheBoundedFacesToMatch) {
  const Tag top = FacesOf(support::MakeBlock(1))[5];
  const auto compare = [&](Tag other) {
    int result = 0;
    EXPECT_OK(QK_FACE_is_coincident(top, other, 1e-5, nullptr, &result, nullptr));
    return result;
  };
  // A gap of 5e-6 is within the tolerance of 1e-5.
  EXPECT_EQ(compare(FacesOf(support::MakeRectangle(1, 1, {0, 0, 1 + 5e-6}))[0]),
            QK_FACE_coincident_same);
  // The underside of a block standing on the first one covers the same square but faces the other
  // way.
  EXPECT_EQ(compare(FacesOf(support::MakeBlock(1, {0, 0, 1}))[4]), QK_FACE_coincident_opposed);
  // Being on the same plane is not enough: this rectangle is 1e-3 short, and the next face has a
  // hole.
  EXPECT_EQ(compare(FacesOf(support::MakeRectangle(1, 0.999, {0, 0, 1}))[0]),
            QK_FACE_coincident_no);
  EXPECT_EQ(compare(support::FaceAt(support::MakeDrilledBlock(1, 0.01), {0.1, 0.1, 1})),
            QK_FACE_coincident_no);
}

TEST(TrimmedSurface, HasChainedCurvesThatRunWithTheSurface) {
  const SurfacePtr twin = std::make_shared<Cylinder>(Frame{}, 1);
  // The triangle crosses the seam at 2 pi, and repeating its first corner lets edge i run from
  // corner i to i + 1.
  const std::vector<Vec2> corners{{5, 0}, {7, 0}, {7, 1}, {5, 0}};
  for (const bool own : {false, true}) {
    for (const bool sense : {false, true}) {
      const SurfacePtr surface = AsSurface(twin->Clone());
      const Face face = MakeFace(
          surface, {UvPath(own ? surface : AsSurface(twin->Clone()), corners)}, sense, !sense);
      Tag copy = kNullTag, *origins = nullptr;
      // Starts as neither 0 nor 1, so an answer left unwritten fails the comparison with sense.
      QK_LOGICAL_t same = 2;
      QK_SURF_trim_data_t trim{};
      ASSERT_OK(QK_FACE_output_surf_trimmed(face.tag(), nullptr, &copy, &same, &trim, nullptr,
                                            nullptr, &origins));
      EXPECT_EQ(same, sense);
      EXPECT_FALSE(SurfaceEntity(copy).body());
      const int count = trim.n_spcurves;
      const auto curves = Take(count, trim.spcurves), fins = Take(count, origins);
      const auto intervals = Take(count, trim.intervals);
      EXPECT_THAT(Take(count, trim.trim_loop), ElementsAre(0, 0, 0));
      Take(count, trim.trim_set);
      for (int i = 0; i < count; ++i) {
        const SpCurve& curve = *CurveEntity(curves[i]).value().As<SpCurve>();
        // The curves must lie on the copy that was handed out, and not on the surface of the face.
        EXPECT_EQ(curve.surface(), SurfaceEntity(copy).shared());
        // The corners are met in the same order for both senses of the face, so the chain follows
        // the surface and not the face.
        EXPECT_LT(Distance(curve.Uv(intervals[i].low), corners[i]), 1e-6);
        EXPECT_LT(Distance(curve.Uv(intervals[i].high), corners[i + 1]), 1e-6);
        EXPECT_EQ(Fin(fins[i]).edge(), face.body().edges()[i]);
      }
    }
  }
}

}  // namespace
}  // namespace qk
