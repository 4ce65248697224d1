// Faces on meshes: which are kept out of the optimisation, and the analytic surfaces fitted to
// them.
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include "core/kernel/face.h"
#include "core/optimise/topol_optimise.h"
#include "core/solver/attributes/solver_attributes.h"
#include "qk/classes.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;

// A mesh of triangles on a cylinder of radius 5 mm, with `sides` facets round it.
Tag MeshCylinderFace(int sides) {
  // Five rows 0.0025 apart make a tube 0.01 high, stored row by row.
  std::vector<QK_VECTOR_t> vertices;
  std::vector<int> facets;
  const int rows = 5;
  for (int row = 0; row < rows; ++row) {
    for (int i = 0; i < sides; ++i) {
      const double angle = 2 * std::numbers::pi * i / sides;
      vertices.push_back({0.005 * std::cos(angle), 0.005 * std::sin(angle), 0.0025 * row});
    }
  }
  // The modulo closes the tube: with 48 sides, at(0, 48) is vertex 0 again.
  const auto at = [&](int row, int i) { return row * sides + i % sides; };
  for (int row = 0; row + 1 < rows; ++row) {
    for (int i = 0; i < sides; ++i) {
      // Two triangles per quad share the diagonal from (row, i) to (row + 1, i + 1). Both are
      // wound so that their normals point away from the axis.
      facets.insert(facets.end(), {at(row, i), at(row, i + 1), at(row + 1, i + 1), at(row, i),
                                   at(row + 1, i + 1), at(row + 1, i)});
    }
  }
  return MakeMeshFace(vertices, facets);
}

Tag BodyOf(Tag face) {
  Tag body = kNullTag;
  EXPECT_EQ(ToQKApi::Face::AskBody(face, body), 0);
  return body;
}

TEST(MeshFaces, RecordsACylinderFittedAboveTheSagAndNothingBelowIt) {
  // With 48 sides the facets lie within 1.1e-5 of the cylinder.
  for (auto [tolerance, fitted] : {std::pair{1e-4, true}, std::pair{1e-6, false}}) {
    SCOPED_TRACE(tolerance);
    // The sag is 0.005 * (1 - cos(pi / 48)), about 1.07e-5, which lies between the two tolerances.
    // Each pass takes a new face, so a record left by the first cannot be found by the second.
    const Tag face = MeshCylinderFace(48), body = BodyOf(face);
    QIM_TopolOptimise operation;
    ASSERT_EQ(operation.SetArguments(1, &body, nullptr), QMR_ERROR_no_errors);
    std::set<Tag> refit;
    // True is expected at both tolerances: finding no cylinder that fits is not a failure. Whether
    // one was found shows in the set and in the record on the face, which must agree.
    EXPECT_TRUE(operation.RefitMeshFaces({face}, refit, tolerance));
    Tag surface = kNullTag;
    bool same_sense = false;
    int origin = 0;
    EXPECT_EQ(ASolverFaceSimpSurfAttrib(face).Ask(surface, same_sense, &origin), fitted);
    EXPECT_EQ(refit.contains(face), fitted);
    if (fitted) {
      EXPECT_EQ(ClassOf(surface), QK_CLASS_cyl);
      EXPECT_EQ(origin, 1);
    }
  }
}

TEST(MeshFaces, KeepsEveryTargetFaceOfABodyWithoutMeshes) {
  const Tag block = MakeBlock(0.01);
  QIM_TopolOptimise operation;
  ASSERT_EQ(operation.SetArguments(1, &block, nullptr), QMR_ERROR_no_errors);
  std::vector<Tag> candidates;
  EXPECT_TRUE(operation.ExcludeMeshBlendFaces(operation.target_faces(), candidates));
  // Equal as vectors, so the order of the target faces is kept too.
  EXPECT_EQ(candidates, operation.target_faces());
  std::set<Tag> refit;
  // This tolerance is wide enough for the mesh cylinder above, so the empty set is due to the
  // faces and not to a tight limit.
  EXPECT_TRUE(operation.RefitMeshFaces(candidates, refit, 1e-4));
  EXPECT_TRUE(refit.empty());
}

}  // namespace
}  // namespace qmr
