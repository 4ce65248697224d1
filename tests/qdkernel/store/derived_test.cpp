#include "qdkernel/store/derived.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/topol/topology.h"
#include "tests/qdkernel/store/fixtures.h"

namespace support {
namespace {

// Turns the edge's curve round in a call of its own, as a real change to the model.
void TurnRound(qk::Edge edge) {
  ASSERT_OK(qk::Entry("QK_turn", [&] { edge.set_curve(edge.curve(), !edge.curve_sense()); }));
}

// What was derived over a change that is undone holds again afterwards; what was derived before
// an earlier change, or from the changed model, does not.
TEST(Derived, PutAwayKeepsOnlyWhatHeldBeforeAnUndoneChange) {
  const qk::Edge edge(EdgesOf(MakeBlock(0.01))[0]);
  const qk::Face face = edge.faces().front();
  int computed = 0;
  struct Count {
    int n;
  };
  const auto count = [&] { return qk::Derived<Count>(face, [&] { return Count{++computed}; })->n; };
  const auto count_over_turn = [&] {
    int during = 0;
    ASSERT_OK(qk::Entry("QK_turn_for_now", [&] {
      qk::DerivedPutAway kept;
      kept.Add(face);
      edge.set_curve(edge.curve(), !edge.curve_sense());
      during = count();
      edge.set_curve(edge.curve(), !edge.curve_sense());
    }));
    EXPECT_EQ(during, computed);
  };

  EXPECT_EQ(count(), 1);
  count_over_turn();
  EXPECT_EQ(count(), 1);

  TurnRound(edge);
  count_over_turn();
  EXPECT_EQ(count(), computed);
  EXPECT_EQ(computed, 4);
}

}  // namespace
}  // namespace support
