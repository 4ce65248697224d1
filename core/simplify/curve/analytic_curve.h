// Finding the line, circle or ellipse that a curve follows.
#pragma once

#include <span>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

class QIM_GeomSimplifier;

// Bits of a set of kinds. They are tried in this order.
inline constexpr int kCurveKindLine = 1;
inline constexpr int kCurveKindCircle = 2;
inline constexpr int kCurveKindEllipse = 4;
inline constexpr int kAllCurveKinds = kCurveKindLine | kCurveKindCircle | kCurveKindEllipse;

// Without these a line must be straight within the session's precision.
struct CurveSimplifyChoices {
  bool prefer_tolerance = false;         // The simplification tolerance will do.
  bool prefer_tolerance_for_2d = false;  // The same, for a 2-D B-curve only.
  bool use_alternative_fits = false;     // The same, and those of recognise/point_shapes.h.
};

// A new orphan curve within the simplification tolerance of the whole curve. From 30.1.2 it runs
// the same way. `new_curve` is written only on success.
bool SimplifyCurveToAnalytic(const QIM_GeomSimplifier& simplifier, Tag curve, Tag& new_curve,
                             int kinds, const CurveSimplifyChoices& choices = {});

// Whether the new curve passes within the tolerance of the fidelity points of the old one's edges
// or, where those are lacking, of samples of it; a fidelity point beyond the tolerance refuses it.
// At the linear resolution the kernel must also find the two coincident.
bool ValidateCurveReplacement(Tag old_curve, Tag new_curve, double tolerance, bool is_2d,
                              int n_samples);

// Fills `points`, two or more, evenly from end to end of the curve. False at the first that fails.
bool SampleCurvePoints(Tag curve, std::span<Vector3> points);

}  // namespace qmr
