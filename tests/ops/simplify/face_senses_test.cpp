// Faces that share one B-surface, some of them the other way round, get one plane together and
// keep the way they face.
#include <array>
#include <set>

#include "tests/ops/simplify/simplify_calls.h"
#include "tests/support/builders.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

constexpr double kSide = 0.01, kGap = 0.005;

// The face's own normal at a point of it.
QK_VECTOR_t FaceNormalAt(Tag face, const QK_VECTOR_t& point) {
  Tag surf = QK_ENTITY_null;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  EXPECT_OK(QK_FACE_ask_oriented_surf(face, &surf, &sense));
  QK_UV_t uv;
  EXPECT_OK(QK_SURF_parameterise_vector(surf, point, &uv));
  QK_VECTOR_t position, normal;
  EXPECT_OK(QK_SURF_eval_with_normal(surf, uv, 0, 0, QK_LOGICAL_false, &position, &normal));
  return sense ? normal : QK_VECTOR_t{-normal.x, -normal.y, -normal.z};
}

// Three squares apart in a row in z = 0, the middle one facing down.
Tag MakeSquaresOnOneBSurf() {
  const double width = 3 * kSide + 2 * kGap;
  const Tag flat = MakeSplineSurface({{{-kSide, -kSide, 0}, {-kSide, 2 * kSide, 0}},
                                      {{width + kSide, -kSide, 0}, {width + kSide, 2 * kSide, 0}}});
  BodyBuilder builder;
  for (int i = 0; i < 3; ++i) {
    const double x = i * (kSide + kGap);
    std::vector<int> corners{builder.AddVertex({x, 0, 0}), builder.AddVertex({x + kSide, 0, 0}),
                             builder.AddVertex({x + kSide, kSide, 0}),
                             builder.AddVertex({x, kSide, 0})};
    const bool up = i != 1;
    if (!up) std::ranges::reverse(corners);
    builder.AddFace(flat, up, {builder.Through(corners)});
  }
  return builder.Build(/*solid=*/false);
}

QK_VECTOR_t MiddleOfSquare(int i) { return {i * (kSide + kGap) + kSide / 2, kSide / 2, 0}; }

TEST(BodySimplifyGeom, GivesFacesOfOneSurfaceOnePlaneAndKeepsTheWayEachFaces) {
  const Tag sheet = MakeSquaresOnOneBSurf();
  std::array<QK_VECTOR_t, 3> normals;
  for (int i = 0; i < 3; ++i)
    normals[i] = FaceNormalAt(FaceAt(sheet, MiddleOfSquare(i)), MiddleOfSquare(i));
  ASSERT_LT(normals[1].z, 0);

  SimplifyBody(sheet);
  ASSERT_EQ(CountFacesOn(sheet, QK_CLASS_plane), 3);
  std::set<Tag> planes;
  for (int i = 0; i < 3; ++i) {
    const Tag face = FaceAt(sheet, MiddleOfSquare(i));
    planes.insert(Ask(QK_FACE_ask_surf, face));
    const QK_VECTOR_t normal = FaceNormalAt(face, MiddleOfSquare(i));
    EXPECT_NEAR(normal.z, normals[i].z, 1e-9) << "square " << i;
  }
  EXPECT_EQ(planes.size(), 1u);
  EXPECT_TRUE(FaultsOf(sheet).empty());
}

}  // namespace
}  // namespace support
