// Mass properties, boxes, containment and clashes of simple bodies.
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qk/measures.h"
#include "tests/qdkernel/query/sheets.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"

namespace qk {
namespace {

using support::MakeBlock;
using support::MakeSphere;

// For a solid `amount` is the volume and `periphery` the surface area; for a sheet they are the
// area and the length of the boundary. `inertia` is a 3 by 3 matrix, so its last element is the
// moment about z.
struct Mass {
  double amount, periphery;
  QK_VECTOR_t centroid;
  double inertia[9];
};

// A failed call is recorded but does not stop the test, as the function has a value to return.
Mass MassOf(Tag topol) {
  Mass mass{};
  EXPECT_OK(QK_TOPOL_eval_mass_props(1, &topol, 0.95, nullptr, &mass.amount, nullptr,
                                     &mass.centroid, mass.inertia, &mass.periphery));
  return mass;
}

TEST(MassProperties, OfPrimitivesAgreeWithTheirFormulae) {
  constexpr double r = 0.02, h = 0.05, t = 0.004;
  constexpr QK_VECTOR_t at{100, -30, 7};
  // `rise` is the height of the centroid above `at`: half the height for the block and cylinder,
  // which stand on it, 0.75 h for the cone, whose apex is there, and 0 for the sphere and torus,
  // which are centred on it. The block's squared gyration radius is (r * r + r * r) / 12, or r * r
  // / 6.
  const struct {
    Tag body;
    double volume, area, rise, gyration_squared;  // about the z axis
  } cases[] = {
      {MakeBlock(r, r, h, at), r * r * h, 2 * r * r + 4 * r * h, h / 2, r * r / 6},
      {support::MakeCylinder(r, h, at), kPi * r * r * h, kTwoPi * r * (r + h), h / 2, r * r / 2},
      {support::MakeCone(0, h, std::atan(r / h), at), kPi * r * r * h / 3,
       kPi * r * (r + std::hypot(r, h)), 0.75 * h, 0.3 * r * r},
      {MakeSphere(r, at), 4 * kPi * r * r * r / 3, 4 * kPi * r * r, 0, 0.4 * r * r},
      {support::MakeTorus(r, t, at), 2 * kPi * kPi * r * t * t, 4 * kPi * kPi * r * t, 0,
       r * r + 0.75 * t * t},
  };
  for (const auto& [body, volume, area, rise, gyration_squared] : cases) {
    const Mass mass = MassOf(body);
    EXPECT_NEAR(mass.amount / volume, 1, 1e-8);
    EXPECT_NEAR(mass.periphery / area, 1, 1e-8);
    EXPECT_NEAR(mass.centroid.z, at.z + rise, 1e-10);
    // Dividing by the volume leaves the squared radius of gyration about the axis through the
    // centroid. Taken about the origin instead, it would gain 100 * 100 + 30 * 30 = 10900, against
    // about 6.7e-5 for the block.
    EXPECT_NEAR(mass.inertia[8] / volume / gyration_squared, 1, 1e-8);
  }
}

TEST(MassProperties, OfASpeckFarFromTheOrigin) {
  constexpr double kRadius = 1e-6;
  const Tag disc = support::FacesOf(support::MakeDisc(kRadius, {400, 300, -200}))[0];
  const Mass mass = MassOf(disc);
  EXPECT_NEAR(mass.amount / (kPi * kRadius * kRadius), 1, 1e-6);
  EXPECT_NEAR(mass.periphery / (kTwoPi * kRadius), 1, 1e-6);
  // This allows an error of a hundred-thousandth of the radius, at coordinates hundreds of
  // millions of times larger than the disc.
  EXPECT_NEAR(mass.centroid.x, 400, 1e-11);

  support::StripGeometry(disc);
  double area = 0;
  EXPECT_EQ(
      QK_TOPOL_eval_mass_props(1, &disc, 1, nullptr, &area, nullptr, nullptr, nullptr, nullptr),
      QK_ERROR_missing_geometry);
}

TEST(Boxes, HoldPrecisionsAndAnswerForBareEdges) {
  const Tag edge = support::EdgeNear(MakeBlock(1), {0.5, 0, 0});
  support::ForcePrecision(support::VerticesOf(edge)[0], 0.01);
  support::StripGeometry(edge);
  const QK_BOX_t box = support::Ask(QK_TOPOL_find_box, edge);
  // Only one of the two vertices has the large precision, so the unit edge grows by 0.01 at one
  // end and not at both. With the curve gone, the vertices are what is left to give the box.
  EXPECT_NEAR(box.max_x - box.min_x, 1.01, 1e-7);
  EXPECT_NEAR(box.max_y, 0.01, 1e-7);
}

TEST(Boxes, TurnToShowTheWidthOfASliverOrTheSidesOfACube) {
  const Frame frame = Frame::About({1, 2, 3}, Normalised(Vec3{1, 2, 3}));
  // The long side runs from the origin to (0.03, 0.04), a length of 0.05. The third corner lies
  // 0.005 along it and then (-8e-7, 6e-7) off it, which is at right angles and 1e-6 long, so the
  // sides are 0.05 and 1e-6. The tilted frame keeps a box along the world axes from showing this.
  const Face sliver = MakeFace(std::make_shared<Plane>(frame),
                               {Polygon({frame.ToWorld({0, 0, 0}), frame.ToWorld({0.03, 0.04, 0}),
                                         frame.ToWorld({0.003 - 8e-7, 0.004 + 6e-7, 0})})});
  Tag cube = kNullTag;
  const QK_FRAME_t placing = ToApi(frame);
  ASSERT_OK(QK_BODY_create_solid_block(1, 1, 1, &placing, &cube));
  for (const auto& [topol, sides] :
       {std::pair(sliver.tag(), Vec3{0.05, 1e-6, 0}), std::pair(cube, Vec3{1, 1, 1})}) {
    QK_NABOX_t found;
    ASSERT_OK(QK_TOPOL_find_nabox(1, &topol, nullptr, nullptr, &found));
    EXPECT_LT(Distance(FromApi(found.box).extent(), sides), 1e-9);
  }
}

int ContainmentOf(Tag body, const Vec3& point) {
  int containment = 0;
  EXPECT_OK(QK_BODY_contains_vector(body, ToApi(point), &containment, nullptr));
  return containment;
}

// The lattice has points that are nearest to every face, edge and corner, and in their planes.
TEST(BodyContainment, HoldsRoundSharpAndHollowCorners) {
  const Tag arrow = support::MakePrism({{0, 0}, {8, 2}, {0, 4}, {4, 2}}, 2);
  const Tag cone = support::MakeCone(0, 4, kPi / 4, {3, 2, 0});
  // Only the sign of the depth counts, so the expressions passed in need not be true distances.
  // Zero must come out exactly on the boundary, which it does because the lattice steps of 0.5
  // have exact binary values.
  const auto token = [](double depth) {
    return depth > 0   ? QK_containment_inside
           : depth < 0 ? QK_containment_outside
                       : QK_containment_boundary;
  };
  for (double x = -1; x <= 9; x += 0.5) {
    for (double y = -1; y <= 5; y += 0.5) {
      for (const double z : {-0.5, 0.0, 0.5, 1.5}) {
        // Both shapes are symmetric about y = 2. The arrow's slanted sides are x = 8 - 4 * aside
        // and, at the notch, x = 4 - 2 * aside; at its hollow corner (4, 2) the last term is 0,
        // giving the boundary. The tops, at z = 2 and z = 4, need no term, since z goes no higher
        // than 1.5.
        const double aside = std::abs(y - 2);
        EXPECT_EQ(ContainmentOf(arrow, {x, y, z}),
                  token(std::min({z, 8 - 4 * aside - x, x - 4 + 2 * aside})));
        EXPECT_EQ(ContainmentOf(cone, {x, y, z}), token(z - std::hypot(x - 3, aside)));
      }
    }
  }
}

TEST(Clash, ClassifiesEachToolAgainstTheTarget) {
  const Tag target = MakeBlock(1);
  // The sphere at z = 0.701 pokes out of the top by only 0.001, and the thin bar passes right
  // through with no corner inside the target. The last sphere overlaps the target's bounding box,
  // but its centre is about 0.566 from the nearest edge, more than its radius of 0.5, so 0 stands
  // for no clash.
  const std::pair<Tag, int> cases[] = {
      {MakeBlock(3, {-1, -1, -1}), QK_clash_target_in_tool},
      {MakeSphere(0.2, {0.5, 0.5, 0.5}), QK_clash_tool_in_target},
      {MakeBlock(1, {0.5, 0.5, 0.5}), QK_clash_crossing},
      {MakeSphere(0.3, {0.41, 0.37, 0.701}), QK_clash_crossing},
      {MakeBlock(0.01, 0.01, 50, {0.3, 0.3, -7}), QK_clash_crossing},
      {MakeBlock(0.5, {0, 0.2, 0.2}), QK_clash_tool_in_target_touching},
      {MakeBlock(2, {0, -0.5, -0.5}), QK_clash_target_in_tool_touching},
      {MakeBlock(1, {1, 0.5, 0}), QK_clash_touching},
      {MakeSphere(0.5, {1.4, 1.4, 0.5}), 0},
  };
  for (const auto& [tool, type] : cases) {
    int count = 0;
    QK_TOPOL_clash_t* array = nullptr;
    ASSERT_OK(QK_TOPOL_clash(1, &target, nullptr, 1, &tool, nullptr, nullptr, &count, &array));
    const auto clashes = support::Take(count, array);
    EXPECT_EQ(clashes.empty() ? 0 : clashes[0].type, type) << tool;
  }
}

}  // namespace
}  // namespace qk
