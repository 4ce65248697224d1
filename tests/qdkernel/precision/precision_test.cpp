/*
 * Tests how edges and vertices take on a precision, lose it again, are optimised and are repaired.
 * The helpers wrap the kernel calls with fixed options and build small bodies with known gaps, so
 * that a test can set a precision just above or below a gap and predict the result. Damage is done
 * straight to the geometry, after which the checker's list of faults tells whether an operation
 * cured the body. Where a call must refuse, the text of the body before and after shows that
 * nothing was changed.
 */
#include "qk/precision.h"

#include <array>
#include <filesystem>

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/topol/course.h"
#include "qk/attachment.h"
#include "qk/conversion.h"
#include "qk/curve_forms.h"
#include "qk/report.h"
#include "qk/surf_forms.h"
#include "qk/topology.h"
#include "qk/topology_edit.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"

namespace support {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The side of the test blocks. The gaps of about 1e-6 used below are some ten thousand times
// smaller, so areas and volumes hardly feel them.
constexpr double kSize = 0.01;

int SetPrecision(Tag edge, double precision) {
  QK_EDGE_set_precision_o_t options = QK_EDGE_set_precision_o_default();
  // Asks for the blocking edges to be reported, which ReportedBlockers reads after a refusal.
  options.report = QK_precision_report_blockers;
  int n_new_edges = 0;
  return QK_EDGE_set_precision_2(edge, precision, &options, &n_new_edges, nullptr);
}

// As a caller that wants the edge to keep clear of the others.
int SetClearPrecision(Tag edge, double precision) {
  QK_EDGE_set_precision_o_t options = QK_EDGE_set_precision_o_default();
  options.reach = QK_precision_reach_clear;
  int n_new_edges = 0;
  return QK_EDGE_set_precision_2(edge, precision, &options, &n_new_edges, nullptr);
}

// Gives the status of the reset, not an error code; a call that fails outright is recorded as a
// test failure here.
int Reset(Tag edge) {
  int status = 0;
  EXPECT_OK(QK_EDGE_reset_precision_2(edge, nullptr, &status));
  return status;
}

// The number of edges changed, or the error code negated.
int Repair(const Tags& edges, double tolerance, bool may_discard_curve = true) {
  QK_EDGE_repair_o_t options = QK_EDGE_repair_o_default();
  options.tolerance = tolerance;
  options.may_discard_curve = may_discard_curve;
  QK_TOPOL_track_r_t tracking{};
  const int code = QK_EDGE_repair(std::ssize(edges), edges.data(), &options, &tracking);
  // The count is read before the tracking is freed. A result of 0 therefore means that the call
  // succeeded and found nothing to change.
  const int changed = tracking.n_track_records;
  QK_TOPOL_track_r_f(&tracking);
  return code == QK_ERROR_none ? changed : -code;
}

// Gives an empty list if the report cannot be read or does not hold exactly one record, so a test
// that expects blockers then fails on the comparison.
Tags ReportedBlockers() {
  QK_REPORT_t report = QK_REPORT_null;
  QK_REPORT_r_t result{};
  QK_REPORT_find(QK_REPORT_repair_name, &report);
  if (QK_REPORT_ask(report, &result) != QK_ERROR_none || result.n_records != 1) return {};
  const QK_REPORT_ints_t list =
      static_cast<const QK_REPORT_fault_t*>(result.records[0].data)->tag_lists[0];
  // Copies the tags out, because the list points into the result that the next call frees.
  Tags blockers(list.values, list.values + list.count);
  QK_REPORT_r_f(&result);
  return blockers;
}

// Turns a geometry value of the kernel into an entity, so that calls that work on tags can use it.
// The transaction is kept so that the new entity outlasts this function.
Tag Adopt(const qk::GeometryPtr& value) {
  qk::Transaction adoption;
  const Tag tag = qk::ShapeEntity::Create(value).tag();
  adoption.Keep();
  return tag;
}

// The block's edge along x at y = z = 0.
Tag FirstEdge(Tag block) { return EdgeNear(block, {kSize / 2, 0, 0}); }

// Puts that edge on a line `gap` outside the bottom face.
Tag DropFirstEdge(Tag block, double gap) {
  const Tag edge = FirstEdge(block);
  const QK_VECTOR_t start = PositionOf(VerticesOf(edge)[0]), end = PositionOf(VerticesOf(edge)[1]);
  // Taking x from the vertices makes the line run the way the edge does. The line stays in the
  // plane y = 0, so the edge leaves only the bottom face, and both vertices end up `gap` away from
  // it.
  SwapCurve(edge, MakeLine({start.x, 0, -gap}, {end.x, 0, -gap}));
  return edge;
}

TEST(EdgePrecision, GoesTolerantAndBackToTheSameCurves) {
  for (const Tag body : {MakeDrilledBlock(kSize, 0.002), MakeFilletedBlock(kSize, 0.002),
                         MakeCone(0.004, kSize, 0.3), MakeDisc(kSize)}) {
    const double area = AreaOf(body);
    std::map<Tag, QK_CLASS_t> classes;
    for (const Tag edge : EdgesOf(body)) {
      // The class has to be noted now, because the edge has no curve of its own once it is
      // tolerant.
      classes[edge] = ClassOf(Ask(QK_EDGE_ask_curve, edge));
      ASSERT_OK(SetPrecision(edge, 1e-6));
      EXPECT_EQ(Ask(QK_EDGE_ask_curve, edge), QK_ENTITY_null);
    }
    // The vertices were never set directly; they have grown with their edges.
    for (const Tag vertex : VerticesOf(body)) EXPECT_EQ(PrecisionOf(vertex), 1e-6);
    EXPECT_THAT(FaultsOf(body), IsEmpty());

    for (const Tag edge : EdgesOf(body)) {
      ASSERT_EQ(Reset(edge), QK_reset_done);
      EXPECT_EQ(ClassOf(Ask(QK_EDGE_ask_curve, edge)), classes[edge]);
      // A second reset has nothing left to do, since the edge already has its exact curve.
      EXPECT_EQ(Reset(edge), QK_reset_no_gain);
    }
    EXPECT_THAT(FaultsOf(body), IsEmpty());
    EXPECT_NEAR(AreaOf(body), area, 1e-5 * area);
  }
}

TEST(EdgePrecision, RealSolidsGoTolerantAndBackUnharmed) {
  // Under half the length of their shortest edge.
  constexpr double kPrecision = 5e-7;
  SKIP_UNLESS_MODELS_IN("solids");
  for (const std::string& model : ModelsIn("solids")) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const double volume = VolumeOf(body);
    const std::vector<int> faults = FaultsOf(body);
    // Shows that the models need no repair at 1e-5, so later faults can only come from the steps
    // below.
    EXPECT_EQ(Repair(EdgesOf(body), 1e-5), 0);
    for (const Tag edge : EdgesOf(body)) {
      // An edge that is already wider than kPrecision keeps its own value and is not narrowed.
      EXPECT_OK(SetPrecision(edge, std::max(kPrecision, PrecisionOf(edge))));
    }
    // The status is ignored: an edge may stay tolerant here, as long as the body gains no faults
    // and keeps its volume.
    for (const Tag edge : EdgesOf(body)) Reset(edge);
    // A kink goes with the curve that had it.
    EXPECT_THAT(FaultsOf(body), testing::IsSubsetOf(faults));
    EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * volume);
  }
}

TEST(EdgePrecision, RefusesAGapOrAShortEdgeAndChangesNothing) {
  const Tag block = MakeBlock(kSize);
  const Tag off_face = DropFirstEdge(block, 2e-6);
  const Tag top = EdgeNear(block, {kSize / 2, kSize, kSize});
  const Tag stub = CutShortEdge(top, 1e-6);
  // Looked up again because the cut has split the top edge, and the old tag need not be the piece
  // at the middle.
  const Tag neighbour = EdgeNear(block, {kSize / 2, kSize, kSize});
  const std::string before = TextOf(block);

  // The curve lies 2e-6 from the bottom face, which a precision of 1e-6 cannot span.
  EXPECT_EQ(SetPrecision(off_face, 1e-6), QK_ERROR_bad_tolerance);
  // A precision of 1e-5 would swallow the stub next to this edge, which is only 1e-6 long.
  EXPECT_EQ(SetPrecision(neighbour, 1e-5), QK_ERROR_blocked_by_short_edges);
  EXPECT_THAT(ReportedBlockers(), ElementsAre(stub));
  // A ball of 1e-6 about one end of the stub reaches its other end.
  EXPECT_EQ(QK_VERTEX_set_precision(VerticesOf(stub)[0], 1e-6), QK_ERROR_bad_tolerance);
  EXPECT_EQ(TextOf(block), before);
}

// The edges of the top face that run down the two walls of the neck.
std::array<Tag, 2> NeckEdges(Tag prism, double width) {
  // The walls stand half a width either side of the middle: for a width of 5e-7, at x = 0.00499975
  // and x = 0.00500025.
  return {EdgeNear(prism, {kSize / 2 - width / 2, 0.8 * kSize, kSize}),
          EdgeNear(prism, {kSize / 2 + width / 2, 0.8 * kSize, kSize})};
}

TEST(EdgePrecision, KeepsClearOfAnEdgeAcrossAGapNarrowerThanItselfWhenAsked) {
  constexpr double kWidth = 5e-7;
  const Tag prism = MakeKeyholePrism(kSize, kWidth);
  ASSERT_THAT(FaultsOf(prism), IsEmpty());
  // This edge is far from the neck and must get the full precision, so keeping clear narrows an
  // edge only where something is near.
  const Tag far_edge = EdgeNear(prism, {kSize / 2, 0, kSize});
  ASSERT_OK(SetClearPrecision(far_edge, 1e-6));
  EXPECT_EQ(PrecisionOf(far_edge), 1e-6);
  for (const Tag edge : NeckEdges(prism, kWidth)) {
    ASSERT_OK(SetClearPrecision(edge, 1e-6));
    // Tolerant, with curves in its faces, and clear of the wall across the neck.
    EXPECT_EQ(Ask(QK_EDGE_ask_curve, edge), QK_ENTITY_null);
    // At no more than half the gap each, 2.5e-7, the two edges cannot overlap. The lower bound of
    // 3.125e-8 keeps the precision from shrinking to almost nothing.
    EXPECT_LE(PrecisionOf(edge), kWidth / 2);
    EXPECT_GE(PrecisionOf(edge), 1e-6 / 32);
  }
  EXPECT_THAT(FaultsOf(prism), IsEmpty());
}

TEST(EdgePrecision, ReachesAcrossAGapNarrowerThanItselfByDefault) {
  // Closing a gap needs edges that reach across it: the walls' edges then touch.
  constexpr double kWidth = 5e-7;
  const Tag prism = MakeKeyholePrism(kSize, kWidth);
  for (const Tag edge : NeckEdges(prism, kWidth)) {
    ASSERT_OK(SetPrecision(edge, 1e-6));
    EXPECT_EQ(PrecisionOf(edge), 1e-6);
  }
  // Two edges of 1e-6 overlap across a gap of 5e-7, so this fault is the expected result here.
  EXPECT_THAT(FaultsOf(prism), testing::Contains(QK_check_fins_touch));
}

TEST(EdgePrecision, RefusesToKeepClearOfAGapThatNoNarrowerPrecisionClears) {
  constexpr double kWidth = 2e-8;
  const Tag prism = MakeKeyholePrism(kSize, kWidth);
  ASSERT_THAT(FaultsOf(prism), IsEmpty());
  const std::string before = TextOf(prism);
  // Half of this neck is 1e-8, and the call refuses rather than settle for so little.
  EXPECT_EQ(SetClearPrecision(NeckEdges(prism, kWidth)[0], 1e-6), QK_ERROR_bad_tolerance);
  EXPECT_EQ(TextOf(prism), before);
}

TEST(EdgePrecision, GivesARealPartNoFinCurveThatStandsStill) {
  // Its free-form faces close up, nearly to a point, where the part comes with faulty vertices.
  const std::string model = "kicad/suspect/TestPoint_Loop_D2.54mm_Drill1.5mm_Beaded.qx";
  if (!std::filesystem::exists(ModelPath(model))) GTEST_SKIP();
  const Tag body = ReceiveModel(model);
  // Counts afresh at each call. The part has faults to begin with, so the test compares the counts
  // before and after and does not ask for none.
  const auto degenerate = [&] { return std::ranges::count(FaultsOf(body), QK_check_degenerate); };
  const auto degenerate_before = degenerate();
  int tolerant = 0;
  // Some edges may refuse. More than half must succeed, or an unchanged count of faults would say
  // little.
  for (const Tag edge : EdgesOf(body)) tolerant += SetPrecision(edge, 1e-6) == QK_ERROR_none;
  EXPECT_EQ(degenerate(), degenerate_before);
  EXPECT_GT(tolerant, std::ssize(EdgesOf(body)) / 2);
}

TEST(EdgePrecision, KeepsTheNominalCurveAndRebuildsFinsFromIt) {
  const Tag block = MakeBlock(kSize), edge = FirstEdge(block);
  const Tag curve = Ask(QK_EDGE_ask_curve, edge);
  // Must come before the precision is set, so that the curve taken off the edge is kept as its
  // nominal one.
  ASSERT_OK(QK_BODY_set_curve_nmnl_state(block, QK_nominal_curves_on));
  ASSERT_OK(SetPrecision(edge, 1e-6));
  EXPECT_EQ(Ask(QK_EDGE_ask_curve_nmnl, edge), curve);

  // With the fins stripped, the nominal curve is the only one left from which they can be rebuilt.
  for (const Tag fin : FinsOf(edge)) StripGeometry(fin);
  ASSERT_OK(SetPrecision(edge, 1e-6));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_EQ(Reset(edge), QK_reset_done);
  EXPECT_EQ(Ask(QK_EDGE_ask_curve, edge), curve);
}

TEST(EdgePrecision, SmoothsAKinkedCurveAway) {
  const Tag block = MakeBlock(kSize), edge = FirstEdge(block);
  // The polygon runs towards greater x, but the edge may run either way, so the sense has to be
  // worked out.
  const bool forwards = PositionOf(VerticesOf(edge)[0]).x == 0;
  // The middle corner is about 1.4e-6 off the straight line, well within the 1e-5 asked for below.
  // Its parameter 0.4 matches its place along x, 0.004 of 0.01.
  const std::array<qk::Vec3, 3> corners{{{}, {0.004, 1e-6, 1e-6}, {kSize, 0, 0}}};
  const qk::BCurveData kinked = qk::BCurveData::Polygon(corners, std::array{0.0, 0.4, 1.0});
  SwapCurve(edge, Adopt(std::make_shared<qk::BCurve>(kinked)), forwards);
  ASSERT_OK(SetPrecision(edge, 1e-5));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

TEST(EdgePrecision, PutsTheFinsOfASeamOnOppositeSides) {
  BodyBuilder builder;
  const int low = builder.AddVertex({kSize, 0, 0}), high = builder.AddVertex({kSize, 0, kSize});
  const int seam = builder.AddEdge(low, high, MakeLine({kSize, 0, 0}, {kSize, 0, 1}));
  const int bottom = builder.AddEdge(low, low, MakeCircle(FrameAt({}), kSize));
  const int top = builder.AddEdge(high, high, MakeCircle(FrameAt({0, 0, kSize}), kSize));
  const auto use = BodyBuilder::Use;
  // One loop goes round the bottom, up the seam, back round the top and down the seam, so the face
  // uses the seam twice, once in each direction.
  builder.AddFace(Adopt(std::make_shared<qk::Cylinder>(qk::Frame{}, kSize)), true,
                  {{use(bottom, true), use(seam, true), use(top, false), use(seam, false)}});
  const Tag tube = builder.Build(false), edge = EdgeNear(tube, {kSize, 0, kSize / 2});
  ASSERT_OK(SetPrecision(edge, 1e-6));
  for (const qk::Fin fin : qk::Edge(edge).fins()) {
    const qk::SpCurve& curve = *qk::CurveSlot(fin).curve().value().As<qk::SpCurve>();
    // The seam is one line in space but two in the surface's parameters. The loop reaches it at u
    // = 2 pi after going round the bottom and comes down it at u = 0; with both fins on one side
    // the loop would not close.
    EXPECT_NEAR(curve.Uv(curve.interval().mid()).u, fin.positive() ? qk::kTwoPi : 0, 1e-9);
  }
  EXPECT_THAT(FaultsOf(tube), IsEmpty());
}

// On a surface that is closed but not periodic the fin curve of an edge over the seam runs on past
// the end of the range, where the surface goes on as it begins.
TEST(EdgePrecision, CarriesAnEdgeOverTheSeamOfAClosedSpline) {
  const QK_CYL_sf_t form{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, 1};
  Tag cylinder = 0, tube = 0;
  ASSERT_OK(QK_CYL_create(&form, &cylinder));
  QK_SURF_make_bsurf_2_o_t options = QK_SURF_make_bsurf_2_o_default();
  options.tolerance = 1e-7;
  // Forces a plain cubic spline in place of the exact cylinder, which gives the closed surface
  // that the test needs.
  options.force_cubic = options.force_non_rational = QK_LOGICAL_true;
  options.conversion = QK_convert_refit;
  int accuracy = 0, level = 0;
  double deviation = 0;
  ASSERT_OK(QK_SURF_make_bsurf_2(cylinder, {0, 0, qk::kTwoPi, 1}, &options, &accuracy, &tube,
                                 &deviation, &level));
  BodyBuilder builder;
  const int low = builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, MakeCircle(FrameAt({}), 1));
  const int high =
      builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, MakeCircle(FrameAt({0, 0, 1}), 1));
  builder.AddFace(tube, true, {{BodyBuilder::Use(low, true)}, {BodyBuilder::Use(high, false)}});
  const Tag sheet = builder.Build(false), ring = EdgeNear(sheet, {1, 0, 0});
  // The first point only puts a vertex on the closed ring; the second splits it. The piece through
  // (1, 0, 0) then runs from -0.5 to 0.5 radians, across the seam at 0.
  for (const double angle : {0.5, -0.5}) {
    Tag vertex = 0, edge = 0;
    ASSERT_OK(QK_EDGE_imprint_point(ring, MakePoint({std::cos(angle), std::sin(angle), 0}), &vertex,
                                    &edge));
  }
  const Tag across = EdgeNear(sheet, {1, 0, 0});
  ASSERT_OK(SetPrecision(across, 1e-5));
  EXPECT_EQ(PrecisionOf(across), 1e-5);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  // Radius 1 and height 1 give an area of 2 pi. A fin curve that went the long way round would
  // spoil it.
  EXPECT_NEAR(AreaOf(sheet), qk::kTwoPi, 1e-6);
}

TEST(EdgePrecision, IsOptimisedToTheGapAndLimitsTheReset) {
  const Tag block = MakeBlock(kSize), edge = DropFirstEdge(block, 2e-6);
  ASSERT_OK(SetPrecision(edge, 1e-4));
  int status = 0;
  double precision = 0;
  ASSERT_OK(QK_EDGE_optimise(edge, nullptr, &status, &precision));
  EXPECT_EQ(status, QK_EDGE_optimise_success);
  EXPECT_EQ(precision, PrecisionOf(edge));
  // The edge was given 1e-4 but needs only its gap of 2e-6; the result lies about a twentieth
  // above that.
  EXPECT_NEAR(precision, 2.1e-6, 1e-7);
  EXPECT_THAT(FaultsOf(block), IsEmpty());

  SwapSurface(FaceAt(block, {kSize / 2, kSize / 2, 0}), MakePlane(FrameAt({0, 0, 1e-5})), false);
  // The faces now meet about 1e-5 from the edge, beyond its precision of 2.1e-6. With 2e-5 forced
  // on it below, the same curve is within reach.
  EXPECT_EQ(Reset(edge), QK_reset_out_of_reach);
  ForcePrecision(edge, 2e-5);
  EXPECT_EQ(Reset(edge), QK_reset_done);
  EXPECT_NEAR(MiddleOf(edge).z, 1e-5, 1e-12);
}

TEST(EdgePrecision, ResetFindsTheCurveOfABareEdge) {
  for (const Tag body : {MakeFilletedBlock(kSize, 0.002), MakeDrilledBlock(kSize, 0.002)}) {
    const double volume = VolumeOf(body);
    for (const Tag edge : EdgesOf(body)) {
      // Strips one edge at a time, so its faces and neighbours are whole when the reset has to
      // find the curve from them.
      StripGeometry(edge);
      EXPECT_EQ(Reset(edge), QK_reset_done);
    }
    EXPECT_THAT(FaultsOf(body), IsEmpty());
    EXPECT_NEAR(VolumeOf(body), volume, 1e-8 * volume);
  }
}

TEST(VertexPrecision, IsOptimisedOntoItsGeometry) {
  const Tag block = MakeBlock(kSize), vertex = VertexNear(block, {});
  ShiftVertex(vertex, {3e-6, -1e-6, 2e-6});
  int status = 0;
  double precision = 0;
  ASSERT_OK(QK_VERTEX_optimise(vertex, nullptr, &status, &precision));
  EXPECT_EQ(status, QK_VERTEX_optimise_success);
  EXPECT_EQ(PrecisionOf(vertex), QK_EXACT_PRECISION);
  EXPECT_THAT(FaultsOf(block), IsEmpty());

  // With one of its curves aside, it can only go halfway.
  DropFirstEdge(block, 2e-6);
  const Tag edge = EdgeNear(block, {0, 0, kSize / 2});
  ASSERT_OK(QK_VERTEX_optimise(vertex, nullptr, &status, &precision));
  EXPECT_EQ(status, QK_VERTEX_optimise_failure);
  const QK_VERTEX_optimise_o_t options{2, 1e-5, QK_VERTEX_optimise_within_given, QK_update_default};
  ASSERT_OK(QK_VERTEX_optimise(vertex, &options, &status, &precision));
  EXPECT_EQ(status, QK_VERTEX_optimise_success);
  // Halfway between the dropped curve and the others is 1e-6 from each, and the result again lies
  // a twentieth above the bare distance.
  EXPECT_NEAR(precision, 1.05e-6, 5e-8);
  EXPECT_THAT(FaultsOf(edge), IsEmpty());
}

TEST(EdgeRepair, CuresWhatTheToleranceAllows) {
  const auto go_tolerant = [](Tag block) {
    // Ends at 1e-7, small enough that damage of 2e-6 done afterwards is not hidden by the
    // precision.
    EXPECT_OK(SetPrecision(FirstEdge(block), 1e-7));
    return FirstEdge(block);
  };
  const std::vector<std::pair<const char*, std::function<void(Tag)>>> damages{
      {"off its face", [](Tag block) { DropFirstEdge(block, 2e-6); }},
      {"backwards", [](Tag block) { FlipCurveSense(FirstEdge(block)); }},
      {"vertex aside",
       [](Tag block) {
         ShiftVertex(VertexNear(block, {}), {1e-6, 1e-6, 1e-6});
       }},
      {"fin bare", [&](Tag block) { StripGeometry(FinsOf(go_tolerant(block))[0]); }},
      {"surface moved",
       [&](Tag block) {
         go_tolerant(block);
         SwapSurface(FacesOf(block)[4], MakePlane(FrameAt({0, 0, 2e-6})), false);
       }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    const Tag block = MakeBlock(kSize);
    damage(block);
    // Makes sure that the damage is one that the checker sees; otherwise the repair would have
    // nothing to prove.
    ASSERT_THAT(FaultsOf(block), testing::Not(IsEmpty()));
    EXPECT_GT(Repair(EdgesOf(block), 1e-5), 0);
    EXPECT_THAT(FaultsOf(block), IsEmpty());
    // A second repair changes nothing, so the first one left no edge half cured.
    EXPECT_EQ(Repair(EdgesOf(block), 1e-5), 0);
  }
}

TEST(EdgeRepair, CoversEdgesThatCrossBesideTheirVertex) {
  // The first wall, moved inwards, cuts the sloping one 4e-6 from their sharp corner.
  const Tag wedge = MakePrism({{0, 0}, {kSize, 0}, {kSize, kSize / 4}}, kSize);
  SwapSurface(FacesOf(wedge)[0], MakePlane({{0, 1e-6, 0}, {0, -1, 0}, {1, 0, 0}}), true);
  EXPECT_GT(Repair(EdgesOf(wedge), 1e-5), 0);
  EXPECT_THAT(FaultsOf(wedge), IsEmpty());
}

TEST(EdgeRepair, GivesTheFinsOfAMeshFacePolylines) {
  const Tag sheet = MakeRectangle(kSize, kSize);
  const std::vector<qk::Vec3> corners{
      {0, 0, 1e-6}, {kSize, 0, 1e-6}, {kSize, kSize, 1e-6}, {0, kSize, 1e-6}};
  // Two triangles that share the diagonal from corner 0 to corner 2.
  const std::vector<std::array<int, 3>> facets{{0, 1, 2}, {0, 2, 3}};
  SwapSurface(FacesOf(sheet)[0], Adopt(std::make_shared<qk::Mesh>(corners, facets)), true);
  // The mesh lies 1e-6 above the sheet's edges, so all four need a new precision.
  EXPECT_EQ(Repair(EdgesOf(sheet), 1e-5), 4);
  EXPECT_EQ(ClassOf(Ask(QK_FIN_ask_curve, FinsOf(sheet)[0])), QK_CLASS_pline);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST(EdgeRepair, TakesTheExactEdgesOfAMeshFaceTolerantOrRefuses) {
  const auto mesh_topped_block = [] {
    const Tag block = MakeBlock(kSize);
    const std::vector<qk::Vec3> corners{
        {0, 0, kSize}, {kSize, 0, kSize}, {kSize, kSize, kSize}, {0, kSize, kSize}};
    const std::vector<std::array<int, 3>> facets{{0, 1, 2}, {0, 2, 3}};
    const Tag top = FaceAt(block, {kSize / 2, kSize / 2, kSize});
    // The mesh lies just where the plane was, so the edges fit it; the fault is only that they are
    // exact on a mesh face.
    SwapSurface(top, Adopt(std::make_shared<qk::Mesh>(corners, facets)), true);
    return std::pair{block, EdgesOf(top)};
  };
  for (const double tolerance : {1e-5, 2e-8}) {
    SCOPED_TRACE(tolerance);
    const auto [block, edges] = mesh_topped_block();
    for (const Tag edge : edges) ASSERT_THAT(FaultsOf(edge), ElementsAre(QK_check_exact_mesh_edge));
    // Only the four edges round the mesh change, though all the edges of the block are passed.
    EXPECT_EQ(Repair(EdgesOf(block), tolerance), 4);
    for (const Tag edge : edges) {
      EXPECT_THAT(FaultsOf(edge), IsEmpty());
      EXPECT_GT(PrecisionOf(edge), QK_EXACT_PRECISION);
      EXPECT_LE(PrecisionOf(edge), tolerance);
    }
    EXPECT_THAT(FaultsOf(block), IsEmpty());
    EXPECT_EQ(Repair(EdgesOf(block), tolerance), 0);
  }
  // An exact tolerance leaves the edge no cure.
  const auto [block, edges] = mesh_topped_block();
  const std::string before = TextOf(block);
  EXPECT_EQ(Repair({edges[0]}, QK_EXACT_PRECISION), -QK_ERROR_bad_tolerance);
  EXPECT_EQ(TextOf(block), before);
}

TEST(EdgeRepair, PreservesANominalCurveAndNamesWhatStopsIt) {
  const Tag block = MakeBlock(kSize), edge = DropFirstEdge(block, 2e-6);
  const Tag curve = Ask(QK_EDGE_ask_curve, edge);
  ASSERT_OK(QK_BODY_set_curve_nmnl_state(block, QK_nominal_curves_on));
  // The gap is 2e-6, so a tolerance of 1e-6 is too small to cure it.
  EXPECT_EQ(Repair({edge}, 1e-6, false), -QK_ERROR_bad_tolerance);
  // An edge listed twice is repaired and counted once.
  EXPECT_EQ(Repair({edge, edge}, 1e-5, false), 1);
  EXPECT_EQ(Ask(QK_EDGE_ask_curve_nmnl, edge), curve);
  EXPECT_THAT(FaultsOf(block), IsEmpty());

  // Puts the vertex 1e-4 aside, ten times the tolerance, so the repair now fails at the vertex and
  // not at the curve.
  ShiftVertex(VerticesOf(edge)[0], {0, 1e-4, 0});
  EXPECT_EQ(Repair({edge}, 1e-5, false), -QK_ERROR_failed_at_vertices);
}

}  // namespace
}  // namespace support
