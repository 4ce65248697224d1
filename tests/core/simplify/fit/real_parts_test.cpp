// The fits at the scale of real parts: short arcs, a few millimetres across and far from the
// origin.
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/forms.h"
#include "core/math/model/edges.h"
#include "core/math/model/entities.h"
#include "core/simplify/fit/circle_fit.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

// The samples lie at fractions 0, 1/12, up to 11/12. Leaving out fraction 1 keeps a closed edge
// from giving its start point twice.
constexpr int kSpans = 12;

// A fatal assertion here returns from this helper alone, so the caller goes on to the next edge.
void ExpectCircleIsRecovered(Tag edge, Tag circle) {
  std::vector<Vector3> samples(kSpans);
  for (int i = 0; i < kSpans; ++i)
    ASSERT_TRUE(PointAtEdgeFraction(edge, double(i) / kSpans, samples[i]));
  Vector3 centre, axis, fitted_centre, fitted_axis;
  double radius, fitted_radius, distance;
  ASSERT_OK(ToQKApi::AskCircle(circle, centre, axis, radius));
  ASSERT_TRUE(FitSpaceCircle(samples, fitted_centre, fitted_axis, fitted_radius, distance));
  EXPECT_LT(distance, kLinearResolution / 100);
  // The allowance grows with the radius, since a short arc of a large circle holds its centre less
  // firmly than its points: 1e-4 of the radius here, against a hundredth of the linear resolution
  // for the distance.
  EXPECT_THAT(fitted_centre, IsAt(centre, 1e-4 * radius));
}

TEST(RealParts, CircularEdgesGiveBackTheirCircles) {
  const auto models = support::ModelsIn("solids");
  SKIP_UNLESS_MODELS_IN("solids");
  const support::ScopedOperation operation;
  int circles = 0;
  for (const auto& model : models) {
    SCOPED_TRACE(model);
    for (Tag body : support::ReceiveBodies(model)) {
      for (Tag edge : support::EdgesOf(body)) {
        Tag curve;
        ASSERT_OK(ToQKApi::Edge::AskCurve(edge, curve));
        if (!IsOfClass(curve, QK_CLASS_circle)) continue;
        ExpectCircleIsRecovered(edge, curve);
        ++circles;
      }
    }
  }
  RecordProperty("circles", circles);
  // Without this the test would pass on models that have no circular edge.
  EXPECT_GT(circles, 0);
}

}  // namespace
}  // namespace qmr
