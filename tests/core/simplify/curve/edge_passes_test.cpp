#include "core/simplify/curve/edge_passes.h"

#include "core/simplify/geom_simplifier.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;

// A pass over a body whose faces cannot be asked does nothing and says so, as does an SP-curve
// pass with nothing to do; either way the pass's tolerances are set first.
TEST(EdgeCurvePasses, AreRefusedWithoutFacesOrWithNothingToDo) {
  const struct {
    bool faces_fail, straighten, rebuild;
    bool bcurve_pass, spcurve_pass;
  } kCases[] = {
      {false, true, true, true, true},
      {false, false, false, true, false},
      {true, true, true, false, false},
  };
  for (const auto& c : kCases) {
    ScopedOperation operation;
    const QIM_GeomSimplifier simplifier{0};
    const Tag block = MakeBlock(0.01);
    const PassTolerances tolerances{.tolerance = 1e-9};
    if (c.faces_fail) FailCalls("QK_BODY_ask_faces");
    SetSimplifyTolerance(1e-3);
    EXPECT_EQ(SimplifyEdgeCurvesOfBody(simplifier, block, tolerances, {}, nullptr), c.bcurve_pass);
    SetSimplifyTolerance(1e-3);
    EXPECT_EQ(SimplifySPCurvesOfBody(simplifier, block, tolerances,
                                     {.straighten = c.straighten, .rebuild = c.rebuild}, nullptr),
              c.spcurve_pass);
    EXPECT_EQ(SimplifyTolerance(), c.faces_fail ? 1e-3 : 1e-8);
    EXPECT_EQ(SimplifyFineTolerance(), c.faces_fail ? 1e-4 : 1e-9);
    QK_DEBUG_inject_fault(nullptr);
  }
}

}  // namespace
}  // namespace qmr
