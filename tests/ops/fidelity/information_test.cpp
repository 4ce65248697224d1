// Attaching, generating, asking for and deleting test points.
#include <functional>

#include "tests/ops/fidelity/fidelity_calls.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"

namespace support {
namespace {

using namespace testing;
using qmr::IsAt;

// Each test gets its own block, with a face, an edge of that face and a vertex of that edge. The
// members are initialised in the order they are declared, and each is found from an earlier one,
// so the order must stay.
class FidelityInfo : public Test {
 protected:
  // Clears the entity first, so that what comes back was made by this call and a test can generate
  // on the same entity repeatedly. The id is always 1. If nothing was generated, value() throws
  // and the test fails there.
  static Info Generate(Tag topol, int at_least, int at_most, int version = QMR_version_latest) {
    GenerateOptions options = QMR_TOPOL_generate_fidelity_info_o_default();
    options.quantity_lower_bound = at_least;
    options.quantity_upper_bound = at_most;
    options.qmr_version = version;
    const auto this_only = QMR_TOPOL_delete_fidelity_o_default();
    EXPECT_OK(QMR_TOPOL_delete_fidelity_info(topol, &this_only));
    EXPECT_OK(QMR_TOPOL_generate_fidelity_info(topol, 1, &options));
    return InfoOf(topol).value();
  }

  const Tag block_ = MakeBlock(0.01);
  const Tag face_ = FacesOf(block_).front();
  const Tag edge_ = EdgesOf(face_).front();
  const Tag vertex_ = VerticesOf(edge_).front();
};

TEST_F(FidelityInfo, ComesBackAsItWasAttached) {
  QK_VECTOR_t points[] = {{1, 2, 3}, {4, 5, 6}};
  double parameters[] = {7, 8, 9, 10};
  const QMR_TOPOL_fidelity_info_t given{42, 2, points, parameters};
  // The two points take two parameters each on a face, one each on an edge and none on a vertex.
  // So the face returns 7 to 10, the edge 7 and 8, and the vertex nothing, although the same four
  // are passed in each time.
  for (const auto& [topol, n_parameters] : {std::pair{face_, 4}, {edge_, 2}, {vertex_, 0}}) {
    EXPECT_FALSE(InfoOf(topol));
    ASSERT_OK(QMR_TOPOL_attach_fidelity_info_2(topol, &given));
    const Info info = InfoOf(topol).value();
    EXPECT_EQ(info.id, 42);
    EXPECT_THAT(info.points, ElementsAre(IsAt(points[0]), IsAt(points[1])));
    EXPECT_THAT(info.parameters, ElementsAreArray(parameters, n_parameters));
  }
  // Info without points is still info: it keeps its id and differs from an entity that has none.
  Attach(FacesOf(block_).back(), 5, {});
  EXPECT_THAT(InfoOf(FacesOf(block_).back()), Optional(FieldsAre(5, IsEmpty(), IsEmpty())));
}

TEST_F(FidelityInfo, IsDeletedFromJustWhatIsAsked) {
  const Tag other_face = FacesOf(block_).back();
  // The order is face, edge, vertex, other face, and the expectations below read their four flags
  // in that order.
  const auto still_there = [&] {
    return std::array{InfoOf(face_).has_value(), InfoOf(edge_).has_value(),
                      InfoOf(vertex_).has_value(), InfoOf(other_face).has_value()};
  };
  // Every case starts afresh: all info is cleared, the clearing is confirmed, and each face, edge
  // and vertex is given info again. What is missing afterwards can then only be due to the one
  // deletion under test.
  const auto after_deleting = [&](Tag topol, bool only) {
    EXPECT_OK(QMR_BODY_delete_fidelity_info(block_));
    EXPECT_THAT(still_there(), Each(false));
    GenerateOnAll(block_);
    QMR_TOPOL_delete_fidelity_o_t options = QMR_TOPOL_delete_fidelity_o_default();
    options.specified_topol_only = only;
    EXPECT_OK(QMR_TOPOL_delete_fidelity_info(topol, &options));
    return still_there();
  };
  EXPECT_THAT(after_deleting(face_, true), ElementsAre(false, true, true, true));
  // Without the restriction, deletion goes down from the face to its edge and vertex but leaves
  // the other face alone. From the edge it reaches the vertex and not the face above.
  EXPECT_THAT(after_deleting(face_, false), ElementsAre(false, false, false, true));
  EXPECT_THAT(after_deleting(edge_, false), ElementsAre(true, false, false, true));
  EXPECT_THAT(after_deleting(block_, false), Each(false));
}

TEST_F(FidelityInfo, OfEarlierReleasesIsDeletedWithTheBodys) {
  // Builds an attribute definition by hand, with no fields and faces as its only owners, because
  // the current calls are not used to write this form. Deleting the body's info has to remove the
  // attribute from the face as well.
  const QK_CLASS_t owner = QK_CLASS_face;
  const QK_ATTDEF_sf_t form{
      "QMR/DIDI_FIDELITY_INFO", QK_ATTRIB_class_multiple, 1, &owner, 0, nullptr};
  Tag attdef, attribute;
  ASSERT_OK(QK_ATTDEF_create(&form, &attdef));
  ASSERT_OK(QK_ATTRIB_create_empty(face_, attdef, &attribute));
  EXPECT_OK(QMR_BODY_delete_fidelity_info(block_));
  EXPECT_FALSE(IsAlive(attribute));
}

TEST_F(FidelityInfo, IsGeneratedByDensityOrBounds) {
  // A vertex has just one place for a point, so the bounds of 5 and 9 make no difference.
  EXPECT_THAT(Generate(vertex_, 5, 9),
              FieldsAre(1, ElementsAre(IsAt(PositionOf(vertex_))), IsEmpty()));
  // Bounds of zero leave the number to the density, which gives 10 or 11 points on this edge.
  EXPECT_THAT(Generate(edge_, 0, 0).points, SizeIs(AllOf(Ge(10), Le(11))));
  EXPECT_THAT(Generate(edge_, 30, 40).points, SizeIs(AllOf(Ge(30), Le(40))));
  // The bounds are given the wrong way round at version 260000, and the number still falls between
  // 30 and 40.
  EXPECT_THAT(Generate(edge_, 40, 30, 260000).points, SizeIs(AllOf(Ge(30), Le(40))));
  EXPECT_THAT(Generate(face_, 0, 0).points, SizeIs(AllOf(Ge(12), Le(24))));
  // On a face the bounds are met only roughly: 100 to 150 may give anything from 90 to 180.
  EXPECT_THAT(Generate(face_, 100, 150).points, SizeIs(AllOf(Ge(90), Le(180))));

  const Tag bare = EdgesOf(block_).back();
  // A count with null points asks the call to work out the points itself, here three with one
  // parameter each.
  ASSERT_OK(QMR_TOPOL_attach_fidelity_info(bare, 2, 3, nullptr));
  EXPECT_THAT(InfoOf(bare), Optional(FieldsAre(2, SizeIs(3), SizeIs(3))));
}

TEST_F(FidelityInfo, FallsBackOnEvenStepsAndAGrid) {
  FailCalls("QK_CURVE_output_vectors");
  // Four points are asked for and the even steps give six. The first and last lie 0.01 apart, the
  // full length of the edge, so both ends are included.
  const Points along = Generate(edge_, 4, 4).points;
  ASSERT_THAT(along, SizeIs(6));
  EXPECT_NEAR(qmr::VectorDistance(along.front(), along.back()), 0.01, 1e-12);

  FailCalls("QK_TOPOL_facet");
  // Ten points become 16, as in a grid of 4 by 4, since 3 by 3 would give only 9. Each has two
  // parameters, hence 32. A single point falls in the middle of the face.
  EXPECT_THAT(Generate(face_, 10, 10), FieldsAre(1, SizeIs(16), SizeIs(32)));
  EXPECT_THAT(Generate(face_, 1, 1).points, ElementsAre(IsAt({0, 0.005, 0.005}, 1e-9)));

  FailCalls("QK_TOPOL_eval_mass_props");
  // The number stays in the same range as when the mass properties can be had.
  EXPECT_THAT(Generate(face_, 0, 0).points, SizeIs(AllOf(Ge(12), Le(24))));
}

TEST_F(FidelityInfo, IsTakenFromTheVerticesAndFacetsOfAMesh) {
  const Tag face = FacesOf(MakeRectangle(0.01, 0.01)).front();
  QK_ENTITY_track_r_t geom_tracking;
  QK_TOPOL_track_r_t topol_tracking;
  int n_changed;
  // This puts a mesh in place of the face's surface, so the mesh questions below only make sense
  // after it.
  ASSERT_OK(QK_TOPOL_make_facet_topol(1, &face, 1e-5, nullptr, &geom_tracking, &topol_tracking,
                                      &n_changed, nullptr));
  QK_ENTITY_track_r_f(&geom_tracking);
  const int n_vertices = Ask(QK_MESH_ask_n_mvertices, Ask(QK_FACE_ask_surf, face));
  const int n_facets = Ask(QK_MESH_ask_n_mfacets, Ask(QK_FACE_ask_surf, face));
  // One point for each mesh vertex and one for each facet: 4 vertices and 2 facets would give 6.
  // Points on a mesh carry no parameters.
  EXPECT_THAT(Generate(face, 0, 0), FieldsAre(1, SizeIs(n_vertices + n_facets), IsEmpty()));
  EXPECT_THAT(Check(face), IsEmpty());
}

TEST_F(FidelityInfo, IsNotLeftHalfWritten) {
  const GenerateOptions options = QMR_TOPOL_generate_fidelity_info_o_default();
  // Each row names the kernel function that fails, its failure, and the code the caller should
  // see. Two attribute failures are translated and QK_ERROR_failed passes through unchanged. With
  // cannot_facet the call gives up, whereas the facet failure in the fallback test still yields a
  // grid.
  for (const auto& [function, failure, code] :
       {std::tuple{"QK_ATTRIB_create_empty", QK_ERROR_wrong_class, QMR_ERROR_wrong_entity},
        {"QK_ATTRIB_create_empty", QK_ERROR_existing_attrib, QMR_ERROR_bad_sharing},
        {"QK_ATTRIB_create_empty", QK_ERROR_failed, QK_ERROR_failed},
        {"QK_ATTRIB_set_named_doubles", QK_ERROR_failed, QK_ERROR_failed},
        {"QK_TOPOL_facet", QK_ERROR_cannot_facet, QMR_ERROR_cant_generate_test_points}}) {
    FailCalls(function, failure);
    EXPECT_EQ(QMR_TOPOL_generate_fidelity_info(face_, 1, &options), code) << function;
    // Matters most when setting the doubles fails, because the attribute has been created by then
    // and must not stay behind without its data.
    EXPECT_FALSE(InfoOf(face_));
  }
  EXPECT_EQ(QMR_TOPOL_attach_fidelity_info(face_, 1, -1, nullptr), QK_ERROR_bad_value);
  // Without its curve the edge has nothing to take points from, so a count with null points cannot
  // be met.
  StripGeometry(edge_);
  EXPECT_EQ(QMR_TOPOL_attach_fidelity_info(edge_, 1, 3, nullptr),
            QMR_ERROR_cant_generate_test_points);
  EXPECT_FALSE(InfoOf(face_) || InfoOf(edge_));
}

// What the kernel refuses here is only not asked for or not deleted: the calls still succeed.
TEST_F(FidelityInfo, IsAskedForAndDeletedWithoutErrorWhateverTheKernelAnswers) {
  Attach(face_, 3, {{1, 2, 3}});
  // Starts out pointing at something, so that finding it null afterwards shows that the call wrote
  // to it.
  QMR_TOPOL_fidelity_info_t unread{}, *info = &unread;
  FailCalls("QK_ENTITY_ask_attribs");
  EXPECT_OK(QMR_TOPOL_ask_fidelity_info(face_, &info));
  EXPECT_EQ(info, nullptr);

  const auto all_of_it = QMR_TOPOL_delete_fidelity_o_default();
  const std::pair<const char*, std::function<int()>> deletes[] = {
      {"QK_PART_delete_attribs", [&] { return QMR_BODY_delete_fidelity_info(block_); }},
      {"QK_ENTITY_delete_attribs",
       [&] { return QMR_TOPOL_delete_fidelity_info(face_, &all_of_it); }}};
  for (const auto& [function, delete_fidelity] : deletes) {
    FailCalls(function);
    EXPECT_OK(delete_fidelity()) << function;
    // Asking works again here, although asking for attributes was made to fail above: InfoOf could
    // not find the info if that failure still applied.
    EXPECT_TRUE(InfoOf(face_)) << function;
  }
}

TEST_F(FidelityInfo, BadArgumentsLeaveTheOutputsAlone) {
  const auto for_body = QMR_BODY_check_fidelity_o_default();
  const auto for_topol = QMR_TOPOL_check_fidelity_o_default();
  auto negative = QMR_TOPOL_generate_fidelity_info_o_default();
  negative.quantity_upper_bound = -1;
  // These values mark the outputs as untouched. Every refused call below is handed them, and the
  // last line checks that none was overwritten.
  int count = -7;
  QMR_BODY_check_fidelity_r_t result, *results = &result;
  QMR_TOPOL_fidelity_info_t info, *infos = &info;

  EXPECT_THAT((std::vector{QMR_BODY_check_fidelity(face_, &for_body, &count, &results),
                           QMR_TOPOL_check_fidelity(block_, &for_topol, &count, &results),
                           QMR_TOPOL_ask_fidelity_info(LoopsOf(face_).front(), &infos),
                           QMR_TOPOL_attach_fidelity_info(block_, 1, 0, nullptr),
                           QMR_BODY_delete_fidelity_info(face_)}),
              Each(QMR_ERROR_wrong_entity));
  // A surface is no topology at all, so the code is the kernel's own, unlike for the loop above,
  // which is topology of an unsuitable class.
  EXPECT_EQ(QMR_TOPOL_ask_fidelity_info(Ask(QK_FACE_ask_surf, face_), &infos),
            QK_ERROR_wrong_class);
  EXPECT_THAT((std::vector{QMR_BODY_check_fidelity(block_, nullptr, &count, &results),
                           QMR_BODY_check_fidelity(block_, &for_body, nullptr, &results),
                           QMR_TOPOL_check_fidelity(face_, nullptr, &count, &results),
                           QMR_TOPOL_check_fidelity(face_, &for_topol, &count, nullptr),
                           QMR_TOPOL_ask_fidelity_info(face_, nullptr),
                           QMR_TOPOL_attach_fidelity_info_2(face_, nullptr),
                           QMR_TOPOL_delete_fidelity_info(face_, nullptr),
                           QMR_TOPOL_generate_fidelity_info(face_, 1, nullptr),
                           QMR_TOPOL_generate_fidelity_info(face_, 1, &negative)}),
              Each(QMR_ERROR_bad_value));
  // An unknown layout, a version of no form and one too old: each call with options refuses them.
  for (const auto& [layout, version, code] :
       {std::tuple{3, 0, QMR_ERROR_bad_value},
        {2, 5, QMR_ERROR_invalid_version},
        {2, 200000, QMR_ERROR_unsupported_version}}) {
    // Starts from fresh defaults for each row, so the layout and the version are the only things
    // that can be refused. The last two rows keep layout 2, which leaves the version as the cause.
    auto body_check = QMR_BODY_check_fidelity_o_default();
    auto topol_check = QMR_TOPOL_check_fidelity_o_default();
    auto deletion = QMR_TOPOL_delete_fidelity_o_default();
    auto generation = QMR_TOPOL_generate_fidelity_info_o_default();
    body_check.o_t_version = topol_check.o_t_version = deletion.o_t_version =
        generation.o_t_version = layout;
    body_check.qmr_version = topol_check.qmr_version = deletion.qmr_version =
        generation.qmr_version = version;
    EXPECT_THAT((std::vector{QMR_BODY_check_fidelity(block_, &body_check, &count, &results),
                             QMR_TOPOL_check_fidelity(face_, &topol_check, &count, &results),
                             QMR_TOPOL_delete_fidelity_info(face_, &deletion),
                             QMR_TOPOL_generate_fidelity_info(face_, 1, &generation)}),
                Each(code))
        << layout << " " << version;
  }
  // The refused attach and generate calls must not have left info on the face either.
  EXPECT_FALSE(InfoOf(face_));
  EXPECT_TRUE(count == -7 && results == &result && infos == &info);
}

}  // namespace
}  // namespace support
