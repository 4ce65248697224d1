// The geometry of real parts.
#include <map>

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/fault/faults.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/topol/course.h"
#include "tests/qdkernel/geom/specimens.h"
#include "tests/support/models.h"

namespace qk::specimens {
namespace {

class RealGeometry : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { SKIP_UNLESS_MODELS_IN(GetParam()); }

  // Receives the models one after another and hands every face to `visit` along with its surface.
  // A failed ASSERT inside a visitor leaves that visitor only, so the walk goes on to the next
  // face.
  template <class Visit>
  void ForEachFace(const Visit& visit) {
    for (const std::string& next : support::ModelsIn(GetParam())) {
      // Set before the visits, because a visitor may count its findings under this name.
      model = next;
      SCOPED_TRACE(model);
      for (QK_BODY_t body : support::ReceiveBodies(model)) {
        for (Face face : Body(body).faces()) visit(face, face.surface().value());
      }
    }
  }

  std::string model;
};

TEST_P(RealGeometry, ExactEdgesAreFoundOnTheirFaces) {
  ForEachFace([](Face face, const Surface& surface) {
    for (Edge edge : face.edges()) {
      if (edge.is_tolerant()) continue;
      const Course course = RequireCourse(edge);
      for (double fraction : {0.0, 0.01, 0.37, 0.5, 1.0}) {
        const Vec3 point = course.Position(fraction);
        ASSERT_LE(Nearest(surface, point).distance, kLinearResolution) << edge.tag();
        // The point was computed from this very curve, so the bound is far tighter than the one
        // for the surface, which the edge need only meet within the linear resolution.
        ASSERT_LE(Nearest(*course.curve, point).distance, 1e-12) << edge.tag();
      }
    }
  });
}

TEST_P(RealGeometry, PointsOffASurfaceAreNoFartherThanTheirFeet) {
  Dice dice;
  ForEachFace([&](Face face, const Surface& surface) {
    if (surface.kind() != QK_CLASS_bsurf) return;
    const UvBox box = surface.uv_box();
    const double size = surface.root_cell().box().diagonal();
    std::vector<Vec3> samples;
    // An 11 by 11 grid that includes the borders: i = 37 gives 37 / 11 = 3 and 37 % 11 = 4, hence
    // the point at 0.3 and 0.4 of the box.
    for (int i = 0; i < 121; ++i)
      samples.push_back(surface.Position(box.At(i / 11 / 10.0, i % 11 / 10.0)));
    for (double height : {0.0, 1e-6, 1e-4, 1e-2, 0.3, 3.0}) {
      const Vec2 uv = dice.Over(box);
      const Vec3 point =
          surface.Position(uv) + surface.Normal(uv) * (size * dice.In({-height, height}));
      // An upper bound on the true distance: the foot the point was raised from, or a grid sample
      // that happens to be closer. A search that settles in a merely local minimum can exceed it.
      double known = Distance(surface.Position(uv), point);
      for (const Vec3& sample : samples) known = std::min(known, Distance(sample, point));
      EXPECT_LE(Nearest(surface, point).distance, known + 1e-12) << face.tag() << " " << height;
    }
  });
}

TEST_P(RealGeometry, IsSoundButForSomeBlendsThatZigzag) {
  std::map<std::string, int> faulty;
  ForEachFace([&](Face face, const Surface& surface) {
    if (!IsSound(surface)) ++faulty[model];
    for (Edge edge : face.edges()) {
      for (CurveSlot slot : SlotsOf(edge)) {
        EXPECT_TRUE(!slot.curve() || IsSound(slot.curve().value())) << edge.tag();
      }
    }
  });
  // On six faces of this part, a row of the surface runs back over its neighbours.
  EXPECT_EQ(faulty["solids/link-rods.qx"], GetParam() == "solids" ? 6 : 0);
  // Reading the entry with [] above inserts a zero where there was none, so it has to go before
  // the map can be empty.
  faulty.erase("solids/link-rods.qx");
  EXPECT_THAT(faulty, testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(, RealGeometry, testing::Values("solids", "splines", "faces"),
                         [](const auto& folder) { return folder.param; });

}  // namespace
}  // namespace qk::specimens
