// Long random runs of edits, attribute changes and nested marks.

#include <functional>
#include <random>

#include "qk/attrib.h"
#include "qk/entity.h"
#include "qk/euler.h"
#include "qk/partition.h"
#include "qk/topology.h"
#include "qk/topology_edit.h"
#include "tests/support/builders.h"
#include "tests/support/linkage.h"
#include "tests/support/models.h"

namespace support {
namespace {

// Applies random topology edits to four kinds of body and checks the linkage and fin senses after
// each one. The test builds a body and steps a run over it; a step sets a mark, goes back to one,
// or calls an entry of the edit table on a randomly drawn fin. The kernel may refuse an edit, and
// then a snapshot taken afterwards must equal the one before. The runs share one list of success
// counts, and at the end each table entry must have succeeded at least once.
constexpr int kSteps = 400;
constexpr int kSeedsPerModel = 3;

Tag Next(Tag fin) { return Ask(QK_FIN_ask_next_in_loop, fin); }
Tag EdgeOf(Tag fin) { return Ask(QK_FIN_ask_edge, fin); }
Tag LoopOf(Tag fin) { return Ask(QK_FIN_ask_loop, fin); }
Tag FaceOf(Tag fin) { return Ask(QK_FIN_ask_face, fin); }

// A place in the body, and some dice.
struct Draw {
  Tag fin;
  bool coin;
  // Held by reference, so picks made inside an edit advance the run's own sequence and not a copy
  // of it.
  std::mt19937& random;

  // An empty list gives 0, so the kernel may be called with a null tag, and its answer is then
  // judged like that of any other edit.
  Tag AnyOf(const Tags& tags) const { return tags.empty() ? 0 : tags[random() % tags.size()]; }
  Tag edge() const { return EdgeOf(fin); }
  Tag vertex() const { return VerticesOf(fin)[1]; }
};

// Deletes in about one case of four, when the coin is true and the next draw odd, and otherwise
// stores the fin's tag in a new attribute. The definition is looked up by name, so the test must
// create it before the first step.
QK_ERROR_code_t Annotate(const Draw& d) {
  Tag definition = 0;
  QK_ATTDEF_find("random", &definition);
  const Tag owner = d.AnyOf({d.fin, d.edge(), d.vertex(), LoopOf(d.fin), FaceOf(d.fin)});
  if (d.coin && d.random() % 2) return QK_ENTITY_delete_attribs(owner, definition);
  Tag attrib = 0;
  const QK_ERROR_code_t code = QK_ATTRIB_create_empty(owner, definition, &attrib);
  return code ? code : QK_ATTRIB_set_ints(attrib, 0, 1, &d.fin);
}

QK_ERROR_code_t Bridge(const Draw& d) {
  const Tag other = d.AnyOf(LoopsOf(FaceOf(d.fin)));
  return QK_LOOP_euler_delete_make_edge(LoopOf(d.fin), d.fin, other, d.AnyOf(FinsOf(other)),
                                        nullptr);
}

QK_ERROR_code_t Glue(const Draw& d) {
  const Tags fins{d.fin, d.AnyOf(FinsOf(Ask(QK_FIN_ask_body, d.fin)))};
  return QK_FIN_euler_glue(2, fins.data(), d.coin);
}

using Edit = QK_ERROR_code_t (*)(const Draw&);
// The position here is the number in the failure messages and the index into the success counts:
// "edit 3" is the edge split. Entries don't check whether the edit makes sense for the draw,
// because refusals are tested too.
const Edit kEdits[] = {
    Annotate,
    Bridge,
    Glue,
    [](const Draw& d) { return QK_EDGE_euler_split(d.edge(), d.coin, nullptr, nullptr); },
    [](const Draw& d) { return QK_EDGE_euler_merge_vertices(d.edge(), d.vertex()); },
    [](const Draw& d) { return QK_VERTEX_euler_merge_edges(d.vertex(), d.edge()); },
    [](const Draw& d) { return QK_VERTEX_euler_delete(d.vertex()); },
    [](const Draw& d) { return QK_EDGE_reverse(d.edge()); },
    [](const Draw& d) {
      const Tag loop = LoopOf(d.fin);
      return QK_LOOP_euler_make_edge_face(loop, d.fin, d.AnyOf(FinsOf(loop)), nullptr, nullptr);
    },
    [](const Draw& d) { return QK_EDGE_euler_delete_make_loop(d.edge(), d.coin, nullptr); },
    [](const Draw& d) { return QK_EDGE_euler_delete_with_loop(d.edge(), d.coin); },
    [](const Draw& d) { return QK_EDGE_euler_delete_with_face(d.edge(), d.coin); },
    [](const Draw& d) { return QK_FACE_euler_make_ring_face(FaceOf(d.fin), nullptr); },
    [](const Draw& d) { return QK_EDGE_euler_delete_ring_face(d.edge(), d.coin); },
    [](const Draw& d) { return QK_EDGE_euler_delete_ring_loop(d.edge()); },
    [](const Draw& d) { return QK_LOOP_euler_delete_isolated(d.AnyOf(LoopsOf(FaceOf(d.fin)))); },
    [](const Draw& d) { return QK_LOOP_euler_transfer(LoopOf(d.fin), d.AnyOf(FacesOf(d.edge()))); },
    [](const Draw& d) { return QK_EDGE_euler_close_zip(d.edge(), EdgeOf(Next(d.fin))); },
    [](const Draw& d) {
      const Tag edge = d.vertex() ? d.AnyOf(EdgesOf(d.vertex())) : d.edge();
      return QK_EDGE_euler_open_zip(edge, d.fin, nullptr, nullptr);
    },
    [](const Draw& d) { return QK_FACE_euler_unslit(FaceOf(d.fin), d.edge()); },
    [](const Draw& d) { return QK_TOPOL_delete_redundant(d.coin ? d.edge() : d.vertex()); },
    [](const Draw& d) { return QK_FACE_delete_from_sheet_body(FaceOf(d.fin)); },
};

// What going back to a mark must bring back.
struct State {
  std::string text;
  // Compared in order, so an entity that comes back under another tag, or elsewhere in its list,
  // counts as a difference.
  std::vector<Tags> tags;

  explicit State(Tag body)
      : text(TextOf(body)), tags{ShellsOf(body), FacesOf(body), LoopsOf(body),
                                 FinsOf(body),   EdgesOf(body), VerticesOf(body)} {}
  bool operator==(const State&) const = default;
};

// An edge passes with one fin, or with two of opposite sense. None, or three and more, fail, so
// the models must be manifold sheets or solids.
bool IsOriented(Tag body) {
  return std::ranges::all_of(EdgesOf(body), [](Tag edge) {
    const Tags fins = FinsOf(edge);
    return fins.size() == 1 || (fins.size() == 2 && Ask(QK_FIN_is_positive, fins[0]) !=
                                                        Ask(QK_FIN_is_positive, fins[1]));
  });
}

class RandomRun {
 public:
  RandomRun(Tag body, int seed, std::vector<int>& successes)
      : body_(body), random_(seed), successes_(successes), state_(body) {
    Mark();
  }

  void Step() {
    constexpr unsigned kOneMarkIn = 12;
    const Tags fins = FinsOf(body_);
    // Of the 48 values, 0 goes back, the four values 1, 13, 25 and 37 set a mark, and the other 43
    // edit.
    const auto roll = random_() % (4 * kOneMarkIn);
    // Edits may have used up the fins. There is then nothing to draw from, and the remainder by
    // their number below would divide by zero.
    if (fins.empty() || roll == 0) return GoBack();
    if (roll % kOneMarkIn == 1) return Mark();

    const std::size_t edit = random_() % std::size(kEdits);
    const Draw draw{fins[random_() % fins.size()], random_() % 2 == 0, random_};
    const bool refused = kEdits[edit](draw) != QK_ERROR_none;
    ASSERT_TRUE(IsLinked(body_)) << "after edit " << edit;
    ASSERT_TRUE(IsOriented(body_)) << "after edit " << edit;
    const State before = std::exchange(state_, State(body_));
    ASSERT_TRUE(!refused || state_ == before) << "refused edit " << edit << " left a trace";
    if (!refused) ++successes_[edit];
  }

 private:
  void Mark() {
    // The state is stored with the mark, so it must describe the body as it is now.
    marks_.emplace_back(Ask(QK_PARTITION_make_pmark, Ask(QK_ENTITY_ask_partition, body_)), state_);
  }

  void GoBack() {
    // Keeps at least the first mark, set by the constructor. With three marks, a draw of 0, 1 or 2
    // keeps one, two or three, and the last one kept is the target.
    marks_.erase(marks_.begin() + 1 + random_() % marks_.size(), marks_.end());
    ASSERT_OK(QK_PMARK_goto(marks_.back().first));
    state_ = State(body_);
    ASSERT_TRUE(state_ == marks_.back().second);
  }

  Tag body_;
  std::mt19937 random_;
  std::vector<int>& successes_;
  State state_;
  std::vector<std::pair<QK_PMARK_t, State>> marks_;
};

TEST(RandomEdits, KeepTheLinkageWholeAndAreUndoneByMarks) {
  const QK_CLASS_t owners = QK_CLASS_topol;
  const int field = QK_ATTRIB_field_integer;
  const QK_ATTDEF_sf_t form{"random", QK_ATTRIB_class_inherited, 1, &owners, 1, &field};
  Tag definition = 0;
  ASSERT_OK(QK_ATTDEF_create(&form, &definition));

  std::vector<int> successes(std::size(kEdits));
  int seed = 0;
  for (int round = 0; round < kSeedsPerModel; ++round) {
    for (const Tag body :
         {MakeDrilledBlock(4, 1), MakeCone(0, 1, 0.5), MakeGridSheet(3, 3, 1), MakeDisc(1)}) {
      SCOPED_TRACE(++seed);
      RandomRun run(body, seed, successes);
      // A failed assertion inside a step leaves just that step, so the macro is needed to end the
      // test here.
      for (int step = 0; step < kSteps; ++step) ASSERT_NO_FATAL_FAILURE(run.Step());
    }
  }
  EXPECT_THAT(successes, testing::Each(testing::Gt(0)));
}

}  // namespace
}  // namespace support
