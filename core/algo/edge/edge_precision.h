// Making the precision of an edge say how well its curves and surfaces really agree.
#pragma once

#include "core/math/tag.h"

namespace qmr {

struct EdgePrecisionChoices {
  bool tolerant_only = false;         // An exact edge that deviates is left as it is.
  int samples = 10;                   // On each curve.
  bool single_face_pre_step = false;  // An edge with one surface is first given an easier value.
  bool smooth_curves = false;         // That of ToQKApi::Edge::SetPrecision.
  bool report_unchanged = false;      // A precision that already suffices gives kFailed.
};

inline constexpr int kEdgeEndsUnmeasurable = 1;

// Raises the precision to a tenth above the deviation; an exact edge that fits gets 1e-7. When the
// kernel refuses, small faces and short edges in the way are removed, perhaps the edge itself, and
// that is not undone. Returns 0 or a kernel code; QK_ERROR_bad_tolerance when the deviation exceeds
// the tolerance, to which the precision is then raised; kFailed or kEdgeEndsUnmeasurable when no
// precision could be set.
int SetEdgePrecisionToGeometry(Tag edge, double tolerance,
                               const EdgePrecisionChoices& choices = {});

// Lowers the precision of a tolerant edge to what its own curves need. False on a kernel error.
bool EdgePrecisionCanBeReduced(Tag edge, int version, bool* lowered = nullptr);

// Makes exact an edge whose precision exceeds the minimum, if that moves it by no more than
// `max_deviation`. Returns whether it did; if not, such an edge is optimised instead.
bool TryResetEdgePrecision(Tag edge, double min_precision, double max_deviation);

// An edge looser than 1e-6 gets that precision or, with a nominal curve,
// SetEdgePrecisionToGeometry. Returns true.
bool TightenEdgePrecision(Tag edge, double tolerance);

}  // namespace qmr
