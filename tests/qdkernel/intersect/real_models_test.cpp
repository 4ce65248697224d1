/*
 * Takes the edges of real solids as known answers and asks the surface intersection code to find
 * them again from the surfaces of the adjoining faces. One test guides the search along the edge,
 * and the other searches a box around it and looks for the edge among the branches.
 */
#include <gtest/gtest.h>

#include "qdkernel/geom/intersect/surface_surface.h"
#include "qdkernel/query/gap.h"
#include "tests/support/models.h"

namespace qk {
namespace {

// An edge of surfaces that touch is defined sideways only this well.
constexpr double kReach = 1e-5;

// Calls `visit(course, a, b)` for each exact edge of the solids in a folder.
template <class Visit>
void ForEachExactEdge(const std::string& folder, const Visit& visit) {
  SKIP_UNLESS_MODELS_IN(folder);
  for (const std::string& model : support::ModelsIn(folder)) {
    for (const Edge edge : Body(support::ReceiveModel(model)).edges()) {
      if (edge.is_tolerant()) continue;
      SCOPED_TRACE(model + ", edge " + std::to_string(edge.identifier()));
      const std::vector<Face> faces = edge.faces();
      // The first and last faces stand for the two sides of the edge. If the list holds a single
      // face, both surfaces are the same one.
      visit(RequireCourse(edge), faces.front().surface().value(), faces.back().surface().value());
    }
  }
}

Course CourseAlong(const Branch& branch) { return {{}, branch.curve, branch.interval}; }

TEST(RealModels, EachEdgeIsFoundAgainAlongItself) {
  ForEachExactEdge("solids", [](const Course& edge, const Surface& a, const Surface& b) {
    const GuidedBranch found =
        IntersectAlong(a, b, {*edge.curve, edge.interval, kReach, false, true});
    ASSERT_TRUE(found);
    const Course course = CourseAlong(found.branch);
    EXPECT_LE(GapBetween(course, edge), kReach);
    EXPECT_LE(std::max(Stray(course, a), Stray(course, b)), kLinearResolution);
    // Kinds are compared by their order: line, circle, ellipse, then intersection curve. An edge
    // on a circle may thus come back as a circle but not as an ellipse or a marched curve.
    if (edge.curve->kind() < QK_CLASS_icurve) {
      EXPECT_LE(course.curve->kind(), edge.curve->kind());
    }
  });
}

TEST(RealModels, EachEdgeLiesOnOneBranch) {
  const auto expect_one_branch = [](const Course& edge, const Surface& a, const Surface& b) {
    const SurfaceIntersection found =
        IntersectSurfaces(a, b, {edge.curve->Bounds(edge.interval).Grown(kReach)});
    const auto carries = [&](const Branch& branch) {
      // The stray is measured from the edge to the branch only, since a branch may run on well
      // past the ends of the edge.
      return Stray(edge, CourseAlong(branch)) <= kReach;
    };
    // Coincident surfaces have no branch to carry the edge, so none is expected there.
    EXPECT_EQ(std::ranges::count_if(found.branches, carries), found.coincident ? 0 : 1);
  };
  ForEachExactEdge("solids", expect_one_branch);
  ForEachExactEdge("splines", expect_one_branch);
}

}  // namespace
}  // namespace qk
