// Every exported operation that takes options, called as a program of an older release would call
// it: under the oldest behaviour, one in the middle and the newest, and with each layout of its
// options. Each call must do its work on a small model that shows it.
#include <gmock/gmock.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/sheets.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

using namespace testing;
using qmr::Release;

// The oldest lies before 16.1 and 26.0, where the expected results of CallsFindGashes and
// CallsFindSmallEnts change, and 30.0 lies after both.
constexpr int kVersions[] = {Release(13, 0), Release(30, 0), qmr::kNewestRelease};

// The structure that a program built against layout `layout` would pass with the values of
// `current`. Where each field of an older layout lies is learnt from the library's own reading of
// it: the bytes of a probe are numbered, and the upgrade shows which of them each field took.
template <class Options>
Options OlderLayout(const Options& current, int layout) {
  // The structures are handled as plain bytes, so Options must be trivially copyable.
  constexpr std::size_t kSize = sizeof(Options);
  const auto upgrade = [&](auto byte_at) {
    unsigned char probe[kSize];
    for (std::size_t i = 0; i < kSize; ++i) probe[i] = byte_at(i);
    // The layout number lies at the front and tells the upgrade how to read the rest, so it must
    // overwrite the numbered bytes there. value() fails the test if the library does not know the
    // layout.
    std::memcpy(probe, &layout, sizeof layout);
    const Options upgraded = qmr::UpgradeOptions(reinterpret_cast<const Options*>(probe)).value();
    std::array<unsigned char, kSize> bytes;
    std::memcpy(bytes.data(), &upgraded, kSize);
    return bytes;
  };
  // A byte holds only 256 values, so the offset is learnt in two halves, low and high. The
  // inverted run tells a copied byte from a default: i and ~i differ in every bit, while a default
  // comes out the same in both runs.
  const auto low = upgrade([](std::size_t i) { return i & 0xff; });
  const auto inverted = upgrade([](std::size_t i) { return ~i & 0xff; });
  const auto high = upgrade([](std::size_t i) { return i >> 8; });

  unsigned char from[kSize];
  std::memcpy(from, &current, kSize);
  // Bytes that no field of the older layout takes stay zero, among them those past its end.
  unsigned char old[kSize] = {};
  // The loop below leaves this number alone: the probes all carried the same layout number, so the
  // version field comes out equal in the low and inverted runs and is skipped.
  std::memcpy(old, &layout, sizeof layout);
  for (std::size_t i = 0; i < kSize; ++i) {
    if (low[i] == inverted[i]) continue;  // The field is not in the layout, and took the default.
    // Offset 300 shows the sum: its low byte is 44 and its high byte 1, and 44 | 1 << 8 gives 300
    // again, as the shift binds before the or.
    old[low[i] | high[i] << 8] = from[i];
  }
  // Though declared as Options, the result holds the older layout, so its fields past the version
  // must not be read by name. VersionOf reads such a structure through the upgrade.
  Options result;
  std::memcpy(&result, old, kSize);
  return result;
}

// The type of the options is hidden inside `run`, so that operations with different structures fit
// in one array.
struct Operation {
  std::string name;
  // Layouts are numbered from 1 up to this.
  int layouts;
  std::function<void(int version, int layout)> run;
};

// GoogleTest finds this by argument lookup and prints the name, where it would otherwise dump the
// bytes of the structure.
void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

// A row of the table: `call` does the work on the options that it is given, and checks it.
template <class Options>
Operation Row(std::string name, std::function<Options()> given,
              std::function<void(const Options*)> call) {
  // The default options carry the number of the newest layout, so a layout added to the library is
  // tested without a change to the table.
  return {name, given().o_t_version, [=](int version, int layout) {
            Options options = given();
            // The version is set while the options still have the current layout, since afterwards
            // the field may lie elsewhere or be missing. If it is missing, the call runs under the
            // default version, whatever `version` says.
            options.qmr_version = version;
            const Options old = OlderLayout(options, layout);
            call(&old);
          }};
}

constexpr double kShift = 1e-6;

// A cube of 1 cm with one vertex moved off its edges and faces.
Tag MakeDamagedBlock(double shift = kShift) {
  const Tag block = MakeBlock(0.01);
  ShiftVertex(VerticesOf(block)[0], {shift, shift, 0});
  // A block without faults would let the cleaning tests pass with nothing done.
  EXPECT_THAT(FaultsOf(block), Not(IsEmpty()));
  return block;
}

// A cube of 1 cm whose first edge starts with a piece `length` long.
Tag MakeBlockWithShortEdge(double length) {
  const Tag block = MakeBlock(0.01);
  // The cut leaves 13 edges and 9 vertices where a cube has 12 and 8, which CallsRemoveSmallEntity
  // expects back.
  CutShortEdge(EdgesOf(block)[0], length);
  return block;
}

// The searches and removals on this edge run with default options, so the length must stay below
// their default bounds.
constexpr double kShort = 1e-7;

// The bound of the searches for small and narrow features: those of the models below are smaller.
constexpr double kFeature = 2e-3;

template <class Options>
Options WithTolerance(Options options, double tolerance) {
  // This serves the structures whose bound is called `tolerance`. The rows for small faces and
  // gashes set `face_size` and `gash_width_bound` themselves.
  options.tolerance = tolerance;
  return options;
}

// A square with a needle standing out of its top side, and two faces with a V cut between them.
Tag MakeNeedleSheet() {
  // The needle is 1e-4 wide at its base, from 0.49995 to 0.50005, and 0.3 high, so its width is
  // well below kFeature.
  return MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0.50005, 1}, {0.5, 1.3}, {0.49995, 1}, {0, 1}}});
}
Tag MakeVCutSheet() {
  // The two faces share the side from (-0.5, 0) to (0, 0). From there the cut opens to 1e-4 at x =
  // 0.5.
  return MakeFlatSheet({{{0, 0}, {-0.5, 0}, {-0.5, -1}, {0.5, -1}, {0.5, 0}},
                        {{0.5, 1}, {-0.5, 1}, {-0.5, 0}, {0, 0}, {0.5, 1e-4}}});
}

Tag MakeSegment(Tag plane, QK_UV_t from, QK_UV_t to) {
  // The curve lies in the parameters of the plane, with two coordinates to a point. Four numbers
  // therefore make two points, a straight piece that runs over 0 to 1.
  QK_SPCURVE_sf_t form{plane, MakeBezierCurve(2, {from.u, from.v, to.u, to.v})};
  Tag spcurve = QK_ENTITY_null;
  EXPECT_OK(QK_SPCURVE_create(&form, &spcurve));
  return spcurve;
}

void CallsInspect(const QMR_BODY_inspect_o_t* options) {
  int n_faults = 0;
  QMR_inspect_fault_t* faults = nullptr;
  ASSERT_EQ(QMR_BODY_inspect(MakeDamagedBlock(), options, &n_faults, &faults), QMR_ERROR_no_errors);
  EXPECT_GT(n_faults, 0);
  QK_MEMORY_free(faults);
}

void CallsClean(const QMR_BODY_clean_o_t* options) {
  const Tag block = MakeDamagedBlock();
  Tag cleaned = QK_ENTITY_null;
  QK_TOPOL_track_r_t tracking{};
  ASSERT_EQ(QMR_BODY_clean(block, options, &cleaned, &tracking), QMR_ERROR_no_errors);
  QK_TOPOL_track_r_f(&tracking);
  EXPECT_THAT(FaultsOf(cleaned), IsEmpty());
  // A face of 1e-4 moved by kShift changes the volume by 1e-10, so the bound of 1e-9 leaves room
  // for a cleaned corner that stays where it was moved.
  EXPECT_NEAR(VolumeOf(cleaned), 1e-6, 1e-9);
}

void CallsCleanSheet(const QMR_BODY_clean_sheet_o_t* options) {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  // The corner moves in z, by 1e-7.
  ShiftVertex(VerticesOf(sheet)[0], {0, 0, kShift / 10});
  ASSERT_THAT(FaultsOf(sheet), Not(IsEmpty()));
  Tag cleaned = QK_ENTITY_null;
  ASSERT_EQ(QMR_BODY_clean_sheet(sheet, options, &cleaned), QMR_ERROR_no_errors);
  // The faults can be asked for only if there is a body, so a null result ends the test here.
  ASSERT_NE(cleaned, QK_ENTITY_null);
  EXPECT_THAT(FaultsOf(cleaned), IsEmpty());
}

void CallsHealAndSew(const QMR_BODY_heal_and_sew_o_t* options) {
  const Tags sheets = TakeApart(MakeBlock(0.01));
  int n_sewn = 0;
  Tag* sewn = nullptr;
  QMR_BODY_fault_list_r_t* faults = nullptr;
  ASSERT_EQ(QMR_BODY_heal_and_sew(static_cast<int>(sheets.size()), sheets.data(), 1e-5, options,
                                  &n_sewn, &sewn, &faults),
            QMR_ERROR_no_errors);
  // One list comes back for each sewn body. The lists own memory of their own, which is released
  // before the array that held them is gone.
  for (QMR_BODY_fault_list_r_t& list : Take(n_sewn, faults)) QMR_BODY_fault_list_r_f(&list);
  const Tags bodies = Take(n_sewn, sewn);
  // The sheets must join into a single body, and a solid one: a gap left open would give a sheet
  // or several bodies.
  ASSERT_THAT(bodies, SizeIs(1));
  EXPECT_EQ(BodyTypeOf(bodies[0]), QK_BODY_type_solid);
  EXPECT_NEAR(VolumeOf(bodies[0]), 1e-6, 1e-9);
}

void CallsHealEdges(const QMR_BODY_heal_edges_o_t* options) {
  const Tag block = MakeBlock(0.01);
  ForcePrecision(EdgesOf(block)[0], 1e-7);
  QMR_BODY_heal_edges_r_t results{};
  QK_TOPOL_track_r_t tracking{};
  ASSERT_EQ(QMR_BODY_heal_edges(block, options, &results, &tracking), QMR_ERROR_no_errors);
  QK_TOPOL_track_r_f(&tracking);
  QMR_BODY_heal_edges_r_f(&results);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  // No geometry was moved here, only the precision of an edge was forced, so the volume must hold
  // to a millionth of itself.
  EXPECT_NEAR(VolumeOf(block), 1e-6, 1e-12);
}

void CallsFindSmallEdges(const QMR_BODY_find_small_edges_o_t* options) {
  int n_chains = 0;
  QMR_BODY_edge_chain_r_t* chains = nullptr;
  ASSERT_EQ(QMR_BODY_find_small_edges(MakeBlockWithShortEdge(kShort), options, &n_chains, &chains),
            QMR_ERROR_no_errors);
  for (QMR_BODY_edge_chain_r_t& chain : Take(n_chains, chains)) QMR_BODY_edge_chain_r_f(&chain);
  // The short piece is one edge, and so one chain.
  EXPECT_EQ(n_chains, 1);
}

// A block of 1 mm is small beside 1 cm, and one of 1 cm by 1 mm is a sliver beside 1 cm.
void CallsFindSmallFaces(const QMR_BODY_find_small_faces_o_t* options) {
  int n_faces = 0;
  Tag* faces = nullptr;
  double* sizes = nullptr;
  ASSERT_EQ(QMR_BODY_find_small_faces(MakeBlock(1e-3), options, &n_faces, &faces, &sizes),
            QMR_ERROR_no_errors);
  EXPECT_THAT(Take(n_faces, faces), SizeIs(6));
  // The sizes are an array of their own, one for each face, and are taken just to release them.
  Take(n_faces, sizes);
}

void CallsFindSliverFaces(const QMR_BODY_find_sliver_faces_o_t* options) {
  int n_faces = 0;
  Tag* faces = nullptr;
  double* widths = nullptr;
  ASSERT_EQ(
      QMR_BODY_find_sliver_faces(MakeBlock(0.01, 0.01, 1e-4), options, &n_faces, &faces, &widths),
      QMR_ERROR_no_errors);
  // The block is 1e-4 thick, so its four side faces are that wide, below kFeature. The two large
  // faces are 0.01 across and must not be listed.
  EXPECT_THAT(Take(n_faces, faces), SizeIs(4));
  Take(n_faces, widths);
}

void CallsFindSpikes(const QMR_BODY_find_spikes_o_t* options) {
  int n_spikes = 0;
  QMR_BODY_spikes_r_t* spikes = nullptr;
  ASSERT_EQ(QMR_BODY_find_spikes(MakeNeedleSheet(), options, &n_spikes, &spikes),
            QMR_ERROR_no_errors);
  for (QMR_BODY_spikes_r_t& spike : Take(n_spikes, spikes)) QMR_BODY_spikes_r_f(&spike);
  EXPECT_EQ(n_spikes, 1);
}

// The behaviour version that a structure of any layout asks for.
template <class Options>
int VersionOf(const Options* options) {
  // The field cannot be read directly, since an older layout may hold it elsewhere or not at all.
  // In that case the upgrade supplies the default version, and the expectations follow that.
  return qmr::UpgradeOptions(options).value().qmr_version;
}

// The search of releases before 16.1 finds no gash in this cut.
void CallsFindGashes(const QMR_BODY_find_gashes_o_t* options) {
  int n_gashes = 0;
  QMR_BODY_gashes_r_t* gashes = nullptr;
  ASSERT_EQ(QMR_BODY_find_gashes(MakeVCutSheet(), options, &n_gashes, &gashes),
            QMR_ERROR_no_errors);
  for (QMR_BODY_gashes_r_t& gash : Take(n_gashes, gashes)) QMR_BODY_gashes_r_f(&gash);
  // Under 13.0 the expected count is 0 and under 30.0 it is 1, as long as the layout carries the
  // version.
  EXPECT_EQ(n_gashes, qmr::VersionAtLeast(VersionOf(options), Release(16, 1)) ? 1 : 0);
}

void CallsRemoveSmallEntity(const QMR_BODY_remove_small_entity_o_t* options) {
  const Tag block = MakeBlockWithShortEdge(kShort);
  QK_TOPOL_track_r_t tracking{};
  QMR_BODY_remove_small_entity_r_t results{};
  ASSERT_EQ(QMR_BODY_remove_small_entity(block, options, &tracking, &results), QMR_ERROR_no_errors);
  QK_TOPOL_track_r_f(&tracking);
  // The statuses are copied out before the results are freed below. Exactly one entity may be
  // reported, and it must have been removed.
  EXPECT_THAT(std::vector(results.status, results.status + results.n_small_entities),
              ElementsAre(QMR_small_entity_removed));
  QMR_BODY_remove_small_entity_r_f(&results);
  // Faces, edges and vertices, as in a cube that was never cut.
  EXPECT_THAT(CountsOf(block), ElementsAre(6, 12, 8));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

// The operation came with release 26.0, and refuses to act as an older one.
void CallsFindSmallEnts(const QMR_TOPOL_find_small_ents_o_t* options) {
  // The block is 1e-7 thick, far below the tolerance of 2e-3 that the table gives.
  const Tag block = MakeBlock(1e-7, 0.01, 0.01);
  QMR_TOPOL_find_small_ents_r_t results{};
  const int code = QMR_TOPOL_find_small_ents(1, &block, options, &results);
  if (!qmr::VersionAtLeast(VersionOf(options), Release(26, 0))) {
    EXPECT_EQ(code, QMR_ERROR_bad_value);
    return;
  }
  ASSERT_EQ(code, QMR_ERROR_no_errors);
  EXPECT_GT(results.n_faults, 0);
  QMR_TOPOL_find_small_ents_r_f(&results);
}

// A cubic B-curve whose control polygon crosses itself, so that the curve makes a loop.
void CallsGeomHeal(const QMR_GEOM_heal_o_t* options) {
  const Tag looped = MakeBezierCurve(3, {0, 0, 0, 0.015, 0.01, 0, -0.005, 0.01, 0, 0.01, 0, 0});
  int n_new = 0;
  Tag* made = nullptr;
  ASSERT_EQ(QMR_GEOM_heal(looped, options, &n_new, &made), QMR_ERROR_no_errors);
  // The healed pieces are new curves, and the given one must survive.
  EXPECT_TRUE(IsAlive(looped));
  // Split where it crosses itself.
  const Tags healed = Take(n_new, made);
  EXPECT_THAT(healed, SizeIs(2));
  EXPECT_TRUE(std::ranges::all_of(healed, IsAlive));
}

// A square of SP-curves whose second side starts short of the first's end.
void CallsHealTrimData(const QMR_SURF_heal_trim_data_o_t* options) {
  constexpr double kSide = 0.01, kGap = 1e-6;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  // The second side starts at (0.01, 1e-6) while the first ends at (0.01, 0). The gap is a tenth
  // of the 1e-5 passed as tolerance, so it may be closed.
  Tag spcurves[] = {
      MakeSegment(plane, {0, 0}, {kSide, 0}), MakeSegment(plane, {kSide, kGap}, {kSide, kSide}),
      MakeSegment(plane, {kSide, kSide}, {0, kSide}), MakeSegment(plane, {0, kSide}, {0, 0})};
  QK_INTERVAL_t intervals[] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
  // Zeros put all four curves in the same loop and the same set.
  int loops[4] = {}, sets[4] = {};
  const QK_SURF_trim_data_t given{4, spcurves, intervals, loops, sets};
  QK_SURF_trim_data_t healed{};
  ASSERT_EQ(QMR_SURF_heal_trim_data(plane, &given, 1e-5, options, &healed), QMR_ERROR_no_errors);
  // The gap must be closed by changing the curves at hand, not by adding a fifth.
  EXPECT_EQ(healed.n_spcurves, 4);
  // The healed arrays belong to the caller and are freed one by one, while those of `given` are
  // locals.
  for (void* array : {static_cast<void*>(healed.spcurves), static_cast<void*>(healed.intervals),
                      static_cast<void*>(healed.trim_loop), static_cast<void*>(healed.trim_set)})
    if (array) QK_MEMORY_free(array);
}

void CallsFitBCurve(const QMR_VECTOR_fit_bcurve_o_t* options) {
  const QK_VECTOR_t points[] = {{0, 0, 0}, {0.01, 0.002, 0}, {0.02, 0, 0}, {0.03, -0.002, 0}};
  Tag bcurve = QK_ENTITY_null;
  ASSERT_EQ(QMR_VECTOR_fit_bcurve(4, points, options, &bcurve), QMR_ERROR_no_errors);
  EXPECT_EQ(ClassOf(bcurve), QK_CLASS_bcurve);
}

void CallsGeomSimplify(const QMR_GEOM_simplify_o_t* options) {
  // Three evenly spaced points on the x axis make a curve of degree 2 that is exactly a line.
  const Tag straight = MakeBezierCurve(3, {0, 0, 0, 0.005, 0, 0, 0.01, 0, 0});
  Tag simplified = QK_ENTITY_null;
  QK_LOGICAL_t sense = QK_LOGICAL_false;
  ASSERT_EQ(QMR_GEOM_simplify(straight, options, &simplified, &sense), QMR_ERROR_no_errors);
  EXPECT_EQ(ClassOf(simplified), QK_CLASS_line);
}

void CallsSimplifyGeom(const QMR_BODY_simplify_geom_o_t* options) {
  const Tag sheet =
      SheetOn(MakeSplineSurface({{{0, 0, 0}, {0, 0.01, 0}}, {{0.01, 0, 0}, {0.01, 0.01, 0}}}));
  int n_new = 0;
  Tag* made = nullptr;
  ASSERT_EQ(QMR_BODY_simplify_geom(sheet, options, &n_new, &made), QMR_ERROR_no_errors);
  Take(n_new, made);
  // The sheet is changed in place, so the surface is asked of its face again after the call.
  EXPECT_EQ(ClassOf(Ask(QK_FACE_ask_surf, FacesOf(sheet)[0])), QK_CLASS_plane);
}

// The fidelity functions work on a block whose faces carry test points.
Tag MakeBlockWithTestPoints() {
  const Tag block = MakeBlock(0.01);
  // The preparation uses the current layout and defaults, so that only the operation under test
  // sees the older options.
  const QMR_TOPOL_generate_fidelity_info_o_t options = QMR_TOPOL_generate_fidelity_info_o_default();
  for (const Tag face : FacesOf(block))
    EXPECT_EQ(QMR_TOPOL_generate_fidelity_info(face, face, &options), QMR_ERROR_no_errors);
  return block;
}

bool HasTestPoints(Tag topol) {
  QMR_TOPOL_fidelity_info_t* info = nullptr;
  EXPECT_OK(QMR_TOPOL_ask_fidelity_info(topol, &info));
  // No information at all counts as no test points, which is a valid answer after a deletion.
  if (!info) return false;
  const bool has_points = info->n_test_points > 0;
  // The two arrays are separate allocations and must go before the structure that points to them.
  if (info->test_points) QK_MEMORY_free(info->test_points);
  if (info->test_parameters) QK_MEMORY_free(info->test_parameters);
  QK_MEMORY_free(info);
  return has_points;
}

void CallsGenerateFidelity(const QMR_TOPOL_generate_fidelity_info_o_t* options) {
  const Tag face = FacesOf(MakeBlock(0.01))[0];
  ASSERT_EQ(QMR_TOPOL_generate_fidelity_info(face, 7, options), QMR_ERROR_no_errors);
  EXPECT_TRUE(HasTestPoints(face));
}

// A face whose surface has moved by more than the tolerance no longer passes through its points.
template <class Options, auto Check>
void CallsCheckFidelity(const Options* options, Tag (*checked)(Tag block)) {
  const Tag block = MakeBlockWithTestPoints();
  // The swap comes after the points were made, so they still describe the old surface.
  SwapSurface(FacesOf(block)[1], MakePlane({{0.011, 0, 0}, {1, 0, 0}, {0, 1, 0}}), true);
  int count = 0;
  QMR_BODY_check_fidelity_r_t* infidelities = nullptr;
  // `Check` is a template argument because the body and topology functions take different options,
  // and `checked` picks what to hand over from the same block.
  ASSERT_EQ(Check(checked(block), options, &count, &infidelities), QMR_ERROR_no_errors);
  EXPECT_GT(count, 0);
  QK_MEMORY_free(infidelities);
}

void CallsDeleteFidelity(const QMR_TOPOL_delete_fidelity_o_t* options) {
  const Tag face = FacesOf(MakeBlockWithTestPoints())[0];
  ASSERT_EQ(QMR_TOPOL_delete_fidelity_info(face, options), QMR_ERROR_no_errors);
  // MakeBlockWithTestPoints has already checked that the points were generated, so their absence
  // shows the deletion.
  EXPECT_FALSE(HasTestPoints(face));
}

// A sheet on a flat B-surface: the optimisation gives it back its plane, with exact edges.
void CallsOptimise(const QMR_TOPOL_optimise_o_t* options) {
  const Tag sheet =
      SheetOn(MakeSplineSurface({{{0, 0, 0}, {0, 0.01, 0}}, {{0.01, 0, 0}, {0.01, 0.01, 0}}}));
  QMR_TOPOL_optimise_r_t results{};
  ASSERT_EQ(QMR_TOPOL_optimise(1, &sheet, options, &results), QMR_ERROR_no_errors);
  EXPECT_GT(results.n_optimised_entities, 0);
  QMR_TOPOL_optimise_r_f(&results);
  EXPECT_EQ(ClassOf(Ask(QK_FACE_ask_surf, FacesOf(sheet)[0])), QK_CLASS_plane);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

// A cylinder comes out with no face running across or round the seam of its surface.
void CallsOutputPreprocess(const QMR_BODY_output_preprocess_o_t* options) {
  const Tag cylinder = MakeCylinder(0.01, 0.02);
  // The operation changes the body in place, so the volume is taken beforehand.
  const double volume = VolumeOf(cylinder);
  ASSERT_EQ(QMR_BODY_output_preprocess(cylinder, options), QMR_ERROR_no_errors);
  // The two ends, and the side cut in two.
  EXPECT_EQ(CountsOf(cylinder)[0], 4u);
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());
  EXPECT_NEAR(VolumeOf(cylinder), volume, 1e-9 * volume);
}

std::string ReportPath() {
  // The process number keeps tests that run in parallel from writing to the same file.
  return (std::filesystem::temp_directory_path() /
          ("versions_" + std::to_string(::getpid()) + ".xml"))
      .string();
}

void CallsReportStart(const QMR_DEBUG_report_start_o_t* options) {
  const std::string path = ReportPath();
  ASSERT_EQ(QMR_DEBUG_report_start(path.c_str(), options), QMR_ERROR_no_errors);
  // This gives the report something to record between its start and its stop.
  MakeBlock(0.01);
  const QMR_DEBUG_report_stop_o_t stop = QMR_DEBUG_report_stop_o_default();
  ASSERT_EQ(QMR_DEBUG_report_stop(&stop), QMR_ERROR_no_errors);
  // The file is measured only after the stop, and file_size throws if there is none.
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  std::filesystem::remove(path);
}

void CallsReportStop(const QMR_DEBUG_report_stop_o_t* options) {
  const std::string path = ReportPath();
  // Here the start takes current defaults, and the options under test go to the stop. Nothing runs
  // in between, yet the file must not be empty.
  const QMR_DEBUG_report_start_o_t start = QMR_DEBUG_report_start_o_default();
  ASSERT_EQ(QMR_DEBUG_report_start(path.c_str(), &start), QMR_ERROR_no_errors);
  ASSERT_EQ(QMR_DEBUG_report_stop(options), QMR_ERROR_no_errors);
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  std::filesystem::remove(path);
}

// Each argument is wrapped in std::function because Row deduces `Options` from that type, which it
// could not do from a bare function or lambda. The names become parts of test names, so they must
// be unique and hold only letters, digits and underscores.
const Operation kOperations[] = {
    Row("BodyInspect", std::function(QMR_BODY_inspect_o_default), std::function(CallsInspect)),
    Row("BodyClean", std::function(QMR_BODY_clean_o_default), std::function(CallsClean)),
    Row("BodyCleanSheet", std::function(QMR_BODY_clean_sheet_o_default),
        std::function(CallsCleanSheet)),
    Row("BodyHealAndSew", std::function(QMR_BODY_heal_and_sew_o_default),
        std::function(CallsHealAndSew)),
    Row("BodyHealEdges", std::function(QMR_BODY_heal_edges_o_default),
        std::function(CallsHealEdges)),
    Row("BodyFindSmallEdges", std::function(QMR_BODY_find_small_edges_o_default),
        std::function(CallsFindSmallEdges)),
    Row("BodyFindSmallFaces", std::function([] {
          QMR_BODY_find_small_faces_o_t options = QMR_BODY_find_small_faces_o_default();
          // A bound set here reaches the call only under layouts that have the field; the others
          // fall back on the default.
          options.face_size = kFeature;
          return options;
        }),
        std::function(CallsFindSmallFaces)),
    Row("BodyFindSliverFaces", std::function([] {
          return WithTolerance(QMR_BODY_find_sliver_faces_o_default(), kFeature);
        }),
        std::function(CallsFindSliverFaces)),
    Row("BodyFindSpikes",
        std::function([] { return WithTolerance(QMR_BODY_find_spikes_o_default(), kFeature); }),
        std::function(CallsFindSpikes)),
    Row("BodyFindGashes", std::function([] {
          QMR_BODY_find_gashes_o_t options = QMR_BODY_find_gashes_o_default();
          options.gash_width_bound = kFeature;
          return options;
        }),
        std::function(CallsFindGashes)),
    Row("BodyRemoveSmallEntity", std::function(QMR_BODY_remove_small_entity_o_default),
        std::function(CallsRemoveSmallEntity)),
    Row("TopolFindSmallEnts", std::function([] {
          return WithTolerance(QMR_TOPOL_find_small_ents_o_default(), kFeature);
        }),
        std::function(CallsFindSmallEnts)),
    Row("GeomHeal", std::function(QMR_GEOM_heal_o_default), std::function(CallsGeomHeal)),
    Row("SurfHealTrimData", std::function(QMR_SURF_heal_trim_data_o_default),
        std::function(CallsHealTrimData)),
    Row("VectorFitBCurve", std::function(QMR_VECTOR_fit_bcurve_o_default),
        std::function(CallsFitBCurve)),
    Row("GeomSimplify", std::function(QMR_GEOM_simplify_o_default),
        std::function(CallsGeomSimplify)),
    Row("BodySimplifyGeom", std::function(QMR_BODY_simplify_geom_o_default),
        std::function(CallsSimplifyGeom)),
    Row("TopolGenerateFidelityInfo", std::function(QMR_TOPOL_generate_fidelity_info_o_default),
        std::function(CallsGenerateFidelity)),
    Row("BodyCheckFidelity", std::function(QMR_BODY_check_fidelity_o_default),
        std::function([](const QMR_BODY_check_fidelity_o_t* options) {
          CallsCheckFidelity<QMR_BODY_check_fidelity_o_t, QMR_BODY_check_fidelity>(
              options, [](Tag block) { return block; });
        })),
    Row("TopolCheckFidelity", std::function(QMR_TOPOL_check_fidelity_o_default),
        std::function([](const QMR_TOPOL_check_fidelity_o_t* options) {
          // The face has to be number 1, the one whose surface CallsCheckFidelity moves.
          CallsCheckFidelity<QMR_TOPOL_check_fidelity_o_t, QMR_TOPOL_check_fidelity>(
              options, [](Tag block) { return FacesOf(block)[1]; });
        })),
    Row("TopolDeleteFidelityInfo", std::function(QMR_TOPOL_delete_fidelity_o_default),
        std::function(CallsDeleteFidelity)),
    Row("DebugReportStart", std::function(QMR_DEBUG_report_start_o_default),
        std::function(CallsReportStart)),
    Row("DebugReportStop", std::function(QMR_DEBUG_report_stop_o_default),
        std::function(CallsReportStop)),
    Row("TopolOptimise", std::function(QMR_TOPOL_optimise_o_default), std::function(CallsOptimise)),
    Row("BodyOutputPreprocess", std::function(QMR_BODY_output_preprocess_o_default),
        std::function(CallsOutputPreprocess)),
};

class EveryVersionAndLayout : public TestWithParam<Operation> {};

TEST_P(EveryVersionAndLayout, DoesItsWork) {
  for (const int version : kVersions) {
    for (int layout = 1; layout <= GetParam().layouts; ++layout) {
      // One test covers all combinations, so the trace is what tells which of them failed. A
      // failed ASSERT leaves only the function that holds it, and the loop goes on to the next
      // combination.
      SCOPED_TRACE("version " + std::to_string(version) + ", layout " + std::to_string(layout));
      GetParam().run(version, layout);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, EveryVersionAndLayout, ValuesIn(kOperations),
                         [](const auto& info) { return info.param.name; });

TEST(OlderLayout, WritesEachFieldWhereTheLayoutHasIt) {
  QMR_BODY_heal_edges_o_t options = QMR_BODY_heal_edges_o_default();
  options.tolerance = 0.25;
  options.merge_edges = QK_LOGICAL_false;
  const QMR_BODY_heal_edges_o_t old = OlderLayout(options, 1);
  // This spells out layout 1 by hand, independently of the probing in OlderLayout.
  struct {
    int o_t_version;
    double tolerance;
    QK_LOGICAL_t merge_edges;
  } first;
  // The bytes are copied because `old` has the type of the current layout, whose field names would
  // read the wrong places.
  std::memcpy(&first, &old, sizeof first);
  EXPECT_EQ(first.o_t_version, 1);
  EXPECT_EQ(first.tolerance, 0.25);
  EXPECT_EQ(first.merge_edges, QK_LOGICAL_false);
}

}  // namespace
}  // namespace support
