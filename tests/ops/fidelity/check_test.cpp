// Testing a model against its test points.
#include "tests/ops/fidelity/fidelity_calls.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/face_splits.h"
#include "tests/support/models.h"

namespace support {
namespace {

using namespace testing;
using qmr::IsAt;
using qmr::Vector3;

auto OffModel(Tag entity, int id, const Vector3& foot, const Vector3& point) {
  // FieldsAre goes by the order of the record's fields: kind, entity, id, the nearest place on the
  // model, the application's point. The foot is computed, so it gets a tolerance of its own.
  return FieldsAre(QMR_BODY_infidelity_off_model, entity, id, IsAt(foot, 1e-9), IsAt(point));
}
auto Missing(Tag entity) {
  // Missing information has no point to tell of, so the id is -1 and both positions are at the
  // origin.
  return FieldsAre(QMR_BODY_infidelity_missing_info, entity, -1, IsAt({}), IsAt({}));
}
auto Of(const Vector3& point) {
  // Looks at the application's point alone, for the cases where that is enough to tell the
  // deviations apart.
  return Field(&QMR_BODY_check_fidelity_r_t::application_position, IsAt(point));
}

class FidelityCheck : public Test {
 protected:
  // A point on one vertical line through the block, which spans z from 0 to 0.01. Above(0) lies on
  // the bottom and Above(0.01) on the top; a negative z is below the block.
  static Vector3 Above(double z) { return {0.004, 0.006, z}; }

  const Tag block_ = MakeBlock(0.01);
  // Relies on the order in which MakeBlock's faces are listed: the expectations below need face 4
  // at z = 0 and face 5 at z = 0.01.
  const Tag bottom_ = FacesOf(block_)[4], top_ = FacesOf(block_)[5];
};

TEST_F(FidelityCheck, PassesGeneratedPoints) {
  for (const Tag body :
       {block_, MakeCone(0, 0.01, 0.5), MakeTorus(0.02, 0.01), MakeDrilledBlock(0.01, 0.002)}) {
    GenerateOnAll(body);
    EXPECT_THAT(Check(body, {.report_missing = true}), IsEmpty());
  }
}

TEST_F(FidelityCheck, KeepsTheDeviationsAskedFor) {
  // The bottom's points deviate by 0.1, 0 and 0.2, and the top's by 0.09, 0.39 and 0. Hence the
  // first is Above(-0.1), the worst Above(0.4), and the worst of each face Above(-0.2) and
  // Above(0.4).
  Attach(bottom_, 1, {Above(-0.1), Above(0), Above(-0.2)});
  Attach(top_, 2, {Above(0.1), Above(0.4), Above(0.01)});
  EXPECT_THAT(Check(block_, {QMR_BODY_find_infidelity_first}),
              ElementsAre(OffModel(bottom_, 1, Above(0), Above(-0.1))));
  EXPECT_THAT(Check(block_, {QMR_BODY_find_infidelity_worst}),
              ElementsAre(OffModel(top_, 2, Above(0.01), Above(0.4))));
  EXPECT_THAT(Check(block_, {QMR_BODY_find_infidelity_worst_of_each}),
              ElementsAre(Of(Above(-0.2)), Of(Above(0.4))));
  EXPECT_THAT(Check(block_),
              ElementsAre(Of(Above(-0.1)), Of(Above(-0.2)), Of(Above(0.1)), Of(Above(0.4))));
  EXPECT_THAT(Check(top_), SizeIs(2));
  // The points are on faces, so a check limited to edges finds nothing, and missing information is
  // not asked for.
  EXPECT_THAT(Check(block_, {.topology_class = QK_CLASS_edge}), IsEmpty());

  // The worst deviation takes the place of a lesser one, never of missing information.
  const Tags faces = FacesOf(block_);
  // The four sides have no points and are reported first. Then the bottom's 0.2 is replaced by the
  // top's 0.39, which gives five records and not six.
  Infidelities found = Check(block_, {.find = QMR_BODY_find_infidelity_worst,
                                      .report_missing = true,
                                      .topology_class = QK_CLASS_face});
  ASSERT_THAT(found, ElementsAre(Missing(faces[0]), Missing(faces[1]), Missing(faces[2]),
                                 Missing(faces[3]), Of(Above(0.4))));

  EXPECT_OK(QMR_BODY_check_fidelity_r_f(&found.back()));
  // A released record reads as zero in each field.
  EXPECT_THAT(found.back(), FieldsAre(0, 0, 0, IsAt({}), IsAt({})));
}

TEST_F(FidelityCheck, FollowsAFaceThatIsSplit) {
  GenerateOnAll(block_);
  // The points are in opposite corners, so the cut at the middle of u falls between them whichever
  // side u runs along, and each half has one to keep.
  Attach(top_, -5, {{0.001, 0.001, 0.01}, {0.009, 0.009, 0.01}});
  const Tags old_vertices = VerticesOf(block_);
  const QK_UVBOX_t box = Ask(QK_FACE_find_uvbox, top_);
  SplitFace(top_, QK_direction_u, (box.u_low + box.u_high) / 2);

  // The new vertices stand for nothing that the application knows; the new edge is excused.
  const Infidelities found = Check(block_, {.report_missing = true});
  ASSERT_THAT(found, SizeIs(2));
  for (const auto& infidelity : found) {
    // The matcher is built from the record's own tag, so it tests the kind, the id and the
    // positions; the next expectation tests the tag.
    EXPECT_THAT(infidelity, Missing(infidelity.quendrite_tag));
    EXPECT_THAT(infidelity.quendrite_tag,
                AllOf(AnyOfArray(VerticesOf(block_)), Not(AnyOfArray(old_vertices))));
  }
}

TEST_F(FidelityCheck, MeasuresToTheFaceItsTolerantEdgesOrItsSurface) {
  // In the bottom's plane, but 1e-4 outside its edge at y = 0. It is therefore off the face, yet
  // on the surface.
  const Vector3 beside{0.005, -1e-4, 0};
  Attach(bottom_, 1, {beside});
  EXPECT_THAT(Check(block_), ElementsAre(OffModel(bottom_, 1, {0.005, 0, 0}, beside)));
  EXPECT_THAT(Check(block_, {.geometric = true}), IsEmpty());
  int n_new_edges;
  // A precision of 2e-4 is wider than the gap of 1e-4, so the point now falls within the tolerant
  // edge.
  ASSERT_OK(QK_EDGE_set_precision(EdgeNear(block_, beside), 2e-4, &n_new_edges, nullptr));
  EXPECT_THAT(Check(block_), IsEmpty());
}

TEST_F(FidelityCheck, MeasuresAFaultyFaceByItsSurface) {
  // The first point is outside the face but on its plane; the second is 0.1 off both. Measuring by
  // the surface must report just the second, and name the surface as the entity.
  Attach(bottom_, 1, {{0.02, 0, 0}, Above(0.1)});
  ShiftVertex(VerticesOf(bottom_).front(), {0, 0, 1e-3});
  EXPECT_THAT(Check(block_),
              ElementsAre(OffModel(Ask(QK_FACE_ask_surf, bottom_), 1, Above(0), Above(0.1))));
}

TEST_F(FidelityCheck, ExcusesAPointNearestToACurveAtItsVertex) {
  const Tag edge = EdgeNear(block_, {0.005, 0, 0});
  // Both points are 1e-4 from the edge's line. The first is nearest to it at the vertex at the
  // origin and is excused; the second is nearest at the middle and is reported.
  Attach(edge, 1, {{0, 1e-4, 0}, {0.005, 1e-4, 0}});
  EXPECT_THAT(Check(edge, {.geometric = true}), ElementsAre(Of({0.005, 1e-4, 0})));
}

TEST_F(FidelityCheck, MeasuresThePointsThatLackParameters) {
  Attach(bottom_, 1, {Above(0), Above(0), Above(-0.1)});
  // Three numbers cannot give a u and a v to each of three points, so they must be ignored. Were
  // they used, the nines would put even the two points on the face far from where they are.
  const double too_few[] = {9, 9, 9};
  ASSERT_OK(QK_ATTRIB_set_named_doubles(qmr::AskFidelityAttributes(bottom_).front(),
                                        "test_parameters", 3, too_few));
  EXPECT_THAT(Check(block_), ElementsAre(Of(Above(-0.1))));
  EXPECT_THAT(InfoOf(bottom_)->parameters, IsEmpty());
}

TEST_F(FidelityCheck, FailsWhereThereIsNothingToMeasure) {
  Attach(bottom_, 1, {Above(0)});
  StripGeometry(bottom_);
  const auto for_body = QMR_BODY_check_fidelity_o_default();
  const auto for_topol = QMR_TOPOL_check_fidelity_o_default();
  for (const bool of_body : {true, false}) {
    int count = 1;
    // Both outputs start out non-empty, so the last expectation shows that a failing call clears
    // them and does not just leave them alone.
    QMR_BODY_check_fidelity_r_t result, *results = &result;
    EXPECT_EQ(of_body ? QMR_BODY_check_fidelity(block_, &for_body, &count, &results)
                      : QMR_TOPOL_check_fidelity(bottom_, &for_topol, &count, &results),
              QMR_ERROR_kernel_mild);
    EXPECT_TRUE(count == 0 && !results) << of_body;
  }
}

// Parameters would excuse a point that lies on the surface beside its face.
void ForgetParameters(Tag body) {
  for (const Tags& topols : {FacesOf(body), EdgesOf(body)}) {
    for (const Tag topol : topols) {
      // Storing an empty list drops the parameters and keeps the points. front() needs an
      // attribute on each face and edge, so points must be generated first.
      EXPECT_OK(QK_ATTRIB_set_named_doubles(qmr::AskFidelityAttributes(topol).front(),
                                            "test_parameters", 0, nullptr));
    }
  }
}

// Moves the face's surface along its normal somewhere in the face.
void MoveSurface(Tag face, double distance) {
  Tag surf, transform, moved;
  QK_LOGICAL_t sense;
  QK_VECTOR_t position, normal;
  QK_UV_t uv;
  ASSERT_OK(QK_FACE_ask_oriented_surf(face, &surf, &sense));
  // Wanted for its uv, a place inside the face; the next call writes over position.
  ASSERT_OK(QK_FACE_find_interior_vec(face, nullptr, &position, &uv));
  ASSERT_OK(QK_SURF_eval_with_normal(surf, uv, 0, 0, QK_LOGICAL_false, &position, &normal));
  const QK_VECTOR_t by = distance * Vector3(normal);
  // The translation is in the fourth column. With a normal of (0, 0, 1), a distance of d moves the
  // surface by d along z.
  const QK_TRANSF_sf_t form{{{1, 0, 0, by.x}, {0, 1, 0, by.y}, {0, 0, 1, by.z}, {0, 0, 0, 1}}};
  ASSERT_OK(QK_TRANSF_create(&form, &transform));
  ASSERT_OK(QK_GEOM_transform_2(1, &surf, transform, nullptr, &moved));
  // The old sense is passed on, so the face keeps its orientation on the moved surface.
  SwapSurface(face, moved, sense);
}

TEST(FidelityOfRealModels, HoldsUntilASurfaceIsMoved) {
  for (const std::string& model : ModelsIn("solids")) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveBodies(model).front();
    GenerateOnAll(body);
    EXPECT_THAT(Check(body, {.report_missing = true}), SizeIs(0));
    ForgetParameters(body);
    // Checked again without parameters, so that the points have to hold by their positions alone
    // before the surface is moved.
    EXPECT_THAT(Check(body), SizeIs(0));

    const Tag face = std::ranges::max(FacesOf(body), {}, AreaOf);
    // Ten times the default tolerance, so the face's own points are clearly off its surface.
    MoveSurface(face, 10 * QMR_BODY_check_fidelity_o_default().tolerance);
    // Limited to faces and to the worst of each, so the one moved face gives one record. The move
    // can make the face faulty, and then its surface is named in its place, so either is accepted.
    EXPECT_THAT(Check(body, {.find = QMR_BODY_find_infidelity_worst_of_each,
                             .topology_class = QK_CLASS_face}),
                ElementsAre(FieldsAre(QMR_BODY_infidelity_off_model,
                                      AnyOf(face, Ask(QK_FACE_ask_surf, face)), face, _, _)));
  }
}

}  // namespace
}  // namespace support
