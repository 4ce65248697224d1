#include <gmock/gmock.h>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"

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

}  // namespace
}  // namespace support
