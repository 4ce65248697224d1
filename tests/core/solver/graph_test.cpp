#include <gmock/gmock.h>

#include "core/kernel/face/geometry.h"
#include "core/kernel/forms.h"
#include "core/solver/graph/solver_graph.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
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
  EXPECT_EQ(solver.BuildComponents(), 0);
  EXPECT_EQ(solver.components().size(), 1u);
  ASolverComponent& component = *solver.components().front();
  AnalyticSolver::OrderComponent(component);
  return AnalyticSolver::SolveOrder(component);
}

TEST(SolverGraph, TheFirstOfTwoIsFittedToTheOther) {
  for (const bool plane_first : {true, false}) {
    AnalyticSolver solver(0);
    const Tag plane = Plane(0), cylinder = Cylinder();
    ASolverNode* first = solver.CreateNode(plane_first ? plane : cylinder);
    ASolverNode* second = solver.CreateNode(plane_first ? cylinder : plane);
    solver.Link(first, second);
    EXPECT_EQ(first->FindNeighbour(second->tag()), second);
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
  EXPECT_EQ(solver.BuildComponents(), -1);
  ASolverNode* a = solver.CreateNode(Plane(0));
  ASolverNode* b = solver.CreateNode(Plane(1));
  ASolverNode* c = solver.CreateNode(Plane(2));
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
  EXPECT_THAT(AnalyticSolver::SolveOrder(chain), ElementsAre(a, b));
}

TEST(SolverGraph, ASolvedNodeTakesItsFacesOntoTheNewSurface) {
  support::ScopedOperation operation;
  SetSolverTolerances(1e-4, 0);
  const Tag top = support::FacesOf(support::MakeBlock(10)).back();
  Tag surface = kNullTag;
  ASSERT_EQ(ToQKApi::Face::AskSurf(top, surface), 0);
  AnalyticSolver solver(0);
  ASolverNode* node = solver.CreateNode(surface);
  solver.Link(node, solver.CreateNode(Plane(10 + 5e-7)));
  Ordered(solver);
  SurfaceFrame frame;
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
  bare.Link(free_node, bare.CreateNode(Plane(5e-5)));
  Ordered(bare);
  EXPECT_EQ(free_node->Solve(frame, true), RelationCode::kCorrected);
  EXPECT_EQ(free_node->tag(), free_plane);
  // Nothing to be fitted to.
  EXPECT_EQ(bare.nodes()[1]->Solve(frame, true), RelationCode::kViolated);
}

}  // namespace
}  // namespace qmr
