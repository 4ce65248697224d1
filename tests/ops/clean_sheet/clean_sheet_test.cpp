#include <gmock/gmock.h>

#include <functional>
#include <set>

#include "core/clean/cleaner/clean_report.h"
#include "core/clean/sheet/clean_sheet_operation.h"
#include "core/frame/errors.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

using namespace testing;
using Options = QMR_BODY_clean_sheet_o_t;

constexpr Tag kUnwritten = -7;

Tag MakeSquareSheet() { return MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}); }

Options WithLayout(int layout) {
  Options options = QMR_BODY_clean_sheet_o_default();
  options.o_t_version = layout;
  return options;
}

TEST(CleanSheet, RefusesOptionsItCannotReadAndWritesNoBody) {
  const Tag sheet = MakeSquareSheet();
  QMR_BODY_simplify_geom_o_t simplify = QMR_BODY_simplify_geom_o_default();
  simplify.o_t_version = 0;
  Options with_bad_nested = QMR_BODY_clean_sheet_o_default();
  with_bad_nested.simplify_geometry_options = &simplify;
  const Options layout_0 = WithLayout(0), layout_13 = WithLayout(13);
  for (const Options* options : {static_cast<const Options*>(nullptr), &layout_0, &layout_13,
                                 static_cast<const Options*>(&with_bad_nested)}) {
    Tag body = kUnwritten;
    EXPECT_EQ(QMR_BODY_clean_sheet(sheet, options, &body), QMR_ERROR_bad_value);
    EXPECT_EQ(body, kUnwritten);
  }
  const Options options = QMR_BODY_clean_sheet_o_default();
  EXPECT_EQ(QMR_BODY_clean_sheet(sheet, &options, nullptr), QMR_ERROR_bad_value);
}

TEST(CleanSheet, RefusesWhatIsNoSheet) {
  const Options options = QMR_BODY_clean_sheet_o_default();
  const Tag sheet = MakeSquareSheet();
  for (const Tag entity : {MakeBlock(1), FacesOf(sheet).front(), Tag{0}}) {
    Tag body = kUnwritten;
    EXPECT_EQ(QMR_BODY_clean_sheet(entity, &options, &body), QMR_ERROR_wrong_entity);
    EXPECT_EQ(body, kUnwritten);
  }
}

// A sheet of facets is refused when the version in force, that of the operation it runs in, is
// before 33.1.1; it is cleaned under later ones.
TEST(CleanSheet, RefusesASheetOfFacetsOnlyBefore33_1_1) {
  const Tag face = MakeMeshFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
  const Tag sheet = Ask(QK_FACE_ask_body, face);
  const Options options = QMR_BODY_clean_sheet_o_default();
  for (const auto& [version, code] : {std::pair{qmr::Release(33, 1), qmr::kRestrictedGeometry},
                                      {qmr::kLatestVersion, QMR_ERROR_no_errors}}) {
    const ScopedOperation outer(version);
    qmr::QIM_BodyCleanSheet nested(/*nested=*/true);
    int refused = QMR_ERROR_no_errors;
    try {
      EXPECT_EQ(nested.SetArguments(sheet, &options), QMR_ERROR_no_errors);
    } catch (const qmr::CQDErrorException& error) {
      refused = error.Code();
    }
    EXPECT_EQ(refused, code) << version;
  }
}

TEST(CleanSheet, RefusesAVersionItDoesNotKnow) {
  const Tag sheet = MakeSquareSheet();
  for (const auto& [version, code] :
       {std::pair{5, QMR_ERROR_invalid_version}, {200000, QMR_ERROR_unsupported_version}}) {
    Options options = QMR_BODY_clean_sheet_o_default();
    options.qmr_version = version;
    Tag body = kUnwritten;
    EXPECT_EQ(QMR_BODY_clean_sheet(sheet, &options, &body), code);
    EXPECT_EQ(body, kUnwritten);
  }
}

int CountBodies() {
  QK_PARTITION_t partition;
  EXPECT_OK(QK_SESSION_ask_curr_partition(&partition));
  return static_cast<int>(Ask(QK_PARTITION_ask_bodies, partition).size());
}

// A run that fails, here on the caller's mark, leaves no copy behind, and hands none to the caller.
TEST(CleanSheet, GivesNoBodyWhenTheRunFailsOnACopy) {
  const Tag sheet = MakeSquareSheet();
  const int bodies = CountBodies();
  Options options = QMR_BODY_clean_sheet_o_default();
  options.shared_pmark = FacesOf(sheet).front();  // No mark at all.
  Tag body = kUnwritten;
  EXPECT_EQ(QMR_BODY_clean_sheet(sheet, &options, &body), QMR_ERROR_wrong_entity);
  EXPECT_EQ(body, 0);
  EXPECT_EQ(CountBodies(), bodies);
  EXPECT_TRUE(IsAlive(sheet));

  options.clean_copy = QMR_ENTITY_copy_input_no;
  EXPECT_EQ(QMR_BODY_clean_sheet(sheet, &options, &body), QMR_ERROR_wrong_entity);
  EXPECT_EQ(body, sheet);
}

Tag Clean(Tag sheet, const Options& options = QMR_BODY_clean_sheet_o_default()) {
  Tag body = kUnwritten;
  EXPECT_EQ(QMR_BODY_clean_sheet(sheet, &options, &body), QMR_ERROR_no_errors);
  return body;
}

TEST(CleanSheet, GivesASoundSheetBackAsACopyOrItself) {
  const Tag sheet = MakeSquareSheet();
  const std::string before = TextOf(sheet);
  const Tag copy = Clean(sheet);
  EXPECT_NE(copy, sheet);
  EXPECT_EQ(TextOf(sheet), before);
  EXPECT_EQ(TextOf(copy), before);

  Options in_place = QMR_BODY_clean_sheet_o_default();
  in_place.clean_copy = QMR_ENTITY_copy_input_no;
  EXPECT_EQ(Clean(sheet, in_place), sheet);
  EXPECT_EQ(TextOf(sheet), before);
}

// Each outline is one loop in z = 0 with a fault of its own; the clean keeps the area it bounds.
struct Damaged {
  const char* name;
  Outline outline;
  int fault;
  int faces, edges;
  double area;
};

class CleanDamagedSheet : public TestWithParam<Damaged> {};

TEST_P(CleanDamagedSheet, CuresTheLoopAndKeepsTheArea) {
  const Damaged& damaged = GetParam();
  const Tag sheet = MakeFlatSheet({damaged.outline});
  ASSERT_THAT(FaultsOf(sheet), Contains(damaged.fault));
  const Tag body = Clean(sheet);
  EXPECT_THAT(FaultsOf(body),
              AllOf(Not(Contains(damaged.fault)), Not(Contains(QK_check_fins_touch))));
  EXPECT_THAT(FacesOf(body), SizeIs(damaged.faces));
  if (damaged.edges > 0) {
    EXPECT_THAT(EdgesOf(body), SizeIs(damaged.edges));
  }
  EXPECT_NEAR(AreaOf(body), damaged.area, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Loops, CleanDamagedSheet,
                         Values(
                             // Two squares whose one loop passes twice through their common corner.
                             Damaged{
                                 "Pinch",
                                 {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}},
                                 QK_check_bad_loop_layout,
                                 2,
                                 0,
                                 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two triangles whose diagonals cross at the origin, with no vertex there. Parted into two lobes,
// they would touch at a point by a vertex each, a fault of a kind the sheet did not have: the
// parting is undone, and the clean gives back the sheet as it was, with its crossing.
TEST(CleanSheet, LeavesABowTieWhoseLobesWouldTouchAsItWas) {
  const Tag sheet = MakeFlatSheet({{{-1, -1}, {1, 1}, {1, -1}, {-1, 1}}});
  ASSERT_THAT(FaultsOf(sheet), Contains(QK_check_fins_touch));
  const std::string before = TextOf(sheet);
  const Options options = QMR_BODY_clean_sheet_o_default();
  Tag body = kUnwritten;
  ASSERT_EQ(QMR_BODY_clean_sheet(sheet, &options, &body), QMR_ERROR_no_errors);
  EXPECT_NE(body, sheet);
  EXPECT_EQ(TextOf(sheet), before);
  EXPECT_EQ(TextOf(body), before);
}

// A face remade as two keeps what the application hung on it, on each of them.
TEST(CleanSheet, GivesBothLobesOfAPinchedFaceItsAttributes) {
  const Tag sheet =
      MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}});
  const QK_CLASS_t owner = QK_CLASS_face;
  const QK_ATTDEF_sf_t form{
      "CleanSheetTest/colour", QK_ATTRIB_class_working, 1, &owner, 0, nullptr};
  Tag attdef = 0, attribute = 0;
  ASSERT_OK(QK_ATTDEF_create(&form, &attdef));
  ASSERT_OK(QK_ATTRIB_create_empty(FacesOf(sheet).front(), attdef, &attribute));
  const Tag body = Clean(sheet);
  ASSERT_THAT(FacesOf(body), SizeIs(2));
  for (const Tag face : FacesOf(body)) {
    int n = 0;
    QK_ATTRIB_t* attributes = nullptr;
    ASSERT_OK(QK_ENTITY_ask_attribs(face, attdef, &n, &attributes));
    EXPECT_EQ(n, 1);
    QK_MEMORY_free(attributes);
  }
}

// Sheets are cleaned as releases before 28.0.0 cleaned them, with the passes along the boundary
// before and after the body cleaner, and as the newest does without them.
const int kVersions[] = {QMR_version_latest, 270000};

TEST(CleanSheet, RemovesAnEdgeShorterThanTheLeastLength) {
  for (const int version : kVersions) {
    const Tag sheet = MakeFlatSheet({{{0, 0}, {2, 0}, {2, 1}, {1e-5, 1}, {0, 1}}});
    ASSERT_THAT(EdgesOf(sheet), SizeIs(5));
    Options options = QMR_BODY_clean_sheet_o_default();
    options.qmr_version = version;
    options.remove_small_edges = QK_LOGICAL_true;
    options.min_length = 1e-4;
    options.tolerance = 1e-4;
    // Before 28.0.0 the merged vertex may widen to the repair tolerance, used or not, and no more.
    options.repair_tolerance = 1e-4;
    const Tag body = Clean(sheet, options);
    EXPECT_THAT(EdgesOf(body), SizeIs(4)) << version;
    EXPECT_THAT(FaultsOf(body), IsEmpty()) << version;
    EXPECT_NEAR(AreaOf(body), 2, 1e-8) << version;
  }
}

// A needle 5e-7 wide that rises from the top side of a 2 x 1 rectangle.
TEST(CleanSheet, RemovesANeedleOnTheBoundary) {
  const double width = 5e-7;
  for (const int version : kVersions) {
    const Tag sheet = MakeFlatSheet(
        {{{0, 0}, {2, 0}, {2, 1}, {1 + width, 1}, {1 + width / 2, 2}, {1, 1}, {0, 1}}});
    Options options = QMR_BODY_clean_sheet_o_default();
    options.qmr_version = version;
    const Tag body = Clean(sheet, options);
    EXPECT_THAT(FaultsOf(body), IsEmpty()) << version;
    EXPECT_LT(EdgesOf(body).size(), 7u) << version;
    EXPECT_NEAR(AreaOf(body), 2, 1e-6) << version;
    QK_BOX_t box{};
    EXPECT_EQ(QK_TOPOL_find_box(body, &box), QK_ERROR_none);
    EXPECT_LT(box.max_y, 1.5) << version;
  }
}

// A sheet that cleaning cannot tell sound is refused: no body comes back, a copy is not left
// behind, and the caller's sheet stays.
TEST(CleanSheet, RefusesASheetItCannotCheck) {
  const Tag sheet = MakeSquareSheet();
  const int bodies = CountBodies();
  for (const QMR_ENTITY_copy_input_t copy : {QMR_ENTITY_copy_input_yes, QMR_ENTITY_copy_input_no}) {
    SCOPED_TRACE(copy);
    Options options = QMR_BODY_clean_sheet_o_default();
    options.clean_copy = copy;
    Tag body = kUnwritten;
    FailNextCall("QK_BODY_check");
    EXPECT_EQ(QMR_BODY_clean_sheet(sheet, &options, &body), QMR_ERROR_cant_clean_body);
    EXPECT_EQ(body, 0);
    EXPECT_EQ(CountBodies(), bodies);
    EXPECT_TRUE(IsAlive(sheet));
  }
}

// What an earlier clean left unreported is no fault of the next sheet.
TEST(CleanSheet, StartsWithAnEmptyCleanReport) {
  const Tag other = MakeSquareSheet();
  qmr::AddCleanReportRecord({false, {QK_check_fins_touch, FacesOf(other).front(), 0}, 0});
  qmr::CleanReportEntitySet().insert(FacesOf(other).front());
  Clean(MakeSquareSheet());
  EXPECT_THAT(qmr::CleanReportList(), IsEmpty());
  EXPECT_THAT(qmr::CleanReportEntitySet(), IsEmpty());
}

// Every loose face of an exchange file, one sheet each, comes back whole and no worse: with the
// defaults, and with the boundary's passes of releases before 28.0.0. The edges of these parts are
// a few micrometres long, so those passes take a needle to be narrower than a tenth of one.
TEST(CleanSheet, CleansTheLooseFacesOfRealParts) {
  const struct {
    int version;
    double spike_tolerance, area_share;
  } runs[] = {{QMR_version_latest, 1e-6, 1e-4}, {270000, 1e-7, 1e-6}};
  for (const std::string& model : ModelsIn("faces")) {
    for (const auto& [version, spike_tolerance, area_share] : runs) {
      int worse = 0, better = 0, faulty = 0;
      double area_in = 0, area_out = 0;
      Options options = QMR_BODY_clean_sheet_o_default();
      options.qmr_version = version;
      options.spike_tolerance = spike_tolerance;
      for (const Tag sheet : ReceiveBodies(model)) {
        const size_t before = FaultsOf(sheet).size();
        area_in += AreaOf(sheet);
        const Tag body = Clean(sheet, options);
        ASSERT_NE(body, 0) << model;
        const size_t after = FaultsOf(body).size();
        area_out += AreaOf(body);
        worse += after > before;
        better += after < before;
        faulty += after > 0;
      }
      std::printf(
          "%s, version %d: %d sheets cured of faults, %d with more, %d with some left; area %.9g "
          "-> %.9g\n",
          model.c_str(), version, better, worse, faulty, area_in, area_out);
      EXPECT_EQ(worse, 0) << model << " " << version;
      EXPECT_NEAR(area_out, area_in, area_share * area_in) << model << " " << version;
    }
  }
}

}  // namespace
}  // namespace support
