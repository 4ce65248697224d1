/*
 * Tests that draw new edges on faces, by parameter lines, by curves lying on the surface and by
 * curves projected along normals, and tests that repair faulty faces. Most build a small body with
 * known measures, apply one or more calls from calls.h, and compare counts, areas or volumes
 * worked out by hand. ExpectSound then checks the links and the faults of the result. Several
 * tests apply their calls in sequence to one body, so the expected values depend on the order of
 * the steps.
 */
#include <numbers>

#include "qk/derived_geom.h"
#include "qk/topology.h"
#include "tests/qdkernel/imprint/calls.h"
#include "tests/support/builders.h"
#include "tests/support/linkage.h"
#include "tests/support/models.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

using testing::IsEmpty;
using testing::SizeIs;

constexpr double kPi = std::numbers::pi;
constexpr int kU = QK_direction_u, kV = QK_direction_v;

void ExpectSound(Tag body) {
  EXPECT_TRUE(IsLinked(body));
  EXPECT_THAT(FaultsOf(body), IsEmpty());
}

TEST(SplitAtParam, OpensAndThenPartsFacesThatWrap) {
  // One cut, made on top of those before it. The count is of all pieces of the first face so far;
  // the other faces of the body, such as the caps of a cylinder, are left out.
  struct Cut {
    int direction;
    double param;
    std::size_t faces_after;
  };
  // In the first case the cut at u = 0 only opens the wall, leaving one face. The cut at 3 pi,
  // which is pi after one full turn, parts it in two, v = 1 makes four, and v = 5 misses a wall of
  // height 2.
  const struct {
    Tag body;
    std::vector<Cut> cuts;
  } cases[] = {
      {MakeCylinder(1, 2), {{kU, 0, 1}, {kU, 3 * kPi, 2}, {kV, 1, 4}, {kV, 5, 4}}},
      {MakeCylinder(1, 2), {{kV, 1, 2}, {kU, 1, 2}, {kU, 1, 2}}},
      {MakeCone(0, 1, 0.5), {{kU, 0, 1}, {kU, kPi, 2}, {kU, 1, 3}, {kV, 0.5, 6}}},
      {MakeCone(0, 1, 0.5), {{kV, 0.5, 2}, {kU, 2, 2}}},
      {MakeSphere(1), {{kU, 0, 1}, {kU, kPi, 2}, {kV, 0.3, 4}, {kV, kPi / 2, 4}}},
      {MakeSphere(1), {{kU, 1, 1}, {kV, 0, 2}}},
      {MakeSphere(1), {{kV, -1, 2}, {kV, 1, 3}, {kU, 0, 3}}},
      {MakeTorus(2, 1), {{kU, 0, 1}, {kV, kPi, 1}, {kU, kPi, 2}, {kV, 0, 4}}},
      {MakeTorus(2, 1), {{kV, 1, 1}, {kV, -1, 2}, {kV, 2, 3}, {kU, 1, 3}}},
  };
  for (const auto& [body, cuts] : cases) {
    SCOPED_TRACE(body);
    const double volume = VolumeOf(body);
    Tags pieces{FacesOf(body).front()};
    for (const Cut& cut : cuts) {
      // Loops over a copy, since `pieces` grows inside the loop. It also keeps the faces made by
      // this cut from being cut again by it.
      for (const Tag piece : Tags(pieces)) {
        for (const Tag face : SplitAt(piece, cut.direction, cut.param).faces)
          pieces.push_back(face);
      }
      EXPECT_THAT(pieces, SizeIs(cut.faces_after));
      ExpectSound(body);
      // Splitting adds edges without moving any surface, so the volume must hold after every cut.
      EXPECT_NEAR(VolumeOf(body), volume, 1e-7 * volume);
    }
  }
}

// The wall reaches from v = 0 to v = 2. The line at 3 misses it, while the line at 2 runs along
// the rim, so that old edge is reported and the wall still has two edges.
TEST(SplitAtParam, ListsOldEdgesOnTheLineAndNoneForAMiss) {
  const Tag face = FacesOf(MakeCylinder(1, 2)).front();
  EXPECT_THAT(SplitAt(face, kV, 3).edges, IsEmpty());
  EXPECT_THAT(SplitAt(face, kV, 2).edges, testing::ElementsAre(testing::AnyOfArray(EdgesOf(face))));
  EXPECT_THAT(EdgesOf(face), SizeIs(2));
}

TEST(ImprintCurve, SharesHolesOutAndCopesWithTouchingThem) {
  // The hole has radius 0.2 about the middle of a unit square, so its area is 0.04 pi. The line at
  // 0.5 is interrupted by the hole and leaves half of it below, 0.02 pi. The line at 0.7 just
  // touches the hole, which breaks it into two edges with the whole hole below. The lines at 0.1
  // and 0.9 stay clear and give one edge.
  const struct {
    double y;
    std::size_t edges;
    double area_below;
  } cases[] = {{0.1, 1, 0.1},
               {0.5, 2, 0.5 - 0.02 * kPi},
               {0.7, 2, 0.7 - 0.04 * kPi},
               {0.9, 1, 0.9 - 0.04 * kPi}};
  for (const auto& [y, edges, area_below] : cases) {
    const Tag block = MakeDrilledBlock(1, 0.2);
    // The line's interval overruns the unit square by 1 at both ends, so the imprint has to stop
    // at the border. The point (0.05, 0.05) lies below all four lines and picks the same side
    // before and after.
    const Imprinted made = Imprint(QK_FACE_imprint_curve, FaceAt(block, {0.05, 0.05, 1}),
                                   MakeLine({0, y, 1}, {1, y, 1}), QK_INTERVAL_t{-1, 2});
    EXPECT_THAT(made.edges, SizeIs(edges));
    EXPECT_THAT(made.faces, SizeIs(1));
    EXPECT_NEAR(AreaOf(FaceAt(block, {0.05, 0.05, 1})), area_below, 1e-8);
    ExpectSound(block);
  }
}

TEST(ImprintCurve, GrowsSpursAndIslandsIntoAFace) {
  const Tag sheet = MakeRectangle(4, 4), face = FacesOf(sheet).front();
  const auto draw = [&](const QK_VECTOR_t& from, const QK_VECTOR_t& towards, double length) {
    const Tags faces =
        Imprint(QK_FACE_imprint_curve, face, MakeLine(from, towards), QK_INTERVAL_t{0, length})
            .faces;
    ExpectSound(sheet);
    return faces;
  };
  // A segment from (1, 1) to (2, 1) that touches nothing: an edge appears but the face stays
  // whole.
  EXPECT_THAT(draw({1, 1, 0}, {2, 1, 0}, 1), IsEmpty());
  // Starts on the border and passes through the end of the first segment at (1, 1), then stops at
  // (1, 1.5) inside the face. Still nothing is enclosed.
  EXPECT_THAT(draw({1, 0, 0}, {1, 1, 0}, 1.5), IsEmpty());
  // Runs from (2, 1) down over the border at y = 0 and closes the unit square between x = 1 and x
  // = 2. The piece from (1, 1) to (1, 1.5) stays behind as a spur.
  const Tags square = draw({2, 1, 0}, {2, 0, 0}, 3);
  ASSERT_THAT(square, SizeIs(1));
  EXPECT_NEAR(AreaOf(square[0]), 1, 1e-9);

  const Tags disc = Imprint(QK_FACE_imprint_curve, face, MakeCircle(FrameAt({3, 3, 0}), 0.5),
                            QK_INTERVAL_t{0, 2 * kPi})
                        .faces;
  ASSERT_THAT(disc, SizeIs(1));
  EXPECT_THAT(VerticesOf(disc[0]), IsEmpty());
  // What is left of the 4 by 4 sheet: 16 less the square of 1 and the disc of pi / 4. The original
  // tag stays with this remainder.
  EXPECT_NEAR(AreaOf(face), 15 - kPi / 4, 1e-8);

  // The line lies at height 1 above the sheet, so the call must fail, and the text of the body
  // shows that it left nothing behind.
  const std::string before = TextOf(sheet);
  EXPECT_EQ(QK_FACE_imprint_curve(face, MakeLine({0, 0, 1}, {1, 1, 1}), {0, 1}, nullptr, nullptr,
                                  nullptr, nullptr),
            QK_ERROR_not_on_surface);
  EXPECT_EQ(TextOf(sheet), before);
}

TEST(ImprintCurve, BoundsALooplessFaceAtTheBorderOfItsSurface) {
  const Tag surface = MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0.5}}});
  BodyBuilder builder;
  builder.AddFace(surface, true, {});
  const Tag sheet = builder.Build(false), face = FacesOf(sheet).front();
  Tags cut_off;
  for (const auto make : {QK_SURF_make_curve_u_isoparam, QK_SURF_make_curve_v_isoparam}) {
    for (const double param : {0.0, 1.0}) {
      Tag side = QK_ENTITY_null;
      ASSERT_OK(make(surface, param, &side));
      // Overwritten on each pass, so it ends with the faces from the fourth side, the one that
      // completes the border.
      cut_off = Imprint(QK_FACE_imprint_curve, face, side, QK_INTERVAL_t{0, 1}).faces;
    }
  }
  ASSERT_THAT(cut_off, SizeIs(1));
  EXPECT_OK(QK_FACE_delete_from_sheet_body(cut_off[0]));
  // One face, four edges and four vertices remain once the part beyond the border is gone.
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 4, 4}));
  ExpectSound(sheet);
}

TEST(ImprintByNormals, FollowsACurveThatOverrunsTheSurface) {
  const Tag sheet = SheetOn(MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0.5}}}));
  const Tag face = FacesOf(sheet).front();
  const double area = AreaOf(sheet);
  // Its x runs from -1 to 2 while the surface covers 0 to 1, so both ends hang over.
  const Tag curve = MakeBezierCurve(3, {-1, 0.2, 0, 0.5, 0.9, 0.2, 2, 0.2, 0.2});
  const QK_INTERVAL_t whole{0, 1};
  QK_TOPOL_track_r_t tracking{};
  ASSERT_OK(QK_FACE_imprint_cus_normal(1, &face, 1, &curve, &whole, 1e-5, nullptr, &tracking));
  const Tags products = ProductsOf(tracking);
  ASSERT_THAT(products, SizeIs(2));
  // The first product is the new edge and the second the new face. The edge must lie between that
  // face and the old one.
  EXPECT_THAT(FacesOf(products[0]), testing::UnorderedElementsAre(face, products[1]));
  EXPECT_NEAR(AreaOf(sheet), area, 1e-7);
  ExpectSound(sheet);
}

TEST(ImprintByNormals, GivesAnEdgeThatRunsWithTheCurve) {
  const Tag cylinder = MakeCylinder(1, 2);
  Tag sheet = QK_ENTITY_null;
  ASSERT_OK(QK_FACE_make_sheet_body(1, FacesOf(cylinder).data(), &sheet));
  const Tag curve = MakeBezierCurve(3, {1.1, 0.5, 0.5, 1.2, 0, 1, 1.1, -0.5, 1.5});
  const QK_INTERVAL_t whole{0, 1};
  const Imprinted made = Imprint(QK_BODY_imprint_curves_normal, sheet, 1, &curve, &whole, 1e-6);
  ASSERT_THAT(made.edges, SizeIs(1));
  EXPECT_EQ(ClassOf(Ask(QK_EDGE_ask_curve, made.edges[0])), QK_CLASS_spcurve);
  // The normals of the cylinder are horizontal, so projection keeps heights. The curve starts at z
  // = 0.5 and ends at z = 1.5; an edge running the other way would show 1.5 here.
  EXPECT_NEAR(PositionOf(VerticesOf(made.edges[0]).front()).z, 0.5, 1e-6);
  ExpectSound(sheet);
}

TEST(FaceRepair, PartsAFaceAlongItsCreases) {
  // Of degree 1 across the creases: the profile goes up to height 1, down to 0 and then level,
  // with breaks at x = 1 and x = 2. The strips have areas of sqrt 2, sqrt 2 and 1.
  const Tag sheet = SheetOn(MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}},
                                               {{1, 0, 1}, {1, 1, 1}},
                                               {{2, 0, 0}, {2, 1, 0}},
                                               {{3, 0, 0}, {3, 1, 0}}}));
  ASSERT_THAT(FaultsOf(sheet), testing::Contains(QK_check_tangent_break));
  const Tags pieces = Repair(FacesOf(sheet).front());
  EXPECT_THAT(pieces, testing::UnorderedElementsAreArray(FacesOf(sheet)));
  // Three strips in a row have 3 * 3 + 1 = 10 edges, as neighbours share one, and 8 vertices.
  EXPECT_EQ(CountsOf(sheet), (Counts{3, 10, 8}));
  EXPECT_NEAR(AreaOf(sheet), 1 + 2 * std::numbers::sqrt2, 1e-8);
  ExpectSound(sheet);
}

TEST(FaceRepair, KeepsOnlyThePartOfALoopedSurfaceThatTheFaceNeeds) {
  // The cubic profile crosses itself where x = 1, at parameters of about 0.17 and 0.83.
  const auto looped = [] {
    return MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}},
                              {{3, 0, 2}, {3, 1, 2}},
                              {{-1, 0, 2}, {-1, 1, 2}},
                              {{2, 0, 0}, {2, 1, 0}}},
                             3);
  };
  // Stops at u = 0.6, short of the second pass through the crossing. The face itself is clear
  // although its surface is not, so the repair has no need to divide it.
  const Tag clear = SheetOn(looped(), {0, 0, 0.6, 1});
  ASSERT_THAT(FaultsOf(clear), testing::Contains(QK_check_self_intersecting));
  EXPECT_THAT(Repair(FacesOf(clear).front()), SizeIs(1));
  ExpectSound(clear);

  // Over the full range the face holds both passes through the crossing, and no single piece can
  // keep them.
  const Tags pieces = Repair(FacesOf(SheetOn(looped())).front());
  EXPECT_THAT(pieces, SizeIs(2));
  for (const Tag piece : pieces) EXPECT_THAT(FaultsOf(piece), IsEmpty());
}

TEST(FaceRepair, RemovesFlatAndFoldedFacets) {
  // The middle vertex of a square lies on a side, at a corner, or beyond a diagonal.
  const struct {
    QK_VECTOR_t middle;
    // Three vertex numbers per facet, where 4 is the middle vertex. In the first case facet 0, 1,
    // 4 is flat because vertex 4 lies on side 0 to 1. In the last case facet 2, 0, 4 is folded
    // over: its signed area is -0.1, against 0.3, 0.3 and 0.5 for the others, which add up to 1.
    std::vector<int> facets;
  } cases[] = {{{0.5, 0, 0}, {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}},
               {{0, 0, 0}, {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}},
               {{0.5, 0.5, 0}, {0, 1, 4, 1, 2, 4, 2, 0, 4, 0, 2, 3}},
               {{0.4, 0.6, 0}, {0, 1, 4, 1, 2, 4, 2, 0, 4, 0, 2, 3}}};
  for (const auto& [middle, facets] : cases) {
    const Tag face = MakeMeshFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, middle}, facets);
    ASSERT_THAT(FaultsOf(face), testing::Contains(QK_check_mesh_defect_at_point));
    QK_FACE_fix_mesh_defects_r_t result{};
    ASSERT_OK(QK_FACE_fix_mesh_defects(1, &face, nullptr, nullptr, &result));
    EXPECT_EQ(result.n_faces, 1);
    EXPECT_OK(QK_FACE_fix_mesh_defects_r_f(&result));
    EXPECT_THAT(FaultsOf(face), IsEmpty());
    EXPECT_NEAR(AreaOf(face), 1, 1e-12);
  }
}

}  // namespace
}  // namespace support
