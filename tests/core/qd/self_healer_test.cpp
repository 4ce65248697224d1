// The self-healers on geometry that a body uses: the repaired curve or surface goes back onto the
// same edge, fin or face, and the body comes out valid.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/algo/sampling/deviation.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/qd/self_heal/curve_faults.h"
#include "core/qd/self_heal/curve_healers.h"
#include "core/qd/self_heal/self_healer.h"
#include "core/qd/self_heal/spcurve_healer.h"
#include "core/qd/self_heal/surface_healers.h"
#include "qk/curve.h"
#include "qk/curve_forms.h"
#include "qk/entity.h"
#include "qk/precision.h"
#include "qk/surf.h"
#include "qk/surf_forms.h"
#include "qk/topology.h"
#include "qk/unchecked.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/face_splits.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;

constexpr double kTolerance = 1e-5;
constexpr double kSize = 0.01;

SelfHealOptions HealOptionsFor(Tag geometry) {
  SelfHealOptions options;
  options.geometry = geometry;
  options.heal_self_int = options.heal_degenerate = options.heal_corrupt = true;
  options.tolerance = kTolerance;
  options.angular_tolerance = 0.1;
  options.version = kLatestVersion;
  return options;
}

bool HasFaults(Tag geometry) {
  std::vector<CheckRecord> faults;
  EXPECT_EQ(CheckForHealing(geometry, faults), QK_ERROR_none);
  return !faults.empty();
}

// A clamped cubic through the vertices, of `dim` coordinates each, with even knots.
Tag MakeCubicCurve(int dim, std::vector<double> vertices) {
  const int n_vertices = static_cast<int>(vertices.size()) / dim;
  std::vector<double> knots;
  std::vector<int> multiplicities;
  for (int i = 0; i <= n_vertices - 3; ++i) {
    knots.push_back(i);
    multiplicities.push_back(i == 0 || i == n_vertices - 3 ? 4 : 1);
  }
  QK_BCURVE_sf_t form = QK_BCURVE_sf_default();
  form.degree = 3;
  form.n_vertices = n_vertices;
  form.vertex_dim = dim;
  form.vertices = vertices.data();
  form.n_knots = static_cast<int>(knots.size());
  form.knots = knots.data();
  form.multiplicities = multiplicities.data();
  Tag curve = kNullTag;
  EXPECT_OK(QK_BCURVE_create(&form, &curve));
  return curve;
}

// Along x from 0 to `length`, running back on itself in a loop `size` across at the middle.
Tag MakeLoopedLine(double length, double size) {
  const double m = length / 2, s = size / 2;
  return MakeCubicCurve(
      3, {0,     0,     0, 0.3 * length, 0,  0, m + s,        0, 0, m + s,  2 * s, 0,
          m - s, 2 * s, 0, m - s,        -s, 0, 0.7 * length, 0, 0, length, 0,     0});
}

TEST(SelfHealer, CutsASmallLoopOutOfAnEdgeCurveAndKeepsTheEdge) {
  ScopedOperation operation;
  const Tag block = MakeBlock(kSize);
  const Tag edge = EdgeNear(block, {kSize / 2, 0, 0});
  const Tag looped = MakeLoopedLine(kSize, 0.4 * kTolerance);
  SwapCurve(edge, looped);
  ASSERT_THAT(FaultsOf(block), testing::Contains(QK_check_self_intersecting));

  const auto healer = CreateSelfHealer(HealOptionsFor(looped));
  ASSERT_NE(healer, nullptr);
  EXPECT_TRUE(healer->HealAndApply());

  ASSERT_TRUE(IsAlive(edge));
  const Tag curve = Ask(QK_EDGE_ask_curve, edge);
  EXPECT_NE(curve, looped);
  EXPECT_FALSE(HasFaults(curve));
  EXPECT_NEAR(LengthOf(edge), kSize, kTolerance);
  EXPECT_THAT(FaultsOf(block), testing::Not(testing::Contains(QK_check_self_intersecting)));
}

// What the kernel found of a curve's fault serves one fix: a second fix has nothing to go on, and
// adds no pieces.
TEST(SelfHealer, FixesACurveFaultOnceFromWhatWasFound) {
  ScopedOperation operation;
  const Tag looped = MakeLoopedLine(kSize, 0.4 * kTolerance);
  SelfHealFaultSpec spec;
  spec.record = CheckRecord(QK_check_self_intersecting, looped, kNullTag);
  spec.tolerance = kTolerance;
  Self_Heal_self_int_curve fault(spec);
  ASSERT_TRUE(fault.Detect());
  ASSERT_TRUE(fault.Fix());
  const std::vector<HealedGeomRecord> pieces = fault.outputs();
  ASSERT_FALSE(pieces.empty());
  EXPECT_FALSE(fault.Fix());
  EXPECT_EQ(fault.outputs().size(), pieces.size());
  for (const HealedGeomRecord& piece : pieces) EXPECT_TRUE(IsAlive(piece.geom));
}

std::vector<HealedGeomRecord> RecordsOf(std::initializer_list<Tag> geoms) {
  std::vector<HealedGeomRecord> records;
  for (Tag geom : geoms) records.push_back({geom});
  return records;
}

// A healer whose repair of the curve gave these pieces, in order along it.
class PiecesHealer : public Self_Heal_Curve {
 public:
  PiecesHealer(Tag curve, std::initializer_list<Tag> pieces)
      : Self_Heal_Curve(HealOptionsFor(curve), nullptr) {
    SetHealed(RecordsOf(pieces));
  }
};

Tag MakeStraightBCurve(const QK_VECTOR_t& from, const QK_VECTOR_t& to) {
  return MakeBezierCurve(3, {from.x, from.y, from.z, to.x, to.y, to.z});
}

// A block whose edge along x runs on a straight B-curve of its own, from `from` to `to`, with the
// edge or against it.
struct EdgeOnOwnCurve {
  Tag block, edge, curve;
  QK_VECTOR_t from, to;
};

EdgeOnOwnCurve MakeEdgeOnOwnCurve(bool with_curve = true) {
  EdgeOnOwnCurve made;
  made.block = MakeBlock(kSize);
  made.edge = EdgeNear(made.block, {kSize / 2, 0, 0});
  const Tags ends = VerticesOf(made.edge);
  made.from = PositionOf(ends[0]);
  made.to = PositionOf(ends[1]);
  if (!with_curve) std::swap(made.from, made.to);
  made.curve = MakeStraightBCurve(made.from, made.to);
  SwapCurve(made.edge, made.curve, with_curve);
  return made;
}

// A sound curve needs no repair: the healer hands it back as it is, and a free curve that it was
// given outlives the healer, although nothing in the model uses it.
TEST(SelfHealer, HandsBackASoundFreeCurveAndLeavesItAlive) {
  ScopedOperation operation;
  const Tag curve = MakeStraightBCurve({0, 0, 0}, {kSize, 0, 0});
  {
    const auto healer = CreateSelfHealer(HealOptionsFor(curve));
    ASSERT_NE(healer, nullptr);
    EXPECT_TRUE(healer->FindAndHealFaults(/*final_pass=*/false));
    ASSERT_EQ(healer->healed().size(), 1);
    EXPECT_EQ(healer->healed().front().geom, curve);
  }
  EXPECT_TRUE(IsAlive(curve));
}

// No healer comes for geometry of a class without one, nor for geometry whose class the kernel
// will not tell.
TEST(SelfHealer, IsNotMadeForGeometryItCannotTellTheClassOfOrHasNoRepairFor) {
  ScopedOperation operation;
  EXPECT_EQ(CreateSelfHealer(HealOptionsFor(MakePlane(FrameAt({0, 0, 0})))), nullptr);
  const Tag looped = MakeLoopedLine(kSize, 0.4 * kTolerance);
  FailCalls("QK_ENTITY_ask_class");
  const auto unknown = CreateSelfHealer(HealOptionsFor(looped));
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(unknown, nullptr);
}

// A check that the kernel refuses finds nothing, so the geometry is taken as it is. A given fault
// of a kind that the options leave alone is no fault to heal, and leaves nothing healed.
TEST(SelfHealer, HealsOnlyTheFaultsItCanSeeAndIsAskedFor) {
  ScopedOperation operation;
  const Tag looped = MakeLoopedLine(kSize, 0.4 * kTolerance);
  ASSERT_TRUE(HasFaults(looped));
  {
    const auto healer = CreateSelfHealer(HealOptionsFor(looped));
    ASSERT_NE(healer, nullptr);
    FailCalls("QK_GEOM_check");
    const bool healed = healer->FindAndHealFaults(/*final_pass=*/false);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_TRUE(healed);
    ASSERT_EQ(healer->healed().size(), 1);
    EXPECT_EQ(healer->healed().front().geom, looped);
  }
  SelfHealOptions options = HealOptionsFor(looped);
  options.heal_corrupt = false;
  options.use_given_fault = true;
  options.fault = CheckRecord(QK_check_bad_geometry, looped, kNullTag);
  const auto healer = CreateSelfHealer(options);
  ASSERT_NE(healer, nullptr);
  EXPECT_TRUE(healer->FindAndHealFaults(/*final_pass=*/false));
  EXPECT_TRUE(healer->healed().empty());
  EXPECT_FALSE(healer->ApplyToModel());
  EXPECT_TRUE(IsAlive(looped));
}

// The edge is split among the pieces where they meet, each part getting the piece that lies along
// it, also when the edge runs against its curve.
TEST(SelfHealer, GivesEachPartOfASplitEdgeThePieceAlongIt) {
  for (const bool with_curve : {true, false}) {
    SCOPED_TRACE(with_curve ? "edge with its curve" : "edge against its curve");
    ScopedOperation operation;
    const auto [block, edge, curve, from, to] = MakeEdgeOnOwnCurve(with_curve);
    ASSERT_THAT(FaultsOf(block), testing::IsEmpty());

    // Three tenths of the way along the curve.
    const QK_VECTOR_t joint = {from.x + 0.3 * (to.x - from.x), from.y + 0.3 * (to.y - from.y),
                               from.z + 0.3 * (to.z - from.z)};
    PiecesHealer healer(curve, {MakeStraightBCurve(from, joint), MakeStraightBCurve(joint, to)});
    EXPECT_TRUE(healer.ApplyToModel());

    EXPECT_EQ(CountsOf(block), (Counts{6, 13, 9}));
    EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
    const Tag middle = VertexNear(block, joint);
    EXPECT_NEAR(PositionOf(middle).x, joint.x, kTolerance);
    EXPECT_LT(PrecisionOf(middle), kTolerance);
    std::vector<double> lengths;
    for (const Tag part : EdgesOf(middle)) {
      EXPECT_LT(PrecisionOf(part), kTolerance);
      lengths.push_back(LengthOf(part));
    }
    std::ranges::sort(lengths);
    EXPECT_THAT(lengths, testing::ElementsAre(testing::DoubleNear(0.3 * kSize, kTolerance),
                                              testing::DoubleNear(0.7 * kSize, kTolerance)));
  }
}

// An edge that runs against its curve takes a reversed copy of the one healed curve, which then
// goes at once.
TEST(SelfHealer, GivesAnEdgeAgainstItsCurveAReversedCopyAndDeletesTheHealedCurve) {
  ScopedOperation operation;
  const auto [block, edge, curve, from, to] = MakeEdgeOnOwnCurve(/*with_curve=*/false);
  const Tag healed = MakeStraightBCurve(from, to);
  PiecesHealer healer(curve, {healed});
  EXPECT_TRUE(healer.ApplyToModel());

  EXPECT_FALSE(IsAlive(healed));
  const Tag attached = Ask(QK_EDGE_ask_curve, edge);
  EXPECT_NE(attached, curve);
  EXPECT_EQ(healer.healed().front().geom, attached);
  EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
  EXPECT_NEAR(LengthOf(edge), kSize, kTolerance);
}

// Pieces of a fin's curve no longer than the tolerance go before the apply, the long ones stay in
// order; a piece that cannot be measured makes the apply fail, though the others are sorted out.
TEST(SelfHealer, DropsTheShortPiecesOfAFinCurveBeforeTheApply) {
  class FinPiecesHealer : public Self_Heal_SPCurve {
   public:
    FinPiecesHealer(Tag curve, std::initializer_list<Tag> pieces)
        : Self_Heal_SPCurve(HealOptionsFor(curve)) {
      SetHealed(RecordsOf(pieces));
    }
  };
  ScopedOperation operation;
  const Tag first = MakeStraightBCurve({0, 0, 0}, {2 * kTolerance, 0, 0});
  const Tag short_piece = MakeStraightBCurve({2 * kTolerance, 0, 0}, {2.5 * kTolerance, 0, 0});
  const Tag last = MakeStraightBCurve({2.5 * kTolerance, 0, 0}, {5.5 * kTolerance, 0, 0});
  const Tag gone = MakeStraightBCurve({0, 0, 0}, {kSize, 0, 0});
  ASSERT_OK(QK_ENTITY_delete(1, &gone));

  FinPiecesHealer healer(first, {first, short_piece, gone, last});
  EXPECT_FALSE(healer.ApplyToModel());
  EXPECT_FALSE(IsAlive(short_piece));
  ASSERT_EQ(healer.healed().size(), 2);
  EXPECT_EQ(healer.healed()[0].geom, first);
  EXPECT_EQ(healer.healed()[1].geom, last);
}

// A split that cannot be made all the way is undone, and the apply says that it failed.
TEST(SelfHealer, UndoesASplitThatFailsPartWayAndSaysSo) {
  ScopedOperation operation;
  const auto [block, edge, curve, from, to] = MakeEdgeOnOwnCurve();
  const Counts before = CountsOf(block);

  // The second piece ends well off the edge, where no point can be imprinted on it.
  const QK_VECTOR_t joint = {from.x + 0.3 * (to.x - from.x), from.y + 0.3 * (to.y - from.y),
                             from.z + 0.3 * (to.z - from.z)};
  const QK_VECTOR_t astray = {from.x + 0.6 * (to.x - from.x), from.y + kSize / 2,
                              from.z + kSize / 2};
  PiecesHealer healer(curve, {MakeStraightBCurve(from, joint), MakeStraightBCurve(joint, astray),
                              MakeStraightBCurve(astray, to)});
  EXPECT_FALSE(healer.ApplyToModel());

  EXPECT_EQ(CountsOf(block), before);
  ASSERT_TRUE(IsAlive(edge));
  EXPECT_EQ(Ask(QK_EDGE_ask_curve, edge), curve);
  EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
}

// The cleaner heals the curve as above, then fits the edge to its faces again.
TEST(SelfHealer, ACleanOfTheBlockWithTheLoopedEdgeGivesAValidBlock) {
  const Tag block = MakeBlock(kSize);
  SwapCurve(EdgeNear(block, {kSize / 2, 0, 0}), MakeLoopedLine(kSize, 0.4 * kTolerance));
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.tolerance = kTolerance;
  options.tracking_type = QMR_clean_tracking_no;
  QK_TOPOL_track_r_t tracking{};
  Tag cleaned = kNullTag;
  ASSERT_EQ(QMR_BODY_clean(block, &options, &cleaned, &tracking), QMR_ERROR_no_errors);
  QK_TOPOL_track_r_f(&tracking);
  EXPECT_THAT(FaultsOf(cleaned), testing::IsEmpty());
  EXPECT_EQ(CountsOf(cleaned), (Counts{6, 12, 8}));
  EXPECT_NEAR(VolumeOf(cleaned), kSize * kSize * kSize, kTolerance * kSize * kSize);
}

// A bicubic over the square [-size, 2 size] in the plane z = `height`, whose corner vertex at the
// low u and v is pulled in past its neighbours.
Tag MakeFoldedPatch(double height) {
  std::vector<std::vector<QK_VECTOR_t>> rows(4);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) rows[i].push_back({-kSize + i * kSize, -kSize + j * kSize, height});
  }
  rows[0][0].x = rows[0][0].y = 0.3 * kSize;  // the fold
  return MakeSplineSurface(rows, 3, 3);
}

// A block whose flat top lies on the folded patch.
struct FoldedTop {
  Tag block, top, folded;
};

FoldedTop MakeBlockWithFoldedTop() {
  const Tag block = MakeBlock(kSize);
  const Tag top = FaceAt(block, {kSize / 2, kSize / 2, kSize});
  const Tag folded = MakeFoldedPatch(kSize);
  SwapSurface(top, folded, true);
  EXPECT_TRUE(HasFaults(folded));
  return {block, top, folded};
}

TEST(SelfHealer, PutsAPlaneOnAFlatFaceWhoseSurfaceFoldsOverItself) {
  ScopedOperation operation;
  const auto [block, top, folded] = MakeBlockWithFoldedTop();

  const auto healer = CreateSelfHealer(HealOptionsFor(folded));
  ASSERT_NE(healer, nullptr);
  EXPECT_TRUE(healer->HealAndApply());

  const Tag surface = Ask(QK_FACE_ask_surf, top);
  EXPECT_EQ(ClassOf(surface), QK_CLASS_plane);
  EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
  EXPECT_NEAR(VolumeOf(block), kSize * kSize * kSize, 1e-12);  // so the top still faces up
}

// Two faces on one faulty surface both get the repair, and the body stays whole. Releases before
// 33.1.1 answer true only when no face took the repair, so there the success reads as false.
TEST(SelfHealer, PutsThePlaneOnEachFaceOfTheFoldedSurface) {
  for (const auto& [version, answer] : {std::pair{kLatestVersion, true}, {Release(32, 0), false}}) {
    SCOPED_TRACE(version);
    ScopedOperation operation;
    const auto [block, top, folded] = MakeBlockWithFoldedTop();
    // Across the middle of the top, where u is a half.
    Tags faces = {top};
    for (Tag half : SplitFace(top, QK_direction_u, 0.5)) {
      if (half != top) faces.push_back(half);
    }
    ASSERT_EQ(faces.size(), 2u);
    ASSERT_EQ(Ask(QK_FACE_ask_surf, faces[1]), folded);

    SelfHealOptions options = HealOptionsFor(folded);
    options.version = version;
    const auto healer = CreateSelfHealer(options);
    ASSERT_NE(healer, nullptr);
    EXPECT_EQ(healer->HealAndApply(), answer);

    for (Tag face : faces) {
      ASSERT_TRUE(IsAlive(face));
      EXPECT_EQ(ClassOf(Ask(QK_FACE_ask_surf, face)), QK_CLASS_plane);
    }
    EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
    EXPECT_NEAR(VolumeOf(block), kSize * kSize * kSize, 1e-12);
  }
}

// A healer whose repair of the surface gave these surfaces.
class SurfacesHealer : public Self_Heal_BSurf {
 public:
  SurfacesHealer(Tag surf, std::initializer_list<Tag> patches)
      : Self_Heal_BSurf(HealOptionsFor(surf)) {
    SetHealed(RecordsOf(patches));
  }
};

// The flat square [x_low, x_high] by [-size, 2 size] at the height of the block's top.
Tag MakeFlatPatch(double x_low, double x_high) {
  return MakeSplineSurface({{{x_low, -kSize, kSize}, {x_low, 2 * kSize, kSize}},
                            {{x_high, -kSize, kSize}, {x_high, 2 * kSize, kSize}}});
}

// When the sheet of the patches cannot be put in the face's place, the sheet goes too, and none is
// left in the session beside the block.
TEST(SelfHealer, LeavesNoSheetOfThePatchesBehindWhenItCannotTakeTheFacesPlace) {
  ScopedOperation operation;
  const auto [block, top, folded] = MakeBlockWithFoldedTop();
  SurfacesHealer healer(folded,
                        {MakeFlatPatch(-kSize, kSize / 2), MakeFlatPatch(kSize / 2, 2 * kSize)});
  const Tags bodies = BodiesOfCurrentPartition();
  FailCalls("QK_BODY_fill_hole");
  EXPECT_TRUE(healer.ApplyToModel());
  EXPECT_EQ(BodiesOfCurrentPartition(), bodies);
  // The top is split along the patches' join instead, a patch to each half.
  EXPECT_EQ(CountsOf(block), (Counts{7, 15, 10}));
  for (const double x : {kSize / 4, 3 * kSize / 4})
    EXPECT_EQ(ClassOf(Ask(QK_FACE_ask_surf, FaceAt(block, {x, kSize / 2, kSize}))), QK_CLASS_bsurf);
  EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
  EXPECT_NEAR(VolumeOf(block), kSize * kSize * kSize, 1e-12);
  EXPECT_TRUE(IsAlive(block));
}

// The face takes the new surface only in the sense that keeps it facing out; where that cannot be
// told, it keeps its old one.
TEST(SelfHealer, PutsTheNewSurfaceOnTheFaceOnlyWhenItCanTellTheSense) {
  for (const bool can_tell : {true, false}) {
    SCOPED_TRACE(can_tell);
    ScopedOperation operation;
    const auto [block, top, folded] = MakeBlockWithFoldedTop();
    const Tag flat = MakeFlatPatch(-kSize, 2 * kSize);
    SurfacesHealer healer(folded, {flat});
    if (!can_tell) FailNextCall("QK_SURF_eval_with_normal");
    EXPECT_EQ(healer.ApplyToModel(), can_tell);
    EXPECT_EQ(Ask(QK_FACE_ask_surf, top), can_tell ? flat : folded);
    EXPECT_EQ(FaultsOf(block).empty(), can_tell);
  }
}

// The apply changes nothing, and says so, when the model cannot be marked first.
TEST(SelfHealer, LeavesTheFaceAloneWhenNoMarkCanBeMade) {
  ScopedOperation operation;
  const auto [block, top, folded] = MakeBlockWithFoldedTop();
  SurfacesHealer healer(folded, {MakeFlatPatch(-kSize, 2 * kSize)});
  FailCalls("QK_PARTITION_make_pmark");
  EXPECT_FALSE(healer.ApplyToModel());
  EXPECT_EQ(Ask(QK_FACE_ask_surf, top), folded);
}

// A sound B-surface that is creased along its middle: with creases to be removed, the healer
// hands back a smooth refit that keeps within the tolerance, and leaves the creased one alone.
TEST(SelfHealer, RefitsACreasedSurfaceSmoothlyWithinTheTolerance) {
  ScopedOperation operation;
  constexpr double kRise = 2e-5;
  std::vector<std::vector<QK_VECTOR_t>> rows;
  for (int i = 0; i < 3; ++i) {
    const double z = i == 1 ? kRise : 0;
    rows.push_back({{i * kSize / 2, 0, z}, {i * kSize / 2, kSize, z}});
  }
  const Tag creased = MakeSplineSurface(rows);
  ASSERT_FALSE(HasFaults(creased));
  bool has_crease = false;
  ASSERT_OK(ToQKApi::HasBSurfG1Discontinuity(creased, has_crease));
  ASSERT_TRUE(has_crease);

  SelfHealOptions options = HealOptionsFor(creased);
  options.heal_discontinuity = true;
  const auto healer = CreateSelfHealer(options);
  ASSERT_NE(healer, nullptr);
  ASSERT_TRUE(healer->FindAndHealFaults(/*final_pass=*/false));
  ASSERT_EQ(healer->healed().size(), 1u);
  const Tag smooth = healer->healed().front().geom;
  ASSERT_NE(smooth, creased);
  EXPECT_TRUE(IsAlive(creased));
  EXPECT_EQ(ClassOf(smooth), QK_CLASS_bsurf);
  ASSERT_OK(ToQKApi::HasBSurfG1Discontinuity(smooth, has_crease));
  EXPECT_FALSE(has_crease);
  EXPECT_LE(SurfaceToSurfaceDeviation(creased, smooth, kLatestVersion), kTolerance);
}

// A cubic sheet over the looped line, swept along y and bent down towards its sides.
Tag MakeLoopedSweep() {
  constexpr double m = kSize / 2, s = 0.15 * kSize, bend = 0.1 * kSize;
  const double profile[][2] = {{0, 0},         {0.3 * kSize, 0}, {m + s, 0},       {m + s, 2 * s},
                               {m - s, 2 * s}, {m - s, -s},      {0.7 * kSize, 0}, {kSize, 0}};
  std::vector<double> vertices;
  for (const auto& [x, z] : profile) {
    for (int j = 0; j < 4; ++j) {
      const double across = j / 3.0 - 0.5;
      vertices.insert(vertices.end(), {x, kSize * across, z - bend * across * across});
    }
  }
  double u_knots[] = {0, 1, 2, 3, 4, 5}, v_knots[] = {0, 1};
  int u_multiplicities[] = {4, 1, 1, 1, 1, 4}, v_multiplicities[] = {4, 4};
  QK_BSURF_sf_t form = QK_BSURF_sf_default();
  form.u_degree = form.v_degree = 3;
  form.n_u_vertices = 8;
  form.n_v_vertices = 4;
  form.vertex_dim = 3;
  form.vertices = vertices.data();
  form.n_u_knots = 6;
  form.n_v_knots = 2;
  form.u_knots = u_knots;
  form.v_knots = v_knots;
  form.u_multiplicities = u_multiplicities;
  form.v_multiplicities = v_multiplicities;
  Tag surface = kNullTag;
  EXPECT_OK(QK_BSURF_create(&form, &surface));
  return surface;
}

TEST(SelfHealer, LoftsACurvedFaceClearOfWhereItsSurfaceCrossesItself) {
  ScopedOperation operation;
  const Tag looped = MakeLoopedSweep();
  ASSERT_TRUE(HasFaults(looped));
  const Tag sheet = SheetOn(looped, {0, 0, 1.2, 1});
  const Tag face = FacesOf(sheet).front();
  const double area = AreaOf(face);
  const auto crossings = [&] {
    return std::ranges::count(FaultsOf(sheet), QK_check_self_intersecting);
  };
  const auto crossings_before = crossings();

  const auto healer = CreateSelfHealer(HealOptionsFor(looped));
  ASSERT_NE(healer, nullptr);
  EXPECT_TRUE(healer->HealAndApply());

  const Tag surface = Ask(QK_FACE_ask_surf, face);
  EXPECT_NE(surface, looped);
  EXPECT_EQ(ClassOf(surface), QK_CLASS_bsurf);
  EXPECT_FALSE(HasFaults(surface));
  // The edges along the sweep keep their curves, whole iso-curves through the loop.
  EXPECT_EQ(crossings(), crossings_before - 1);
  EXPECT_NEAR(AreaOf(face), area, 1e-3 * area);
}

// The 2-D curve of an SP-curve at the ends of a fin's interval on it.
std::array<QK_VECTOR_t, 2> FinEndsInSurface(Tag fin) {
  QK_SPCURVE_sf_t form;
  EXPECT_OK(QK_SPCURVE_ask(Ask(QK_FIN_ask_curve, fin), &form));
  const QK_INTERVAL_t range = Ask(QK_FIN_find_interval, fin);
  std::array<QK_VECTOR_t, 2> ends;
  EXPECT_OK(QK_CURVE_eval(form.curve, range.low, 0, &ends[0]));
  EXPECT_OK(QK_CURVE_eval(form.curve, range.high, 0, &ends[1]));
  return ends;
}

TEST(SelfHealer, CutsTheLoopOutOfAFinCurveOfATolerantEdge) {
  ScopedOperation operation;
  const Tag block = MakeBlock(kSize);
  const Tag edge = EdgeNear(block, {kSize / 2, 0, 0});
  int n_new_edges = 0;
  ASSERT_OK(QK_EDGE_set_precision(edge, kTolerance, &n_new_edges, nullptr));
  const Tags fins = FinsOf(edge);
  ASSERT_EQ(fins.size(), 2);
  const Tag ruined_fin = fins[0];

  // The same ends, by way of a loop that stays within the tolerance of the edge.
  const auto [from, to] = FinEndsInSurface(ruined_fin);
  const double du = to.x - from.x, dv = to.y - from.y, s = 0.4 * kTolerance / kSize;
  std::vector<double> uv;
  for (const auto [along, aside] : std::initializer_list<std::array<double, 2>>{{0, 0},
                                                                                {0.3, 0},
                                                                                {0.5 + s, 0},
                                                                                {0.5 + s, 2 * s},
                                                                                {0.5 - s, 2 * s},
                                                                                {0.5 - s, -s},
                                                                                {0.7, 0},
                                                                                {1, 0}}) {
    uv.insert(uv.end(), {from.x + along * du - aside * dv, from.y + along * dv + aside * du});
  }
  QK_SPCURVE_sf_t form;
  ASSERT_OK(QK_SPCURVE_ask(Ask(QK_FIN_ask_curve, ruined_fin), &form));
  form.curve = MakeCubicCurve(2, uv);
  Tag ruined = kNullTag;
  ASSERT_OK(QK_SPCURVE_create(&form, &ruined));
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  Tag old = kNullTag;
  ASSERT_OK(QK_FIN_ask_oriented_curve(ruined_fin, &old, &sense));
  StripGeometry(ruined_fin);
  ASSERT_OK(QK_FIN_force_curve(ruined_fin, ruined, Ask(QK_CURVE_ask_interval, ruined), sense));
  ASSERT_THAT(FaultsOf(block), testing::Contains(QK_check_self_intersecting));

  const auto healer = CreateSelfHealer(HealOptionsFor(ruined));
  ASSERT_NE(healer, nullptr);
  EXPECT_TRUE(healer->HealAndApply());

  const Tag rebuilt = Ask(QK_FIN_ask_curve, ruined_fin);
  EXPECT_NE(rebuilt, ruined);
  EXPECT_FALSE(HasFaults(rebuilt));
  EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
  // The boundary of the face moved within the tolerance at most.
  EXPECT_NEAR(VolumeOf(block), kSize * kSize * kSize, kTolerance * kSize * kSize);
}

}  // namespace
}  // namespace qmr
