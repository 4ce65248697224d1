// A net's rows are turned to Bezier form by blends worked out once; they must be ToBezier's own.
#include <bit>
#include <cstdint>

#include "qdkernel/geom/basis/bspline_data.h"

namespace qk {
namespace {

struct BlendCase {
  int degree;
  Interval part;  // of the span [1, 2]; past its middle the knots are mirrored
};

class BezierBlendsCase : public testing::TestWithParam<BlendCase> {};

TEST_P(BezierBlendsCase, GiveWhatToBezierGivesToTheLastBit) {
  const auto [degree, part] = GetParam();
  const KnotVector knots = KnotVector::Clamped(degree, std::array{0.0, 1.0, 2.0, 3.25});
  const int span = knots.FindSpan(1.5);
  std::vector<Vec4> vertices;
  for (int i = 0; i <= degree; ++i) {
    vertices.push_back({{std::sin(i + 0.3), std::cos(1.7 * i), 0.1 * i * i}, 1 + 0.37 * (i % 3)});
  }
  std::vector<Vec4> direct = vertices, blended = vertices;
  ToBezier(knots, span, part, direct);
  BezierBlends(knots, span, part, 5).Apply(blended);
  const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
  for (int i = 0; i <= degree; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(direct[i].xyz[k]), bits(blended[i].xyz[k]));
    EXPECT_EQ(bits(direct[i].w), bits(blended[i].w));
  }
}

INSTANTIATE_TEST_SUITE_P(
    LowAndHighDegrees, BezierBlendsCase,
    testing::Values(BlendCase{2, {1, 2}}, BlendCase{3, {1.1, 1.4}}, BlendCase{3, {1.6, 1.95}},
                    BlendCase{6, {1, 1.5}}, BlendCase{6, {1.55, 1.9}},
                    BlendCase{8, {1.25, 2}}, BlendCase{8, {1.3, 1.31}}));

}  // namespace
}  // namespace qk
