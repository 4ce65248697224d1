// Output preprocessing asked to leave nothing but B-geometry, on a drilled block and on real parts.
#include <gmock/gmock.h>

#include "core/frame/version.h"
#include "core/preprocess/failure_registry.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace support {
namespace {

using testing::IsEmpty;

// The options point to the conversion in the same object. A copy would still point to the
// conversion of the object it was copied from, so the tests make one in place and pass its
// address.
struct SplineOptions {
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  QMR_GEOM_convert_to_bspline_o_t conversion = QMR_GEOM_convert_to_bspline_o_default();

  SplineOptions() {
    conversion.surfs_to_bsurfs = QK_LOGICAL_true;
    conversion.curves_to_bcurves = QK_LOGICAL_true;
    options.spline_conversion = &conversion;
  }
};

// Surfaces other than B-surfaces, and curves of edges and fins other than B-curves and SP-curves.
int CountOtherGeometry(Tag body) {
  int others = 0;
  for (Tag face : FacesOf(body)) {
    const Tag surf = Ask(QK_FACE_ask_surf, face);
    // A face without a surface is passed over, and its class is not asked for.
    if (surf && ClassOf(surf) != QK_CLASS_bsurf) ++others;
  }
  // A null curve counts as nothing. An edge may have no curve of its own while its fins carry
  // curves, which is why edges and fins are both gone through.
  const auto count_curve = [&](Tag curve) {
    if (curve && ClassOf(curve) != QK_CLASS_bcurve && ClassOf(curve) != QK_CLASS_spcurve) ++others;
  };
  for (Tag edge : EdgesOf(body)) count_curve(Ask(QK_EDGE_ask_curve, edge));
  for (Tag fin : FinsOf(body)) count_curve(Ask(QK_FIN_ask_curve, fin));
  return others;
}

TEST(SplineOutput, LeavesADrilledBlockOnlyBGeometryOfTheSameShape) {
  const Tag block = MakeDrilledBlock(0.02, 0.004);
  const double volume = VolumeOf(block);
  SplineOptions asked;
  ASSERT_EQ(QMR_BODY_output_preprocess(block, &asked.options), QMR_ERROR_no_errors);
  EXPECT_EQ(CountOtherGeometry(block), 0);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), volume, 1e-6 * volume);
}

// The edges are listed by the call that failed them, and only by that call.
TEST(SplineOutput, ReportsTheEdgesWhoseCurvesCouldNotBeConverted) {
  const Tag block = MakeBlock(0.01);
  SplineOptions asked;
  asked.options.qmr_version = qmr::Release(31, 0);  // which converts each curve by itself
  // Every curve conversion through this call now fails. The preprocessing still returns no error,
  // and the failures can only be learnt from the registry.
  FailCalls("QK_CURVE_make_bcurve");
  ASSERT_EQ(QMR_BODY_output_preprocess(block, &asked.options), QMR_ERROR_no_errors);
  QK_DEBUG_inject_fault(nullptr);
  const Tags edges = EdgesOf(block);
  EXPECT_THAT(qmr::PreprocessEntityCategories()[qmr::PreprocessFailure::kConvertedCurve],
              testing::UnorderedElementsAreArray(edges));
  // An edge that could not be converted keeps the line it had, so the block stays whole.
  for (Tag edge : edges) EXPECT_EQ(ClassOf(Ask(QK_EDGE_ask_curve, edge)), QK_CLASS_line);
  EXPECT_THAT(FaultsOf(block), IsEmpty());

  // The same block and options again, now without the fault. The edges listed before are gone from
  // the registry, and their lines, left as they were, can now be converted.
  ASSERT_EQ(QMR_BODY_output_preprocess(block, &asked.options), QMR_ERROR_no_errors);
  EXPECT_THAT(qmr::PreprocessEntityCategories(), IsEmpty());
  EXPECT_EQ(CountOtherGeometry(block), 0);
}

TEST(SplineOutput, LeavesRealPartsOnlyBGeometryWithoutNewFaultsOrChangeOfShape) {
  const std::vector<std::string> models = ModelsIn("solids");
  SKIP_UNLESS_MODELS_IN("solids");
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    // Asked before the preprocessing changes the body. A part that arrives with faults cannot be
    // expected to have none afterwards, so only sound parts are held to that.
    const bool sound = FaultsOf(body).empty();
    const double volume = VolumeOf(body);
    SplineOptions asked;
    ASSERT_EQ(QMR_BODY_output_preprocess(body, &asked.options), QMR_ERROR_no_errors);
    EXPECT_EQ(CountOtherGeometry(body), 0);
    if (sound) {
      EXPECT_THAT(FaultsOf(body), IsEmpty());
    }
    // The bound is a share of the volume, as the parts differ in size, and is wider than the one
    // for the drilled block.
    EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * volume);
  }
}

}  // namespace
}  // namespace support
