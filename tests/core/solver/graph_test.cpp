/*
 * Checks the order in which the solver fits linked surfaces to one another, and where the fitted
 * surfaces end up. The graph tests create nodes and links by hand, then build components, order
 * them and read the solve order. The solver tests start from a block with a slightly displaced
 * round and compare the relations along its edges before or after a pass. A pass either changes
 * the surfaces on the faces or leaves them recorded in attributes, and TangentRelations can read
 * both.
 */
#include <gmock/gmock.h>

#include "core/kernel/face/geometry.h"
#include "core/kernel/forms.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/graph/solver_graph.h"
#include "core/solver/properties/surface_properties.h"
#include "core/solver/relations/surface_relation.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr Vector3 kZ{0, 0, 1};

Tag Plane(double height) {
  Tag plane = kNullTag;
  EXPECT_EQ(ToQKApi::CreatePlaneFromNormal({0, 0, height}, kZ, plane), 0);
  return plane;
}
// The axis runs along x through the origin, so it lies in the plane that Plane(0) makes.
Tag Cylinder() {
  const QK_CYL_sf_t form{{{}, {1, 0, 0}, {0, 1, 0}}, 1};
  Tag cylinder = kNullTag;
  EXPECT_EQ(QK_CYL_create(&form, &cylinder), 0);
  return cylinder;
}
Tag Sphere() {
  const QK_SPHERE_sf_t form{{{}, kZ, {1, 0, 0}}, 1};
  Tag sphere = kNullTag;
  EXPECT_EQ(QK_SPHERE_create(&form, &sphere), 0);
  return sphere;
}

// Orders the graph's one component, and answers its solve order.
std::vector<ASolverNode*> Ordered(AnalyticSolver& solver) {
  // Components have to exist before one can be ordered, and the solve order is taken last. The
  // tests read successors and predecessors only after this sequence.
  EXPECT_EQ(solver.BuildComponents(), 0);
  EXPECT_EQ(solver.components().size(), 1u);
  ASolverComponent& component = *solver.components().front();
  AnalyticSolver::OrderComponent(component);
  return AnalyticSolver::SolveOrder(component);
}

// A node is fitted to its successors. Running both creation orders shows that with two nodes the
// place decides, not the class of surface. The second node has no successor and is therefore
// absent from the solve order.
TEST(SolverGraph, TheFirstOfTwoIsFittedToTheOther) {
  for (const bool plane_first : {true, false}) {
    AnalyticSolver solver(0);
    const Tag plane = Plane(0), cylinder = Cylinder();
    ASolverNode* first = solver.CreateNode(plane_first ? plane : cylinder);
    ASolverNode* second = solver.CreateNode(plane_first ? cylinder : plane);
    solver.Link(first, second);
    EXPECT_EQ(first->FindNeighbour(second->tag()), second);
    // A node does not count as its own neighbour.
    EXPECT_EQ(first->FindNeighbour(first->tag()), nullptr);
    EXPECT_THAT(Ordered(solver), ElementsAre(first));
    EXPECT_THAT(first->successors(), ElementsAre(second));
    EXPECT_THAT(second->predecessors(), ElementsAre(first));
  }
}

TEST(SolverGraph, ACurvedSurfaceAmongEqualsGoesFirst) {
  AnalyticSolver solver(0);
  ASolverNode* plane = solver.CreateNode(Plane(0));
  ASolverNode* cylinder = solver.CreateNode(Cylinder());
  ASolverNode* sphere = solver.CreateNode(Sphere());
  // The links close a ring, so each node has two neighbours and their number cannot decide who
  // goes first. The plane is created before the cylinder, yet the cylinder leads.
  solver.Link(plane, cylinder);
  solver.Link(cylinder, sphere);
  solver.Link(sphere, plane);
  const std::vector<ASolverNode*> order = Ordered(solver);
  EXPECT_THAT(cylinder->successors(), ElementsAre(plane, sphere));
  EXPECT_THAT(cylinder->predecessors(), IsEmpty());
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), cylinder);
}

TEST(SolverGraph, AChainIsSolvedFromItsFixedEnd) {
  AnalyticSolver solver(0);
  // A graph without nodes has no components, which is reported as -1.
  EXPECT_EQ(solver.BuildComponents(), -1);
  ASolverNode* a = solver.CreateNode(Plane(0));
  ASolverNode* b = solver.CreateNode(Plane(1));
  ASolverNode* c = solver.CreateNode(Plane(2));
  // Without a link this node forms a component by itself, listed after the chain.
  ASolverNode* apart = solver.CreateNode(Plane(3));
  c->set_fixed(true);
  solver.Link(a, b);
  solver.Link(b, c);
  ASSERT_EQ(solver.BuildComponents(), 0);
  ASSERT_EQ(solver.components().size(), 2u);
  EXPECT_THAT(solver.components()[1]->nodes, ElementsAre(apart));
  ASolverComponent& chain = *solver.components().front();
  EXPECT_THAT(chain.nodes, ElementsAre(a, b, c));
  EXPECT_EQ(chain.links.size(), 2u);
  AnalyticSolver::OrderComponent(chain);
  // The fixed node keeps its surface and so does not appear in the order.
  EXPECT_THAT(AnalyticSolver::SolveOrder(chain), ElementsAre(a, b));
}

TEST(SolverGraph, ASolvedNodeTakesItsFacesOntoTheNewSurface) {
  support::ScopedOperation operation;
  // The tolerance of 1e-4 is well above the gap of 5e-7 between the top at height 10 and the plane
  // it is linked to, so the node can be corrected.
  SetSolverTolerances(1e-4, 0);
  const Tag top = support::FacesOf(support::MakeBlock(10)).back();
  Tag surface = kNullTag;
  ASSERT_EQ(ToQKApi::Face::AskSurf(top, surface), 0);
  AnalyticSolver solver(0);
  ASolverNode* node = solver.CreateNode(surface);
  solver.Link(node, solver.CreateNode(Plane(10 + 5e-7)));
  Ordered(solver);
  SurfaceFrame frame;
  // The node is corrected the first time, and its tag changes to that of a new surface. Asking the
  // face again shows that it now lies on the same one. Solving once more then finds nothing to
  // correct.
  EXPECT_EQ(node->Solve(frame, true), RelationCode::kCorrected);
  EXPECT_NE(node->tag(), surface);
  ASSERT_EQ(ToQKApi::Face::AskSurf(top, surface), 0);
  EXPECT_EQ(node->tag(), surface);
  EXPECT_NEAR(AnalyticSurface::Ask(surface)->location.z, 10 + 5e-7, 1e-12);
  EXPECT_EQ(node->Solve(frame, true), RelationCode::kExact);

  // A surface without faces is left as it is.
  AnalyticSolver bare(0);
  const Tag free_plane = Plane(0);
  ASolverNode* free_node = bare.CreateNode(free_plane);
  // The gap of 5e-5 is within the tolerance too, so the answer is again a correction, but the node
  // keeps its old tag.
  bare.Link(free_node, bare.CreateNode(Plane(5e-5)));
  Ordered(bare);
  EXPECT_EQ(free_node->Solve(frame, true), RelationCode::kCorrected);
  EXPECT_EQ(free_node->tag(), free_plane);
  // Nothing to be fitted to.
  EXPECT_EQ(bare.nodes()[1]->Solve(frame, true), RelationCode::kViolated);
}

}  // namespace
}  // namespace qmr

namespace qmr {
namespace {

// A block whose rounded edge lies 5e-7 off tangency with its sides, on tolerant edges.
Tag LooseFillet() {
  // The builder's face 2 is the round, and its neighbours across the tangent edges are faces 1 and
  // 3. The tests below rely on these indices.
  const Tag block = support::MakeFilletedBlock(10, 2);
  const Tag round = support::FacesOf(block)[2];
  Tag surface = kNullTag;
  EXPECT_EQ(ToQKApi::Face::AskSurf(round, surface), 0);
  Tag moved = kNullTag;
  // The shift {3e-7, 4e-7, 0} has a length of 5e-7, far below the solver tolerance of 1e-5 that
  // the tests set.
  EXPECT_TRUE(CreateAnalyticSurface(SurfaceFrame::Translation({3e-7, 4e-7, 0}), surface, moved));
  support::SwapSurface(round, moved, true);
  // A precision of 1e-5 lets the edges span the gap that the moved surface leaves.
  for (const Tag edge : support::EdgesOf(round)) support::ForcePrecision(edge, 1e-5);
  return block;
}

Tag RoundOf(Tag block) { return support::FacesOf(block)[2]; }

// What the relation of the surfaces of each edge of the round answers, for those that have one.
std::map<Tag, RelationCode> TangentRelations(Tag block, bool recorded) {
  std::map<Tag, RelationCode> codes;
  for (const Tag edge : support::EdgesOf(RoundOf(block))) {
    std::vector<Tag> surfaces;
    for (const Tag face : support::FacesOf(edge)) {
      Tag surface = kNullTag;
      bool sense = true;
      // The recorded surface is the one a solver pass has chosen while the face itself stays
      // unchanged. The legacy test also depends on an answer for faces without a record, since
      // only the round has one there.
      if (recorded) {
        AskFaceSolverSurface(face, surface, sense, nullptr);
      } else {
        ToQKApi::Face::AskSurf(face, surface);
      }
      surfaces.push_back(surface);
    }
    SurfaceFrame frame;
    const RelationCode code = DispatchSurfacePairRelation({surfaces[0], {surfaces[1]}, 0}, frame);
    // Edges whose surfaces hold no relation are left out. On this block two edges of the round
    // remain, those it shares with the sides.
    if (code != RelationCode::kViolated) codes[edge] = code;
  }
  return codes;
}

// An empty map does not match, so a test cannot pass merely because every relation was violated
// and dropped.
MATCHER_P(AllAre, code, "") {
  return !arg.empty() &&
         std::ranges::all_of(arg, [&](const auto& entry) { return entry.second == code; });
}

TEST(AnalyticSolver, HealingEdgesPutsTheSolvedSurfacesOnTheFaces) {
  support::ScopedOperation operation;
  SetSolverTolerances(1e-5, 0);
  const Tag block = LooseFillet();
  EXPECT_THAT(TangentRelations(block, false), testing::SizeIs(2));
  EXPECT_THAT(TangentRelations(block, false), AllAre(RelationCode::kCorrected));
  AnalyticSolver solver(block, 0);
  // This pass changes the faces themselves: the same two relations go from corrected to exact
  // without a look at the records.
  EXPECT_EQ(solver.SolveForEdgeHealing(), 0);
  EXPECT_THAT(TangentRelations(block, false), testing::SizeIs(2));
  EXPECT_THAT(TangentRelations(block, false), AllAre(RelationCode::kExact));
  EXPECT_EQ(DeleteAsolverEdgeAttribs(block), 0);
}

TEST(AnalyticSolver, TheLegacyPassRecordsTheSolvedSurfaces) {
  support::ScopedOperation operation;
  SetSolverTolerances(1e-5, 0);
  const Tag block = LooseFillet();
  const std::vector<Tag> faces = support::FacesOf(block);
  // The round alone may change.
  AnalyticSolver solver({faces[2]}, {}, {}, 150000);
  EXPECT_EQ(solver.SolveLegacy(), 0);
  // The surfaces on the faces are not what is checked here. Exactness shows only through the
  // record on the round.
  EXPECT_THAT(TangentRelations(block, true), AllAre(RelationCode::kExact));
  Tag recorded = kNullTag;
  bool sense = false;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    EXPECT_EQ(ASolverFaceSimpSurfAttrib(faces[i]).Ask(recorded, sense, nullptr), i == 2);
  }
  int owners = 0;
  // The loop ended on a later face, so the round has to be asked again before its surface is used.
  ASolverFaceSimpSurfAttrib(faces[2]).Ask(recorded, sense, nullptr);
  EXPECT_TRUE(SubtractSurfOwnersCount(owners, recorded, 0));
  // The round is the one face that uses the recorded surface.
  EXPECT_EQ(owners, 1);
}

TEST(AnalyticSolver, TheCurrentPassKeepsTheMostConstrainingSurface) {
  support::ScopedOperation operation;
  SetSolverTolerances(1e-5, 0);
  const Tag block = LooseFillet();
  const std::vector<Tag> faces = support::FacesOf(block);
  // All faces may change here, unlike in the legacy test, and the records end up on the two sides
  // instead of the round.
  AnalyticSolver solver(faces, {}, {}, 0);
  ASSERT_TRUE(solver.Solve());
  EXPECT_THAT(TangentRelations(block, true), AllAre(RelationCode::kExact));
  Tag recorded = kNullTag;
  bool sense = false;
  int flag = 0;
  // The round constrains both sides, so it is chosen first and keeps its surface.
  for (std::size_t i = 0; i < faces.size(); ++i) {
    SCOPED_TRACE(i);
    const bool side = i == 1 || i == 3;
    EXPECT_EQ(ASolverFaceSimpSurfAttrib(faces[i]).Ask(recorded, sense, &flag), side);
    if (side) {
      EXPECT_EQ(flag, 1);
    }
  }
  // The records outlive the solver, so they are removed from the faces by hand.
  for (const Tag face : faces) DeleteAttribRecordAttribs(ASolverFaceSimpSurfAttrib(face));
}

TEST(AnalyticSolver, ClampsTheAngularToleranceBySize) {
  // The bottom measures 0.6 by 0.8, and the square root of 0.36 + 0.64 is 1.
  support::ScopedOperation operation;
  // A bottom face whose box has a diagonal of 1.
  const Tag bottom = support::FacesOf(support::MakeBlock(0.6, 0.8, 1))[4];
  Tag surface = kNullTag;
  ASSERT_EQ(ToQKApi::Face::AskSurf(bottom, surface), 0);
  AnalyticSolver solver({bottom}, {}, {}, 0);
  ASSERT_TRUE(solver.Solve());
  EXPECT_NEAR(solver.SurfaceSize(surface), 1, 1e-7);
  // At size 1 the third argument of 0.001 gives five times itself, 0.0001 gives 0.001, and 0.02
  // gives 0.02. The result can thus lie below or above the 0.01 passed in.
  EXPECT_DOUBLE_EQ(solver.ClampAngularTolerance(surface, 0.01, 0.001), 0.005);
  EXPECT_DOUBLE_EQ(solver.ClampAngularTolerance(surface, 0.01, 0.0001), 0.001);
  EXPECT_DOUBLE_EQ(solver.ClampAngularTolerance(surface, 0.01, 0.02), 0.02);
}

// Faces that share a working surface across an edge give no node or link of their own.
TEST(AnalyticSolver, TheLegacyGraphNeverRelatesASurfaceToItself) {
  support::ScopedOperation operation;
  SetSolverTolerances(1e-5, 0);
  const Tag block = LooseFillet();
  const std::vector<Tag> faces = support::FacesOf(block);
  Tag side = kNullTag;
  ASSERT_EQ(ToQKApi::Face::AskSurf(faces[1], side), 0);
  // Each neighbour of the side except the round is given the side's own surface as its record, so
  // both faces of those edges work on one surface.
  for (const Tag edge : support::EdgesOf(faces[1])) {
    for (const Tag face : support::FacesOf(edge)) {
      if (face != faces[1] && face != RoundOf(block)) {
        ASSERT_TRUE(ASolverFaceSimpSurfAttrib(face).Set(side, true, 0));
      }
    }
  }
  AnalyticSolver solver(faces, {}, {}, 150000);
  solver.BuildLegacyGraph();
  std::set<Tag> surfaces;
  for (const auto& node : solver.nodes()) {
    SCOPED_TRACE(node->tag());
    // The insertion fails for a surface that already has a node, which catches duplicates.
    EXPECT_TRUE(surfaces.insert(node->tag()).second);
    EXPECT_EQ(node->FindNeighbour(node->tag()), nullptr);
  }
  // The side must still have a node, because its edge with the round joins two different surfaces.
  EXPECT_TRUE(surfaces.contains(side));
  for (const Tag face : faces) DeleteAttribRecordAttribs(ASolverFaceSimpSurfAttrib(face));
}

}  // namespace
}  // namespace qmr
