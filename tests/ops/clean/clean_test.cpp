#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>

#include "core/clean/cleaner/clean_report.h"
#include "core/clean/inspect/inspect_fault.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

using namespace testing;
using Options = QMR_BODY_clean_o_t;
using qmr::kNullTag;

Options DefaultOptions() {
  Options options = QMR_BODY_clean_o_default();
  options.clean_report = QMR_clean_report_yes;
  return options;
}

struct Cleaned {
  int code = -1;
  Tag body = kNullTag;
  int n_track_records = -1;
};

Cleaned Clean(Tag body, const Options& options = DefaultOptions()) {
  Cleaned cleaned;
  QK_TOPOL_track_r_t tracking{};
  cleaned.code = QMR_BODY_clean(body, &options, &cleaned.body, &tracking);
  cleaned.n_track_records = tracking.n_track_records;
  QK_TOPOL_track_r_f(&tracking);
  return cleaned;
}

TEST(CleanArguments, RefuseUnknownLayoutsAndWhatIsNoBody) {
  const Tag block = MakeBlock(1);
  Options options = DefaultOptions();
  QK_TOPOL_track_r_t tracking{};
  Tag cleaned = 7;
  for (const int layout : {0, 14}) {
    options.o_t_version = layout;
    EXPECT_EQ(QMR_BODY_clean(block, &options, &cleaned, &tracking), QMR_ERROR_bad_value);
    EXPECT_EQ(cleaned, kNullTag);
  }
  options = DefaultOptions();
  EXPECT_EQ(QMR_BODY_clean(FacesOf(block)[0], &options, &cleaned, &tracking),
            QMR_ERROR_wrong_entity);
  EXPECT_EQ(QMR_BODY_clean(block, &options, nullptr, &tracking), QMR_ERROR_bad_value);
  EXPECT_EQ(QMR_BODY_clean(block, &options, &cleaned, nullptr), QMR_ERROR_bad_value);
  options.qmr_version = 1;
  EXPECT_EQ(QMR_BODY_clean(block, &options, &cleaned, &tracking), QMR_ERROR_invalid_version);
}

// A layout-1 structure is read field by field as that release laid it out.
TEST(CleanArguments, ReadTheFirstLayout) {
  struct LayoutOne {
    int o_t_version;
    QK_LOGICAL_t remove_small_edges;
    double min_length, tolerance;
    QK_LOGICAL_t remove_self_intersections, remove_discontinuity;
    double angular_tolerance;
  };
  // Room for the latest layout, as a caller's memory would be, of which the first layout is read.
  union {
    LayoutOne first;
    Options latest;
  } given{.first = {1, QK_LOGICAL_false, 0, 1e-3, QK_LOGICAL_true, QK_LOGICAL_true, 0.1}};
  const Tag block = MakeBlock(1);
  const Cleaned cleaned = Clean(block, given.latest);
  EXPECT_EQ(cleaned.code, QMR_ERROR_no_errors);
  EXPECT_NE(cleaned.body, block);
}

int CountBodies() {
  QK_PARTITION_t partition = 0;
  int n = 0;
  QK_BODY_t* bodies = nullptr;
  EXPECT_OK(QK_SESSION_ask_curr_partition(&partition));
  EXPECT_OK(QK_PARTITION_ask_bodies(partition, &n, &bodies));
  QK_MEMORY_free(bodies);
  return n;
}

TEST(Clean, RefusesABodyThatIsNotManifoldAndLeavesNoCopy) {
  const Tag solid = MakeTetrahedraMeetingAtAVertex();
  ASSERT_THAT(FaultsOf(solid), Contains(QK_check_corrupt));
  const int bodies = CountBodies();
  for (int call = 0; call < 2; ++call) {
    const Cleaned cleaned = Clean(solid);
    EXPECT_EQ(cleaned.code, QMR_ERROR_cant_clean_body);
    EXPECT_EQ(cleaned.body, kNullTag);
    EXPECT_EQ(CountBodies(), bodies);
    ASSERT_THAT(qmr::CleanReportList(), SizeIs(1));
    EXPECT_EQ(qmr::CleanReportList().front().fault.state, QK_check_corrupt);
  }
  qmr::CleanReportList().clear();
}

// A question about the body that the kernel cannot answer refuses the body; a copy or a check
// that fails leaves a body that cannot be cleaned, and no copy behind.
TEST(Clean, RefusesABodyItCannotAskAbout) {
  const Tag block = MakeBlock(1);
  const int bodies = CountBodies();
  for (const auto& [function, code] :
       {std::pair{"QK_BODY_ask_config", QMR_ERROR_wrong_entity},
        {"QK_BODY_ask_type", QMR_ERROR_wrong_entity},
        {"QK_ENTITY_copy", QMR_ERROR_cant_clean_body},
        {"QK_BODY_check", QMR_ERROR_cant_clean_body}}) {
    FailCalls(function);
    const Cleaned cleaned = Clean(block);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(cleaned.code, code) << function;
    EXPECT_EQ(cleaned.body, kNullTag) << function;
    EXPECT_EQ(CountBodies(), bodies) << function;
    if (code == QMR_ERROR_cant_clean_body) {
      ASSERT_THAT(qmr::CleanReportList(), SizeIs(1)) << function;
      EXPECT_EQ(qmr::CleanReportList().front().fault.state, QK_check_corrupt);
    }
  }
  qmr::CleanReportList().clear();
}

// Entries that no report took out, as those of a clean that failed, belong to no later clean.
TEST(CleanReportList, ForgetsWhatACleanBeforeLeftBehind) {
  const Tag stale_edge = EdgesOf(MakeBlock(2)).front();
  qmr::AddCleanReportRecord({false, {QK_check_edge_reversed, stale_edge, kNullTag}, kNullTag});
  qmr::CleanReportEntitySet().insert(stale_edge);
  EXPECT_EQ(Clean(MakeTetrahedraMeetingAtAVertex()).code, QMR_ERROR_cant_clean_body);
  ASSERT_THAT(qmr::CleanReportList(), SizeIs(1));
  EXPECT_EQ(qmr::CleanReportList().front().fault.state, QK_check_corrupt);
  EXPECT_THAT(qmr::CleanReportEntitySet(), IsEmpty());
  qmr::CleanReportList().clear();
}

TEST(Clean, GivesASoundBodyBackAsItWas) {
  const Tag block = MakeDrilledBlock(0.01, 0.002);
  const std::string before = TextOf(block);
  const double volume = VolumeOf(block);
  const Cleaned copy = Clean(block);
  ASSERT_EQ(copy.code, QMR_ERROR_no_errors);
  EXPECT_NE(copy.body, block);
  EXPECT_EQ(CountsOf(copy.body), CountsOf(block));
  EXPECT_NEAR(VolumeOf(copy.body), volume, 1e-4 * volume);
  EXPECT_THAT(FaultsOf(copy.body), IsEmpty());
  EXPECT_EQ(copy.n_track_records, 0);
  EXPECT_EQ(TextOf(block), before);

  Options in_place = DefaultOptions();
  in_place.clean_copy = QMR_ENTITY_copy_input_no;
  const Cleaned same = Clean(block, in_place);
  EXPECT_EQ(same.code, QMR_ERROR_no_errors);
  EXPECT_EQ(same.body, block);
}

// The kernel's record of an edge made exact again reaches the caller whole, in arrays of its own.
TEST(Clean, TracksAnEdgeThatItMakesExact) {
  const Tag block = MakeBlock(0.01);
  const Tag edge = EdgesOf(block)[0];
  Tag curve = kNullTag;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  QK_LINE_sf_t line;
  ASSERT_EQ(QK_EDGE_ask_oriented_curve(edge, &curve, &sense), QK_ERROR_none);
  ASSERT_EQ(QK_LINE_ask(curve, &line), QK_ERROR_none);
  line.location.y += 5e-6;
  line.location.z += 5e-6;
  Tag shifted = kNullTag;
  ASSERT_EQ(QK_LINE_create(&line, &shifted), QK_ERROR_none);
  SwapCurve(edge, shifted, sense);
  ASSERT_THAT(FaultsOf(block), Not(IsEmpty()));

  Options options = DefaultOptions();
  options.clean_copy = QMR_ENTITY_copy_input_no;
  Tag cleaned = kNullTag;
  QK_TOPOL_track_r_t tracking{};
  ASSERT_EQ(QMR_BODY_clean(block, &options, &cleaned, &tracking), QMR_ERROR_no_errors);
  EXPECT_EQ(cleaned, block);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  ASSERT_GT(tracking.n_track_records, 0);
  ASSERT_NE(tracking.internal_origs, nullptr);
  ASSERT_NE(tracking.internal_classes, nullptr);
  ASSERT_NE(tracking.internal_prods, nullptr);
  const auto first_original = [](const QK_TOPOL_track_record_r_t& r) {
    return r.n_original_topols > 0 ? r.original_topols[0] : kNullTag;
  };
  const auto first_class = [](const QK_TOPOL_track_record_r_t& r) {
    return r.n_original_topols > 0 ? r.original_classes[0] : 0;
  };
  const auto first_product = [](const QK_TOPOL_track_record_r_t& r) {
    return r.n_product_topols > 0 ? r.product_topols[0] : kNullTag;
  };
  EXPECT_THAT(std::span(tracking.track_records, tracking.n_track_records),
              Contains(AllOf(Field(&QK_TOPOL_track_record_r_t::track, QK_track_derived),
                             ResultOf(first_original, edge), ResultOf(first_class, QK_CLASS_edge),
                             ResultOf(first_product, edge))));
  QK_TOPOL_track_r_f(&tracking);
}

QK_CLASS_t CurveClassOf(Tag edge) {
  Tag curve = kNullTag;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  EXPECT_OK(QK_EDGE_ask_oriented_curve(edge, &curve, &sense));
  return ClassOf(curve);
}

// Asked to, a clean simplifies as it goes: a flat B-surface becomes its plane, and a straight
// B-curve elsewhere its line. Without settings of the caller's it takes those of simplifying while
// cleaning, which let the kernel simplify too; with settings that do not, the clean's own pass
// straightens the curve.
TEST(Clean, SimplifiesTheGeometryWhenAskedTo) {
  QMR_BODY_simplify_geom_o_t without_kernel = QMR_BODY_simplify_geom_o_default();
  without_kernel.simplify_rational_bgeometry = QK_LOGICAL_false;
  const struct {
    const char* name;
    bool simplify;
    const QMR_BODY_simplify_geom_o_t* settings;
  } cases[] = {{"not asked", false, nullptr},
               {"by the defaults", true, nullptr},
               {"without the kernel's simplification", true, &without_kernel}};
  for (const auto& [name, simplify, settings] : cases) {
    SCOPED_TRACE(name);
    const Tag block = MakeBlock(0.01);
    const QK_VECTOR_t on_top{0.005, 0.005, 0.01};
    const Tag flat = MakeSplineSurface(
        {{{-0.01, -0.01, 0.01}, {-0.01, 0.02, 0.01}}, {{0.02, -0.01, 0.01}, {0.02, 0.02, 0.01}}});
    SwapSurface(FaceAt(block, on_top), flat, true);
    // An edge away from that face, which its new surface does not touch.
    const Tag edge = EdgesOf(FaceAt(block, {0.005, 0.005, 0}))[0];
    const QK_VECTOR_t middle = MiddleOf(edge);
    const Tags ends = VerticesOf(edge);
    SwapCurve(edge, MakeSpline(1, {0, 1}, {PositionOf(ends[0]), PositionOf(ends[1])}));
    ASSERT_THAT(FaultsOf(block), IsEmpty());

    Options options = DefaultOptions();
    options.simplify = simplify ? QK_LOGICAL_true : QK_LOGICAL_false;
    options.simplify_geometry_options = settings;
    const Cleaned cleaned = Clean(block, options);
    ASSERT_EQ(cleaned.code, QMR_ERROR_no_errors);
    EXPECT_EQ(ClassOf(Ask(QK_FACE_ask_surf, FaceAt(cleaned.body, on_top))),
              simplify ? QK_CLASS_plane : QK_CLASS_bsurf);
    EXPECT_EQ(CurveClassOf(EdgeNear(cleaned.body, middle)),
              simplify ? QK_CLASS_line : QK_CLASS_bcurve);
    EXPECT_THAT(FaultsOf(cleaned.body), IsEmpty());
    EXPECT_NEAR(VolumeOf(cleaned.body), 1e-6, 1e-12);
  }
}

TEST(Clean, TurnsAnInsideOutBlockRightWayOut) {
  const Tag block = MakeBlock(0.01);
  ASSERT_OK(QK_BODY_reverse_orientation(block));
  ASSERT_THAT(FaultsOf(block), Contains(QK_check_inside_out));
  const Cleaned cleaned = Clean(block);
  ASSERT_EQ(cleaned.code, QMR_ERROR_no_errors);
  EXPECT_NEAR(VolumeOf(cleaned.body), 1e-6, 1e-12);
  EXPECT_THAT(FaultsOf(cleaned.body), IsEmpty());
}

TEST(Clean, TurnsTheCurveOfAClosedEdgeBackTheWayItsFacesRun) {
  const Tag cylinder = MakeCylinder(0.01, 0.02);
  const double volume = VolumeOf(cylinder);
  FlipCurveSense(EdgesOf(cylinder).front());
  ASSERT_THAT(FaultsOf(cylinder), Contains(QK_check_edge_reversed));
  const Cleaned cleaned = Clean(cylinder);
  ASSERT_EQ(cleaned.code, QMR_ERROR_no_errors);
  EXPECT_THAT(FaultsOf(cleaned.body), IsEmpty());
  EXPECT_NEAR(VolumeOf(cleaned.body), volume, 1e-4 * volume);
}

// Every model of the collection comes back whole: no fault that it did not have, no more faults,
// the same volume. So it does under the newest behaviour, and under that of 27.0, whose fixers
// treat a faulty curve by its class without asking the geometry check first. Parts that the check
// rejects are held to the same: what cannot be repaired in them stays as it was.
class CleanEachModel : public TestWithParam<int> {};

TEST_P(CleanEachModel, KeepsItWholeAndAddsNoFault) {
  std::vector<std::string> models;
  for (const char* folder : {"solids", "splines", "suspect"}) {
    for (const std::string& model : ModelsIn(folder)) models.push_back(model);
  }
  SKIP_UNLESS_MODELS_IN("solids");
  Options options = DefaultOptions();
  options.qmr_version = GetParam();
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const std::vector<int> faults = FaultsOf(body);
    const double volume = VolumeOf(body);
    const Cleaned cleaned = Clean(body, options);
    ASSERT_EQ(cleaned.code, QMR_ERROR_no_errors);
    const std::vector<int> left = FaultsOf(cleaned.body);
    for (const int fault : left) EXPECT_THAT(faults, Contains(fault));
    EXPECT_LE(left.size(), faults.size());
    const double change = std::abs(VolumeOf(cleaned.body) - volume) / std::abs(volume);
    EXPECT_LE(change, 1e-4);
    std::printf("%-28s volume %.9e, relative change %.2e\n", model.c_str(), volume, change);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, CleanEachModel, Values(QMR_version_latest, 270000),
                         [](const auto& info) {
                           return info.param == QMR_version_latest
                                      ? std::string("Latest")
                                      : "At" + std::to_string(info.param);
                         });

// A package whose tolerant corners have fin curves that turn back along each other a little beyond
// the vertex, where its face's boundary meets itself: the precision repair widens the vertex to the
// contact, and the part comes back with no fault and its volume.
TEST(Clean, CuresFinsThatTurnBackBeyondTheirVertex) {
  const std::string model = "kicad/solids/ST_SDIP-25L.qx";
  SKIP_UNLESS_MODELS(model);
  const Tag body = ReceiveModel(model);
  ASSERT_THAT(FaultsOf(body), Each(QK_check_fins_touch));
  const double volume = VolumeOf(body);
  const Cleaned cleaned = Clean(body);
  ASSERT_EQ(cleaned.code, QMR_ERROR_no_errors);
  EXPECT_THAT(FaultsOf(cleaned.body), IsEmpty());
  EXPECT_NEAR(VolumeOf(cleaned.body), volume, 1e-6 * volume);
}

// Before 29.0 a faulty fin curve first loses the control vertices that lie outside its surface's
// box. On these faces the curve then leaves its edge, so it has to stay as it was: the face keeps
// its area and gains no fault.
TEST(Clean, KeepsAFinCurveThatDroppingAControlVertexWouldMove) {
  const std::string model = "splines/engine-block.qx";
  SKIP_UNLESS_MODELS_IN("splines");
  const std::size_t n_faces = FacesOf(ReceiveModel(model)).size();
  int sheets = 0;
  for (std::size_t index = 0; index < n_faces; ++index) {
    QK_FACE_t face = FacesOf(ReceiveModel(model))[index];
    QK_BODY_t sheet = kNullTag;
    ASSERT_OK(QK_FACE_make_sheet_body(1, &face, &sheet));
    const std::vector<int> faults = FaultsOf(sheet);
    if (std::ranges::find(faults, QK_check_not_smooth) == faults.end()) continue;
    ++sheets;
    const double area = AreaOf(sheet);
    for (const int version : {130000, 270000}) {
      SCOPED_TRACE(testing::Message() << "face " << index << " at " << version);
      Options options = DefaultOptions();
      options.qmr_version = version;
      const Cleaned cleaned = Clean(sheet, options);
      ASSERT_EQ(cleaned.code, QMR_ERROR_no_errors);
      for (const int fault : FaultsOf(cleaned.body)) EXPECT_THAT(faults, Contains(fault));
      EXPECT_NEAR(AreaOf(cleaned.body), area, 1e-6 * area);
    }
  }
  EXPECT_GT(sheets, 0);
}

// The states of the faults that the last clean named in the library's report, as the library
// numbers them.
std::vector<int> ReportedStates() {
  int handle = 0;
  EXPECT_EQ(QMR_REPORT_identify(&handle), QMR_ERROR_no_errors);
  QK_REPORT_r_t report;
  EXPECT_OK(QK_REPORT_ask(handle, &report));
  std::vector<int> states;
  for (int i = 0; i < report.n_records; ++i) {
    if (report.records[i].type != QK_REPORT_record_general) continue;
    const auto& data = *static_cast<const QK_REPORT_general_t*>(report.records[i].data);
    states.clear();
    if (data.n_int_lists > 0)
      states.assign(data.int_lists[0].values, data.int_lists[0].values + data.int_lists[0].count);
  }
  QK_REPORT_r_f(&report);
  return states;
}

// The faults of the body that a clean with default options looks for: all but clashes of faces,
// which it leaves alone unless asked to repair them.
std::vector<QK_check_fault_t> FaultsInTheCleansScope(Tag body) {
  QK_BODY_check_o_t options = QK_BODY_check_o_default();
  options.max_faults = 1000;
  options.face_face = QK_check_face_face_no;
  int count = 0;
  QK_check_fault_t* faults = nullptr;
  EXPECT_OK(QK_BODY_check(body, &options, &count, &faults));
  return Take(count, faults);
}

std::string Described(const std::vector<int>& states) {
  std::string text;
  for (const int state : states) text += " " + std::to_string(state);
  return text.empty() ? " none" : text;
}

// Damage of one kind at a time, chosen by the seed, is cured in nearly every run; what is not is
// named in the report, or the clean is refused. The input is never changed.
TEST(Clean, CuresSeededDamageOfEveryModel) {
  constexpr unsigned kSeeds = 20;
  const std::vector<std::string> models = ModelsIn("solids");
  SKIP_UNLESS_MODELS_IN("solids");
  int runs = 0, cured = 0;
  for (const std::string& model : models) {
    const Tag sound = ReceiveModel(model);
    const std::vector<int> own_faults = FaultsOf(sound);
    const double volume = VolumeOf(sound);
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
      const Tag body = ReceiveModel(model);
      const std::string damage = DamageAtRandom(body, seed);
      SCOPED_TRACE(model + " seed " + std::to_string(seed) + ": " + damage);
      const std::vector<int> made = FaultsOf(body);
      const std::string before = TextOf(body);
      const Cleaned cleaned = Clean(body);
      ++runs;
      EXPECT_EQ(TextOf(body), before);
      // A clean whose work would leave a fault of a new kind is refused, and cures nothing.
      if (cleaned.code == QMR_ERROR_internal_error) {
        EXPECT_EQ(cleaned.body, kNullTag);
        std::printf("refused: %s seed %u, %s; faults before%s\n", model.c_str(), seed,
                    damage.c_str(), Described(made).c_str());
        continue;
      }
      ASSERT_EQ(cleaned.code, QMR_ERROR_no_errors);
      const std::vector<int> left = FaultsOf(cleaned.body);
      const bool whole = std::ranges::all_of(left, [&](int fault) {
        return std::ranges::find(own_faults, fault) != own_faults.end();
      });
      const double change = std::abs(VolumeOf(cleaned.body) - volume) / std::abs(volume);
      if (whole && change <= 1e-4) {
        ++cured;
        continue;
      }
      const std::vector<int> reported = ReportedStates();
      for (const QK_check_fault_t& fault : FaultsInTheCleansScope(cleaned.body)) {
        EXPECT_THAT(reported, Contains(qmr::MapCheckState(fault.state)))
            << "unreported " << fault.state << " on " << fault.entity_1;
      }
      std::printf("not cured: %s seed %u, %s; faults before%s, after%s, reported%s; volume %.2e\n",
                  model.c_str(), seed, damage.c_str(), Described(made).c_str(),
                  Described(left).c_str(), Described(reported).c_str(), change);
    }
  }
  if (runs > 0) {
    std::printf("seeded damage cured in %d of %d runs\n", cured, runs);
    EXPECT_GE(cured, 0.95 * runs);
  }
}

}  // namespace
}  // namespace support
