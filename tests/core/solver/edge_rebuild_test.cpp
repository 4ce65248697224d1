/*
 * Puts the curve of one edge slightly off its place, runs RebuildBodyEdgeCurves over the whole
 * body and checks what became of that edge. The exact geometry is read before the damage, because
 * afterwards the body no longer holds it to compare with. Two tests expect the curve to come back
 * to within 1e-12, and the last expects the edge to vanish and the tracking records to say so. The
 * solver's edge attributes stay on the body after a rebuild, so each run ends by deleting them.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/math/geometry/linear.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/rebuild/edge_curve_rebuild.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

// Moves the line of an exact edge off its place, within the tolerance of its vertices.
void ShiftLine(Tag edge, const Vector3& offset, double vertex_precision) {
  Tag curve = kNullTag, shifted = kNullTag;
  // A failed ASSERT leaves this helper, not the test that called it, so the test would go on with
  // an edge that was not shifted.
  ASSERT_EQ(ToQKApi::Edge::AskCurve(edge, curve), 0);
  QK_LINE_sf_t line{};
  ASSERT_EQ(QK_LINE_ask(curve, &line), 0);
  ASSERT_EQ(ToQKApi::CreateLine(Vector3(line.location) + offset, line.direction, shifted), 0);
  support::SwapCurve(edge, shifted);
  for (const Tag vertex : support::VerticesOf(edge))
    support::ForcePrecision(vertex, vertex_precision);
}

// EXPECT is used because ASSERT cannot leave a function that returns a value; on failure the
// zeroed line is returned.
QK_LINE_sf_t LineOf(Tag edge) {
  Tag curve = kNullTag;
  QK_LINE_sf_t line{};
  EXPECT_EQ(ToQKApi::Edge::AskCurve(edge, curve), 0);
  EXPECT_EQ(QK_LINE_ask(curve, &line), 0);
  return line;
}

TEST(EdgeCurveRebuild, AnEdgeOffItsFacesGetsTheirIntersection) {
  support::ScopedOperation operation;
  const Tag block = support::MakeBlock(10);
  const Tag edge = support::EdgesOf(block)[5];
  const QK_LINE_sf_t exact = LineOf(edge);
  // The offset is square to the line, since a shift along it would give the same infinite line. At
  // 5e-7 it stays inside the 1e-6 given to the vertices.
  ShiftLine(edge, VectorPerpendicular(exact.direction) * 5e-7, 1e-6);
  QK_TOPOL_track_r_t tracking{};
  ASSERT_EQ(RebuildBodyEdgeCurves(0, block, false, 1e-5, tracking), 0);
  EXPECT_EQ(tracking.n_track_records, 0);
  const QK_LINE_sf_t rebuilt = LineOf(edge);
  // The rebuilt line may start at another point and run the other way, so its distance and the
  // cross product are tested instead of equal fields.
  EXPECT_LT(DistanceToLine(rebuilt.location, exact.location, exact.direction), 1e-12);
  EXPECT_LT(VectorLength(VectorCross(rebuilt.direction, exact.direction)), 1e-12);
  std::vector<Tag> healed;
  // The flags must be read before they are deleted below. ElementsAre also demands that no other
  // edge of the block was flagged.
  CollectFlaggedAsolverEdges(block, healed);
  EXPECT_THAT(healed, testing::ElementsAre(edge));
  std::vector<CheckRecord> faults;
  ASSERT_EQ(ToQKApi::Edge::CheckFaults18280(edge, faults), 0);
  EXPECT_THAT(faults, testing::IsEmpty());
  DeleteAsolverEdgeAttribs(block);
}

// Releases before 31.0 compare the old curve and each candidate as polylines, which must follow
// them closely enough for a circle to be told from a circle slightly off it.
TEST(EdgeCurveRebuild, AnOlderReleaseRebuildsACircleOffItsFaces) {
  // Version 0 is held to the same result as release 30.0.
  for (const int version : {Release(30, 0), 0}) {
    SCOPED_TRACE(version);
    support::ScopedOperation operation;
    const Tag cylinder = support::MakeCylinder(5, 10);
    Tag edge = kNullTag, curve = kNullTag;
    QK_CIRCLE_sf_t exact{};
    for (const Tag candidate : support::EdgesOf(cylinder)) {
      if (ToQKApi::Edge::AskCurve(candidate, curve) == 0 && QK_CIRCLE_ask(curve, &exact) == 0) {
        edge = candidate;
        break;
      }
    }
    ASSERT_NE(edge, kNullTag);
    // The same circle a little along the axis, and started elsewhere round it.
    QK_CIRCLE_sf_t moved = exact;
    moved.frame.location = Vector3(exact.frame.location) + Vector3(exact.frame.axis) * 5e-7;
    const Vector3 across = VectorCross(exact.frame.axis, exact.frame.ref_direction);
    // Turning the start by 0.1 radian about the axis makes points at equal parameters lie well
    // apart although the circles nearly coincide, so comparing parameter by parameter would
    // mislead.
    moved.frame.ref_direction =
        VectorUnit(Vector3(exact.frame.ref_direction) * std::cos(0.1) + across * std::sin(0.1));
    Tag shifted = kNullTag;
    ASSERT_EQ(QK_CIRCLE_create(&moved, &shifted), 0);
    support::SwapCurve(edge, shifted);
    QK_TOPOL_track_r_t tracking{};
    ASSERT_EQ(RebuildBodyEdgeCurves(version, cylinder, false, 1e-5, tracking), 0);
    QK_CIRCLE_sf_t rebuilt{};
    ASSERT_EQ(ToQKApi::Edge::AskCurve(edge, curve), 0);
    ASSERT_EQ(QK_CIRCLE_ask(curve, &rebuilt), 0);
    EXPECT_LT(VectorDistance(rebuilt.frame.location, exact.frame.location), 1e-12);
    std::vector<CheckRecord> faults;
    ASSERT_EQ(ToQKApi::Edge::CheckFaults18280(edge, faults), 0);
    EXPECT_THAT(faults, testing::IsEmpty());
    DeleteAsolverEdgeAttribs(cylinder);
  }
}

TEST(EdgeCurveRebuild, AnEdgeWithinOneSurfaceIsMergedAway) {
  support::ScopedOperation operation;
  const Tag sheet = support::MakeGridSheet(2, 1, 1);
  ASSERT_EQ(support::FacesOf(sheet).size(), 2u);
  Tag middle = kNullTag;
  // An outer edge of the sheet bounds one face, so the edge with two faces is the one shared by
  // both.
  for (const Tag edge : support::EdgesOf(sheet)) {
    if (support::FacesOf(edge).size() == 2) middle = edge;
  }
  ASSERT_NE(middle, kNullTag);
  // The shift lies in the plane of the sheet. Both faces are on that plane, so they have no
  // intersection curve from which the edge could be rebuilt.
  ShiftLine(middle, {3e-7, 0, 0}, 1e-8);
  QK_TOPOL_track_r_t tracking{};
  // The third argument is true here and false in the tests above, which expect their edge to stay.
  ASSERT_EQ(RebuildBodyEdgeCurves(0, sheet, true, 1e-5, tracking), 0);
  EXPECT_EQ(support::FacesOf(sheet).size(), 1u);
  ASSERT_EQ(tracking.n_track_records, 1);
  const QK_TOPOL_track_record_r_t& record = tracking.track_records[0];
  EXPECT_EQ(record.track, QK_track_merged);
  ASSERT_GE(record.n_original_topols, 1);
  EXPECT_EQ(record.original_topols[0], middle);
  EXPECT_EQ(record.original_classes[0], QK_CLASS_edge);
  // Between faces of one surface, only the vertices that went with the edge are listed.
  for (int i = 1; i < record.n_original_topols; ++i)
    EXPECT_EQ(record.original_classes[i], QK_CLASS_vertex);
  EXPECT_EQ(record.n_product_topols, 0);
  // This frees the arrays that record refers to, so it has to come after the last look at them.
  QK_TOPOL_track_r_f(&tracking);
  DeleteAsolverEdgeAttribs(sheet);
}

}  // namespace
}  // namespace qmr
