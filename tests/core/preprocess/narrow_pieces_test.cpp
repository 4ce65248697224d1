// Pieces of a periodic split that come out only a few tolerances wide.
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include "core/kernel/face.h"
#include "core/preprocess/periodic_face_splitter.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;
using testing::SizeIs;

constexpr double kPi = std::numbers::pi;

// Imprints on the side of the cone the straight line up it at the angle from x.
void ImprintGenerator(Tag side, double angle, double low_radius, double high_radius,
                      double height) {
  const QK_VECTOR_t from{low_radius * std::cos(angle), low_radius * std::sin(angle), 0};
  const QK_VECTOR_t to{high_radius * std::cos(angle), high_radius * std::sin(angle), height};
  const double length = std::hypot(to.x - from.x, to.y - from.y, to.z - from.z);
  ASSERT_OK(ToQKApi::Face::ImprintCurve(side, MakeLine(from, to), {0, length}));
}

// A cone frustum whose side is cut along two lines up it, so that one face runs on past the
// surface's seam at x by a tolerance at the wide end and half of one at the narrow end. Split at
// the seam, that face leaves a sliver, which goes into the face beyond it. When the edge left in
// its place cannot be optimised, the sliver is put back as the split made it.
TEST(PeriodicNarrowPieces, RemovesASliverThatTheSeamCutsOff) {
  constexpr double kTolerance = 1e-5, kLow = 0.005, kHigh = 0.01, kHeight = 0.01;
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "optimisation refused" : "removed");
    const Tag cone = MakeCone(kLow, kHeight, std::atan((kHigh - kLow) / kHeight));
    const ScopedOperation operation;
    const Tag side = FaceAt(cone, {(kLow + kHigh) / 2, 0, kHeight / 2});
    const double past = kTolerance / kHigh;
    ImprintGenerator(side, -past, kLow, kHigh, kHeight);
    ImprintGenerator(side, kPi, kLow, kHigh, kHeight);
    const Tag face = FaceAt(cone, {0, (kLow + kHigh) / 2, kHeight / 2});
    const Counts before = CountsOf(cone);
    const double volume = VolumeOf(cone);
    ASSERT_THAT(FaultsOf(cone), IsEmpty());

    if (refused) FailCalls("QK_EDGE_optimise");
    int n_pieces = 0;
    Tag* pieces = nullptr;
    ASSERT_EQ(PeriodicFaceSplitter(face, kLatestVersion, kTolerance)
                  .Split(QMR_periodic_split_seam, QMR_seam_conceal_no, &n_pieces, &pieces),
              0);
    QK_DEBUG_inject_fault(nullptr);
    const Tags split = Take(n_pieces, pieces);
    ASSERT_THAT(split, SizeIs(2));
    const Tag sliver = split[0] == face ? split[1] : split[0];
    EXPECT_EQ(IsAlive(sliver), refused);
    EXPECT_TRUE(IsAlive(face));
    EXPECT_THAT(FaultsOf(cone), IsEmpty());
    EXPECT_NEAR(VolumeOf(cone), volume, 1e-6 * volume);
    if (refused) {
      EXPECT_EQ(CountsOf(cone), (Counts{before[0] + 1, before[1] + 3, before[2] + 2}));
      continue;
    }
    // The cut along the seam and the line beside it are one edge now, within the tolerance.
    EXPECT_EQ(CountsOf(cone), before);
    const Tag joined = EdgeNear(cone, {(kLow + kHigh) / 2, 0, kHeight / 2});
    EXPECT_LE(PrecisionOf(joined), 1.2 * kTolerance);
  }
}

}  // namespace
}  // namespace qmr
