/*
 * Exercises the handles that record tiny features of a face or an edge in kernel attributes. The
 * tests each open an operation, build a block of their own and wrap its first face or edge, so
 * they share no state. They write through the handle and read back what a caller would see,
 * including the answers for values that were not stored.
 */
#include "core/features/tiny_feature_attrib.h"

#include "qk/attrib.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::Optional;

TEST(TinyFeatureAttrib, AFaceIsTheKindSetLastAndListsHoldEachValueOnce) {
  ScopedOperation operation;
  const Tag face = FacesOf(MakeBlock(1)).front();
  TinyFeatureFaceAttrib attrib(face);
  EXPECT_EQ(attrib.IsSmall(), std::nullopt);
  ASSERT_OK(attrib.SetSmall(0.25));
  // The second kind replaces the first: 0.25 is no longer reported as small, and only the sliver
  // value 0.5 reads back.
  ASSERT_OK(attrib.SetSliver(0.5));
  EXPECT_EQ(attrib.IsSmall(), std::nullopt);
  EXPECT_THAT(attrib.IsSliver(), Optional(0.5));
  ASSERT_OK(attrib.AddSmallEdgeNeighbour(7));
  ASSERT_OK(attrib.AddSmallEdgeNeighbour(7));
  EXPECT_THAT(attrib.AskSmallEdgeNeighbours(), ElementsAre(7));

  EXPECT_OK(attrib.DeleteAttribs());
  EXPECT_EQ(attrib.IsSliver(), std::nullopt);
}

TEST(TinyFeatureAttrib, AnEdgeWithoutAStoredLengthHasNoneCached) {
  ScopedOperation operation;
  const Tag edge = EdgesOf(MakeBlock(1)).front();
  TinyFeatureEdgeAttrib attrib(edge);
  double length = 0;
  EXPECT_EQ(attrib.AskCachedLength(length), TinyFeatureEdgeAttrib::kNoCachedLength);
  EXPECT_EQ(length, 1e6);
  EXPECT_EQ(attrib.AskSmallEdgeLength(), std::nullopt);
  // A stored -1 still counts as no cached length, but it reaches the argument, which goes from 1e6
  // to -1.
  ASSERT_OK(attrib.SetSmallEdgeLength(-1));
  EXPECT_EQ(attrib.AskCachedLength(length), TinyFeatureEdgeAttrib::kNoCachedLength);
  EXPECT_EQ(length, -1);
  ASSERT_OK(attrib.SetSmallEdgeLength(1e-4));
  EXPECT_EQ(attrib.AskCachedLength(length), 0);
  EXPECT_THAT(attrib.AskSmallEdgeLength(), Optional(1e-4));
}

// A handle whose definition cannot be found or made writes to no attribute of the entity, not even
// to the only one it carries, which here is the application's.
TEST(TinyFeatureAttrib, WithoutItsDefinitionLeavesTheApplicationsAttributeAlone) {
  ScopedOperation operation;
  const Tag face = FacesOf(MakeBlock(1)).front();
  const QK_CLASS_t owner = QK_CLASS_face;
  // Seven integer fields make both indices read at the end, 0 and 5, valid.
  const std::vector<int> types(7, QK_ATTRIB_field_integer);
  const QK_ATTDEF_sf_t form{"TinyFeatureAttribTest/marks", QK_ATTRIB_class_working, 1, &owner,
                            static_cast<int>(types.size()), types.data()};
  Tag attdef = 0, mine = 0;
  ASSERT_OK(QK_ATTDEF_create(&form, &attdef));
  ASSERT_OK(QK_ATTRIB_create_empty(face, attdef, &mine));
  const int mark = 7;
  ASSERT_OK(QK_ATTRIB_set_ints(mine, 5, 1, &mark));
  const auto ints_of = [&](int field) {
    int n = 0;
    int* values = nullptr;
    EXPECT_OK(QK_ATTRIB_ask_ints(mine, field, &n, &values));
    // The values are copied out before the kernel's array is freed.
    std::vector<int> ints(values, values + n);
    QK_MEMORY_free(values);
    return ints;
  };

  // Once made, the definition cannot be made again, so a handle that cannot find it has none.
  TinyFeatureFaceAttrib{face};
  // The fault must be in force while the handle is constructed; it is cleared before the writes,
  // so they fail for want of a definition.
  FailCalls("QK_ATTDEF_find");
  TinyFeatureFaceAttrib blind(face);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_NE(blind.SetSliver(0.5), 0);
  EXPECT_NE(blind.AddSmallEdgeNeighbour(3), 0);
  EXPECT_EQ(blind.IsSliver(), std::nullopt);
  EXPECT_THAT(ints_of(0), ElementsAre());
  EXPECT_THAT(ints_of(5), ElementsAre(mark));
}

}  // namespace
}  // namespace qmr
