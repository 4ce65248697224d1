#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/clean/cleaner/clean_report.h"
#include "core/kernel/edge.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/sheets.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

using namespace testing;
using qmr::kNullTag;

constexpr double kSize = 0.01;
constexpr double kBlockVolume = kSize * kSize * kSize;

Tag Block() { return MakeBlock(kSize); }

Tag BlockEdge(Tag block) { return EdgeNear(block, {kSize / 2, 0, 0}); }

Tag TopOf(Tag block) { return FaceAt(block, {kSize / 2, kSize / 2, kSize}); }

// The block's edge along the x axis made tolerant, with that nominal curve, and a precision too
// small for it.
Tag TolerantEdgeOn(Tag block, Tag nominal) {
  const Tag edge = BlockEdge(block);
  EXPECT_OK(qmr::ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
  EXPECT_OK(qmr::ToQKApi::Edge::AttachNmnlCurve(edge, nominal, true));
  ForcePrecision(edge, 1e-6);
  return edge;
}

// A square sheet whose edge along the x axis lies on the curve, which runs from the origin.
Tag SquareWithEdgeOn(Tag curve) {
  const Tag sheet = MakePolygon({{0, 0, 0}, {kSize, 0, 0}, {kSize, kSize, 0}, {0, kSize, 0}});
  const Tag edge = EdgeNear(sheet, {kSize / 2, 0, 0});
  SwapCurve(edge, curve, PositionOf(VerticesOf(edge)[0]).x < kSize / 2);
  return sheet;
}

// Lumps of one body, the second the size of the first and at that corner.
Tag TwoBlocks(const QK_VECTOR_t& corner) {
  const Tag block = MakeBlock(1);
  EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(block)[0], MakeBlock(1, corner)));
  return block;
}

struct Damaged {
  const char* name;
  int state;                  // That the body check finds before the clean.
  Tag (*make)();              // The damaged body.
  double size;                // Its volume, or for a sheet its area, once cleaned.
  bool cured = true;          // Or left in the report, as the repair does not reach it.
  bool face_clashes = false;  // Cleaned with faces that clash repaired.
  bool stale_report = false;  // The report names a fault that a later repair cured.
  int left = 0;               // The fault left uncured, when it is not the one made.
};

void PrintTo(const Damaged& damaged, std::ostream* out) { *out << damaged.name; }

const Damaged kDamaged[] = {
    {"InsideOut", QK_check_inside_out,
     [] {
       const Tag block = Block();
       EXPECT_OK(QK_BODY_reverse_orientation(block));
       return block;
     },
     kBlockVolume},
    {"CurveDetached", QK_check_missing_geometry,
     [] {
       const Tag block = Block();
       StripGeometry(BlockEdge(block));
       return block;
     },
     kBlockVolume},
    {"SurfaceDetached", QK_check_missing_geometry,
     [] {
       const Tag block = Block();
       StripGeometry(TopOf(block));
       return block;
     },
     kBlockVolume},
    {"BowTie", QK_check_fins_touch,
     [] {
       return MakeFlatSheet({{{0, 0}, {kSize, kSize}, {kSize, 0}, {0, kSize}}});
     },
     // The lobes touch at the crossing by a vertex each, which a sheet cannot share: that contact
     // is named.
     kSize* kSize / 2, false, true, false, QK_check_laminar_edges_touch},
    // The fault loop gives up one pair of faces before the repair of another pair parts them too.
    {"LumpsFaceToFace", QK_check_faces_clash,
     [] {
       return TwoBlocks({1, 0, 0});
     },
     2, true, true, true},
    {"LumpsCrossing", QK_check_faces_clash,
     [] {
       return TwoBlocks({0.5, 0.5, 0.5});
     },
     2, false, true},
    {"VertexOffCurves", QK_check_vertex_off_curve,
     [] {
       const Tag block = Block();
       ShiftVertex(VertexNear(block, {0, 0, 0}), {5e-6, 0, 0});
       return block;
     },
     kBlockVolume},
    {"LineBackwards", QK_check_edge_reversed,
     [] {
       const Tag block = Block();
       FlipCurveSense(BlockEdge(block));
       return block;
     },
     kBlockVolume},
    {"VerticesTouch", QK_check_vertices_touch,
     [] {
       const Tag block = Block();
       CutShortEdge(BlockEdge(block), 5e-9);
       return block;
     },
     kBlockVolume},
    {"VertexOffFaces", QK_check_vertex_off_face,
     [] {
       const Tag block = Block();
       ShiftVertex(VertexNear(block, {kSize, kSize, kSize}), {0, 0, 5e-6});
       return block;
     },
     kBlockVolume},
    {"SurfaceAHairAway", QK_check_edge_off_face,
     [] {
       const Tag block = Block();
       SwapSurface(TopOf(block), MakePlane(FrameAt({0, 0, kSize + 4e-6})), true);
       return block;
     },
     // The surface stands, and the edges come to it.
     kBlockVolume + kSize* kSize * 4e-6},
    {"SenseFlipped", QK_check_bad_loop_layout,
     [] {
       const Tag block = Block();
       FlipFaceSense(TopOf(block));
       return block;
     },
     kBlockVolume},
    {"SenseOfAHoledFaceFlipped", QK_check_bad_loops,
     [] {
       const Tag block = MakeDrilledBlock(kSize, kSize / 5);
       const Tags faces = FacesOf(block);
       FlipFaceSense(
           *std::ranges::find_if(faces, [](Tag face) { return LoopsOf(face).size() == 2; }));
       return block;
     },
     kSize* kSize* kSize*(1 - std::numbers::pi / 25)},
    {"VoidOutside", QK_check_bad_nesting,
     [] {
       const Tag block = MakeBlock(1);
       const Tag away = MakeBlock(1, {3, 0, 0});
       EXPECT_OK(QK_BODY_reverse_orientation(away));
       EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(block)[1], away));
       return block;
     },
     2},
    {"NominalApart", QK_check_nominal_apart,
     [] {
       const Tag block = Block();
       TolerantEdgeOn(block,
                      MakeSpline(2, {0, 1}, {{0, 0, 0}, {kSize / 2, 0, 8e-6}, {kSize, 0, 0}}));
       return block;
     },
     kBlockVolume},
    {"VertexOffNominal", QK_check_vertex_off_nominal,
     [] {
       const Tag block = Block();
       const Tag edge = TolerantEdgeOn(block, MakeLine({0, 0, 0}, {kSize, 0, 4e-6}));
       ForcePrecision(VerticesOf(edge)[1], 1e-6);
       return block;
     },
     kBlockVolume},
    {"CurveStalls", QK_check_degenerate,
     [] {
       return SquareWithEdgeOn(MakeSpline(2, {0, 1}, {{0, 0, 0}, {0, 0, 0}, {kSize, 0, 0}}));
     },
     kSize* kSize},
    {"CloseKnotsAtAnEnd", QK_check_close_knots,
     [] {
       return SquareWithEdgeOn(MakeSpline(1, {0, 1 - 5e-12, 1},
                                          {{0, 0, 0}, {kSize * (1 - 5e-12), 0, 0}, {kSize, 0, 0}}));
     },
     kSize* kSize},
    // A curve is refitted only short of close knots at one of its ends.
    {"CloseKnotsInside", QK_check_close_knots,
     [] {
       return SquareWithEdgeOn(MakeSpline(
           1, {0, 0.5, 0.5 + 5e-12, 1},
           {{0, 0, 0}, {kSize / 2, 0, 0}, {kSize * (0.5 + 5e-12), 0, 0}, {kSize, 0, 0}}));
     },
     kSize* kSize, false},
    {"UnsewnEdges", QK_check_laminar_edges_touch,
     [] {
       const Tags pieces = TakeApart(MakeGridSheet(2, 1, 1), 0);
       EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(pieces[0])[0], pieces[1]));
       return pieces[0];
     },
     2, true, true},
    {"KinkedEdge", QK_check_tangent_break,
     [] {
       return SquareWithEdgeOn(
           MakeSpline(1, {0, 1, 2},
                      {{0, 0, 0}, {kSize / 2, kSize / 2 * 0.2679491924311227, 0}, {kSize, 0, 0}}));
     },
     // The square less the triangle under the kink, whose rise is tan 15 degrees of half the side.
     kSize* kSize - kSize* kSize / 4 * 0.2679491924311227},
    {"CreasedFace", QK_check_tangent_break,
     [] {
       return SheetOn(MakeSplineSurface(
           {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{2, 0, 1}, {2, 1, 1}}}));
     },
     1 + std::sqrt(2.0)},
    {"FlatFacet", QK_check_mesh_defect_at_point,
     [] {
       return Ask(QK_FACE_ask_body,
                  MakeMeshFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}}, {0, 1, 2, 0, 1, 3}));
     },
     0.5},
};

// The kind of the last general record of the library's report.
int LastReportKind() {
  int handle = 0;
  EXPECT_EQ(QMR_REPORT_identify(&handle), QMR_ERROR_no_errors);
  QK_REPORT_r_t report;
  EXPECT_OK(QK_REPORT_ask(handle, &report));
  int kind = 0;
  for (int i = 0; i < report.n_records; ++i)
    if (report.records[i].type == QK_REPORT_record_general)
      kind = static_cast<const QK_REPORT_general_t*>(report.records[i].data)->kind;
  QK_REPORT_r_f(&report);
  return kind;
}

class CleanDamaged : public TestWithParam<Damaged> {
 protected:
  ~CleanDamaged() override {
    qmr::CleanReportList().clear();
    qmr::CleanReportEntitySet().clear();
  }
};

// A body damaged in one respect for each fault that the clean repairs: the clean cures it on a
// copy and keeps its shape, or names what it could not repair.
TEST_P(CleanDamaged, CuresTheFaultOrReportsIt) {
  const Damaged& damaged = GetParam();
  const Tag body = damaged.make();
  ASSERT_THAT(FaultsOf(body), Contains(damaged.state));
  const std::string before = TextOf(body);
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.clean_report = QMR_clean_report_yes;
  options.clean_fa_fa_error = damaged.face_clashes ? QK_LOGICAL_true : QK_LOGICAL_false;
  QK_TOPOL_track_r_t tracking{};
  Tag cleaned = kNullTag;
  ASSERT_EQ(QMR_BODY_clean(body, &options, &cleaned, &tracking), QMR_ERROR_no_errors);
  QK_TOPOL_track_r_f(&tracking);
  EXPECT_NE(cleaned, body);
  EXPECT_EQ(TextOf(body), before);
  if (damaged.cured) {
    EXPECT_THAT(FaultsOf(cleaned), IsEmpty());
    if (!damaged.stale_report) {
      EXPECT_EQ(LastReportKind(), QMR_report_no_faults);
    }
  } else {
    EXPECT_THAT(FaultsOf(cleaned), Contains(damaged.left ? damaged.left : damaged.state));
    EXPECT_EQ(LastReportKind(), QMR_report_faults);
  }
  const bool solid = BodyTypeOf(cleaned) == QK_BODY_type_solid;
  EXPECT_NEAR(solid ? VolumeOf(cleaned) : AreaOf(cleaned), damaged.size, 1e-4 * damaged.size);
}

INSTANTIATE_TEST_SUITE_P(Faults, CleanDamaged, ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support
