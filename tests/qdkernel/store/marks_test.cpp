/*
 * Checks that going back to a mark restores the model exactly, and that partitions keep separate
 * histories. RandomHistory makes random changes and keeps, beside the kernel, a map from each mark
 * to the state recorded for it; each jump to a mark is compared with that map. The map must follow
 * each mark that is made, advanced or deleted, or the comparison loses its meaning. The plain
 * tests after it cover single rules about marks and partitions.
 */
#include <map>
#include <random>

#include "qdkernel/topol/ownership.h"
#include "tests/qdkernel/store/fixtures.h"
#include "tests/support/damage.h"
#include "tests/support/linkage.h"

namespace support {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// All that going back to a mark must restore.
struct State {
  std::string text;
  std::vector<qk::Entity> entities;

  // The text captures the contents of the bodies, and the entity list their tags, so a rollback
  // that rebuilds the same shape under new tags is still noticed.
  static State Of(QK_PARTITION_t partition) {
    return {TextOf(Ask(QK_PARTITION_ask_bodies, partition)), qk::EntitiesIn(partition)};
  }
  bool operator==(const State&) const = default;
};

class RandomHistory : public testing::TestWithParam<int> {
 protected:
  // `sides` must not be 0. AnyMark can rely on this because the initial mark is never taken out of
  // `states_`.
  int Roll(std::size_t sides) { return static_cast<int>(random_() % sides); }
  Tag AnyOf(const Tags& tags) { return tags[Roll(tags.size())]; }
  Tag AnyMark() { return std::next(states_.begin(), Roll(states_.size()))->first; }

  void ChangeModel() {
    const Tags bodies = Ask(QK_PARTITION_ask_bodies, partition_);
    // A deletion may have emptied the partition, and the changes below need a body with edges.
    const Tag body = bodies.empty() ? MakeBlock(0.01) : AnyOf(bodies);
    const Tag edge = AnyOf(EdgesOf(body));
    const std::function<void()> changes[] = {
        [&] { EulerSplit(edge); },
        [&] { Label(edge, label_, Roll(100)); },
        [&] { EXPECT_OK(QK_ENTITY_delete_attribs(edge, label_)); },
        [&] {
          MakeGroup(body, {edge, AnyOf(FacesOf(body))});
        },
        [&] { ForcePrecision(edge, 1e-6 * (1 + Roll(9))); },
        [&] { MakePoint({}); },
        [&] { bodies.size() < 3 ? Ask(QK_ENTITY_copy, body) : Delete(body); },
        [&] { SplitInAnotherPartition(body, edge); },
    };
    changes[Roll(std::size(changes))]();
  }

  void SplitInAnotherPartition(Tag body, Tag edge) {
    QK_PARTITION_t work = 0;
    ASSERT_OK(QK_PARTITION_create_empty(&work));
    ASSERT_OK(QK_BODY_change_partition(body, work));
    const QK_PMARK_t moved = Ask(QK_PARTITION_make_pmark, work);
    EulerSplit(edge);
    ASSERT_OK(QK_PMARK_goto(moved));
    // The edge's tag must still be good after going back. The body returns home with this one
    // split, and the home partition has to be able to undo a change that was made elsewhere.
    EulerSplit(edge);
    ASSERT_OK(QK_BODY_change_partition(body, partition_));
    ASSERT_OK(QK_PARTITION_delete(work, nullptr));
  }

  void GoTo(QK_PMARK_t mark) {
    ASSERT_OK(QK_PMARK_goto(mark));
    ASSERT_TRUE(State::Of(partition_) == states_.at(mark));
    for (const Tag body : Ask(QK_PARTITION_ask_bodies, partition_)) ASSERT_TRUE(IsLinked(body));
  }

  void Advance() {
    QK_PMARK_t mark = 0;
    // A refusal is allowed, for instance when no mark but the initial one exists. On success an
    // existing mark now stands for the present model, so its old state is replaced.
    if (QK_PARTITION_advance_pmark(partition_, &mark) == QK_ERROR_none) {
      states_.at(mark) = State::Of(partition_);
    }
  }

  void DeleteSomeMarks() {
    // The two picks may be the same mark, or include the initial one, and the deletion has to cope
    // with both.
    const Tags doomed{AnyMark(), AnyMark()};
    const State before = State::Of(partition_);
    ASSERT_OK(QK_PMARK_delete(std::ssize(doomed), doomed.data(), nullptr, nullptr));
    for (const Tag mark : doomed) {
      if (mark != initial_) states_.erase(mark);
    }
    // Deleting marks gives up ways back but must not alter the present model.
    ASSERT_TRUE(State::Of(partition_) == before);
    ASSERT_EQ(Ask(QK_PARTITION_ask_pmarks, partition_).size(), states_.size());
  }

  std::mt19937 random_{static_cast<unsigned>(GetParam())};
  const QK_PARTITION_t partition_ = CurrentPartition();
  const QK_PMARK_t initial_ = Ask(QK_PARTITION_ask_initial_pmark, partition_);
  const Tag label_ = DefineLabel("label", QK_ATTRIB_class_multiple);
  // Declared last because it uses `partition_` and `initial_`, and members are initialised in the
  // order of their declaration.
  std::map<QK_PMARK_t, State> states_{{initial_, State::Of(partition_)}};
};

TEST_P(RandomHistory, EveryMarkRestoresItsOwnStateUnderTheSameTags) {
  for (int step = 0; step < 1000 && !HasFailure(); ++step) {
    // Of twelve sides, three make a mark, one each goes back, advances or deletes marks, and the
    // other six change the model.
    switch (Roll(12)) {
      case 0:
        GoTo(AnyMark());
        break;
      case 1:
        Advance();
        break;
      case 2:
        DeleteSomeMarks();
        break;
      case 3:
      case 4:
      case 5:
        // The right side of an assignment is evaluated first, so the state is recorded just before
        // the mark is made.
        states_[MakeMark()] = State::Of(partition_);
        break;
      default:
        ChangeModel();
    }
  }
  // Visits all remaining marks in order of their tags, which leads both back and forth through the
  // history.
  for (const auto& [mark, state] : states_) GoTo(mark);
}

// Runs seeds 1 to 4, as the upper end of Range is left out. A failing seed replays the same
// choices.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomHistory, testing::Range(1, 5));

TEST(Marks, KnowWhetherTheModelHasMovedOn) {
  const QK_PARTITION_t partition = CurrentPartition();
  QK_PMARK_t mark = 0;
  EXPECT_EQ(QK_PARTITION_advance_pmark(partition, &mark), QK_ERROR_unsuitable_mark);

  const Tag block = MakeBlock(0.01);
  const QK_PMARK_t made = MakeMark();
  const auto at_mark = [&] {
    QK_LOGICAL_t at = QK_LOGICAL_false;
    EXPECT_OK(QK_PARTITION_ask_pmark(partition, &mark, &at));
    return at && mark == made;
  };
  const Tag label = DefineLabel("label", QK_ATTRIB_class_working);
  // A refused call does not count as a change, and neither does the new definition above it.
  EXPECT_NE(Delete(FacesOf(block)[0]), QK_ERROR_none);
  EXPECT_TRUE(at_mark());

  const Tag attrib = Label(block, label, 1);
  EXPECT_FALSE(at_mark());
  ASSERT_OK(QK_PMARK_goto(made));
  EXPECT_TRUE(at_mark());
  EXPECT_GT(Label(block, label, 2), attrib) << "the definition survives; the tag is not reused";
}

TEST(Marks, ListTheEntitiesOfAClassThatCameAndWent) {
  const Tag old_disc = MakeDisc(0.01);
  const Tags old_faces = FacesOf(old_disc);
  const QK_PMARK_t mark = MakeMark();
  // The old disc existed at the mark and is gone now. The passing disc came and went in between,
  // so it belongs in neither list, although a second mark was made while it lived.
  ASSERT_OK(Delete(old_disc));
  const Tag passing_disc = MakeDisc(0.01);
  MakeMark();
  ASSERT_OK(Delete(passing_disc));
  const Tags new_faces = FacesOf(MakeDisc(0.01));

  const QK_CLASS_t face = QK_CLASS_face;
  const QK_PMARK_ask_entities_o_t options{1, 0, true, false, true, &face, 1, nullptr, 0, &face, 1};
  int n_gone = 0, n_made = 0;
  Tag *gone = nullptr, *made = nullptr;
  ASSERT_OK(
      QK_PMARK_ask_entities(mark, &options, &n_gone, &gone, nullptr, nullptr, &n_made, &made));
  EXPECT_EQ(Take(n_gone, gone), old_faces);
  EXPECT_EQ(Take(n_made, made), new_faces);
}

TEST(Partitions, KeepTheirHistoriesApart) {
  const QK_PARTITION_t home = CurrentPartition();
  const Tag block = MakeBlock(0.01);
  const QK_PMARK_t at_home = MakeMark();

  QK_PARTITION_t work = 0;
  ASSERT_OK(QK_PARTITION_create_empty(&work));
  ASSERT_OK(QK_PARTITION_set_current(work));
  const Tag point = MakePoint({});
  // The current partition is `work`, yet going back to a mark of `home` must leave its point
  // alone.
  ASSERT_OK(QK_PMARK_goto(at_home));
  EXPECT_TRUE(IsAlive(point));

  ASSERT_OK(QK_BODY_change_partition(block, work));
  EXPECT_THAT(Ask(QK_PARTITION_ask_bodies, home), IsEmpty());
  // The mark knows the block as part of `home`, so it cannot be restored while the block lives in
  // another partition.
  EXPECT_EQ(QK_PMARK_goto(at_home), QK_ERROR_wrong_partition);
  ASSERT_OK(QK_BODY_change_partition(block, home));

  const QK_PARTITION_delete_o_t with_contents{1, QK_LOGICAL_true};
  // Being current protects the partition even when its contents may go. Once it is not current,
  // the point inside still protects it until the option allows deleting that too.
  EXPECT_EQ(QK_PARTITION_delete(work, &with_contents), QK_ERROR_still_in_use);
  ASSERT_OK(QK_PARTITION_set_current(home));
  EXPECT_EQ(QK_PARTITION_delete(work, nullptr), QK_ERROR_still_in_use);
  ASSERT_OK(QK_PARTITION_delete(work, &with_contents));
  EXPECT_FALSE(IsAlive(point));
  EXPECT_THAT(Ask(QK_PARTITION_ask_bodies, home), ElementsAre(block));
}

}  // namespace
}  // namespace support
