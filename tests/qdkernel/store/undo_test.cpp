#include "qdkernel/entry/entry.h"
#include "qdkernel/store/error.h"
#include "qdkernel/topol/topology.h"
#include "qk/errors.h"
#include "tests/qdkernel/store/fixtures.h"

namespace support {
namespace {

// What the changes below touch: an edge's links, fields and identifier, and the ways back to it.
struct EdgeState {
  Tag end, curve;
  bool sense;
  double precision;
  int identifier;
  std::vector<qk::Edge> at_end, on_curve;

  static EdgeState Of(qk::Edge edge, qk::Vertex vertex, qk::CurveEntity curve) {
    return {edge.end().tag(),
            edge.curve().tag(),
            edge.curve_sense(),
            edge.precision(),
            edge.identifier(),
            vertex.Referrers<qk::Edge>(qk::Role::kEdgeEnd),
            curve.Referrers<qk::Edge>(qk::Role::kEdgeCurve)};
  }
  bool operator==(const EdgeState&) const = default;
};

// The log takes back a change of one link, of one field and of a whole record in any order and
// nesting: an undone inner attempt leaves what the outer one did, a failing call leaves nothing,
// and a mark made before a kept call brings back the state it marked, ways back included.
TEST(UndoLog, TakesBackLinksFieldsAndWholeRecordsInAnyNesting) {
  const Tags edges = EdgesOf(MakeBlock(0.01));
  const qk::Edge edge(edges[0]), other(edges[1]);
  const qk::Vertex vertex = other.end();
  const qk::CurveEntity curve = edge.curve();
  const auto state = [&] { return EdgeState::Of(edge, vertex, curve); };
  const EdgeState first = state();

  const auto change = [&](double precision) {
    edge.set_precision(precision);
    edge.set_curve(other.curve(), !edge.curve_sense());
    edge.set_vertex(true, vertex);
    qk::store.Edit(edge.tag()).identifier += 1000;
    edge.set_precision(2 * precision);
  };
  ASSERT_EQ(qk::Entry("QK_change_and_fail",
                      [&] {
                        change(1e-6);
                        qk::Refuse(QK_ERROR_bad_value);
                      }),
            QK_ERROR_bad_value);
  EXPECT_EQ(state(), first);

  const QK_PMARK_t mark = MakeMark();
  EdgeState kept, outer;
  ASSERT_OK(qk::Entry("QK_change", [&] {
    edge.set_precision(1e-6);
    outer = state();
    {
      qk::Transaction undone;
      change(3e-6);
    }
    EXPECT_EQ(state(), outer);
    qk::Transaction inner;
    change(4e-6);
    inner.Keep();
    kept = state();
  }));
  EXPECT_EQ(state(), kept);
  EXPECT_NE(kept, first);
  ASSERT_OK(QK_PMARK_goto(mark));
  EXPECT_EQ(state(), first);
}

}  // namespace
}  // namespace support
