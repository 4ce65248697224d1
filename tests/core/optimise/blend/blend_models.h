// Blended models for the tests of the blend merge, made through the kernel's interface.
#pragma once

#include "core/kernel/conventions.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/surf.h"
#include "qk/surf_forms.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"

namespace qmr::blend_test {

using support::FacesOf;
using support::Tags;

// The faces of MakeFilletedBlock that matter here.
inline constexpr int kRound = 2, kSide = 1, kOtherSide = 3;

// A filleted block whose round lies on a B-surface, of a radius `error` larger than the round's,
// so that its edges are tolerant.
inline Tag MakeSplineFilletedBlock(double size, double radius, double error) {
  const Tag block = support::MakeFilletedBlock(size, radius);
  const Tag round = FacesOf(block)[kRound];
  Tag cylinder = kNullTag;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  EXPECT_OK(ToQKApi::Face::AskOrientedSurf(round, cylinder, sense));
  QK_CYL_sf_t form;
  EXPECT_OK(QK_CYL_ask(cylinder, &form));
  form.radius += error;
  Tag grown = kNullTag, bsurf = kNullTag;
  EXPECT_OK(QK_CYL_create(&form, &grown));
  UVBox box;
  EXPECT_OK(ToQKApi::Face::FindUvBox(round, box));
  const double margin = 0.1 * (box.high.v - box.low.v);
  box.low.v -= margin;
  box.high.v += margin;
  EXPECT_OK(ToQKApi::Surf::MakeBSurf(grown, box, 1e-8, bsurf));
  support::SwapSurface(round, bsurf, IsTrue(sense));
  return block;
}

}  // namespace qmr::blend_test
