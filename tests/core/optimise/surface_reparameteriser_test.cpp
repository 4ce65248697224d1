// Which faces the kernel is asked to reparameterise, and in which groups.
#include <gmock/gmock.h>

#include "core/optimise/surface_reparameteriser.h"
#include "tests/support/builders.h"
#include "tests/support/face_splits.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

// Two faces on one B-surface that is bent along u.
Tags FacesOnOneBSurface() {
  // The middle row is lifted by 0.002 between two rows at height 0, so u bends while v stays
  // straight.
  const Tag surface = MakeSplineSurface({{{0, 0, 0}, {0, 0.01, 0}},
                                         {{0.01, 0, 0.002}, {0.01, 0.01, 0.002}},
                                         {{0.03, 0, 0}, {0.03, 0.01, 0}}});
  Tags faces = FacesOf(SheetOn(surface));
  // The split returns the faces it made, and the first face stays valid. Both parts are needed in
  // the list, since they share the surface.
  const Tags made = SplitFace(faces[0], QK_direction_u, 0.5);
  faces.insert(faces.end(), made.begin(), made.end());
  return faces;
}

TEST(SurfaceReparameteriser, TakesTheFacesOfOneBSurfaceTogetherAndNoPlanes) {
  ScopedOperation operation;
  const Tags planes = FacesOf(MakeBlock(0.01));
  const Tags curved = FacesOnOneBSurface();
  ASSERT_EQ(curved.size(), 2u);
  SurfaceReparameteriser reparameteriser(true, true, true, true);
  std::vector<Tag> faces = planes;
  // Only one of the two curved faces is handed over, which lets the group below show whether its
  // twin is drawn in.
  faces.push_back(curved[0]);
  reparameteriser.CollectCandidates(faces);
  EXPECT_THAT(reparameteriser.candidates(), testing::ElementsAre(curved[0]));
  std::vector<Tag> group;
  // The group is taken from the candidates collected before, not from all faces on the surface, so
  // curved[1] stays out.
  reparameteriser.CollectGroup(curved[0], group);
  EXPECT_THAT(group, testing::ElementsAre(curved[0]));

  std::vector<Tag> reparameterised, failed;
  // A new object, so that the candidates collected above play no part in the run.
  SurfaceReparameteriser all(true, true, true, true);
  EXPECT_TRUE(all.Run(curved, reparameterised, failed));
  EXPECT_THAT(reparameterised, UnorderedElementsAreArray(curved));
  EXPECT_THAT(failed, IsEmpty());
}

TEST(SurfaceReparameteriser, LeavesOutTheClassesThatAreSwitchedOff) {
  ScopedOperation operation;
  // Only the first flag differs from the test above, where a face of the same kind was taken, so
  // that flag alone keeps these faces out.
  SurfaceReparameteriser offsets_only(false, true, true, true);
  offsets_only.CollectCandidates(FacesOnOneBSurface());
  EXPECT_THAT(offsets_only.candidates(), IsEmpty());
}

}  // namespace
}  // namespace qmr
