// Which entity survives each Euler operation, and on which side things end up.

#include "qk/euler.h"

#include "qk/attachment.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/linkage.h"
#include "tests/support/models.h"

namespace support {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

Tag Next(Tag fin) { return Ask(QK_FIN_ask_next_in_loop, fin); }
Tag EdgeOf(Tag fin) { return Ask(QK_FIN_ask_edge, fin); }
Tag EndOf(Tag fin) { return VerticesOf(fin)[1]; }

// A unit block, and the loop of its top face.
class Euler : public testing::Test {
 protected:
  // This runs after each test of the fixture, so an operation that leaves the block badly linked
  // is caught even where the test does not look for it.
  void TearDown() override { EXPECT_TRUE(IsLinked(block_)); }

  // Cuts the top's second fin off into a face of its own, along with the third if `both`.
  std::pair<Tag, Tag> Cut(bool both) {
    Tag face = 0;
    Tag edge = 0;
    // The new edge runs from the end of the first fin to the end of the last one cut off. With
    // `both` false the new face has two edges, otherwise three.
    EXPECT_OK(QK_LOOP_euler_make_edge_face(loop_, fins_[0], fins_[both ? 2 : 1], &face, &edge));
    return {face, edge};
  }

  const Tag block_ = MakeBlock(1);
  const Tag top_ = FacesOf(block_).back();
  const Tag loop_ = LoopsOf(top_)[0];
  const Tags fins_ = FinsOf(loop_);
};

TEST_F(Euler, SplitGivesTheNewEdgeTheChosenEndAndMergeUndoesIt) {
  const Tag edge = EdgeOf(fins_[0]);
  const Tags ends = VerticesOf(edge);
  for (const bool at_end : {true, false}) {
    Tag vertex = 0;
    Tag piece = 0;
    // For an edge from A to B and a new vertex V, a true flag leaves the edge A-V and makes the
    // piece V-B; a false one makes the piece A-V and leaves V-B.
    ASSERT_OK(QK_EDGE_euler_split(edge, at_end, &vertex, &piece));
    EXPECT_THAT(VerticesOf(at_end ? edge : piece), ElementsAre(ends[0], vertex));
    EXPECT_THAT(VerticesOf(at_end ? piece : edge), ElementsAre(vertex, ends[1]));
    EXPECT_EQ(Ask(QK_EDGE_ask_curve, piece), 0);
    EXPECT_TRUE(IsLinked(block_));
    // The edge named here survives the merge, so the second round starts from the same edge and
    // the same ends.
    ASSERT_OK(QK_VERTEX_euler_merge_edges(vertex, edge));
    EXPECT_EQ(VerticesOf(edge), ends);
    EXPECT_THAT(FaultsOf(block_), IsEmpty());
  }
}

TEST_F(Euler, CollapseKeepsTheOtherVertexAndLetsLinesFollowIt) {
  const Tag edge = EdgeOf(fins_[0]);
  const Tag piece = CutShortEdge(edge, 1e-3);
  const Tags ends = VerticesOf(piece);
  // The tags are noted before the collapse, which must delete both the short piece's curve and the
  // point of the vertex that goes.
  const Tags geometry{Ask(QK_EDGE_ask_curve, piece), Ask(QK_VERTEX_ask_point, ends[1])};
  ASSERT_OK(QK_EDGE_euler_merge_vertices(piece, ends[1]));
  EXPECT_EQ(VerticesOf(edge)[0], ends[0]);
  // The cut left the edge about 0.999 long. Its start is now the vertex at the far side of the
  // piece, so its length is 1 again.
  EXPECT_NEAR(LengthOf(edge), 1, 1e-12);
  EXPECT_TRUE(std::ranges::none_of(geometry, IsAlive));
}

TEST_F(Euler, NewFaceGetsTheFinsAfterTheFirstAndCollapsesToNothing) {
  const auto [face, edge] = Cut(true);
  EXPECT_THAT(VerticesOf(edge), ElementsAre(EndOf(fins_[0]), EndOf(fins_[2])));
  // The third fin is the new edge's own, which closes the loop; its partner follows the first fin
  // in the top's loop.
  EXPECT_THAT(FinsOf(face), ElementsAre(fins_[1], fins_[2], Next(fins_[2])));
  EXPECT_TRUE(Ask(QK_FIN_is_positive, Next(fins_[0])));
  EXPECT_EQ(Ask(QK_FACE_ask_surf, face), 0);

  // Pinched off, the face has two edges; unslit, one of them; collapsed, none.
  ASSERT_OK(QK_EDGE_euler_merge_vertices(edge, EndOf(fins_[2])));
  const Tag kept = EdgeOf(fins_[1]);
  // This fin has to be found before the unslit, which deletes its edge and hands the fin over to
  // the kept one.
  const Tag outer_fin = Ask(QK_FIN_ask_next_of_edge, fins_[2]);
  ASSERT_OK(QK_FACE_euler_unslit(face, kept));
  EXPECT_EQ(EdgeOf(outer_fin), kept);
  EXPECT_NE(Ask(QK_FIN_is_positive, FinsOf(kept)[0]), Ask(QK_FIN_is_positive, FinsOf(kept)[1]));
  // The cut gives 7 faces, 13 edges and 8 vertices. The collapse removes an edge and a vertex, and
  // the unslit a face and an edge, which leaves 6, 11 and 7.
  EXPECT_EQ(CountsOf(block_), (Counts{6, 11, 7}));
}

TEST_F(Euler, ClosedEdgeIsNotCollapsedButGoesWithItsFace) {
  const auto [face, edge] = Cut(false);
  const Tag closed = EdgeOf(fins_[1]);
  const Tag vertex = EndOf(fins_[0]);
  // Collapsing the new edge joins the two ends of the second fin's edge, which is then closed and
  // listed twice at its vertex.
  ASSERT_OK(QK_EDGE_euler_merge_vertices(edge, EndOf(fins_[1])));
  EXPECT_EQ(std::ranges::count(EdgesOf(vertex), closed), 2);
  EXPECT_EQ(QK_EDGE_euler_merge_vertices(closed, vertex), QK_ERROR_unsuitable_entity);
  // The sense of the fin tells which side's face goes with the edge; here it is the face that was
  // cut off.
  ASSERT_OK(QK_EDGE_euler_delete_with_face(closed, Ask(QK_FIN_is_positive, fins_[1])));
  EXPECT_FALSE(IsAlive(face));
  EXPECT_TRUE(IsAlive(vertex));
}

TEST_F(Euler, BridgeJoinsLoopsInOrderAndGivesThemBack) {
  Tag inner_face = 0;
  Tag vertex = 0;
  Tag none = -1;
  ASSERT_OK(QK_FACE_euler_make_ring_face(top_, &inner_face));
  const Tag hole = LoopsOf(top_)[1];
  const Tag hole_fin = FinsOf(hole)[0];
  // The ring edge has no vertices, so the first split only places one on it and makes no further
  // edge. Starting from -1 shows that the 0 is really written.
  ASSERT_OK(QK_EDGE_euler_split(EdgeOf(hole_fin), true, &vertex, &none));
  EXPECT_EQ(none, 0);

  Tag bridge = 0;
  ASSERT_OK(QK_LOOP_euler_delete_make_edge(loop_, fins_[0], hole, hole_fin, &bridge));
  const Tags across = FinsOf(bridge);
  // The joined loop goes out along the bridge, round the hole and back along the bridge before it
  // carries on with its own second fin.
  EXPECT_THAT(FinsOf(loop_),
              ElementsAre(fins_[0], across[0], hole_fin, across[1], fins_[1], fins_[2], fins_[3]));
  EXPECT_TRUE(Ask(QK_FIN_is_positive, across[0]));

  Tag made = 0;
  // From here the steps are undone in reverse order: the bridge goes, then the vertex on the ring,
  // then the ring with its face.
  ASSERT_OK(QK_EDGE_euler_delete_make_loop(bridge, true, &made));
  EXPECT_EQ(FinsOf(loop_), fins_);
  EXPECT_THAT(FinsOf(made), ElementsAre(hole_fin));
  ASSERT_OK(QK_VERTEX_euler_merge_edges(vertex, EdgeOf(hole_fin)));
  ASSERT_OK(QK_EDGE_euler_delete_ring_face(EdgeOf(hole_fin), true));
  EXPECT_FALSE(IsAlive(inner_face));
  EXPECT_THAT(FaultsOf(block_), IsEmpty());
}

TEST_F(Euler, ZipOpensIntoTheFinsFaceAndClosesAgain) {
  const Tag vertex = EndOf(fins_[0]);
  // The second fin's partner runs the other way in the side face and ends at this vertex, so the
  // fin after it lies on the edge going down from there.
  const Tag upright = EdgeOf(Next(Ask(QK_FIN_ask_next_of_edge, fins_[1])));
  Tag twin_vertex = 0;
  Tag twin = 0;
  ASSERT_OK(QK_EDGE_euler_open_zip(upright, fins_[0], &twin_vertex, &twin));
  EXPECT_TRUE(IsLinked(block_));
  EXPECT_EQ(EndOf(fins_[0]), vertex);
  EXPECT_EQ(EdgeOf(Next(fins_[0])), upright);
  // The twin takes over the second fin's edge at the new vertex, while the first fin keeps the old
  // vertex and leads on to the old edge.
  EXPECT_THAT(EdgesOf(twin_vertex), UnorderedElementsAre(twin, EdgeOf(fins_[1])));
  // Each side asks whether the edge ends at its top vertex, so equality means that the twin runs
  // the same way as the original.
  EXPECT_EQ(VerticesOf(twin)[1] == twin_vertex, VerticesOf(upright)[1] == vertex);

  ASSERT_OK(QK_EDGE_euler_close_zip(upright, twin));
  EXPECT_EQ(FinsOf(loop_), fins_);
  EXPECT_FALSE(IsAlive(twin_vertex));
  EXPECT_THAT(FaultsOf(block_), IsEmpty());
}

TEST_F(Euler, ReversingAnEdgeKeepsTheShapeAndUndoesItself) {
  const std::string before = TextOf(block_);
  ASSERT_OK(QK_EDGE_reverse(EdgeOf(fins_[0])));
  EXPECT_THAT(FaultsOf(block_), IsEmpty());
  ASSERT_OK(QK_EDGE_reverse(EdgeOf(fins_[0])));
  EXPECT_EQ(TextOf(block_), before);
}

TEST(Glue, ClosingTheLastGapEnclosesARegion) {
  const Tag disc = MakeDisc(1);
  const Tag edge = EdgesOf(disc)[0];
  Tag tip = 0;
  Tag half = 0;
  // The first split only puts a vertex on the ring, hence no results are asked for; the second
  // cuts the closed edge into two halves that share both ends.
  ASSERT_OK(QK_EDGE_euler_split(edge, true, nullptr, nullptr));
  ASSERT_OK(QK_EDGE_euler_split(edge, true, &tip, &half));
  const Tags fins{FinsOf(edge)[0], FinsOf(half)[0]};
  // Gluing the halves closes the sheet into a bag and creates a second region. With the flag true
  // that is refused, with false it is done.
  EXPECT_EQ(QK_FIN_euler_glue(2, fins.data(), true), QK_ERROR_cannot_glue);
  ASSERT_OK(QK_FIN_euler_glue(2, fins.data(), false));
  EXPECT_EQ(FinsOf(edge), fins);
  EXPECT_EQ(RegionsOf(disc).size(), 2);

  ASSERT_OK(QK_VERTEX_euler_delete(tip));
  // Deleting the tip takes the glued edge with it, and the face's loop is left with a lone vertex.
  EXPECT_TRUE(Ask(QK_LOOP_is_isolated, LoopsOf(disc)[0]));
  EXPECT_TRUE(IsLinked(disc));
}

TEST(Unslit, RefusesTheLaminarEdgeAndMakesTheOtherLaminar) {
  const Tag sheet = MakeRectangle(1, 1);
  const Tags fins = FinsOf(sheet);
  Tag sliver = 0;
  Tag inner = 0;
  ASSERT_OK(QK_LOOP_euler_make_edge_face(LoopsOf(sheet)[0], fins[0], fins[1], &sliver, &inner));
  // The sliver lies between an edge on the sheet's border and the inner edge it shares with the
  // rest. The border edge cannot be the one to keep; keeping the inner one leaves it with a single
  // fin.
  EXPECT_EQ(QK_FACE_euler_unslit(sliver, EdgeOf(fins[1])), QK_ERROR_laminar_edge);
  ASSERT_OK(QK_FACE_euler_unslit(sliver, inner));
  EXPECT_EQ(Ask(QK_EDGE_ask_type, inner).fins_type, QK_EDGE_type_laminar);
  EXPECT_TRUE(IsLinked(sheet));
}

}  // namespace
}  // namespace support
