// Output preprocessing as a caller sees it: what it refuses, and what the body looks like after it
// on simple solids and on real parts.
#include <gmock/gmock.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>

#include "qdkernel.h"
#include "qk/imprint.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/face_splits.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr double kPi = std::numbers::pi;
// The slack in parameters within which CrossesSeam takes a bound to lie on the seam, so that
// rounding does not turn a face ending there into one that crosses it.
constexpr double kParamResolution = 1e-11;

QMR_BODY_output_preprocess_o_t Defaults() { return QMR_BODY_output_preprocess_o_default(); }

int Preprocess(Tag body, const QMR_BODY_output_preprocess_o_t& options) {
  return QMR_BODY_output_preprocess(body, &options);
}

// The answer can be null for a face without a surface, which CountWrappingFaces looks out for
// before it asks for parameters.
Tag SurfOf(Tag face) { return Ask(QK_FACE_ask_surf, face); }

QK_SURF_params_t ParamsOf(Tag surf) {
  QK_SURF_params_t params{};
  EXPECT_OK(QK_SURF_ask_params(surf, &params));
  return params;
}

QK_UVBOX_t UvBoxOf(Tag face) {
  QK_UVBOX_t box{};
  EXPECT_OK(QK_FACE_find_uvbox(face, &box));
  return box;
}

// Whether the range runs across the seam at `low` of a period starting there, or covers it.
bool CrossesSeam(double low, double period, double f0, double f1) {
  // A range as long as the period counts even when it starts exactly at the seam, where the test
  // below would find that it merely ends there.
  if (std::abs(f1 - f0 - period) < kParamResolution) return true;
  // Moves the range by whole periods so that it starts within the first one. With low 0 and period
  // 2 pi, a face from 300 to 420 degrees needs no shift and passes 360, so it crosses; one from
  // 360 to 400 is moved to 0 to 40 and does not. The slack puts a start just below the seam onto
  // it.
  const double shift = std::floor((f0 - low + kParamResolution) / period) * period;
  return f1 - shift > low + period + kParamResolution;
}

// Faces that run across the seam of their surface, or round it.
int CountWrappingFaces(Tag body) {
  int wrapping = 0;
  for (Tag face : FacesOf(body)) {
    const Tag surf = SurfOf(face);
    if (!surf) continue;
    const QK_SURF_params_t params = ParamsOf(surf);
    const QK_UVBOX_t box = UvBoxOf(face);
    const auto wraps = [&](const QK_PARAM_sf_t& p, double f0, double f1) {
      return p.periodic != QK_periodic_no &&
             CrossesSeam(p.range.low, p.range.high - p.range.low, f0, f1);
    };
    // A face that wraps in both directions, as that of a whole torus does, is counted once.
    if (wraps(params.u, box.u_low, box.u_high) || wraps(params.v, box.v_low, box.v_high))
      ++wrapping;
  }
  return wrapping;
}

// Edges that run round a whole closed curve, without a vertex of their own.
int CountRingEdges(Tag body) {
  int rings = 0;
  for (Tag edge : EdgesOf(body)) {
    QK_VERTEX_t vertices[2] = {};
    EXPECT_OK(QK_EDGE_ask_vertices(edge, vertices));
    // The array starts as nulls, and a ring edge leaves both entries null, so looking at the first
    // is enough.
    if (!vertices[0]) ++rings;
  }
  return rings;
}

// Fins without a curve in their surface's parameters.
int CountFinsWithoutSpcurve(Tag body) {
  int missing = 0;
  for (Tag fin : FinsOf(body)) {
    const Tag curve = Ask(QK_FIN_ask_curve, fin);
    // A fin counts as missing its curve both when it has none and when its curve is of another
    // class.
    if (!curve || ClassOf(curve) != QK_CLASS_spcurve) ++missing;
  }
  return missing;
}

// Edges with both fins on one face.
int CountSeamEdges(Tag body) {
  int seams = 0;
  for (Tag edge : EdgesOf(body)) {
    const Tags fins = FinsOf(edge);
    // Such an edge appears where a closed face is cut along one line and meets itself. Edges with
    // one fin, or with more than two, are passed over.
    if (fins.size() == 2 && Ask(QK_FIN_ask_face, fins[0]) == Ask(QK_FIN_ask_face, fins[1])) ++seams;
  }
  return seams;
}

// Faces whose surface is no B-surface, and edges or fins whose curve is no B-curve or SP-curve.
int CountNonSplineGeometry(Tag body) {
  int other = 0;
  for (Tag face : FacesOf(body))
    if (ClassOf(SurfOf(face)) != QK_CLASS_bsurf) ++other;
  const auto is_spline = [](Tag curve) {
    return ClassOf(curve) == QK_CLASS_bcurve || ClassOf(curve) == QK_CLASS_spcurve;
  };
  for (Tag edge : EdgesOf(body)) {
    const Tag curve = Ask(QK_EDGE_ask_curve, edge);
    // An edge or fin without a curve of its own is not counted: there is nothing in it to convert.
    if (curve && !is_spline(curve)) ++other;
  }
  for (Tag fin : FinsOf(body)) {
    const Tag curve = Ask(QK_FIN_ask_curve, fin);
    if (curve && !is_spline(curve)) ++other;
  }
  return other;
}

// Held at namespace scope because the preprocessing options keep a pointer to it, and the
// functions that set that pointer capture nothing.
const QMR_GEOM_convert_to_bspline_o_t everything_to_splines = [] {
  QMR_GEOM_convert_to_bspline_o_t o = QMR_GEOM_convert_to_bspline_o_default();
  o.surfs_to_bsurfs = o.curves_to_bcurves = QK_LOGICAL_true;
  return o;
}();

// ---- What is refused ----

struct Refusal {
  const char* name;
  // A plain function pointer, so the lambdas in the tables cannot capture. Whatever they point the
  // options at must outlive them, which is why the option structs below are at namespace scope.
  void (*spoil)(QMR_BODY_output_preprocess_o_t&);
  int code;
};

QMR_BODY_simplify_geom_o_t simplify_bcurves = [] {
  QMR_BODY_simplify_geom_o_t o = QMR_BODY_simplify_geom_o_default();
  o.simplify_bcurves = QK_LOGICAL_true;
  return o;
}();
// Good by itself, as simplify_bcurves is; what is refused is the pair, since one would simplify
// B-curves and the other turn curves into them.
QMR_GEOM_convert_to_bspline_o_t all_curves = [] {
  QMR_GEOM_convert_to_bspline_o_t o = QMR_GEOM_convert_to_bspline_o_default();
  o.curves_to_bcurves = QK_LOGICAL_true;
  return o;
}();
QMR_LOOP_2d_constraints_o_t unknown_loops = [] {
  QMR_LOOP_2d_constraints_o_t o = QMR_LOOP_2d_constraints_o_default();
  // A layout of loop constraints that the call does not know. The same struct is refused in
  // options of layout 8 and ignored in options of layout 4.
  o.o_t_version = 3;
  return o;
}();
QMR_LOOP_2d_constraints_o_t loops_with_gap(double gap) {
  QMR_LOOP_2d_constraints_o_t o = QMR_LOOP_2d_constraints_o_default();
  o.gap_limit_in_2_space = gap;
  return o;
}
// Exactly at the limit, which is already refused; a later test passes 2e-8 and is accepted.
QMR_LOOP_2d_constraints_o_t tight_loops = loops_with_gap(1e-8);
QMR_GEOM_convert_to_facet_o_t unknown_facets = [] {
  QMR_GEOM_convert_to_facet_o_t o = QMR_GEOM_convert_to_facet_o_default();
  o.o_t_version = 2;
  return o;
}();

class Refuses : public testing::TestWithParam<Refusal> {};

TEST_P(Refuses, BadOptionsAndLeavesTheBodyAlone) {
  const Tag cylinder = MakeCylinder(1, 2);
  // Taken before the call, so that the comparison at the end also catches options judged only
  // after work on the body has begun.
  const std::string before = TextOf(cylinder);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  GetParam().spoil(options);
  EXPECT_EQ(Preprocess(cylinder, options), GetParam().code);
  EXPECT_EQ(TextOf(cylinder), before);
}

// A case spoils one thing in otherwise default options, except where a refusal needs more: the
// clash of simplification and conversion takes two pointers, and the old layout is set along with
// its loops.
INSTANTIATE_TEST_SUITE_P(
    Preprocess, Refuses,
    testing::Values(
        Refusal{"LayoutZero", [](auto& o) { o.o_t_version = 0; }, QMR_ERROR_bad_value},
        Refusal{"LayoutThirteen", [](auto& o) { o.o_t_version = 13; }, QMR_ERROR_bad_value},
        Refusal{"UnknownFacetLayout", [](auto& o) { o.facet_conversion = &unknown_facets; },
                QMR_ERROR_bad_value},
        Refusal{"UnknownLoopLayoutFromLayout8",
                [](auto& o) {
                  o.o_t_version = 8;
                  o.constraints_in_2d = &unknown_loops;
                },
                QMR_ERROR_bad_value},
        Refusal{"SimplifyAndConvertCurves",
                [](auto& o) {
                  o.simplify_spline_geometry = &simplify_bcurves;
                  o.spline_conversion = &all_curves;
                  o.qmr_version = -5;  // The options are judged before the version.
                },
                QK_ERROR_bad_option},
        Refusal{"LoopGapAtTheLimit", [](auto& o) { o.constraints_in_2d = &tight_loops; },
                QK_ERROR_bad_option},
        Refusal{"InvalidVersion", [](auto& o) { o.qmr_version = -5; }, QMR_ERROR_invalid_version},
        Refusal{"UnsupportedVersion", [](auto& o) { o.qmr_version = 200000; },
                QMR_ERROR_unsupported_version}),
    [](const auto& info) { return info.param.name; });

TEST(Preprocess, RefusesMissingOptionsAndWhatIsNoBody) {
  const Tag cylinder = MakeCylinder(1, 2);
  EXPECT_EQ(QMR_BODY_output_preprocess(cylinder, nullptr), QMR_ERROR_bad_value);
  const QMR_BODY_output_preprocess_o_t options = Defaults();
  // A face is a live entity of the wrong class and the null tag is no entity, yet both give the
  // same code.
  EXPECT_EQ(Preprocess(FacesOf(cylinder)[0], options), QMR_ERROR_wrong_entity);
  EXPECT_EQ(Preprocess(QK_ENTITY_null, options), QMR_ERROR_wrong_entity);
}

// Each inquiry on the body that fails refuses the call as not a body, recorded as the last error,
// and nothing of the body is touched.
TEST(Preprocess, RefusesABodyThatCannotBeAskedAboutAndRecordsWhy) {
  for (const char* inquiry : {"QK_ENTITY_ask_class", "QK_BODY_ask_config", "QK_TOPOL_categorise_geom",
                              "QK_BODY_ask_type"}) {
    SCOPED_TRACE(inquiry);
    const Tag cylinder = MakeCylinder(1, 2);
    const std::string before = TextOf(cylinder);
    FailCalls(inquiry);
    EXPECT_EQ(Preprocess(cylinder, Defaults()), QMR_ERROR_wrong_entity);
    // Lifted before the error and the body are looked at, as those inquiries call the kernel too
    // and might meet the fault.
    QK_DEBUG_inject_fault(nullptr);
    QK_LOGICAL_t was_error = QK_LOGICAL_false;
    QK_ERROR_sf_t error{};
    QK_THREAD_ask_last_error(&was_error, &error);
    // Read before TextOf, whose kernel calls might put another error in its place.
    EXPECT_EQ(error.code, QMR_ERROR_wrong_entity);
    EXPECT_EQ(TextOf(cylinder), before);
  }
}

TEST(Preprocess, AcceptsALoopGapJustAboveTheLimitAndAnOlderLayoutWithUnknownLoops) {
  const QMR_LOOP_2d_constraints_o_t loops = loops_with_gap(2e-8);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.constraints_in_2d = &loops;
  EXPECT_EQ(Preprocess(MakeBlock(1), options), QMR_ERROR_no_errors);

  // The layout of a caller of the fourth release, before the version was asked for.
  struct {
    // The members repeat the order and types of the start of the current options, as the struct is
    // read through a pointer to that type. It ends at pspace_curve_tolerance, so a later option
    // must not be read for this layout.
    int o_t_version = 4;
    QK_LOGICAL_t remove_small_edges = QK_LOGICAL_false;
    double min_length = 1e-6;
    QK_LOGICAL_t split_ring_edges = QK_LOGICAL_true;
    QMR_periodic_split_type_t split_ring_edge_method = QMR_periodic_split_seam_and_middle;
    QK_LOGICAL_t split_singular_edges = QK_LOGICAL_false;
    double singular_tolerance = 1e-6;
    QK_LOGICAL_t split_periodic_faces = QK_LOGICAL_true;
    QMR_periodic_split_type_t split_periodic_face_method = QMR_periodic_split_seam_and_middle;
    const void* simplify_spline_geometry = nullptr;
    const void* spline_conversion = nullptr;
    const void* ensure_continuity = nullptr;
    const void* representation_constraints = nullptr;
    // These loops have an unknown layout of their own. They do no harm here because the check of
    // that layout does not apply to options as old as layout 4.
    const QMR_LOOP_2d_constraints_o_t* constraints_in_2d = &unknown_loops;
    QK_LOGICAL_t ensure_pspace_loops = QK_LOGICAL_false;
    double pspace_curve_tolerance = 1e-6;
  } layout_4;
  const Tag cylinder = MakeCylinder(1, 2);
  EXPECT_EQ(QMR_BODY_output_preprocess(
                cylinder, reinterpret_cast<const QMR_BODY_output_preprocess_o_t*>(&layout_4)),
            QMR_ERROR_no_errors);
  // Two ends and two halves of the side. The fourth face shows that the request to split periodic
  // faces was read from its right place in the old layout.
  EXPECT_EQ(CountsOf(cylinder)[0], 4u);
}

// ---- Periodic faces and ring edges ----

TEST(Preprocess, SplitsACylinderAtItsSeamAndHalfPeriodByDefault) {
  const Tag cylinder = MakeCylinder(1, 2);
  const double volume = VolumeOf(cylinder);
  ASSERT_EQ(Preprocess(cylinder, Defaults()), QMR_ERROR_no_errors);
  // Faces, edges and vertices: two ends and two half sides; four half circles and two straight
  // edges; and four vertices where these meet.
  EXPECT_EQ(CountsOf(cylinder), (Counts{4, 6, 4}));
  EXPECT_EQ(CountWrappingFaces(cylinder), 0);
  EXPECT_EQ(CountRingEdges(cylinder), 0);
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());
  EXPECT_NEAR(VolumeOf(cylinder), volume, 1e-9 * volume);
}

TEST(Preprocess, CutsACylinderAlongItsSeamOnlyWhenAskedForTheSeam) {
  const Tag cylinder = MakeCylinder(1, 2);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  // Both methods are set, so the rings at the ends are cut at the seam alone, like the side.
  options.split_periodic_face_method = options.split_ring_edge_method = QMR_periodic_split_seam;
  ASSERT_EQ(Preprocess(cylinder, options), QMR_ERROR_no_errors);
  // One cut opens the side without parting it, so the count stays at the three faces of a fresh
  // cylinder. The seam edge counted next is what shows the cut.
  EXPECT_EQ(CountsOf(cylinder)[0], 3u);
  EXPECT_EQ(CountSeamEdges(cylinder), 1);
  EXPECT_EQ(CountRingEdges(cylinder), 0);
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());
}

TEST(Preprocess, SplitsATorusInBothDirections) {
  const Tag torus = MakeTorus(3, 1);
  const double volume = VolumeOf(torus);
  ASSERT_EQ(Preprocess(torus, Defaults()), QMR_ERROR_no_errors);
  // The surface is periodic in both parameters, and two pieces in u times two in v make four
  // faces.
  EXPECT_EQ(CountsOf(torus)[0], 4u);
  EXPECT_EQ(CountWrappingFaces(torus), 0);
  EXPECT_THAT(FaultsOf(torus), IsEmpty());
  EXPECT_NEAR(VolumeOf(torus), volume, 1e-6 * volume);
}

TEST(Preprocess, GivesAWholeSphereAVertexAtAPole) {
  const Tag sphere = MakeSphere(2);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  // Splitting is turned off so that the face stays whole. The vertex found below then comes from
  // the forced trimming loop and not from a cut.
  options.split_periodic_faces = QK_LOGICAL_false;
  options.force_trim_loop = QMR_FACE_trim_loop_yes;
  ASSERT_EQ(Preprocess(sphere, options), QMR_ERROR_no_errors);
  const Tags loops = LoopsOf(sphere);
  ASSERT_EQ(loops.size(), 1u);
  // The loop consists of a vertex alone, without an edge, as the sphere has no boundary for an
  // edge to run along.
  EXPECT_THAT(EdgesOf(loops[0]), IsEmpty());
  const Tags vertices = VerticesOf(sphere);
  ASSERT_EQ(vertices.size(), 1u);
  const QK_VECTOR_t pole = PositionOf(vertices[0]);
  // Either pole will do, hence the absolute value: for a radius of 2 they lie at z = 2 and z = -2.
  EXPECT_NEAR(std::abs(pole.z), 2, 1e-9);
}

// A solid cylinder whose side is cut into a face of 240 degrees and one of 120 degrees that runs
// across the seam.
Tag CylinderWithFaceAcrossSeam() {
  const Tag cylinder = MakeCylinder(1, 2);
  const Tag side = FaceAt(cylinder, {1, 0, 1});
  // Cuts at 60 and 300 degrees. One cut alone would leave a single face running all the way round;
  // the second parts it into the face from 60 to 300 and the one from 300 through 360 to 60.
  SplitFace(side, QK_direction_u, kPi / 3);
  SplitFace(side, QK_direction_u, 5 * kPi / 3);
  return cylinder;
}

TEST(Preprocess, TurnsTheSurfaceOfAFaceAcrossTheSeamRatherThanSplitIt) {
  const Tag cylinder = CylinderWithFaceAcrossSeam();
  const Tag across = FaceAt(cylinder, {1, 0, 1});
  // Remembered so that the check below can tell a face that got a new surface from one that merely
  // kept its own.
  const Tag surf = SurfOf(across);
  const double volume = VolumeOf(cylinder);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.conceal_face_seam = QMR_seam_conceal_yes;
  ASSERT_EQ(Preprocess(cylinder, options), QMR_ERROR_no_errors);
  EXPECT_TRUE(IsAlive(across));
  EXPECT_EQ(FaceAt(cylinder, {1, 0, 1}), across);
  EXPECT_NE(SurfOf(across), surf);
  // Covers the other face too: its 240 degrees do not cross the seam but do cross the half period,
  // which the default method also cuts at.
  EXPECT_EQ(CountWrappingFaces(cylinder), 0);
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());
  EXPECT_NEAR(VolumeOf(cylinder), volume, 1e-9 * volume);
}

TEST(Preprocess, SplitsAFaceAcrossTheSeamWithoutConcealment) {
  const Tag cylinder = CylinderWithFaceAcrossSeam();
  const Tag across = FaceAt(cylinder, {1, 0, 1});
  ASSERT_EQ(Preprocess(cylinder, Defaults()), QMR_ERROR_no_errors);
  const double a = 0.01;
  // The points lie 0.01 radians to either side of the seam, so they are on different faces exactly
  // when the cut was made there.
  EXPECT_NE(FaceAt(cylinder, {std::cos(a), std::sin(a), 1}),
            FaceAt(cylinder, {std::cos(a), -std::sin(a), 1}));
  // The face that was split lives on as one of the pieces, so a tag that the caller holds stays
  // valid.
  EXPECT_TRUE(IsAlive(across));
  EXPECT_EQ(CountWrappingFaces(cylinder), 0);
}

TEST(Preprocess, TightensTheEdgesOfNarrowHalvesOfAFaceWhoseTurnedSurfaceIsItsOwn) {
  // A face of 200 degrees on a thin cylinder of its own: turned, it still crosses the half period,
  // and its halves are under a hundred tolerances across.
  const double radius = 5e-5, tolerance = 1e-6;
  // Half of 200 degrees is about 1.75 radians, which at this radius is 8.7e-5 across, less than
  // the 1e-4 of a hundred tolerances.
  const Tag cylinder = MakeCylinder(radius, 2 * radius);
  const Tag side = FaceAt(cylinder, {radius, 0, radius});
  SplitFace(side, QK_direction_u, 5 * kPi / 9);
  // Cuts at 100 and 260 degrees leave a face of 160 degrees opposite the seam and one of 200
  // across it.
  SplitFace(side, QK_direction_u, 13 * kPi / 9);
  const Tag across = FaceAt(cylinder, {radius, 0, radius});
  // The copy gives the face a surface that no other face uses. The other faces from the split keep
  // the old one.
  SwapSurface(across, Ask(QK_ENTITY_copy, SurfOf(across)), true);
  ASSERT_THAT(FaultsOf(cylinder), IsEmpty());
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.conceal_face_seam = QMR_seam_conceal_yes;
  options.ensure_pspace_loops = QK_LOGICAL_true;
  options.pspace_curve_tolerance = tolerance;
  ASSERT_EQ(Preprocess(cylinder, options), QMR_ERROR_no_errors);
  EXPECT_EQ(CountWrappingFaces(cylinder), 0);
  // The face keeps its tag through the turn and the split, so its edges can be asked for
  // afterwards. A precision equal to the tolerance is not tight enough here.
  for (Tag edge : EdgesOf(across)) EXPECT_LT(Ask(QK_EDGE_ask_precision, edge), tolerance);
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());
}

TEST(Preprocess, TurnsADrilledBlockIntoSplinesOfTheSameShape) {
  const Tag block = MakeDrilledBlock(1, 0.2);
  const double volume = VolumeOf(block);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.spline_conversion = &everything_to_splines;
  ASSERT_EQ(Preprocess(block, options), QMR_ERROR_no_errors);
  // Takes in the flat faces and straight edges of the block as well as the hole, since the
  // conversion asked for covers surfaces and curves alike.
  EXPECT_EQ(CountNonSplineGeometry(block), 0);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), volume, 1e-4 * volume);
}

TEST(Preprocess, SplitsAtTheHalfPeriodOnlyAfterASeamSplitWhenAskedSo) {
  // The face of 240 degrees crosses the half period, not the seam.
  const double a = 0.01;
  // Two points 0.01 radians to either side of 180 degrees, on the face from 60 to 300. They lie on
  // different faces only if that face was cut at its half period.
  const QK_VECTOR_t beside_middle{-std::cos(a), std::sin(a), 1},
      other_side{-std::cos(a), -std::sin(a), 1};
  // With middle_if_seam the face is left whole, because it was not cut at the seam. With
  // seam_and_middle it is cut at the half period regardless.
  for (const auto& [method, split] : {std::pair{QMR_periodic_split_middle_if_seam, false},
                                      std::pair{QMR_periodic_split_seam_and_middle, true}}) {
    const Tag cylinder = CylinderWithFaceAcrossSeam();
    QMR_BODY_output_preprocess_o_t options = Defaults();
    options.split_periodic_face_method = method;
    ASSERT_EQ(Preprocess(cylinder, options), QMR_ERROR_no_errors);
    EXPECT_EQ(FaceAt(cylinder, beside_middle) != FaceAt(cylinder, other_side), split) << method;
  }
}

// ---- Options that keep a body sound ----

QMR_GEOM_rep_constraints_o_t bounded_form = [] {
  QMR_GEOM_rep_constraints_o_t o = QMR_GEOM_rep_constraints_o_default();
  // The flags switch the bounds on and the arrays hold them as pairs, the lower first: degrees
  // from 3 to 5 and weights from 1 to 10.
  o.impose_clamping = o.fully_explicit = o.degree_bounded = o.weights_bounded = QK_LOGICAL_true;
  o.degree_bounds[0] = 3;
  o.degree_bounds[1] = 5;
  o.weights_bounds[0] = 1;
  o.weights_bounds[1] = 10;
  return o;
}();
QMR_LOOP_2d_constraints_o_t loops_in_range = [] {
  // Starts from the defaults so that only continuity and confinement differ from loops that
  // constrain nothing further.
  QMR_LOOP_2d_constraints_o_t o = QMR_LOOP_2d_constraints_o_default();
  o.continuity = QMR_LOOP_2d_continuity_in_range;
  o.confinement = QMR_LOOP_2d_confinement_yes;
  return o;
}();

struct SoundRun {
  const char* name;
  void (*choose)(QMR_BODY_output_preprocess_o_t&);
};

class KeepsADrilledBlockSound : public testing::TestWithParam<SoundRun> {};

// The checks are those that hold whichever options are chosen: the shape stays, no fault appears
// and no face wraps. What a single option brings about is tested elsewhere, where it has a test of
// its own.
TEST_P(KeepsADrilledBlockSound, InShapeAndWithoutFaults) {
  const Tag block = MakeDrilledBlock(1, 0.2);
  const double volume = VolumeOf(block);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  GetParam().choose(options);
  ASSERT_EQ(Preprocess(block, options), QMR_ERROR_no_errors);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_EQ(CountWrappingFaces(block), 0);
  EXPECT_NEAR(VolumeOf(block), volume, 1e-4 * volume);
}

INSTANTIATE_TEST_SUITE_P(Preprocess, KeepsADrilledBlockSound,
                         testing::Values(SoundRun{"ClosedLoopGaps",
                                                  [](auto& o) {
                                                    o.ensure_pspace_loops = QK_LOGICAL_true;
                                                    o.trim_fin_geom = QMR_LOOP_trim_geom_yes;
                                                  }},
                                         SoundRun{"LoopsInRange",
                                                  [](auto& o) {
                                                    o.ensure_pspace_loops = QK_LOGICAL_true;
                                                    o.constraints_in_2d = &loops_in_range;
                                                  }},
                                         SoundRun{"BoundedSplines",
                                                  [](auto& o) {
                                                    // The conversion is asked for together with the
                                                    // constraints so that there are splines for them to
                                                    // act on; the block itself has none.
                                                    o.spline_conversion = &everything_to_splines;
                                                    o.representation_constraints = &bounded_form;
                                                  }},
                                         SoundRun{"SmallAndSingularEdges",
                                                  [](auto& o) {
                                                    o.remove_small_edges = o.split_singular_edges =
                                                        QK_LOGICAL_true;
                                                  }},
                                         SoundRun{"FallbackTolerance",
                                                  [](auto& o) {
                                                    o.ensure_pspace_loops =
                                                        o.use_fallback_tolerance = QK_LOGICAL_true;
                                                  }}),
                         [](const auto& info) { return info.param.name; });

// A meridian across a whole sphere passes both poles without a vertex at either.
TEST(Preprocess, PutsAVertexWhereAnEdgePassesAPoleOfItsSurface) {
  const Tag sphere = MakeSphere(1);
  int n_edges = 0, n_faces = 0;
  QK_EDGE_t* edges = nullptr;
  QK_FACE_t* faces = nullptr;
  // The circle has the radius of the sphere and lies in the plane x = 0, so it runs through (0, 0,
  // 1) and (0, 0, -1). It starts at (0, 1, 0), away from both poles.
  ASSERT_OK(QK_FACE_imprint_curve(FacesOf(sphere)[0],
                                  MakeCircle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1), {0, 2 * kPi},
                                  &n_edges, &edges, &n_faces, &faces));
  // The imprint hands its arrays to the caller, who has to free them; the edges and faces
  // themselves stay in the body.
  QK_MEMORY_free(edges);
  QK_MEMORY_free(faces);
  const auto vertices_at_poles = [&] {
    int at_poles = 0;
    for (Tag vertex : VerticesOf(sphere)) {
      const QK_VECTOR_t p = PositionOf(vertex);
      // A vertex is at a pole when it lies on the z axis and at a height of 1 either way, both
      // within 1e-9.
      at_poles += std::hypot(p.x, p.y) < 1e-9 && std::abs(std::abs(p.z) - 1) < 1e-9;
    }
    return at_poles;
  };
  // Makes sure that the two vertices found at the end are put there by the call and not by the
  // imprint.
  ASSERT_EQ(vertices_at_poles(), 0);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  // The other splits are off because a cut at the seam runs from pole to pole and would bring
  // vertices there by itself.
  options.split_periodic_faces = options.split_ring_edges = QK_LOGICAL_false;
  options.split_singular_edges = QK_LOGICAL_true;
  ASSERT_EQ(Preprocess(sphere, options), QMR_ERROR_no_errors);
  EXPECT_EQ(vertices_at_poles(), 2);
  EXPECT_THAT(FaultsOf(sphere), IsEmpty());
}

TEST(Preprocess, SimplifiesTheGeometryFirstWhenAsked) {
  // The surface is flat but given as a spline, so simplifying has just one sensible outcome, a
  // plane.
  const Tag sheet =
      SheetOn(MakeSplineSurface({{{0, 0, 0}, {0, 0.01, 0}}, {{0.01, 0, 0}, {0.01, 0.01, 0}}}));
  const QMR_BODY_simplify_geom_o_t simplify = QMR_BODY_simplify_geom_o_default();
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.simplify_spline_geometry = &simplify;
  ASSERT_EQ(Preprocess(sheet, options), QMR_ERROR_no_errors);
  const Tags faces = FacesOf(sheet);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(ClassOf(SurfOf(faces[0])), QK_CLASS_plane);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

// ---- Faceting, and the constraints that change the splits ----

TEST(Preprocess, FacetsEveryFaceAndNothingElseWhenAsked) {
  const Tag cylinder = MakeCylinder(1, 2);
  QMR_GEOM_convert_to_facet_o_t facets = QMR_GEOM_convert_to_facet_o_default();
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.facet_conversion = &facets;
  ASSERT_EQ(Preprocess(cylinder, options), QMR_ERROR_no_errors);
  // With default options alone this cylinder would come out with four faces. Three show that
  // faceting took the place of the splits and was not merely added to them.
  ASSERT_EQ(CountsOf(cylinder)[0], 3u);  // Not split.
  for (Tag face : FacesOf(cylinder)) EXPECT_EQ(ClassOf(SurfOf(face)), QK_CLASS_mesh);

  const Tag other = MakeCylinder(1, 2);
  // The options still point at this struct, so changing it here changes what the second call sees.
  // With make_facet off, the call splits the faces as if no faceting had been given.
  facets.make_facet = QMR_GEOM_make_facet_no;
  ASSERT_EQ(Preprocess(other, options), QMR_ERROR_no_errors);
  EXPECT_EQ(CountsOf(other)[0], 4u);
  for (Tag face : FacesOf(other)) EXPECT_NE(ClassOf(SurfOf(face)), QK_CLASS_mesh);
}

TEST(Preprocess, ReportsAFailedFacetingAndLeavesTheBodyAsItWas) {
  const Tag cylinder = MakeCylinder(1, 2);
  const std::string before = TextOf(cylinder);
  const QMR_GEOM_convert_to_facet_o_t facets = QMR_GEOM_convert_to_facet_o_default();
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.facet_conversion = &facets;
  FailCalls("QK_TOPOL_make_facet_topol");
  EXPECT_EQ(Preprocess(cylinder, options), QMR_ERROR_failed_to_facet);
  // The fault goes before the body is written out, so that TextOf works on a healthy kernel.
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(TextOf(cylinder), before);
}

TEST(Preprocess, SplitsPeriodicFacesWhereLoopConstraintsNeedItThoughNotAsked) {
  QMR_LOOP_2d_constraints_o_t loops = QMR_LOOP_2d_constraints_o_default();
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.split_periodic_faces = QK_LOGICAL_false;
  options.constraints_in_2d = &loops;
  const Tag left_alone = MakeCylinder(1, 2);
  ASSERT_EQ(Preprocess(left_alone, options), QMR_ERROR_no_errors);
  // Constraints left at their defaults do not call for a split, so the switch that is off is
  // obeyed.
  EXPECT_EQ(CountsOf(left_alone)[0], 3u);

  // The options hold a pointer to this struct, so the second call sees joined loops without being
  // given them again.
  loops.continuity = QMR_LOOP_2d_continuity_joined;
  const Tag split = MakeCylinder(1, 2);
  ASSERT_EQ(Preprocess(split, options), QMR_ERROR_no_errors);
  // The face count is three with or without a cut along the seam, so it rules out only a second
  // cut at the half period. The seam edge on the next line proves the first.
  EXPECT_EQ(CountsOf(split)[0], 3u);
  EXPECT_EQ(CountSeamEdges(split), 1);  // At the seam only.
  // The split that the constraints need must be decided inside the call, not written back into the
  // caller's options.
  EXPECT_FALSE(options.split_periodic_faces);
  EXPECT_THAT(FaultsOf(split), IsEmpty());
}

// ---- Parameter-space curves ----

// A block of which one edge has a piece 5e-7 long at its start.
Tag BlockWithShortEdge() {
  const Tag block = MakeBlock(1);
  const Tag edge = EdgeNear(block, {0.5, 0, 0});
  const Tags ends = VerticesOf(edge);
  const QK_VECTOR_t from = PositionOf(ends[0]), to = PositionOf(ends[1]);
  // The edge has length 1, so this fraction of it is also the length of the piece, half the
  // default tolerance of 1e-6.
  const double t = 5e-7;
  const QK_VECTOR_t at{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y),
                       from.z + t * (to.z - from.z)};
  const Tag point = MakePoint(at);
  QK_VERTEX_t vertex = QK_ENTITY_null;
  QK_EDGE_t piece = QK_ENTITY_null;
  // The imprint puts a vertex into the edge and so makes two edges of it, which takes the block
  // from 12 edges to 13.
  EXPECT_OK(QK_EDGE_imprint_point(edge, point, &vertex, &piece));
  return block;
}

TEST(Preprocess, GivesEveryFinAnSpcurveAndCollapsesAnEdgeShorterThanTheTolerance) {
  const Tag block = BlockWithShortEdge();
  // Confirms the short piece is there; otherwise the 12 edges at the end would be those of a plain
  // block.
  ASSERT_EQ(CountsOf(block)[1], 13u);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.ensure_pspace_loops = QK_LOGICAL_true;
  ASSERT_EQ(Preprocess(block, options), QMR_ERROR_no_errors);
  // The counts of a plain block again: the short edge is gone together with one of its two
  // vertices, and no face is lost.
  EXPECT_EQ(CountsOf(block), (Counts{6, 12, 8}));
  EXPECT_EQ(CountFinsWithoutSpcurve(block), 0);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), 1, 1e-6);
}

// A solid cylinder whose side has a face that runs across the seam by only `overlap`.
Tag CylinderWithFaceJustAcrossSeam(double overlap) {
  const Tag cylinder = MakeCylinder(1, 2);
  const Tag side = FaceAt(cylinder, {1, 0, 1});
  // The cuts are at the overlap short of a full turn and at 1 radian, so the face between them
  // starts just before the seam and runs 1 radian past it. At radius 1 the overlap in radians is
  // also its width.
  SplitFace(side, QK_direction_u, 2 * kPi - overlap);
  SplitFace(side, QK_direction_u, 1);
  return cylinder;
}

TEST(Preprocess, KeepsAPieceOfTwoTolerancesFromTheSeamSplitByTighteningItsEdges) {
  // Cutting at the seam leaves a strip 2e-6 wide, twice the default tolerance. Edges with that
  // tolerance on its two sides would just touch, each reaching 1e-6 into it.
  const Tag cylinder = CylinderWithFaceJustAcrossSeam(2e-6);
  const double volume = VolumeOf(cylinder);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.ensure_pspace_loops = QK_LOGICAL_true;
  ASSERT_EQ(Preprocess(cylinder, options), QMR_ERROR_no_errors);
  EXPECT_EQ(CountWrappingFaces(cylinder), 0);
  EXPECT_EQ(CountFinsWithoutSpcurve(cylinder), 0);
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());
  EXPECT_NEAR(VolumeOf(cylinder), volume, 1e-6 * volume);
  // The narrow piece keeps its short edges, at a precision that they can take.
  int tight = 0;
  // Each comparison adds 0 or 1. At least one edge must be finer than the default tolerance, or
  // the strip has not been kept in the way expected.
  for (Tag edge : EdgesOf(cylinder)) tight += PrecisionOf(edge) < 1e-6;
  EXPECT_GT(tight, 0);
}

TEST(Preprocess, KeepsNominalCurvesOnTheTolerantEdgesWhenAsked) {
  const Tag block = BlockWithShortEdge();
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.ensure_pspace_loops = QK_LOGICAL_true;
  options.ensure_3d_curve = QMR_EDGE_ensure_3d_curve_yes;
  ASSERT_EQ(Preprocess(block, options), QMR_ERROR_no_errors);
  EXPECT_EQ(CountsOf(block), (Counts{6, 12, 8}));
  EXPECT_EQ(CountFinsWithoutSpcurve(block), 0);
  // The edges of this block have become tolerant, with their curves on the fins; the nominal curve
  // is what still gives such an edge a curve in space.
  for (Tag edge : EdgesOf(block)) EXPECT_NE(Ask(QK_EDGE_ask_curve_nmnl, edge), QK_ENTITY_null);
  // Nominal curves are a state of the body that the call has to switch on to attach them, and it
  // must put the state back when it is done.
  int state = 0;
  ASSERT_OK(QK_BODY_ask_curve_nmnl_state(block, &state));
  EXPECT_EQ(state, QK_nominal_curves_off);  // As it was before the call.
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

TEST(Preprocess, GivesEveryFinAnSpcurveBesideAGapNarrowerThanTheTolerance) {
  constexpr double kSize = 0.01, kWidth = 5e-7;
  const Tag prism = MakeKeyholePrism(kSize, kWidth);
  const double volume = VolumeOf(prism);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  options.ensure_pspace_loops = QK_LOGICAL_true;
  ASSERT_EQ(Preprocess(prism, options), QMR_ERROR_no_errors);
  EXPECT_EQ(CountFinsWithoutSpcurve(prism), 0);
  EXPECT_THAT(FaultsOf(prism), IsEmpty());
  EXPECT_NEAR(VolumeOf(prism), volume, 1e-6 * volume);
  // The walls of the neck keep clear of each other at a precision under half its width.
  EXPECT_LE(PrecisionOf(EdgeNear(prism, {kSize / 2 + kWidth / 2, 0.8 * kSize, kSize})), kWidth / 2);
}

// ---- Real parts ----

// The states of `after` beyond those of the same kind in `before`: a part may come in with faults,
// and preprocessing must add none.
std::vector<int> NewFaults(const std::vector<int>& before, const std::vector<int>& after) {
  // Counts how often each state occurred, and each state after the call uses one up. With 3, 3
  // before and 3, 3, 3, 5 after, the third 3 and the 5 are new; a state never seen before starts
  // at zero.
  std::map<int, int> present;
  for (int state : before) ++present[state];
  std::vector<int> added;
  for (int state : after)
    if (present[state]-- <= 0) added.push_back(state);
  return added;
}

// Parts whose features, as thin as the tolerance or thinner, preprocessing once made faulty: steps
// and chamfers a micrometre across, a pin in a socket half a micrometre too wide for it, leads
// bent from thin strips; and parts with faults of their own, which a split could part in two, or
// creased faces, over which fin curves would kink.
struct HardPart {
  const char* model;
  bool spcurves;  // or the library's defaults, which split periodic faces and ring edges only
};

class OnHardParts : public testing::TestWithParam<HardPart> {};

TEST_P(OnHardParts, AddNoFault) {
  const std::string model = GetParam().model;
  // Checked for each model by itself, so that one absent file skips its own case and the others
  // still run.
  if (!std::filesystem::exists(ModelPath(model))) GTEST_SKIP() << model << " is absent";
  const Tag body = ReceiveModel(model);
  const std::vector<int> faults_before = FaultsOf(body);
  const double volume = VolumeOf(body);
  QMR_BODY_output_preprocess_o_t options = Defaults();
  if (GetParam().spcurves) options.ensure_pspace_loops = QK_LOGICAL_true;
  ASSERT_EQ(Preprocess(body, options), QMR_ERROR_no_errors);
  const std::vector<int> faults_after = FaultsOf(body);
  // Guards the total beside the comparison by state below, so a failure tells at once whether the
  // faults have grown in number.
  EXPECT_LE(faults_after.size(), faults_before.size());
  EXPECT_THAT(NewFaults(faults_before, faults_after), IsEmpty());
  // Asked only of parts that came in without faults, since on a faulty part some edges may have to
  // stay exact and keep fins without SP-curves.
  if (GetParam().spcurves && faults_before.empty()) {
    EXPECT_EQ(CountFinsWithoutSpcurve(body), 0);
  }
  EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * volume);
}

INSTANTIATE_TEST_SUITE_P(
    Preprocess, OnHardParts,
    testing::Values(HardPart{"kicad/solids/CP_EIA-2012-15_AVX-P.qx", true},
                    HardPart{"kicad/solids/Johanson_2450AT18x100.qx", true},
                    HardPart{"kicad/solids/PinSocket_1x01_P2.00mm_Vertical.qx", true},
                    HardPart{"kicad/solids/msop.qx", true},
                    HardPart{"kicad/splines/PinSocket_1x03_P1.27mm_Vertical_SMD_Pin1Left.qx", true},
                    HardPart{"kicad/suspect/TestPoint_Loop_D2.54mm_Drill1.5mm_Beaded.qx", true},
                    HardPart{"solids/crank-arm.qx", true},
                    HardPart{"kicad/solids/Adafruit_SSD1306.qx", false},
                    HardPart{"kicad/solids/Potentiometer_Bourns_3266X_Horizontal.qx", false}),
    [](const auto& info) {
      // Folder and extension are dropped, and what GoogleTest does not take in a name is then
      // removed: "kicad/solids/msop.qx" becomes "msop", and with the suffix "msopSpcurves".
      std::string name = std::filesystem::path(info.param.model).stem().string();
      // The cast is needed because isalnum is undefined for a negative char, which a byte outside
      // ASCII can be.
      std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      return name + (info.param.spcurves ? "Spcurves" : "Defaults");
    });

struct Run {
  const char* name;
  void (*choose)(QMR_BODY_output_preprocess_o_t&);
  // This and the next flag say which extra checks a run has to meet, because the test cannot tell
  // that from the options that choose sets.
  bool spcurves;
  bool splines_only;
  // Fin curves lie exactly on their surfaces. Where a part comes with a creased face, each fin
  // curve that crosses the crease takes its kink, though the edge's own curve ran smooth within its
  // precision: faults that the part did not have, so on such a part the call may be refused.
  bool lays_curves_on_surfaces;
};

class OnRealParts : public testing::TestWithParam<Run> {};

TEST_P(OnRealParts, MeetTheOptionsWithoutNewFaultsOrChangeOfShape) {
  const std::vector<std::string> models = ModelsIn("solids");
  SKIP_UNLESS_MODELS_IN("solids");
  // The models are gone through within one test, so an ASSERT that fails on one of them leaves the
  // rest untried. The trace names the model in the message.
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const std::vector<int> faults_before = FaultsOf(body);
    const double volume = VolumeOf(body);
    // Kept for the parts that may be refused: the call has to hand those back exactly as they
    // came.
    const std::string text = TextOf(body);
    QMR_BODY_output_preprocess_o_t options = Defaults();
    GetParam().choose(options);
    const int code = Preprocess(body, options);
    // A refusal is let pass only when three things hold: the code is the internal error, the run
    // lays curves on surfaces, and the part had faults already. A sound part that is refused fails
    // the test below.
    if (code == QMR_ERROR_internal_error && GetParam().lays_curves_on_surfaces &&
        !faults_before.empty()) {
      std::printf("%s: refused, with %zu faults before\n", model.c_str(), faults_before.size());
      EXPECT_EQ(TextOf(body), text);
      continue;
    }
    ASSERT_EQ(code, QMR_ERROR_no_errors);
    // Holds in the run that conceals seams too, where a face may have its surface turned instead
    // of being split.
    EXPECT_EQ(CountWrappingFaces(body), 0);
    EXPECT_EQ(CountRingEdges(body), 0);
    // A part that comes with creased faces keeps exact those edges whose fin curves would take a
    // crease as a kink.
    if (GetParam().spcurves && faults_before.empty()) {
      EXPECT_EQ(CountFinsWithoutSpcurve(body), 0);
    }
    if (GetParam().splines_only) {
      EXPECT_EQ(CountNonSplineGeometry(body), 0);
    }
    EXPECT_THAT(NewFaults(faults_before, FaultsOf(body)), IsEmpty());
    EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * volume);
  }
}

// The three flags after the lambda are, in order, whether fins must have SP-curves, whether only
// splines may remain, and whether a part with faults may be refused.
INSTANTIATE_TEST_SUITE_P(
    Preprocess, OnRealParts,
    testing::Values(Run{"Defaults", [](auto&) {}, false, false, false},
                    Run{"ParameterSpaceLoops",
                        [](auto& o) {
                          o.ensure_pspace_loops = QK_LOGICAL_true;
                          // Half the default: some parts have faces and edges
                          // under 2e-6 across, which the balls of vertices of
                          // the default precision would swallow.
                          o.pspace_curve_tolerance = 5e-7;
                        },
                        true, false, true},
                    Run{"ConcealedSeams",
                        [](auto& o) { o.conceal_face_seam = QMR_seam_conceal_yes; }, false, false,
                        false},
                    Run{"AllToSplines",
                        [](auto& o) { o.spline_conversion = &everything_to_splines; }, false, true,
                        false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace support
