// Faces whose edges are as imprecise as the faces are large, as careless exporters leave them.
// Every fin then meets every other, and the check must still end soon.
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/inquiries.h"

namespace support {
namespace {

using testing::Contains;
using testing::IsEmpty;
using testing::Not;

// A sheet of one face, a regular polygon round the unit circle. With `precision`, every edge is
// made tolerant and then given that precision, whatever the vertices say.
Tag Polygon(int sides, double precision = 0) {
  std::vector<QK_VECTOR_t> corners;
  for (int i = 0; i < sides; ++i) {
    const double angle = 2 * std::numbers::pi * i / sides;
    corners.push_back({std::cos(angle), std::sin(angle), 0});
  }
  const Tag sheet = MakePolygon(corners);
  if (precision > 0) {
    for (const Tag edge : EdgesOf(sheet)) {
      int n_new_edges = 0;
      EXPECT_OK(QK_EDGE_set_precision(edge, 1e-6, &n_new_edges, nullptr));
      ForcePrecision(edge, precision);
    }
  }
  return sheet;
}

TEST(LooseEdges, AFaceOfFewFinsIsSearchedInFull) {
  const std::vector<int> faults = FaultsOf(FacesOf(Polygon(12, 2))[0]);
  EXPECT_THAT(faults, Contains(QK_check_fins_touch));
  EXPECT_THAT(faults, Not(Contains(QK_check_failed)));
}

TEST(LooseEdges, AFaceWhoseManyFinsAllMeetIsNamedAsNotCheckedInFull) {
  // Its 400 fins make 79800 pairs, of which a sound face of 400 fins has some 1000.
  const std::vector<int> faults = FaultsOf(FacesOf(Polygon(400, 2))[0]);
  EXPECT_THAT(faults, Contains(QK_check_failed));
  EXPECT_THAT(faults, Contains(QK_check_fins_touch));
}

TEST(LooseEdges, ASoundFaceOfManyFinsIsSearchedInFull) {
  EXPECT_THAT(FaultsOf(FacesOf(Polygon(400))[0]), IsEmpty());
}

}  // namespace
}  // namespace support
