#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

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

// A flat square B-surface of the side, of degree 1 over those distinct knots in u and in v, each
// vertex where its knots put it.
Tag FlatBSurface(std::vector<double> u_knots, std::vector<double> v_knots,
                 bool closed_in_u = false) {
  std::vector<double> vertices;
  for (const double u : u_knots) {
    for (const double v : v_knots) vertices.insert(vertices.end(), {u * kSize, v * kSize, 0});
  }
  const auto clamped = [](const std::vector<double>& knots) {
    std::vector<int> multiplicities(knots.size(), 1);
    multiplicities.front() = multiplicities.back() = 2;
    return multiplicities;
  };
  std::vector<int> u_multiplicities = clamped(u_knots), v_multiplicities = clamped(v_knots);
  QK_BSURF_sf_t form = QK_BSURF_sf_default();
  form.u_degree = form.v_degree = 1;
  form.n_u_vertices = std::ssize(u_knots);
  form.n_v_vertices = std::ssize(v_knots);
  form.vertex_dim = 3;
  form.vertices = vertices.data();
  form.n_u_knots = std::ssize(u_knots);
  form.n_v_knots = std::ssize(v_knots);
  form.u_knots = u_knots.data();
  form.v_knots = v_knots.data();
  form.u_multiplicities = u_multiplicities.data();
  form.v_multiplicities = v_multiplicities.data();
  form.is_u_closed = closed_in_u ? QK_LOGICAL_true : QK_LOGICAL_false;
  Tag surface = kNullTag;
  EXPECT_OK(QK_BSURF_create(&form, &surface));
  return surface;
}

// The body as its part file gives it back with the identifier of one entity repeated on the next.
Tag WithRepeatedIdentifier(Tag body) {
  std::string text = TextOf(body);
  const size_t start = text.find("\nidentifiers ") + 1;
  const size_t end = text.find('\n', start);
  std::istringstream in(text.substr(start, end - start));
  std::string word;
  int id = 0, count = 0;
  in >> word >> id >> count;
  std::vector<int> pairs(2 * count);
  for (int& value : pairs) in >> value;
  EXPECT_GE(count, 2);
  pairs[3] = pairs[1];
  std::ostringstream out;
  out << word << ' ' << id << ' ' << count;
  for (const int value : pairs) out << ' ' << value;
  text.replace(start, end - start, out.str());
  return ReceiveText(text).at(0);
}

// A sheet of the side on the plane z = 0 whose edge along the x axis is tolerant, with the curve
// of one fin kinked by less than the precision.
Tag SquareWithKinkedFinCurve() {
  const Tag sheet = MakePolygon({{0, 0, 0}, {kSize, 0, 0}, {kSize, kSize, 0}, {0, kSize, 0}});
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  SwapSurface(FacesOf(sheet)[0], plane, true);
  const Tag edge = EdgeNear(sheet, {kSize / 2, 0, 0});
  EXPECT_OK(qmr::ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
  const Tag fin = FinsOf(edge)[0];
  const bool along_x = PositionOf(VerticesOf(fin)[0]).x < kSize / 2;
  const double dip = 2e-6;
  std::vector<double> plan = along_x ? std::vector<double>{0, 0, kSize / 2, -dip, kSize, 0}
                                     : std::vector<double>{kSize, 0, kSize / 2, -dip, 0, 0};
  QK_BCURVE_sf_t form = QK_BCURVE_sf_default();
  double knots[] = {0, 1, 2};
  int multiplicities[] = {2, 1, 2};
  form.degree = 1;
  form.n_vertices = 3;
  form.vertex_dim = 2;
  form.vertices = plan.data();
  form.n_knots = 3;
  form.knots = knots;
  form.multiplicities = multiplicities;
  Tag curve_2d = kNullTag;
  EXPECT_OK(QK_BCURVE_create(&form, &curve_2d));
  EXPECT_OK(QK_SESSION_set_check_continuity(QK_LOGICAL_false));
  QK_SPCURVE_sf_t sp{plane, curve_2d};
  Tag kinked = kNullTag;
  EXPECT_OK(QK_SPCURVE_create(&sp, &kinked));
  EXPECT_OK(QK_SESSION_set_check_continuity(QK_LOGICAL_true));
  StripGeometry(fin);
  EXPECT_OK(QK_FIN_force_curve(fin, kinked, {0, 2}, QK_LOGICAL_true));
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
  int state;                      // That the body check finds before the clean.
  Tag (*make)();                  // The damaged body.
  double size;                    // Its volume, or for a sheet its area, once cleaned.
  bool cured = true;              // Or left in the report, as the repair does not reach it.
  bool face_clashes = false;      // Cleaned with faces that clash repaired.
  bool stale_report = false;      // The report names a fault that a later repair cured.
  int left = 0;                   // The fault left uncured, when it is not the one made.
  Tag (*checked)(Tag) = nullptr;  // What finds the fault, when only its own check does.
  bool refused = false;           // The repair leaves a fault of a kind the body did not have.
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
     // Parted at the crossing, the lobes would touch there by a vertex each, which a sheet cannot
     // share: a fault of a kind the sheet did not have, so the parting is undone and the crossing
     // named. A loop that crosses itself bounds no area.
     0, false, true},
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
    // The curve doubles back along the edge, a tenth of a micrometre off it.
    {"LoopedCurve", QK_check_self_intersecting,
     [] {
       return SquareWithEdgeOn(MakeSpline(
           3, {0, 1}, {{0, 0, 0}, {2 * kSize, -1e-7, 0}, {-kSize, -1e-7, 0}, {kSize, 0, 0}}));
     },
     kSize* kSize},
    {"FalselyClosedCurve", QK_check_bad_geometry,
     [] {
       return SquareWithEdgeOn(MakeSpline(1, {0, 1}, {{0, 0, 0}, {kSize, 0, 0}}, true));
     },
     kSize* kSize},
    {"ShellInPieces", QK_check_shell_disconnected,
     [] {
       const Tag block = MakeBlock(1);
       EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(block)[0], MakeBlock(1, {3, 0, 0})));
       const Tags shells = ShellsOf(RegionsOf(block)[0]);
       EXPECT_OK(QK_SHELL_force_merge(shells[0], shells[1]));
       return block;
     },
     2},
    {"FinCurvesApart", QK_check_fin_curves_apart,
     [] {
       const Tag block = Block();
       const Tag edge = BlockEdge(block);
       SwapCurve(edge, MakeSpline(2, {0, 1}, {{0, 0, 0}, {kSize / 2, 1e-5, 0}, {kSize, 0, 0}}),
                 PositionOf(VerticesOf(edge)[0]).x < kSize / 2);
       EXPECT_OK(qmr::ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
       ForcePrecision(edge, 1e-6);
       return block;
     },
     kBlockVolume},
    {"OpenRing", QK_check_open_ring,
     [] {
       const Tag disc = MakeDisc(kSize);
       const Tag ring = EdgesOf(disc)[0];
       const Tag circle = Ask(QK_EDGE_ask_curve, ring);
       // The ends are a micrometre apart, and meet at an angle.
       const QK_INTERVAL_t part{0, 2 * std::numbers::pi - 1e-4};
       const int index = 0;
       QK_EDGE_attach_curves_o_t options = QK_EDGE_attach_curves_o_default();
       options.n_intervals = 1;
       options.intervals = &part;
       options.interval_edges = &index;
       options.vertices_check = QK_EDGE_attach_vertices_check_no;
       StripGeometry(ring);
       EXPECT_OK(QK_EDGE_attach_curves_2(1, &ring, &circle, &options, nullptr));
       return disc;
     },
     std::numbers::pi* kSize* kSize},
    {"ApexWithoutVertex", QK_check_missing_vertex,
     [] {
       const Tag cone = MakeCone(0, kSize, 0.5);
       for (const Tag loop : LoopsOf(cone)) {
         if (FinsOf(loop).empty()) {
           EXPECT_OK(QK_LOOP_euler_delete_isolated(loop));
         }
       }
       return cone;
     },
     std::numbers::pi* std::pow(kSize* std::tan(0.5), 2) * kSize / 3},
    {"KinkedFinCurve", QK_check_not_smooth, SquareWithKinkedFinCurve, kSize* kSize},
    {"RepeatedIdentifier", QK_check_bad_identifiers, [] { return WithRepeatedIdentifier(Block()); },
     kBlockVolume},
    {"CloseKnotsInU", QK_check_close_knots_u,
     [] {
       return SheetOn(FlatBSurface({0, 1 - 5e-12, 1}, {0, 1}));
     },
     kSize* kSize},
    {"CloseKnotsInV", QK_check_close_knots_v,
     [] {
       return SheetOn(FlatBSurface({0, 1}, {0, 1 - 5e-12, 1}));
     },
     kSize* kSize},
    // A crease along v = 0.5 that fades out towards u = 0.
    {"ShallowCreaseAcross", QK_check_crease_along_u,
     [] {
       std::vector<std::vector<QK_VECTOR_t>> rows;
       for (const double x : {0.0, 0.25, 0.75, 1.0})
         rows.push_back({{x, 0, 0}, {x, 0.5, x == 1 ? 1e-5 : 0}, {x, 1, 0}});
       return SheetOn(MakeSplineSurface(rows, 2, 1));
     },
     1},
    // The geometry check of the clean names the fault of the surface in detail.
    {"SurfaceFalselyClosedInU", QK_check_bad_geometry,
     [] {
       const Tag sheet = SheetOn(FlatBSurface({0, 1}, {0, 1}));
       SwapSurface(FacesOf(sheet)[0], FlatBSurface({0, 1}, {0, 1}, true), true);
       return sheet;
     },
     kSize* kSize},
    // The detailed check of the clean names a region that no shell bounds a broken shell link.
    {"RegionWithoutShells", QK_check_corrupt, [] { return WithEmptyRegion(Block()); },
     kBlockVolume},
    // Only the edge's own check names it.
    {"ExactEdgeOnAMesh", QK_check_exact_mesh_edge,
     [] {
       const Tag block = Block();
       const Tag top = TopOf(block);
       Tag plane = kNullTag;
       QK_LOGICAL_t sense = QK_LOGICAL_true;
       EXPECT_OK(QK_FACE_ask_oriented_surf(top, &plane, &sense));
       const std::vector<QK_VECTOR_t> corners{
           {0, 0, kSize}, {kSize, 0, kSize}, {kSize, kSize, kSize}, {0, kSize, kSize}};
       const std::vector<int> facets{0, 1, 2, 0, 2, 3};
       const QK_MESH_sf_t form{4, corners.data(), 2, facets.data()};
       Tag mesh = kNullTag;
       EXPECT_OK(QK_MESH_create(&form, &mesh));
       SwapSurface(top, mesh, sense);
       return block;
     },
     kBlockVolume, true, false, false, 0,
     [](Tag block) {
       return EdgeNear(block, {kSize / 2, 0, kSize});
     }},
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
  const auto checked = [&](Tag whole) { return damaged.checked ? damaged.checked(whole) : whole; };
  ASSERT_THAT(FaultsOf(checked(body)), Contains(damaged.state));
  const std::string before = TextOf(body);
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.clean_report = QMR_clean_report_yes;
  options.clean_fa_fa_error = damaged.face_clashes ? QK_LOGICAL_true : QK_LOGICAL_false;
  QK_TOPOL_track_r_t tracking{};
  Tag cleaned = kNullTag;
  const int code = QMR_BODY_clean(body, &options, &cleaned, &tracking);
  QK_TOPOL_track_r_f(&tracking);
  EXPECT_EQ(TextOf(body), before);
  if (damaged.refused) {
    EXPECT_EQ(code, QMR_ERROR_internal_error);
    EXPECT_EQ(cleaned, kNullTag);
    return;
  }
  ASSERT_EQ(code, QMR_ERROR_no_errors);
  EXPECT_NE(cleaned, body);
  if (damaged.cured) {
    EXPECT_THAT(FaultsOf(cleaned), IsEmpty());
    EXPECT_THAT(FaultsOf(checked(cleaned)), IsEmpty());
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
