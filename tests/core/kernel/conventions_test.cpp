/*
 * Checks the conventions that the kernel wrappers share: which code a null or dead tag gives, what
 * the outputs hold after a failure, and how far a walk over a list gets. It also covers the angle
 * test for vectors and the collection of sub-entities by class. Outputs are filled with stale
 * values first, so that each check proves they were written.
 */
#include "core/kernel/conventions.h"

#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "qk/primitives.h"
#include "tests/support/builders.h"

namespace qmr {
namespace {

using support::Tags;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(Conventions, NullAndDeadTagsLeaveTheOutputsPreset) {
  const Tag dead = support::MakePoint({});
  ASSERT_OK(ToQKApi::DeleteEntity(dead));
  for (const auto& [tag, code] : {std::pair(kNullTag, QMR_ERROR_unsuitable_entity),
                                  std::pair(dead, QK_ERROR_not_an_entity)}) {
    Tag surf = 7;
    Tags faces = {7};
    QK_CLASS_t entity_class = 7;
    bool is_open = false, is_entity = true;
    EXPECT_EQ(ToQKApi::Face::AskSurf(tag, surf), code);
    EXPECT_EQ(ToQKApi::Edge::AskFaces(tag, faces), code);
    EXPECT_EQ(ToQKApi::AskClass(tag, entity_class), code);
    EXPECT_EQ(ToQKApi::Edge::HasFirstTypeToken3650(tag, is_open), code);
    EXPECT_EQ(ToQKApi::DeleteEntity(tag), code);
    // Whether a tag is alive is the very question here, so a dead tag gives a plain no and not an
    // error.
    EXPECT_OK(ToQKApi::IsEntityBool(tag, is_entity));
    // The flag for an open edge is preset to true, unlike the others, which go to null or false.
    EXPECT_EQ(std::tuple(surf, entity_class, is_open, is_entity),
              std::tuple(kNullTag, QK_CLASS_null, true, false));
    EXPECT_THAT(faces, IsEmpty());
  }
}

TEST(Conventions, AWalkKeepsWhatItFoundBeforeItsFirstFailure) {
  const Tag block = support::MakeBlock(1), point = support::MakePoint({});
  std::vector<QK_CLASS_t> classes;
  // The walk stops at the null tag: the body's class is kept, and the point behind it is not
  // reached.
  EXPECT_EQ(ToQKApi::AskClasses(Tags{block, kNullTag, point}, classes),
            QMR_ERROR_unsuitable_entity);
  EXPECT_THAT(classes, ElementsAre(QK_CLASS_body));

  // Deletion passes over the null tag and the repeated point, and still gets to the block at the
  // end.
  EXPECT_OK(ToQKApi::DeleteEntities(Tags{kNullTag, point, point, block}));
  EXPECT_FALSE(support::IsAlive(block) || support::IsAlive(point));
}

TEST(Conventions, VectorsAreParallelWithinTheAngleOrWhenOneIsZero) {
  const Vector3 x{1, 0, 0}, tilted{2, 0.02, 0}, zero{};
  // Opposite directions count as parallel. The tilted vector is off by about 0.02 / 2 = 0.01
  // radians, so 0.011 accepts it and 0.009 does not. A zero vector is parallel to anything, even
  // at angle 0.
  for (const auto& [a, b, angle, parallel] :
       {std::tuple{x, Vector3{-3, 0, 0}, 0.0, true}, {x, tilted, 0.0, false},
        {x, tilted, 0.011, true}, {x, tilted, 0.009, false}, {zero, tilted, 0.0, true}}) {
    bool found = !parallel;
    EXPECT_OK(ToQKApi::IsParallelWithin(a, b, angle, found));
    EXPECT_EQ(found, parallel) << angle;
  }
}

TEST(Conventions, SubEntitiesAreCollectedByClass) {
  const Tag block = support::MakeBlock(1);
  const Tag shell = support::ShellsOf(block)[0], face = support::FacesOf(block)[0],
            edge = support::EdgesOf(block)[0];
  Tag acorn = kNullTag;
  // A body made from a lone point gives a shell without faces.
  ASSERT_OK(QK_POINT_make_minimum_body(support::MakePoint({1, 2, 3}), &acorn));
  const Tag faceless_shell = support::ShellsOf(acorn)[0];
  // Each of the six faces has four fins, which makes 24. The disc's closed edge has no vertex, and
  // that is a success with an empty set. Asking upwards, from edge to face, is a bad value, while
  // a region is refused by its class.
  const std::tuple<Tag, QK_CLASS_t, size_t, int> cases[] = {
      {block, QK_CLASS_fin, 24, 0},
      {shell, QK_CLASS_vertex, 8, 0},
      {shell, QK_CLASS_face, 6, 0},
      {shell, QK_CLASS_fin, 24, 0},
      {face, QK_CLASS_face, 1, 0},
      {face, QK_CLASS_fin, 4, 0},
      {edge, QK_CLASS_vertex, 2, 0},
      {support::EdgesOf(support::MakeDisc(1))[0], QK_CLASS_vertex, 0, 0},
      {edge, QK_CLASS_face, 0, QK_ERROR_bad_value},
      {faceless_shell, QK_CLASS_shell, 0, QK_ERROR_bad_value},
      {support::RegionsOf(block)[0], QK_CLASS_face, 0, QK_ERROR_wrong_class}};
  for (const auto& [topol, wanted, count, code] : cases) {
    // The stale tag must vanish in the failing cases too, where a count of 0 is expected.
    std::set<Tag> entities = {7};
    EXPECT_EQ(ToQKApi::Topol::CollectSubEntities(topol, wanted, entities), code);
    EXPECT_EQ(entities.size(), count) << wanted;
  }

  Tag only_face = kNullTag;
  // Six faces are refused; the disc below has exactly one.
  EXPECT_EQ(ToQKApi::Body::AskOnlyFace(block, only_face), QMR_ERROR_unsuitable_entity);
  EXPECT_OK(ToQKApi::Body::AskOnlyFace(support::MakeDisc(1), only_face));
}

}  // namespace
}  // namespace qmr
