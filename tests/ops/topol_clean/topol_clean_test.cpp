/*
 * Checks QMR_TOPOL_clean on topologies given as a list of entity classes and a list of {parent,
 * child, sense} relations. All tests but the last go through Clean, which splits the relations
 * into the parallel arrays the operation takes and, on success, puts the cleaned relations back
 * into the same Description, so that a result can be compared or cleaned again. Accepted input is
 * judged by its relations, refused input by the code. The last test calls the operation directly,
 * since a Description cannot hold null arrays or negative counts.
 */
#include <gmock/gmock.h>

#include <map>

#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/descriptions.h"

namespace support {
namespace {

using testing::Each;
using testing::SizeIs;

constexpr int kNo = QK_sense_none, kWith = QK_sense_positive, kAgainst = QK_sense_negative;
// Neither an index nor a count can be -7, so an output that still holds it was not written.
constexpr int kUnwritten = -7;

// Returns the code, and checks that a failure writes nothing.
int Clean(Description& description) {
  const int n_topols = description.classes.size(), n_relations = description.relations.size();
  std::vector<int> in[3], out[3], classes(n_topols + 1, kUnwritten);
  for (int field = 0; field < 3; ++field) {
    for (const Relation& relation : description.relations) in[field].push_back(relation[field]);
    // The spare slot lets the check of out[0][n_clean] read a valid element even when no relation
    // is dropped, and gives an empty description output arrays that are not null.
    out[field].assign(n_relations + 1, kUnwritten);
  }
  int n_clean_topols = kUnwritten, n_clean = kUnwritten;
  const int code = QMR_TOPOL_clean(n_topols, description.classes.data(), n_relations, in[0].data(),
                                   in[1].data(), in[2].data(), &n_clean_topols, classes.data(),
                                   &n_clean, out[0].data(), out[1].data(), out[2].data());
  if (code) {
    EXPECT_THAT((std::vector{{n_clean_topols, n_clean}, classes, out[0], out[1], out[2]}),
                Each(Each(kUnwritten)));
    return code;
  }
  classes.resize(n_clean_topols);
  // The classes come back whole and in order even when relations are dropped, so the indices in
  // the cleaned relations still mean the same entities.
  EXPECT_EQ(classes, description.classes);
  EXPECT_EQ(out[0][n_clean], kUnwritten);
  description.relations.clear();
  for (int i = 0; i < n_clean; ++i)
    description.relations.push_back({out[0][i], out[1][i], out[2][i]});
  return code;
}

// A body, shell, face and loop, which are entities 0 to 3.
Description OneLoop() {
  Description one;
  one.AddBelow(one.AddBelow(one.AddBelow(one.Add(QK_CLASS_body), QK_CLASS_shell), QK_CLASS_face),
               QK_CLASS_loop);
  return one;
}

void ExpectClosedAndOriented(const Description& description) {
  std::map<int, std::vector<int>> vertices, senses;
  std::map<int, Relations> loops;
  for (const Relation& relation : description.relations) {
    const auto [parent, child, sense] = relation;
    // The order of an edge's two vertex relations gives its direction: the first is the start, the
    // second the end.
    if (description.classes[parent] == QK_CLASS_edge) vertices[parent].push_back(child);
    if (description.classes[child] == QK_CLASS_edge)
      senses[child].push_back(sense), loops[parent].push_back(relation);
  }
  // This holds only for a closed shell, where each edge is used twice, once in each sense.
  for (const auto& [edge, both] : senses)
    EXPECT_THAT(both, testing::UnorderedElementsAre(kWith, kAgainst)) << edge;
  for (const auto& [loop, uses] : loops) {
    const auto end_of = [&](const Relation& use, bool far) {
      // A use against the edge swaps its ends: with vertices {11, 10} it runs from 10 to 11, so
      // its far end is at(0). An edge without vertices makes at() throw, so rings cannot be
      // checked here.
      return vertices.at(use[1]).at(far == (use[2] == kWith));
    };
    // The modulo makes the last use meet the first, which closes the loop.
    for (size_t i = 0; i < uses.size(); ++i)
      EXPECT_EQ(end_of(uses[i], true), end_of(uses[(i + 1) % uses.size()], false)) << loop;
  }
}

TEST(TopolClean, ChainsALoopAndWritesItFromTheTopDown) {
  Description square = OneLoop();
  square.classes.insert(square.classes.end(), 4, QK_CLASS_edge);    // 4 to 7
  square.classes.insert(square.classes.end(), 4, QK_CLASS_vertex);  // 8 to 11
  // The edges run 8 to 9 (4), 9 to 10 (5), 11 to 10 (6) and 11 to 8 (7). From edge 4 the chain
  // needs 5 along its direction, then 6 against it, then 7, so the given order 4, 6, 5, 7 and the
  // senses of 5 and 6 must change.
  square.relations.insert(square.relations.end(), {{7, 11, kNo},
                                                   {7, 8, kNo},
                                                   {6, 11, kNo},
                                                   {6, 10, kNo},
                                                   {5, 9, kNo},
                                                   {5, 10, kNo},
                                                   {4, 8, kNo},
                                                   {4, 9, kNo},
                                                   {3, 4, kWith},
                                                   {3, 6, kWith},
                                                   {3, 5, kAgainst},
                                                   {3, 7, kWith}});
  ASSERT_OK(Clean(square));
  EXPECT_EQ(square.relations, (Relations{{0, 1, kNo},
                                         {1, 2, kNo},
                                         {2, 3, kNo},
                                         {3, 4, kWith},
                                         {3, 5, kWith},
                                         {3, 6, kAgainst},
                                         {3, 7, kWith},
                                         {4, 8, kNo},
                                         {4, 9, kNo},
                                         {5, 9, kNo},
                                         {5, 10, kNo},
                                         {6, 11, kNo},
                                         {6, 10, kNo},
                                         {7, 11, kNo},
                                         {7, 8, kNo}}));
}

TEST(TopolClean, OrientsAShellAndKeepsItSo) {
  // The corner (1, 1) cuts a notch into the outline, so the prism is not convex.
  const Tag prism = MakePrism({{0, 0}, {2, 0}, {3, 1}, {2, 2}, {1, 1}, {0, 2}}, 1);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    Description description = Scrambled(prism, seed);
    const size_t n_relations = description.relations.size();
    // The second run cleans the result of the first, which must stay closed and oriented and lose
    // no relation.
    for (int run = 0; run < 2; ++run) {
      ASSERT_OK(Clean(description));
      EXPECT_THAT(description.relations, SizeIs(n_relations));
      ExpectClosedAndOriented(description);
    }
  }
}

TEST(TopolClean, KeepsRingsAndVertexLoopsAndDropsWhatNoShellHolds) {
  Description cone = OneLoop();
  cone.AddBelow(3, QK_CLASS_edge, kAgainst);
  // Edge 4 is a ring without vertices, and loop 5 holds vertex 6 with no edge between them.
  cone.AddBelow(cone.AddBelow(2, QK_CLASS_loop), QK_CLASS_vertex);
  const Relations held = cone.relations;
  // Edge 7 and its vertex 8 hang below no loop, so their relation is the one that must go.
  cone.AddBelow(cone.Add(QK_CLASS_edge), QK_CLASS_vertex);
  ASSERT_OK(Clean(cone));
  EXPECT_EQ(cone.relations, held);

  Description nothing;
  EXPECT_OK(Clean(nothing));
}

TEST(TopolClean, RefusesWhatIsNoDescription) {
  // The disc has entities 0 to 4, so 5 is the first parent out of range, and relations[3] is the
  // one between loop 3 and edge 4.
  const std::tuple<const char*, int, void (*)(Description&)> cases[] = {
      {"an instance", QMR_ERROR_bad_value, [](Description& d) { d.Add(QK_CLASS_instance); }},
      {"a parent beyond the classes", QMR_ERROR_bad_value,
       [](Description& d) {
         d.relations.push_back({5, 4, kNo});
       }},
      {"a negative child", QMR_ERROR_bad_value,
       [](Description& d) {
         d.relations.push_back({3, -1, kNo});
       }},
      {"a body as a child", QMR_ERROR_bad_value,
       [](Description& d) {
         d.relations.push_back({1, 0, kNo});
       }},
      {"an unknown sense", QMR_ERROR_bad_value, [](Description& d) { d.relations[3][2] = 1; }},
      {"an edge without sense", QMR_ERROR_bad_description,
       [](Description& d) { d.relations[3][2] = kNo; }},
      {"an edge in a face", QMR_ERROR_bad_description,
       [](Description& d) { d.AddBelow(2, QK_CLASS_edge); }},
      {"a loop in two faces", QMR_ERROR_bad_description,
       [](Description& d) {
         // AddBelow makes face 5 first, and then loop 3 lies in both face 2 and face 5.
         d.relations.push_back({d.AddBelow(1, QK_CLASS_face), 3, kNo});
       }},
  };
  for (const auto& [name, code, spoil] : cases) {
    Description disc = OneLoop();
    disc.AddBelow(3, QK_CLASS_edge, kWith);
    spoil(disc);
    EXPECT_EQ(Clean(disc), code) << name;
  }
}

// A loop with nothing in it is no fault of the description: it comes back below its face, alone.
TEST(TopolClean, WritesAnEmptyLoopBackWithNothingBelowIt) {
  Description disc = OneLoop();
  disc.AddBelow(3, QK_CLASS_edge, kWith);
  const int empty = disc.AddBelow(2, QK_CLASS_loop);
  ASSERT_EQ(Clean(disc), QMR_ERROR_no_errors);
  EXPECT_THAT(disc.relations, testing::Contains(Relation{2, empty, kNo}));
  // The pattern matches on the parent, so the loop may appear as a child but not above anything.
  EXPECT_THAT(disc.relations, Each(testing::Not(testing::ElementsAre(empty, testing::_, testing::_))));
}

TEST(TopolClean, RefusesNegativeCountsAndNullArrays) {
  int room = 0;
  int* const ok = &room;
  const QK_CLASS_t body = QK_CLASS_body;
  // One int can serve as every array, since no count exceeds 1. The relation outputs are required
  // even with no relations, as the last call shows.
  EXPECT_THAT((std::vector{QMR_TOPOL_clean(-1, &body, 0, ok, ok, ok, ok, ok, ok, ok, ok, ok),
                           QMR_TOPOL_clean(1, &body, -1, ok, ok, ok, ok, ok, ok, ok, ok, ok),
                           QMR_TOPOL_clean(1, nullptr, 0, ok, ok, ok, ok, ok, ok, ok, ok, ok),
                           QMR_TOPOL_clean(1, &body, 1, ok, nullptr, ok, ok, ok, ok, ok, ok, ok),
                           QMR_TOPOL_clean(1, &body, 0, ok, ok, ok, nullptr, ok, ok, ok, ok, ok),
                           QMR_TOPOL_clean(1, &body, 0, ok, ok, ok, ok, nullptr, ok, ok, ok, ok),
                           QMR_TOPOL_clean(1, &body, 0, ok, ok, ok, ok, ok, nullptr, ok, ok, ok),
                           QMR_TOPOL_clean(1, &body, 0, ok, ok, ok, ok, ok, ok, ok, ok, nullptr)}),
              Each(QMR_ERROR_bad_value));
  // With no entities and no relations the input arrays and the class output may be null.
  EXPECT_OK(QMR_TOPOL_clean(0, nullptr, 0, nullptr, nullptr, nullptr, ok, nullptr, ok, ok, ok, ok));
}

}  // namespace
}  // namespace support
