/*
 * Checks the evaluators that read directions, axes and radii from surfaces, and the grouping that
 * decides which value may take which. An evaluator first collects its values under ids; comparing,
 * merging and solving then look those ids up, so an id that was not collected compares as unknown.
 * The grouping turns near values into a directed graph and equal values into classes, then picks
 * representatives and anchors from them. Each test sets the shared solver tolerances before
 * collecting or relies on no tolerance of its own.
 */
#include <array>
#include <functional>

#include <gmock/gmock.h>

#include "core/frame/version.h"
#include "core/math/containers/box_tree.h"
#include "core/solver/evaluators/property_evaluators.h"
#include "core/solver/evaluators/value_groups.h"
#include "core/solver/properties/surface_properties.h"
#include "core/solver/relations/relation.h"
#include "qdkernel.h"
#include "tests/support/failing_calls.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::UnorderedElementsAre;

constexpr double kTolerance = 1e-4;
constexpr Vector3 kX{1, 0, 0}, kZ{0, 0, 1};

Tag Make(const AnalyticSurface& form) {
  const Tag surface = CreateSurface(form);
  EXPECT_NE(surface, kNullTag);
  return surface;
}
// The axis is normalised here, so a test can write a slight tilt as {1e-6, 0, 1}.
Tag Cylinder(const Vector3& location, const Vector3& axis, double radius) {
  return Make({QK_CLASS_cyl, location, VectorUnit(axis), VectorPerpendicular(axis), radius});
}
Tag Torus(double major, double minor) { return Make({QK_CLASS_torus, {}, kZ, kX, major, minor}); }
AnalyticSurface Form(Tag surface) { return AnalyticSurface::Ask(surface).value(); }

TEST(PropertyEvaluators, GiveATorusAValueForEachOfItsRadii) {
  SetSolverTolerances(kTolerance, 0);
  // The ring has outer radius 10 + 2 = 12 and inner radius 10 - 2 = 8. The horn's outer radius is
  // 4 and its inner one 0, so it has no inner value.
  const Tag ring = Torus(10, 2), horn = Torus(2, 2);
  const Tag sphere = Make({QK_CLASS_sphere, {}, kZ, kX, 3});
  const Tag cone = Make({QK_CLASS_cone, {}, kZ, kX, 2, 0, kPi / 6});
  // Cylinders of the radii that the tori's values should equal.
  std::vector<Tag> probes;
  for (const double radius : {2.0, 4.0, 8.0, 12.0}) probes.push_back(Cylinder({}, kZ, radius));

  ScaleEvaluator evaluator(0);
  // Ids come out in the order of the surfaces, and the indices below depend on it: 0 to 2 are the
  // ring, 3 and 4 the horn, 5 the sphere.
  std::vector<Tag> surfaces{ring, horn, sphere, cone};
  surfaces.insert(surfaces.end(), probes.begin(), probes.end());
  std::vector<Tag> ids;
  ASSERT_TRUE(evaluator.CollectValues(surfaces, ids));
  // Three for the ring, two for the horn, the sphere's own tag, none for the cone.
  ASSERT_THAT(ids, SizeIs(3 + 2 + 1 + probes.size()));
  EXPECT_EQ(ids[5], sphere);
  // A torus's ids are not surface tags, so their values are shown by finding the cylinder of equal
  // radius.
  const auto equal = [&](Tag id, Tag probe) {
    return evaluator.CompareValues(id, probe) == ValueComparison::kEqual;
  };
  EXPECT_TRUE(equal(ids[0], probes[0]));  // minor 2
  EXPECT_TRUE(equal(ids[1], probes[3]));  // outer 12
  EXPECT_TRUE(equal(ids[2], probes[2]));  // inner 8
  EXPECT_TRUE(equal(ids[3], probes[0]));  // minor 2
  EXPECT_TRUE(equal(ids[4], probes[1]));  // outer 4
  for (const Tag id : {ids[0], ids[1], ids[2]}) {
    EXPECT_TRUE(evaluator.IsDerivedId(id));
    EXPECT_FALSE(evaluator.IsPrimaryId(id));
  }
  Tag surface = kNullTag;
  int slot = -1;
  // A derived id leads back to its surface and to the slot of the radius it stands for.
  ASSERT_TRUE(evaluator.MapToGroup(ids[2], surface, slot));
  EXPECT_EQ(surface, ring);
  EXPECT_EQ(slot, ScaleEvaluator::kInner);
  std::vector<Tag> list;
  evaluator.AddToList(horn, list);
  // The list keeps three places in the order minor, outer, inner, with a null tag where the horn
  // has no value.
  EXPECT_THAT(list, ElementsAre(ids[3], ids[4], kNullTag));
  // This tag was not collected, so there is no value to compare.
  EXPECT_EQ(evaluator.CompareValues(sphere, 999999), ValueComparison::kUnknown);

  // Before release 16.0 a cone has a radius too.
  ScaleEvaluator older(150000);
  // The ids of the earlier collection are replaced, not added to.
  ASSERT_TRUE(older.CollectValues({cone}, ids));
  EXPECT_THAT(ids, ElementsAre(cone));
}

TEST(PropertyEvaluators, JoinOnlyExactlyParallelAxesIntoOneLine) {
  SetSolverTolerances(kTolerance, 0);
  const Tag bore = Cylinder({0, 0, 0}, kZ, 5);
  const Tag coaxial = Cylinder({0, 0, 7}, kZ, 6);
  const Tag shifted = Cylinder({1e-6, 0, 3}, kZ, 5);
  const Tag tilted = Cylinder({0, 0, 0}, {1e-6, 0, 1}, 5);
  const Tag plane = Make({QK_CLASS_plane, {}, kZ, kX});
  const Tag sphere = Make({QK_CLASS_sphere, {}, kZ, kX, 3});
  LocationEvaluator location(0);
  std::vector<Tag> ids;
  ASSERT_TRUE(location.CollectValues({bore, coaxial, shifted, tilted, plane, sphere}, ids));
  // A plane and a sphere have no axis line, so they give no location value.
  EXPECT_THAT(ids, ElementsAre(bore, coaxial, shifted, tilted));
  // These differ by 7 along the axis and by 1 in radius, neither of which matters to the position
  // of the axis.
  EXPECT_EQ(location.CompareValues(bore, coaxial), ValueComparison::kEqual);
  EXPECT_EQ(location.CompareValues(bore, shifted), ValueComparison::kNear);
  // The factor scales the tolerance: 1e-4 * 1e-3 = 1e-7, which is less than the 1e-6 between the
  // axes.
  EXPECT_EQ(location.CompareValuesWithin(bore, shifted, 1e-3), ValueComparison::kApart);
  // The two axes meet at the origin, but a tilt of 1e-6 is enough to keep them from being one
  // line.
  EXPECT_EQ(location.CompareValues(bore, tilted), ValueComparison::kApart);

  Tag made = kNullTag;
  // Values that are already equal need no new surface, so the merge reports false and leaves a
  // null tag.
  EXPECT_FALSE(location.MergeValues(coaxial, bore, made, nullptr));
  EXPECT_EQ(made, kNullTag);
  ASSERT_TRUE(location.MergeValues(shifted, bore, made, nullptr));
  // The bore's axis is the z axis, so this cross product is the distance of the new location from
  // it.
  EXPECT_LT(VectorLength(VectorCross(Form(made).location, kZ)), 1e-12);
  EXPECT_EQ(Form(made).radius, 5);

  NormalEvaluator normal(0);
  const Tag flipped = Make({QK_CLASS_plane, {0, 0, 4}, -kZ, kX});
  ASSERT_TRUE(normal.CollectValues({plane, flipped, sphere, tilted}, ids));
  EXPECT_THAT(ids, ElementsAre(plane, flipped, tilted));
  // Opposite normals count as the same direction.
  EXPECT_EQ(normal.CompareValues(plane, flipped), ValueComparison::kEqual);
  EXPECT_EQ(normal.CompareValues(plane, tilted), ValueComparison::kNear);
  // The kinds of surface may differ: here a cylinder takes the direction of a plane.
  ASSERT_TRUE(normal.MergeValues(tilted, plane, made, nullptr));
  EXPECT_LT(VectorLength(VectorCross(Form(made).axis, kZ)), 1e-15);
  // The zero vector stands for no direction.
  EXPECT_EQ(normal.AskDirection(sphere), Vector3{});

  // Either sense of a direction finds the other, the reverse under the negated tag; the tilted
  // cylinder lies beyond the search.
  BoxTree index;
  ASSERT_TRUE(normal.ClusterValues(index));
  std::vector<Tag> found;
  ASSERT_TRUE(index.FindOverlapping(plane, found, 1e-7));
  EXPECT_THAT(found, UnorderedElementsAre(-flipped));
  ASSERT_TRUE(location.ClusterValues(index));
  ASSERT_TRUE(index.FindOverlapping(-bore, found, 1e-7));
  // The shifted cylinder is found although its axis is 1e-6 aside and the search reaches 1e-7, so
  // a hit is a candidate that still has to be compared.
  EXPECT_THAT(found, UnorderedElementsAre(-coaxial, -shifted));

  normal.Reset();
  // Reset forgets the values, though the surfaces themselves still exist.
  EXPECT_EQ(normal.AskDirection(plane), Vector3{});
  EXPECT_EQ(normal.CompareValues(plane, flipped), ValueComparison::kUnknown);
}

TEST(PropertyEvaluators, TakeTheNearRadiiOfATorus) {
  SetSolverTolerances(kTolerance, 0);
  const Tag torus = Torus(10, 2);
  const Tag tube = Cylinder({}, kZ, 2.00001);
  const Tag outer = Cylinder({}, kZ, 12.00002);
  const Tag far = Cylinder({}, kZ, 8.5);
  ScaleEvaluator evaluator(0);
  std::vector<Tag> ids;
  ASSERT_TRUE(evaluator.CollectValues({torus, tube, outer, far}, ids));
  Tag made = kNullTag;
  // Minor and outer radius both near: the tube sets the minor, and the outer radius the major.
  ASSERT_TRUE(evaluator.SolveValues(torus, {tube, outer, kNullTag}, made, nullptr));
  EXPECT_NEAR(Form(made).minor_radius, 2.00001, 1e-12);
  EXPECT_NEAR(Form(made).radius, 10.00001, 1e-12);
  // Targets beyond the tolerance make nothing.
  EXPECT_FALSE(evaluator.SolveValues(torus, {kNullTag, kNullTag, far}, made, nullptr));
  EXPECT_EQ(made, kNullTag);
  // A torus needs a target for each of its three slots, null where there is none; a list of two is
  // refused.
  EXPECT_FALSE(evaluator.SolveValues(torus, {tube, outer}, made, nullptr));
  EXPECT_FALSE(evaluator.SolveValues(outer, {far}, made, nullptr));
  // A cylinder takes the torus's minor radius.
  ASSERT_TRUE(evaluator.SolveValues(tube, {ids[0]}, made, nullptr));
  EXPECT_EQ(Form(made).radius, 2);
}

// What the kernel cannot read is left out of the values, and a surface that it refuses to make
// leaves the evaluator with nothing made and no success.
TEST(PropertyEvaluators, LeaveOutWhatTheKernelCannotReadOrMake) {
  SetSolverTolerances(kTolerance, 0);
  const Tag bore = Cylinder({}, kZ, 5);
  // This one is off in both position and radius, so that the location and the scale evaluator each
  // have something to change.
  const Tag shifted = Cylinder({1e-6, 0, 3}, kZ, 5.00001);
  const Tag tilted = Cylinder({}, {1e-6, 0, 1}, 5);
  LocationEvaluator location(0);
  NormalEvaluator normal(0);
  ScaleEvaluator scale(0);
  PropertyEvaluator* const evaluators[] = {&location, &normal, &scale};
  // The list starts with a tag in it, so an empty result shows that it was cleared.
  std::vector<Tag> ids{bore};
  for (const char* function : {"QK_ENTITY_ask_class", "QK_CYL_ask"}) {
    support::FailCalls(function);
    for (PropertyEvaluator* evaluator : evaluators) {
      SCOPED_TRACE(std::string(function) + ", kind " + std::to_string(int(evaluator->Kind())));
      // An unreadable surface is skipped, and the collection as a whole still succeeds.
      EXPECT_TRUE(evaluator->CollectValues({bore, shifted}, ids));
      EXPECT_THAT(ids, IsEmpty());
    }
    // The fault stays in force until it is lifted, so this must come before the next function is
    // made to fail.
    QK_DEBUG_inject_fault(nullptr);
  }

  for (PropertyEvaluator* evaluator : evaluators) {
    // The values have to be collected while the kernel works; otherwise the calls below would fail
    // for want of values and not because the surface could not be made.
    ASSERT_TRUE(evaluator->CollectValues({bore, shifted, tilted}, ids));
  }
  support::FailCalls("QK_CYL_create");
  const struct {
    const char* name;
    std::function<bool(Tag&)> make;
  } makes[] = {
      {"onto the axis",
       [&](Tag& made) { return location.MergeValues(shifted, bore, made, nullptr); }},
      {"onto the direction",
       [&](Tag& made) { return normal.MergeValues(tilted, bore, made, nullptr); }},
      {"to the radius",
       [&](Tag& made) { return scale.SolveValues(shifted, {bore}, made, nullptr); }},
  };
  for (const auto& [name, make] : makes) {
    SCOPED_TRACE(name);
    // Starting from a real tag shows that a failed call resets the result to null.
    Tag made = bore;
    EXPECT_FALSE(make(made));
    EXPECT_EQ(made, kNullTag);
  }
  QK_DEBUG_inject_fault(nullptr);
  Tag made = kNullTag;
  // The same merge succeeds once the fault is lifted, so its failure above came from creating the
  // cylinder.
  EXPECT_TRUE(location.MergeValues(shifted, bore, made, nullptr));
}

struct TorusCase {
  const char* name;
  double major, minor;
  int version;
  std::array<double, 3> targets;  // minor, outer, inner; 0 where the slot joins no group
  double new_minor, new_major;
};

TEST(PropertyEvaluators, ChooseTorusRadiiFromTheTargetsThatAreNear) {
  SetSolverTolerances(kTolerance, 0);
  // Outer and inner give minor (12.00004 - 8.00002) / 2 = 2.00001 and major (12.00004 + 8.00002) /
  // 2 = 10.00003. The horn halves 4.00002 for both radii, while before 16.1 it keeps minor 2 and
  // takes major 4.00002 - 2. With all three targets the major is outer less minor, 4.00002 -
  // 2.00001 = 2.00001; before 16.0 it is inner plus minor, 0.00003 + 2.00001 = 2.00004.
  const TorusCase cases[] = {
      {"inner only moves the major", 10, 2, 0, {0, 0, 8.00002}, 2, 10.00002},
      {"outer and inner set both", 10, 2, 0, {0, 12.00004, 8.00002}, 2.00001, 10.00003},
      {"a horn keeps its radii equal", 2, 2, 0, {0, 4.00002, 0}, 2.00001, 2.00001},
      {"a horn before release 16.1", 2, 2, Release(16, 0), {0, 4.00002, 0}, 2, 2.00002},
      {"all three, the outer agreeing with the minor",
       2.00004,
       2,
       0,
       {2.00001, 4.00002, 0.00003},
       2.00001,
       2.00001},
      {"all three before release 16.0",
       2.00004,
       2,
       Release(15, 0),
       {2.00001, 4.00002, 0.00003},
       2.00001,
       2.00004},
  };
  for (const TorusCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Tag torus = Torus(c.major, c.minor);
    std::vector<Tag> surfaces{torus}, roots;
    for (const double radius : c.targets) {
      // A null tag holds the place of a slot without a target, so the others keep their positions.
      // Real targets also join the surfaces, because their radii must be collected before solving.
      roots.push_back(radius ? Cylinder({}, kZ, radius) : kNullTag);
      if (radius) surfaces.push_back(roots.back());
    }
    ScaleEvaluator evaluator(c.version);
    std::vector<Tag> ids;
    ASSERT_TRUE(evaluator.CollectValues(surfaces, ids));
    Tag made = kNullTag;
    ASSERT_TRUE(evaluator.SolveValues(torus, roots, made, nullptr));
    EXPECT_NEAR(Form(made).minor_radius, c.new_minor, 1e-12);
    EXPECT_NEAR(Form(made).radius, c.new_major, 1e-12);
  }
}

// Radii as values, so that the grouping can be shown without surfaces.
class Radii : public PropertyEvaluator {
 public:
  explicit Radii(std::map<Tag, double> radii) : PropertyEvaluator(0), radii_(std::move(radii)) {}

  // The surfaces are ignored, and the ids come out in ascending order because the map is sorted.
  bool CollectValues(const std::vector<Tag>&, std::vector<Tag>& ids) override {
    ids.clear();
    for (const auto& [id, radius] : radii_) ids.push_back(id);
    return true;
  }
  // at() throws for a tag that is not in the map, so unlike the real evaluators this one does not
  // answer kUnknown.
  ValueComparison CompareValuesWithin(Tag a, Tag b, double factor) const override {
    switch (RelationComparer::RadiusWithinScaled(radii_.at(a), radii_.at(b), factor)) {
      case RelationCode::kExact:
        return ValueComparison::kEqual;
      case RelationCode::kCorrected:
        return ValueComparison::kNear;
      default:
        return ValueComparison::kApart;
    }
  }
  bool ClusterValues(BoxTree& tree) const override {
    tree.Clear();
    // The boxes differ along x alone, by radius, and are 1e-8 wide there. They share the same
    // extent in y and z, so a search separates them by radius.
    for (const auto& [id, r] : radii_) tree.Insert(id, {{r - 5e-9, 0, 0}, {r + 5e-9, 1, 1}});
    return true;
  }

 private:
  std::map<Tag, double> radii_;
};

struct Graphed {
  TagGraph graph{false, true};
  EqualValues equal;
};

Graphed Graph(const Radii& radii, const ValueStatuses& statuses) {
  Graphed graphed;
  BoxTree index;
  radii.ClusterValues(index);
  std::vector<Tag> ids;
  // CollectValues is not const in the base class, which is why the cast is needed; this override
  // changes no member. The list of surfaces may be empty because it is ignored.
  const_cast<Radii&>(radii).CollectValues({}, ids);
  BuildRelationGraph(0, ids, statuses, radii, index, kTolerance, graphed.graph, &graphed.equal,
                     true);
  return graphed;
}

struct LinkCase {
  const char* name;
  double second;  // the first radius is 5
  ValueStatuses statuses;
  bool second_takes, first_takes;
};

TEST(ValueGroups, LinkNearValuesAsTheirStatusesAllow) {
  SetSolverTolerances(kTolerance, 0);
  // A gap of 5e-5 is within the tolerance of 1e-4 and one of 1e-3 is not. A fixed value takes no
  // other but can still be taken. A tight value takes another at a gap of 1e-5 but not at 5e-5.
  const std::vector<LinkCase> cases = {
      {"both free", 5.00005, {}, true, true},
      {"first fixed", 5.00005, {{1, kFixedValue}}, true, false},
      {"both fixed", 5.00005, {{1, kFixedValue}, {2, kFixedValue}}, false, false},
      {"tight, not very near", 5.00005, {{2, kTightValue}}, false, true},
      {"tight, very near", 5.00001, {{2, kTightValue}}, true, true},
      {"too far", 5.001, {}, false, false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Graphed graphed = Graph(Radii({{1, 5.0}, {2, c.second}}), c.statuses);
    // An edge runs from the value that is offered to the one that may take it, so 1 to 2 means
    // that the second radius may become the first.
    EXPECT_EQ(graphed.graph.HasEdge(1, 2), c.second_takes);
    EXPECT_EQ(graphed.graph.HasEdge(2, 1), c.first_takes);
  }
}

TEST(ValueGroups, ClassEqualValuesAndLetRepresentativesClaimThem) {
  SetSolverTolerances(kTolerance, 0);
  // 1, 2 and 3 are one class; 4 is near them, 5 equal to 6 but near nothing.
  const Radii radii({{1, 5.0}, {2, 5.0}, {3, 5.0}, {4, 5.00005}, {5, 9.0}, {6, 9.0}});
  Graphed graphed = Graph(radii, {});
  std::vector<std::set<Tag>> classes;
  for (const auto& c : graphed.equal.classes) {
    if (!c.empty()) classes.push_back(c);
  }
  // The class without a node in the graph is emptied.
  EXPECT_THAT(classes, ElementsAre(std::set<Tag>{1, 2, 3}));
  // Value 1 is equal to two others, 2 and 3.
  EXPECT_EQ(graphed.equal.pair_counts[1], 2);

  ValueMembers representatives;
  ASSERT_TRUE(ChooseRepresentatives({}, graphed.equal, radii, representatives));
  EXPECT_THAT(representatives, ElementsAre(std::pair{Tag{1}, std::set<Tag>{2, 3}}));
  ValueMembers moving;
  // Contracting folds 2 and 3 into node 1. The members listed for 1 include itself, and its link
  // to the near value 4 survives.
  ASSERT_TRUE(ContractRepresentatives(representatives, {}, graphed.graph, moving));
  EXPECT_THAT(moving[1], ElementsAre(1, 2, 3));
  EXPECT_FALSE(graphed.graph.HasNode(2));
  EXPECT_TRUE(graphed.graph.HasEdge(1, 4));

  // A fixed representative takes its whole class and is pulled by nothing.
  graphed = Graph(radii, {{1, kFixedValue}});
  ASSERT_TRUE(ChooseRepresentatives({1}, graphed.equal, radii, representatives));
  ASSERT_TRUE(ContractRepresentatives(representatives, {{1, kFixedValue}}, graphed.graph, moving));
  // Value 4 is near enough to pull 1, so an edge from 4 would remain here if 1 were not fixed.
  EXPECT_THAT(graphed.graph.PredecessorsOf(1), IsEmpty());
}

TEST(ValueGroups, AnchorTheBestValueOfAComponentFromRelease16_1) {
  SetSolverTolerances(kTolerance, 0);
  const Radii pair({{1, 5.0}, {2, 5.00005}});
  const Graphed graphed = Graph(pair, {});
  // Version 0 behaves like release 16.1 here, while 16.0 picks no anchor.
  for (const auto& [version, anchored] :
       std::vector<std::pair<int, std::set<Tag>>>{{0, {1}}, {160100, {1}}, {160000, {}}}) {
    SCOPED_TRACE(version);
    std::set<Tag> anchors;
    ASSERT_TRUE(ChooseAnchors(version, graphed.graph, graphed.equal, {1, 2}, anchors));
    EXPECT_EQ(anchors, anchored);
  }
  // A value that is not open is no anchor.
  std::set<Tag> anchors;
  ChooseAnchors(0, graphed.graph, graphed.equal, {2}, anchors);
  EXPECT_THAT(anchors, ElementsAre(2));
}

TEST(ValueGroups, BreakATieByTheAnchorsSquareToEachCandidate) {
  const auto plane = [](const Vector3& normal) {
    // The direction need not have unit length, so {0, 1, 1} can be written for a slope of 45
    // degrees.
    return Make({QK_CLASS_plane, {}, VectorUnit(normal), VectorUnit(VectorPerpendicular(normal))});
  };
  const Tag floor = plane(kZ), wall = plane(kX), slope = plane({0, 1, 1}), side = plane({0, 1, 0});
  NormalEvaluator evaluator(0);
  std::vector<Tag> ids;
  ASSERT_TRUE(evaluator.CollectValues({floor, wall, slope, side}, ids));
  // The wall stands square to the floor and the slope does not; the side and the wall both do,
  // and the first of them is taken.
  std::set<Tag> chosen;
  // Against the floor's normal the slope's has a product of about 0.707, while the wall's and the
  // side's have 0. So the first pair gives the wall, although it is listed second, and the second
  // pair gives the side.
  ASSERT_TRUE(BreakAnchorTies(evaluator, {{slope, wall}, {side, wall}}, {floor}, chosen));
  EXPECT_THAT(chosen, UnorderedElementsAre(wall, side));
}

}  // namespace
}  // namespace qmr
