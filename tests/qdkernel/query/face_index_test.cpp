// Finding the faces of a body by box, through an index that outlives the calls that change it.
#include "qdkernel/query/face_index.h"

#include "qdkernel/query/boxes.h"
#include "qk/entity.h"
#include "qk/face_change.h"
#include "qk/partition.h"
#include "tests/support/builders.h"
#include "tests/support/face_splits.h"

namespace qk {
namespace {

using support::FacesOf;
using testing::ElementsAreArray;

constexpr double kSlack = 1e-6;

// What a pass over every face of the body gives.
std::vector<Face> FacesMeetingByPass(Body body, const Box3& box) {
  std::vector<Face> meeting;
  for (const Face face : body.faces()) {
    const Box3 own = BoxOf(face);
    if (!own.empty() && own.Overlaps(box, kSlack)) meeting.push_back(face);
  }
  return meeting;
}

// Asked about the box of each face and about a layer above the body, the index agrees with a pass.
void ExpectAgreesWithAPass(Tag body) {
  std::vector<Box3> boxes = {Box3{{-1, -1, 1.2}, {5, 5, 1.4}}};
  for (const Tag face : FacesOf(body)) boxes.push_back(BoxOf(Face(face)));
  for (const Box3& box : boxes) {
    ASSERT_THAT(FacesMeeting(Body(body), box, kSlack),
                ElementsAreArray(FacesMeetingByPass(Body(body), box)));
  }
}

QK_ERROR_code_t Offset(Tag face, double distance) {
  QK_TOPOL_track_r_t tracking;
  QK_TOPOL_local_r_t result;
  const QK_ERROR_code_t code =
      QK_FACE_offset_2(1, &face, &distance, 1e-5, nullptr, &tracking, &result);
  const int status = result.status;
  EXPECT_OK(QK_TOPOL_track_r_f(&tracking));
  EXPECT_OK(QK_TOPOL_local_r_f(&result));
  return code ? code : status == QK_local_ok ? QK_ERROR_none : QK_ERROR_failed;
}

// The face of the block that faces up.
Tag TopOf(Tag block) {
  for (const Tag face : FacesOf(block)) {
    if (BoxOf(Face(face)).min.z > 0.99) return face;
  }
  return QK_ENTITY_null;
}

TEST(FaceIndex, KeepsUpWithNewMovedAndRestoredFacesAndWithAnotherBody) {
  const Tag block = support::MakeDrilledBlock(1, 0.2), other = support::MakeBlock(1, {10, 0, 0});
  const std::size_t faces = FacesOf(block).size();
  ASSERT_NO_FATAL_FAILURE(ExpectAgreesWithAPass(block));
  const QK_PMARK_t start =
      support::Ask(QK_PARTITION_make_pmark, support::Ask(QK_ENTITY_ask_partition, block));

  // The top rises, and the sides grow with it, into the layer that was empty.
  ASSERT_OK(Offset(TopOf(block), 0.3));
  ASSERT_FALSE(FacesMeeting(Body(block), {{-1, -1, 1.2}, {5, 5, 1.4}}, kSlack).empty());
  ASSERT_NO_FATAL_FAILURE(ExpectAgreesWithAPass(block));

  // Asking about another body in between, and new faces.
  ASSERT_NO_FATAL_FAILURE(ExpectAgreesWithAPass(other));
  ASSERT_OK(Offset(TopOf(block), -0.2));
  ASSERT_NO_FATAL_FAILURE(ExpectAgreesWithAPass(block));
  for (const Tag face : FacesOf(block)) support::SplitFace(face, QK_direction_u, 0.5);
  ASSERT_GT(FacesOf(block).size(), faces);
  ASSERT_NO_FATAL_FAILURE(ExpectAgreesWithAPass(block));

  ASSERT_OK(QK_PMARK_goto(start));
  EXPECT_EQ(FacesOf(block).size(), faces);
  ASSERT_NO_FATAL_FAILURE(ExpectAgreesWithAPass(block));
}

}  // namespace
}  // namespace qk
