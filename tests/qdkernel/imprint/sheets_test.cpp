/*
 * Tests that make sheets from trimmed surfaces, unite bodies and fill holes. TrimPlane builds a
 * trimmed sheet straight from segments, while Retrim, PunchOut and Fill from calls.h take a face
 * apart and put it back. The tests compare areas, volumes and counts with values known beforehand
 * or measured before the change. Where a call is expected to fail, the text of the bodies before
 * and after shows whether anything changed. The last two tests put received models through the
 * same steps, where each face is treated on top of the changes made for the earlier ones.
 */
#include <numbers>

#include "qk/boolean.h"
#include "qk/entity.h"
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

// Gives the new sheet a surface of its own, so that the face keeps the one it has.
Tag CopyOfSurface(Tag face) { return Ask(QK_ENTITY_copy, Ask(QK_FACE_ask_surf, face)); }

// The curves are kept so that a test can compare them with those the sheet ends up using. The
// sheet is of use only when the code reports no error.
struct Outline {
  Tags curves;
  QK_ERROR_code_t code;
  TrimmedSheet sheet;
};

// Trims a plane by segments (u, v, u, v) that were made on another.
Outline TrimPlane(const std::vector<std::vector<double>>& segments,
                  const QK_SURF_make_sheet_trimmed_o_t* options = nullptr) {
  Outline outline;
  const Tag elsewhere = MakePlane(FrameAt({0, 0, 5}));
  for (const std::vector<double>& segment : segments) {
    const QK_SPCURVE_sf_t form{elsewhere, MakeBezierCurve(2, segment)};
    // The address of the new element is used within this call alone; a later emplace_back may move
    // the elements. The array is passed on as a whole after the last one.
    EXPECT_OK(QK_SPCURVE_create(&form, &outline.curves.emplace_back()));
  }
  std::vector<QK_INTERVAL_t> intervals(segments.size(), {0, 1});
  // Serves as both the loop and the set numbers. All curves thus claim the same loop, even when
  // they form an outline and a hole.
  std::vector<int> zeros(segments.size());
  const QK_SURF_trim_data_t trim{static_cast<int>(segments.size()), outline.curves.data(),
                                 intervals.data(), zeros.data(), zeros.data()};
  outline.code = QK_SURF_make_sheet_trimmed(MakePlane(FrameAt({})), trim, 1e-4, options,
                                            &outline.sheet.body, &outline.sheet.status);
  return outline;
}

TEST(TrimmedSheet, ChainsTheGivenCurvesInAnyOrderAcrossGaps) {
  // The outline is a triangle of area 8 and the hole a triangle of area 0.5, with their sides
  // mixed together. The second segment starts 9e-5 away from the corner at (4, 0), just within the
  // precision of 1e-4.
  const Outline made = TrimPlane(
      {{0, 4, 0, 0}, {4, 9e-5, 0, 4}, {1, 2, 2, 1}, {0, 0, 4, 0}, {2, 1, 1, 1}, {1, 1, 1, 2}});
  ASSERT_OK(made.code);
  EXPECT_EQ(made.sheet.status, QK_trimmed_sheet_ok);
  EXPECT_THAT(FaultsOf(made.sheet.body), IsEmpty());
  EXPECT_NEAR(AreaOf(made.sheet.body), 7.5, 1e-3);
  // The sheet must use the curves it was given, not copies of them.
  for (const Tag fin : FinsOf(made.sheet.body))
    EXPECT_THAT(made.curves, testing::Contains(Ask(QK_FIN_ask_curve, fin)));
}

TEST(TrimmedSheet, ReportsOnlyWhatItIsAskedToCheck) {
  // The outline goes from (0, 0) to (0, 1) to (1, 0) and back, which is the wrong way round for
  // the outside of a face.
  const std::vector<std::vector<double>> clockwise{{0, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 0, 0}};
  const QK_SURF_make_sheet_trimmed_o_t fit_only{2, false, false, true, false};
  EXPECT_EQ(TrimPlane(clockwise).sheet.status, QK_trimmed_sheet_faulty);
  EXPECT_EQ(TrimPlane(clockwise, &fit_only).sheet.status, QK_trimmed_sheet_ok);
  // The segments meet at (1, 0), but nothing leads from (0, 1) back to the start.
  EXPECT_EQ(TrimPlane({{0, 0, 1, 0}, {1, 0, 0, 1}}).code, QK_ERROR_curves_dont_meet);
}

TEST(TrimmedSheet, RebuildsFacesWithSeamsPolesAndTips) {
  for (const Tag body : {MakeCylinder(1, 2), MakeCone(0, 1, 0.5), MakeSphere(1), MakeTorus(2, 1)}) {
    const Tag face = FacesOf(body).front();
    // The split comes at the end of the pass, so the face is rebuilt first as made, then after the
    // cut at 1, then after the cut at 3.
    for (const double u : {1.0, 3.0, 3.0}) {
      const TrimmedSheet sheet = Retrim(face, 1e-6);
      EXPECT_EQ(sheet.status, QK_trimmed_sheet_ok);
      EXPECT_THAT(FaultsOf(sheet.body), IsEmpty());
      EXPECT_THAT(EdgesOf(sheet.body), SizeIs(EdgesOf(face).size()));
      EXPECT_NEAR(AreaOf(sheet.body), AreaOf(face), 1e-5);
      SplitAt(face, QK_direction_u, u);
    }
  }
}

int Unite(Tag target, const Tags& tools) {
  QK_boolean_r_t result{};
  EXPECT_OK(QK_BODY_boolean_2(target, std::ssize(tools), tools.data(), nullptr, nullptr, &result));
  // Read before the result is released.
  const int status = result.status;
  EXPECT_OK(QK_boolean_r_f(&result));
  return status;
}

TEST(Unite, AddsWhatTheTargetLacksAsSeparateFaces) {
  const Tag tube = FacesOf(MakeCylinder(1, 2)).front();
  const auto on_tube = [&](const QK_UVBOX_t& box) { return SheetOn(CopyOfSurface(tube), box); };
  // In "overlap" the target keeps its area of 4 and gains an L of area 3 with five new vertices,
  // hence 7 and 9. In "apart" the second tool repeats the first and adds just one more square. In
  // "round a tube" the ranges 0 to 4 and 3 to 7 together exceed 2 pi, so the new face closes the
  // ring. In "solids" the small block lies inside the target and adds nothing.
  const struct {
    const char* name;
    Tag target;
    Tags tools;
    std::size_t faces, vertices;
    double area;
  } cases[] = {
      {"overlap", MakeRectangle(2, 2), {MakeRectangle(2, 2, {1, 1, 0})}, 2, 9, 7},
      {"cross", MakeRectangle(3, 1, {0, 1, 0}), {MakeRectangle(1, 3, {1, 0, 0})}, 3, 12, 5},
      {"covered", MakeRectangle(3, 3), {MakeDisc(1, {1.5, 1.5, 0}), MakeRectangle(3, 3)}, 1, 4, 9},
      {"island", MakeDisc(1, {1.5, 1.5, 0}), {MakeRectangle(3, 3)}, 2, 4, 9},
      {"alongside", MakeRectangle(1, 2), {MakeRectangle(1, 1, {1 + 3e-6, 0, 0})}, 2, 7, 3},
      {"flush", MakeRectangle(2, 1), {MakeRectangle(2, 1, {1, 3e-6, 2e-6})}, 2, 6, 3},
      {"corner", MakeRectangle(1, 1), {MakeRectangle(1, 1, {1, 1, 0})}, 2, 7, 2},
      {"apart",
       MakeRectangle(1, 1),
       {MakeRectangle(1, 1, {3, 0, 0}), MakeRectangle(2, 1, {3, 0, 0})},
       3,
       10,
       3},
      {"turned over",
       MakeRectangle(2, 2),
       {MakePolygon({{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}})},
       2,
       9,
       7},
      {"round a tube", on_tube({0, 0, 4, 1}), {on_tube({3, 0, 7, 1})}, 2, 4, 2 * kPi},
      {"solids",
       MakeBlock(1),
       {MakeBlock(1, {2, 0, 0}), MakeBlock(0.5, {0.2, 0.2, 0.2})},
       12,
       16,
       12},
  };
  for (const auto& [name, target, tools, faces, vertices, area] : cases) {
    SCOPED_TRACE(name);
    const Tag own = FacesOf(target).front();
    const double own_area = AreaOf(own);
    ASSERT_EQ(Unite(target, tools), QK_boolean_ok);
    EXPECT_THAT(tools, testing::Each(testing::Not(testing::Truly(IsAlive))));
    EXPECT_THAT(FacesOf(target), SizeIs(faces));
    EXPECT_THAT(VerticesOf(target), SizeIs(vertices));
    // The target's own face must not grow: what it lacked comes in as further faces. The tools are
    // used up.
    EXPECT_NEAR(AreaOf(own), own_area, 1e-5);
    EXPECT_NEAR(AreaOf(target), area, 1e-4);
    EXPECT_TRUE(IsLinked(target));
    EXPECT_THAT(FaultsOf(target), IsEmpty());
  }
}

TEST(Unite, LeavesBodiesThatCrossAsTheyWere) {
  for (const Tags& pair :
       {Tags{MakeBlock(1), MakeBlock(1, {0.5, 0.5, 0.5})},
        Tags{MakeRectangle(2, 2), MakePolygon({{1, -1, -1}, {1, 3, -1}, {1, 1, 2}})}}) {
    // Covers both bodies, since a failed union must leave the tool alive and unaltered as well as
    // the target.
    const std::string before = TextOf(pair);
    EXPECT_EQ(Unite(pair[0], {pair[1]}), QK_boolean_failed);
    EXPECT_EQ(TextOf(pair), before);
  }
}

TEST(FillHole, RestoresEachFaceFromItsSurfaceWholeOrInPieces) {
  for (const bool in_pieces : {false, true}) {
    for (const Tag body :
         {MakeDrilledBlock(1, 0.2), MakeFilletedBlock(1, 0.2), MakeCone(0, 1, 0.5)}) {
      const double volume = VolumeOf(body);
      // The faces are listed once, at the start. Each pass replaces one of them, and the
      // replacements are not visited.
      for (const Tag face : FacesOf(body)) {
        const QK_UVBOX_t box = Ask(QK_FACE_find_uvbox, face);
        // Reaches 0.1 past the face in v, so the fill has to trim the sheet to the hole. The box
        // was asked for before the face is deleted.
        const Tag sheet =
            SheetOn(CopyOfSurface(face), {box.u_low, box.v_low, box.u_high, box.v_high + 0.1});
        if (in_pieces) SplitAt(FacesOf(sheet).front(), QK_direction_v, box.v_high - 0.35);
        ASSERT_EQ(Fill(body, PunchOut(face), sheet), QK_fill_hole_ok);
        EXPECT_FALSE(IsAlive(sheet));
        EXPECT_TRUE(IsLinked(body));
        EXPECT_THAT(FaultsOf(body), IsEmpty());
        EXPECT_NEAR(VolumeOf(body), volume, 1e-6);
      }
    }
  }
}

TEST(FillHole, PatchesOneHoleAtATimeAndAWarpedOneToo) {
  const Tag block = MakeBlock(1);
  const Tags faces = FacesOf(block);
  // Both holes are open before either is filled, so the first fill leaves a sheet and only the
  // second closes the solid.
  const Tags first = PunchOut(faces[0]), second = PunchOut(faces[1]);
  EXPECT_EQ(Fill(block, first), QK_fill_hole_ok);
  EXPECT_EQ(BodyTypeOf(block), QK_BODY_type_sheet);
  EXPECT_EQ(Fill(block, second), QK_fill_hole_ok);
  EXPECT_NEAR(VolumeOf(block), 1, 1e-9);

  const Tag tube = MakeCylinder(1, 2), wall = FacesOf(tube).front();
  // A circle of radius 0.3 in the plane x = 1, which touches the wall. Projected onto the wall it
  // becomes a loop that lies in no plane.
  const Tag oval = MakeCircle({{1, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 0.3);
  const QK_INTERVAL_t whole{0, 2 * kPi};
  ASSERT_OK(QK_FACE_imprint_cus_normal(1, &wall, 1, &oval, &whole, 1e-6, nullptr, nullptr));
  EXPECT_EQ(Fill(tube, PunchOut(FacesOf(tube).back())), QK_fill_hole_ok);
  EXPECT_THAT(FaultsOf(tube), IsEmpty());
  // The patch only approximates the piece of wall that was removed, hence the wide tolerance round
  // pi * 1 * 1 * 2.
  EXPECT_NEAR(VolumeOf(tube), 2 * kPi, 0.01);
}

TEST(FillHole, FailsWithACodeAndAStatusAndChangesNothing) {
  // The sheet covers the hole amply but lies 0.01 above its rim, far more than the 1e-5 that Fill
  // allows.
  const Tag block = MakeBlock(1), too_high = MakeRectangle(3, 3, {-1, -1, 1.01});
  const Tags rim = PunchOut(FacesOf(block).back());
  const std::string before = TextOf({block, too_high});
  EXPECT_EQ(Fill(block, rim, too_high), QK_fill_hole_no_patch);
  // Two of the four edges of the rim don't close a hole.
  EXPECT_EQ(Fill(block, {rim[0], rim[1]}), QK_fill_hole_no_patch);
  EXPECT_EQ(TextOf({block, too_high}), before);
}

TEST(RealModels, SurviveSplittingEveryFaceBothWays) {
  for (const std::string& model : ModelsIn("solids")) {
    if (model == "solids/link-rods.qx" || ReferenceOf(model).faces > 100) continue;
    SCOPED_TRACE(model);
    for (const Tag body : ReceiveBodies(model)) {
      const double volume = VolumeOf(body);
      for (const Tag face : FacesOf(body)) {
        // Faults the part arrives with are mended first, so that any found at the end come from
        // the splitting.
        if (!FaultsOf(face).empty()) Repair(face);
      }
      // Listed again, because a repair may have divided a face.
      for (const Tag face : FacesOf(body)) {
        const QK_UVBOX_t box = Ask(QK_FACE_find_uvbox, face);
        // The low end of the box is where the line may run along the border or a seam. The two
        // later cuts act on what is left of this face, not on the pieces already parted from it.
        SplitAt(face, QK_direction_u, box.u_low);
        SplitAt(face, QK_direction_u, (box.u_low + box.u_high) / 2);
        SplitAt(face, QK_direction_v, (box.v_low + box.v_high) / 2);
      }
      EXPECT_THAT(FaultsOf(body), IsEmpty());
      EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * volume);
    }
  }
}

TEST(RealModels, GetEveryFaceBackFromItsTrimmedSurface) {
  SKIP_UNLESS_MODELS_IN("solids");
  for (const char* model :
       {"solids/ball.qx", "solids/diode.qx", "solids/pump-cover.qx", "splines/piston.qx"}) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const double volume = VolumeOf(body);
    for (const Tag face : FacesOf(body)) {
      // Has to come before PunchOut, as it reads the face that is about to be deleted.
      const TrimmedSheet sheet = Retrim(face, 1e-5);
      EXPECT_EQ(sheet.status, QK_trimmed_sheet_ok);
      ASSERT_EQ(Fill(body, PunchOut(face), sheet.body), QK_fill_hole_ok);
    }
    EXPECT_THAT(FaultsOf(body), IsEmpty());
    EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * volume);
  }
}

}  // namespace
}  // namespace support
