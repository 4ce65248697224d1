// Parting healed geometry where its tangent jumps.
#include "core/qd/heal/corner_split.h"
#include "qdkernel.h"
#include "qk/debug.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"

namespace qmr {
namespace {

// Checks that splitting an SP-curve at a corner is all or nothing. Both tests split the same
// L-shaped curve. One expects two SP-curves and the original gone; the other makes the kernel
// refuse a piece and expects the original back, with the entity count unchanged.
int CountEntities() {
  QK_DEBUG_counts_t counts;
  EXPECT_EQ(QK_DEBUG_ask_counts(&counts), QK_ERROR_none);
  return counts.n_entities;
}

// On the plane z = 0, turning through a right angle at (0.01, 0).
Tag MakeCorneredSPCurve() {
  std::vector<double> vertices{0, 0, 0.01, 0, 0.01, 0.01}, knots{0, 1, 2};
  // The multiplicities sum to 5, which is 3 vertices + degree 1 + 1. At degree 1 the single knot
  // at 1 keeps only position continuous, so the corner lies at parameter 1.
  std::vector<int> multiplicities{2, 1, 2};
  QK_BCURVE_sf_t form = QK_BCURVE_sf_default();
  form.degree = 1;
  form.n_vertices = 3;
  form.vertex_dim = 2;
  form.vertices = vertices.data();
  form.n_knots = 3;
  form.knots = knots.data();
  form.multiplicities = multiplicities.data();
  Tag uv_curve = kNullTag, spcurve = kNullTag;
  EXPECT_EQ(QK_BCURVE_create(&form, &uv_curve), QK_ERROR_none);
  QK_SPCURVE_sf_t spcurve_form{support::MakePlane(support::FrameAt({0, 0, 0})), uv_curve};
  EXPECT_EQ(QK_SPCURVE_create(&spcurve_form, &spcurve), QK_ERROR_none);
  return spcurve;
}

TEST(SplitSPCurveAtCorners, GivesOnePieceEachSideOfTheCorner) {
  const Tag spcurve = MakeCorneredSPCurve();
  const std::vector<Tag> pieces = SplitSPCurveAtCorners(spcurve, 1e-5);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_FALSE(support::IsAlive(spcurve));
  for (Tag piece : pieces) EXPECT_EQ(support::ClassOf(piece), QK_CLASS_spcurve);
}

// Handing back the one piece that was made would lose the other leg of the curve.
TEST(SplitSPCurveAtCorners, KeepsTheCurveWholeWhenAPieceCannotBeMade) {
  const Tag spcurve = MakeCorneredSPCurve();
  // Counted once the curve exists, so a piece left behind by the failed split would raise the
  // later count.
  const int entities = CountEntities();
  QK_DEBUG_fault_t second_piece = QK_DEBUG_fault_default();
  second_piece.function = "QK_SPCURVE_create";
  // Lets the first piece through and fails the second. The fault is set after the curve is built,
  // because building it calls the same function.
  second_piece.n_calls_before = 1;
  second_piece.code = QK_ERROR_failed;
  QK_DEBUG_inject_fault(&second_piece);
  EXPECT_EQ(SplitSPCurveAtCorners(spcurve, 1e-5), std::vector<Tag>{spcurve});
  EXPECT_EQ(CountEntities(), entities);
}

}  // namespace
}  // namespace qmr
