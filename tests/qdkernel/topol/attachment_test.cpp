/*
 * These tests attach curves, points and surfaces to the topology of a unit block, a disc and a
 * wire, detach them again and ask for the result. They follow an edge through two states: exact,
 * where it has a curve of its own, and tolerant, where its fins carry the curves. Most
 * expectations concern parameter bounds and directions, as the inquiries differ in whether they
 * follow the edge or the curve. Helpers that shift, strip or flip set up states directly, so that
 * a single rule decides each answer.
 */
#include "qk/attachment.h"

#include <numbers>

#include "qk/curve_forms.h"
#include "qk/entity.h"
#include "qk/euler.h"
#include "qk/precision.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"

namespace support {
namespace {

using std::numbers::pi;
using testing::DoubleNear;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

auto Spans(double low, double high) {
  return FieldsAre(DoubleNear(low, 1e-9), DoubleNear(high, 1e-9));
}

// The constructor runs the inquiry, so the same holder serves the edge, fin and nominal variants,
// which share one signature. The ends come in the curve's direction: with a false sense, the
// second end is where the edge or fin starts.
struct Geometry {
  Tag curve = 0;
  QK_CLASS_t kind = 0;
  std::array<QK_VECTOR_t, 2> ends{};
  QK_INTERVAL_t interval{};
  QK_LOGICAL_t sense = 0;

  Geometry(decltype(QK_EDGE_ask_geometry) inquiry, Tag topol) {
    EXPECT_OK(inquiry(topol, true, &curve, &kind, ends.data(), &interval, &sense));
  }
};

// A unit block, and its edge from the origin along z.
class Attachment : public testing::Test {
 protected:
  void MakeTolerant() {
    ASSERT_OK(QK_EDGE_set_precision_2(edge_, 1e-5, nullptr, &count_, nullptr));
  }

  // The order of these members matters, as each is initialised from the one before it.
  const Tag block_ = MakeBlock(1);
  const Tag edge_ = EdgesOf(block_)[0];
  const Tag line_ = Ask(QK_EDGE_ask_curve, edge_);
  int count_ = 0;
};

TEST_F(Attachment, DerivedBoundsFollowTheVerticesAndStoredOnesStay) {
  // The end vertex goes from z = 1 to z = 2. With no stored bounds the interval is worked out from
  // the vertices, so it grows from 0..1 to 0..2.
  ShiftVertex(VerticesOf(edge_)[1], {0, 0, 1});
  EXPECT_THAT(Ask(QK_EDGE_find_interval, edge_), Spans(0, 2));

  // These bounds stop at z = 0.5 while the vertex is at z = 2, so attaching is refused until the
  // check of the vertices is turned off. After that the stored bounds win over the vertices.
  const QK_INTERVAL_t bounds{0, 0.5};
  const int first = 0;
  QK_EDGE_attach_curves_o_t options = QK_EDGE_attach_curves_o_default();
  options.n_intervals = 1;
  options.intervals = &bounds;
  options.interval_edges = &first;
  StripGeometry(edge_);
  EXPECT_EQ(QK_EDGE_attach_curves_2(1, &edge_, &line_, &options, nullptr), QK_ERROR_not_on_curve);
  options.vertices_check = QK_EDGE_attach_vertices_check_no;
  ASSERT_OK(QK_EDGE_attach_curves_2(1, &edge_, &line_, &options, nullptr));
  EXPECT_THAT(Ask(QK_EDGE_find_interval, edge_), Spans(0, 0.5));
  EXPECT_EQ(Ask(QK_EDGE_ask_curve, edge_), line_);

  // The holder of the bounds shows among the owners, and dies on detaching.
  const Tags owners = Ask(QK_GEOM_ask_geom_owners, line_);
  ASSERT_EQ(owners.size(), 1);
  EXPECT_THAT(Ask(QK_CURVE_ask_edges, owners[0]), ElementsAre(edge_));
  EXPECT_THAT(Ask(QK_CURVE_ask_edges, line_), ElementsAre(edge_));
  StripGeometry(edge_);
  EXPECT_FALSE(IsAlive(owners[0]));
  // The line itself outlives its holder and belongs to no part again.
  EXPECT_EQ(Ask(QK_CURVE_ask_part, line_), 0);
}

TEST_F(Attachment, OnlyFindIntervalShowsABackwardsCurve) {
  FlipCurveSense(edge_);
  EXPECT_THAT(Ask(QK_EDGE_find_interval, edge_), Spans(1, 0));
  const Geometry geometry(QK_EDGE_ask_geometry, edge_);
  EXPECT_THAT(geometry.interval, Spans(0, 1));
  EXPECT_FALSE(geometry.sense);
  // The interval stays ascending and the ends keep to it, so z = 1 comes second; the false sense
  // alone tells that the edge runs the other way.
  EXPECT_EQ(geometry.ends[1].z, 1);
}

TEST_F(Attachment, TolerantEdgeAnswersWithItsFirstFinsCurve) {
  const Tags fins = FinsOf(edge_);
  // An exact edge's fin has no curve of its own, yet its geometry can be asked for: the answer is
  // the edge's curve, with the sense seen from the fin.
  EXPECT_EQ(Ask(QK_FIN_ask_curve, fins[1]), 0);
  EXPECT_EQ(Geometry(QK_FIN_ask_geometry, fins[1]).sense, Ask(QK_FIN_is_positive, fins[1]));

  MakeTolerant();
  const Geometry geometry(QK_EDGE_ask_geometry, edge_);
  EXPECT_EQ(Ask(QK_EDGE_ask_curve, edge_), 0);
  EXPECT_EQ(geometry.curve, Ask(QK_FIN_ask_curve, fins[0]));
  EXPECT_EQ(geometry.kind, QK_CLASS_spcurve);
  // The curve may run either way along the fin, so the sense picks the end that lies at the top.
  EXPECT_NEAR(geometry.ends[geometry.sense ? 1 : 0].z, 1, 1e-9);
  EXPECT_EQ(Ask(QK_CURVE_ask_fin, Ask(QK_GEOM_ask_geom_owners, geometry.curve).at(0)), fins[0]);
}

TEST_F(Attachment, FinCurveGoesBackOnWhicheverWayItRuns) {
  MakeTolerant();
  const Tags fins = FinsOf(edge_);
  for (const Tag source : fins) {
    // The geometry is read before the target is stripped, because in the second round source and
    // target are the same fin.
    const Geometry geometry(QK_FIN_ask_geometry, source);
    const Tag target = fins[1];
    StripGeometry(target);
    ASSERT_OK(QK_FIN_attach_curves(1, &target, &geometry.curve, &geometry.interval));
    const Geometry attached(QK_FIN_ask_geometry, target);
    // Whichever way the curve runs, the end that the sense marks as the fin's start must lie at
    // its first vertex.
    EXPECT_NEAR(attached.ends[attached.sense ? 0 : 1].z, PositionOf(VerticesOf(target)[0]).z, 1e-9);
  }
}

TEST_F(Attachment, NominalCurveNeedsTheStateAndMustRunFromBallToBall) {
  MakeTolerant();
  const auto attach = [&](const QK_VECTOR_t& from, const QK_VECTOR_t& to) {
    return QK_EDGE_attach_curve_nmnl(edge_, MakeLine(from, to), nullptr);
  };
  // The line is a good one, so only the state of the body can be the reason for the refusal.
  EXPECT_EQ(attach({}, {0, 0, 1}), QK_ERROR_unsuitable_entity);
  ASSERT_OK(QK_BODY_set_curve_nmnl_state(block_, QK_nominal_curves_on));
  EXPECT_EQ(attach({0, 0, 1}, {}), QK_ERROR_not_on_curve);
  // The precision is 1e-5: an end that misses its vertex by 1e-3 is refused, while the next one,
  // off by 1e-6, is accepted.
  EXPECT_EQ(attach({}, {1e-3, 0, 1}), QK_ERROR_not_on_curve);
  ASSERT_OK(attach({}, {1e-6, 0, 1}));
  // Turning the state off does not drop the nominal curve, which is still found below.
  ASSERT_OK(QK_BODY_set_curve_nmnl_state(block_, QK_nominal_curves_off));

  const Geometry nominal(QK_EDGE_ask_geometry_nmnl, edge_);
  EXPECT_THAT(nominal.interval, Spans(0, 1));
  EXPECT_THAT(Ask(QK_CURVE_ask_edges_nmnl, nominal.curve), ElementsAre(edge_));
  // A nominal curve does not count as the edge's ordinary curve, so the two inquiries must not
  // mix.
  EXPECT_THAT(Ask(QK_CURVE_ask_edges, nominal.curve), IsEmpty());
  EXPECT_THAT(FaultsOf(block_), IsEmpty());
}

TEST_F(Attachment, SurfaceStaysInTheBodyForTheFinCurvesOnIt) {
  MakeTolerant();
  const Tag face = FacesOf(edge_)[0];
  const Tag plane = Ask(QK_FACE_ask_surf, face);
  // The face no longer uses the plane, but the curves of the tolerant edge's fins still lie on it.
  // It therefore stays in the body and cannot be deleted until the collapse of the edge takes
  // those curves away.
  SwapSurface(face, MakePlane(FrameAt({})), true);
  EXPECT_EQ(Ask(QK_SURF_ask_part, plane), block_);
  EXPECT_EQ(QK_ENTITY_delete(1, &plane), QK_ERROR_still_in_use);
  ASSERT_OK(QK_EDGE_euler_merge_vertices(edge_, VerticesOf(edge_)[0]));
  EXPECT_FALSE(IsAlive(plane));
}

TEST_F(Attachment, BadArgumentsChangeNothing) {
  const Tag bare = VerticesOf(block_)[0];
  const Tag taken = Ask(QK_VERTEX_ask_point, VerticesOf(block_)[1]);
  const Tag foreign = Ask(QK_EDGE_ask_curve, EdgesOf(MakeBlock(1))[0]);
  const Tags two_edges{edge_, EdgesOf(block_)[1]};
  const Tags two_lines{line_, line_};
  StripGeometry(bare);
  StripGeometry(edge_);
  // The text is taken after the stripping, so it is the state that each refused call must leave as
  // it was.
  const std::string before = TextOf(block_);

  EXPECT_EQ(QK_VERTEX_attach_points(1, &bare, &taken), QK_ERROR_bad_sharing);
  EXPECT_EQ(QK_EDGE_attach_curves(1, &edge_, &foreign), QK_ERROR_has_parent);
  // The first edge is bare and could take the line, but the second still has a curve. The
  // unchanged text at the end shows that the first was not attached either.
  EXPECT_EQ(QK_EDGE_attach_curves(2, two_edges.data(), two_lines.data()),
            QK_ERROR_unsuitable_entity);
  EXPECT_EQ(QK_EDGE_attach_curves(1, &edge_, &taken), QK_ERROR_wrong_class);
  EXPECT_EQ(QK_EDGE_attach_curves(-1, &edge_, &line_), QK_ERROR_bad_value);
  EXPECT_EQ(QK_EDGE_attach_curves(1, &edge_, nullptr), QK_ERROR_null_argument);
  EXPECT_EQ(QK_EDGE_ask_vertices(edge_, nullptr), QK_ERROR_null_argument);
  EXPECT_EQ(QK_TOPOL_detach_geom(0), QK_ERROR_not_an_entity);
  EXPECT_EQ(TextOf(block_), before);
}

TEST(NominalCurve, MustGoRoundARingTheSameWay) {
  const Tag disc = MakeDisc(1);
  const Tag ring = EdgesOf(disc)[0];
  int count = 0;
  ASSERT_OK(QK_EDGE_set_precision_2(ring, 1e-5, nullptr, &count, nullptr));
  ASSERT_OK(QK_BODY_set_curve_nmnl_state(disc, QK_nominal_curves_on));
  // The ring has no vertices to compare with the ends of a curve, so direction has to decide. This
  // circle covers the same points, but its axis points down and it runs the opposite way.
  const Tag reversed = MakeCircle({{}, {0, 0, -1}, {1, 0, 0}}, 1);
  EXPECT_EQ(QK_EDGE_attach_curve_nmnl(ring, reversed, nullptr), QK_ERROR_unsuitable_entity);
  EXPECT_OK(QK_EDGE_attach_curve_nmnl(ring, MakeCircle(FrameAt({}), 1), nullptr));
}

TEST(PeriodicBounds, StartInTheBaseRangeAndNeverWrapForTouchingVertices) {
  Tag wire = 0;
  ASSERT_OK(QK_CURVE_make_wire_body(MakeCircle(FrameAt({}), 1), {-pi / 2, 0}, &wire));
  const Tag edge = EdgesOf(wire)[0];
  // The start at -pi/2 moves into the base range as 1.5 pi. The end at 0 becomes 2 pi, so that it
  // still follows the start.
  EXPECT_THAT(Ask(QK_EDGE_find_interval, edge), Spans(1.5 * pi, 2 * pi));

  const Tag end = VerticesOf(edge)[1];
  // This takes the end vertex from (1, 0) to (-1e-6, -1), just short of the start at (0, -1). The
  // precision of 1e-5 makes the two touch, so the interval runs back by 1e-6 instead of going
  // round by nearly 2 pi.
  ShiftVertex(end, {-1 - 1e-6, -1, 0});
  ForcePrecision(end, 1e-5);
  EXPECT_THAT(Ask(QK_EDGE_find_interval, edge), Spans(1.5 * pi, 1.5 * pi - 1e-6));
}

}  // namespace
}  // namespace support
