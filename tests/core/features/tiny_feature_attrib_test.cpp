#include "core/features/tiny_feature_attrib.h"

#include "tests/support/builders.h"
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
  ASSERT_OK(attrib.SetSmallEdgeLength(-1));
  EXPECT_EQ(attrib.AskCachedLength(length), TinyFeatureEdgeAttrib::kNoCachedLength);
  EXPECT_EQ(length, -1);
  ASSERT_OK(attrib.SetSmallEdgeLength(1e-4));
  EXPECT_EQ(attrib.AskCachedLength(length), 0);
  EXPECT_THAT(attrib.AskSmallEdgeLength(), Optional(1e-4));
}

}  // namespace
}  // namespace qmr
