#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

using testing::IsEmpty;

TEST(Checker, PassesSoundShapes) {
  for (const Tag body :
       {MakeBlock(0.01), MakeBlock(1e-6, {0.5, 0.5, 0.5}), MakeCylinder(1, 2), MakeCone(0, 1, 0.5),
        MakeCone(1, 1, 0.5), MakeSphere(1), MakeTorus(2, 1), MakeDisc(1), MakeGridSheet(3, 3, 1),
        MakeDrilledBlock(1, 0.2), MakeFilletedBlock(1, 0.2), MakeCuspedBlock(1)}) {
    EXPECT_THAT(FaultsOf(body), IsEmpty()) << TextOf(body);
  }
}

TEST(Checker, StopsAtTheLimitAndRefusesAStrayToken) {
  const Tag sheet = MakePolygon({{0, 0, 0}, {499, 0, 0}, {0, 1, 0}});
  for (const Tag vertex : VerticesOf(sheet)) ShiftVertex(vertex, {0, 0, 1});
  QK_BODY_check_o_t options = QK_BODY_check_o_default();
  options.max_faults = 2;
  int count = 0;
  EXPECT_OK(QK_BODY_check(sheet, &options, &count, nullptr));
  EXPECT_EQ(count, 2);
  options.loops = QK_check_shells_yes;
  EXPECT_EQ(QK_BODY_check(sheet, &options, &count, nullptr), QK_ERROR_bad_option);
}

// The faults that the real models really have, each confirmed by measuring it.
const std::map<std::string, std::map<int, int>> kKnownFaults{
    // Four faces with creases of 3e-5, and four edges across them.
    {"solids/crank-arm.qx", {{QK_check_tangent_break, 8}}},
    {"splines/crank-arm.qx", {{QK_check_tangent_break, 8}}},
    // Fin curves with kinks of 2e-4 to 3e-4.
    {"solids/engine-block.qx", {{QK_check_not_smooth, 2}}},
    {"splines/engine-block.qx", {{QK_check_not_smooth, 2}}},
    // Six blend surfaces that zigzag, and fin curves with kinks of up to 0.04.
    {"solids/link-rods.qx",
     {{QK_check_self_intersecting, 6}, {QK_check_degenerate, 4}, {QK_check_not_smooth, 22}}},
    {"splines/frame.qx", {{QK_check_not_smooth, 4}}},       // 0.014
    {"splines/pump-cover.qx", {{QK_check_not_smooth, 1}}},  // 5e-8
    // A face that is in one place narrower than its edge's precision.
    {"faces/bearing.qx", {{QK_check_fins_touch, 1}}},
    // Three holes that each have one side on the outer loop.
    {"faces/transistor.qx", {{QK_check_fins_touch, 9}}},
};

TEST(Checker, FindsOnlyTheKnownFaultsOfTheRealModels) {
  for (const char* folder : {"solids", "splines", "faces"}) {
    for (const std::string& model : ModelsIn(folder)) {
      std::map<int, int> found;
      for (const Tag body : ReceiveBodies(model)) {
        for (const int state : FaultsOf(body)) ++found[state];
      }
      const auto known = kKnownFaults.find(model);
      EXPECT_EQ(found, known == kKnownFaults.end() ? decltype(found)() : known->second) << model;
    }
  }
}

// The edges, each with the states found on it, of the faults of the body that name an edge.
std::map<Tag, std::vector<int>> EdgeFaultsOf(Tag body) {
  QK_BODY_check_o_t options = QK_BODY_check_o_default();
  options.max_faults = 1000;
  int count = 0;
  QK_check_fault_t* faults = nullptr;
  EXPECT_OK(QK_BODY_check(body, &options, &count, &faults));
  std::map<Tag, std::vector<int>> found;
  for (const QK_check_fault_t& fault : Take(count, faults)) {
    if (ClassOf(fault.entity_1) == QK_CLASS_edge) found[fault.entity_1].push_back(fault.state);
  }
  return found;
}

// An arc turned round on its circle still ends at its vertices, and where a face lies on a sphere
// or torus its loops bound a region either way: the faces of the arc that then overlap, or bound
// nothing, tell that it runs backwards, and no other edge is blamed, not even another arc of the
// same face that, turned round as well, would leave sound faces too.
TEST(Checker, FindsAnArcTurnedRoundBetweenFacesOnClosedSurfaces) {
  const auto closed_surface = [](Tag face) {
    const QK_CLASS_t kind = ClassOf(Ask(QK_FACE_ask_surf, face));
    return kind == QK_CLASS_sphere || kind == QK_CLASS_torus;
  };
  for (const char* model : {"solids/ball.qx", "solids/cylinder-head.qx"}) {
    SKIP_UNLESS_MODELS_IN("solids");
    const Tag body = ReceiveModel(model);
    int arcs = 0;
    for (const Tag edge : EdgesOf(body)) {
      const Tag curve = Ask(QK_EDGE_ask_curve, edge);
      if (!curve || ClassOf(curve) != QK_CLASS_circle || VerticesOf(edge).size() != 2 ||
          std::ranges::none_of(FacesOf(edge), closed_surface)) {
        continue;
      }
      SCOPED_TRACE(std::string(model) + " edge " + std::to_string(edge));
      ++arcs;
      FlipCurveSense(edge);
      using Found = std::map<Tag, std::vector<int>>;
      EXPECT_EQ(EdgeFaultsOf(body), (Found{{edge, {QK_check_edge_reversed}}}));
      FlipCurveSense(edge);
    }
    EXPECT_GT(arcs, 0) << model;
    EXPECT_THAT(FaultsOf(body), IsEmpty()) << model;
  }
}

// A band of a torus between two of its circles. Its ring edges lie on a surface closed both ways,
// where the search for a circle that runs backwards turns each round to see what that mends. Each
// is judged all the same: the band is sound as made, a circle turned round is named, and the check
// never gives up on one.
TEST(Checker, JudgesTheCirclesOfATorusBand) {
  QK_TORUS_sf_t form{};
  form.frame = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  form.major_radius = 2;
  form.minor_radius = 1;
  Tag torus = QK_ENTITY_null;
  ASSERT_OK(QK_TORUS_create(&form, &torus));
  const Tag band = SheetOn(torus, {0, 0.5, 2 * std::numbers::pi, 2});
  ASSERT_EQ(EdgesOf(band).size(), 2u);
  EXPECT_THAT(FaultsOf(band), IsEmpty());
  for (const Tag edge : EdgesOf(band)) {
    SCOPED_TRACE("edge " + std::to_string(edge));
    ASSERT_EQ(ClassOf(Ask(QK_EDGE_ask_curve, edge)), QK_CLASS_circle);
    FlipCurveSense(edge);
    EXPECT_THAT(FaultsOf(band), testing::Not(testing::Contains(QK_check_failed)));
    const std::map<Tag, std::vector<int>> named = EdgeFaultsOf(band);
    EXPECT_THAT(named, testing::Contains(testing::Pair(edge, std::vector{QK_check_edge_reversed})));
    FlipCurveSense(edge);
  }
  EXPECT_THAT(FaultsOf(band), IsEmpty());
}

// A package whose tolerant corners have fin curves that turn back along each other a little beyond
// the vertex: widened just to the place where the fins are reported to touch, the vertex's ball
// explains the contact, as the precision repair of the cleaner takes it to.
TEST(Checker, TakesABallThatReachesTheReportedContactForItsCause) {
  const std::string model = "kicad/solids/ST_SDIP-25L.qx";
  SKIP_UNLESS_MODELS(model);
  const Tag body = ReceiveModel(model);
  QK_BODY_check_o_t options = QK_BODY_check_o_default();
  options.max_faults = 1000;
  int count = 0;
  QK_check_fault_t* found = nullptr;
  ASSERT_OK(QK_BODY_check(body, &options, &count, &found));
  const std::vector<QK_check_fault_t> faults = Take(count, found);
  ASSERT_EQ(faults.size(), 8u);
  for (const QK_check_fault_t& fault : faults) {
    ASSERT_EQ(fault.state, QK_check_fins_touch);
    const Tags ends = VerticesOf(Ask(QK_FIN_ask_edge, fault.entity_1));
    const auto distance = [&](Tag vertex) {
      const QK_VECTOR_t p = PositionOf(vertex);
      return std::hypot(p.x - fault.position.x, p.y - fault.position.y, p.z - fault.position.z);
    };
    const Tag nearest = std::ranges::min(ends, {}, distance);
    EXPECT_OK(QK_VERTEX_set_precision(nearest, distance(nearest)));
  }
  EXPECT_THAT(FaultsOf(body), IsEmpty());
}

TEST(Checker, ComesToAnEndOnSuspectModels) {
  for (const std::string& model : ModelsIn("suspect")) {
    for (const Tag body : ReceiveBodies(model)) {
      EXPECT_THAT(FaultsOf(body), testing::Not(testing::Contains(QK_check_failed))) << model;
    }
  }
}

}  // namespace
}  // namespace support
