// The choice of simpler surfaces for faces, which are recorded on the faces and not yet put there.
#include <gmock/gmock.h>

#include "core/optimise/face_surfaces.h"
#include "core/optimise/topol_optimise.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/tolerances.h"
#include "core/solver/attributes/solver_attributes.h"
#include "qk/tokens.h"
#include "tests/support/face_splits.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;

bool HasRecord(Tag face) {
  Tag surface = kNullTag;
  bool sense = true;
  return ASolverFaceSimpSurfAttrib(face).Ask(surface, sense, nullptr);
}

// One spline surface under two faces: bent where u is below a half, flat beyond it.
struct HalfFlatSheet {
  Tag surface = MakeSplineSurface({{{0, 0, 0.001}, {0, 0.005, 0.004}, {0, 0.01, 0.001}},
                                   {{0.01, 0, 0}, {0.01, 0.005, 0}, {0.01, 0.01, 0}},
                                   {{0.02, 0, 0}, {0.02, 0.005, 0}, {0.02, 0.01, 0}}});
  Tag sheet = SheetOn(surface);
  Tags halves = [&] {
    Tags faces = FacesOf(sheet);
    const Tags made = SplitFace(faces[0], QK_direction_u, 0.5);
    faces.insert(faces.end(), made.begin(), made.end());
    return faces;
  }();
};

class FaceSurfaceChoice : public testing::Test {
 protected:
  FaceSurfaceChoice() {
    simplifier_.class_mask = kMaskBSurf | kMaskSwept | kMaskSpun | kMaskOffset;
    SetSimplifyTolerance(1e-5);
  }

  ScopedOperation operation_;
  QIM_GeomSimplifier simplifier_{kLatestVersion};
  HalfFlatSheet part_;
  FaceSimplification run_{simplifier_, true, 0.03, part_.sheet};
};

TEST_F(FaceSurfaceChoice, RecordsAPlaneOnTheFlatFaceOnly) {
  ASSERT_EQ(part_.halves.size(), 2u);
  std::set<Tag> recorded;
  bool succeeded = true;
  SimplifySurfaceFaces(run_, part_.surface, {}, {}, kBlendNeighbourToleranceFactor, recorded,
                       succeeded, false);
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(recorded.size(), 1u);
  EXPECT_EQ(std::ranges::count_if(part_.halves, HasRecord), 1);
}

// A family is given surfaces all together or not at all, also where the surface that fails has
// faces with records already.
TEST_F(FaceSurfaceChoice, LeavesNoRecordOnAFamilyThatFails) {
  SimplifyOffsetFamily(run_, {part_.surface}, {}, {}, kBlendNeighbourToleranceFactor);
  for (Tag face : part_.halves) EXPECT_FALSE(HasRecord(face)) << face;
}

}  // namespace
}  // namespace qmr
