// Converting curves and surfaces to splines: first more closely than asked, and failing that to the
// tolerance. A result that intersects itself is refused. The results are new orphans, and the
// caller's; the sources are not changed.
#pragma once

#include <span>
#include <vector>

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

class RepConstraints;

// `exact` says that it is within half the linear resolution.
bool SplineConvertCurveGeometry(Tag curve, const Interval& range, bool force_cubic,
                                bool force_non_rational, double tolerance, Tag& bcurve,
                                bool& exact);

struct CurveConversionChoices {
  bool tight_first = true;
  bool force_cubic = false;
  bool force_non_rational = false;
  bool have_continuity = false;
  int continuity = 0;  // A QK_continuity_ token.
};

// One result for each curve, null where there is none. Returns the kernel's code.
int SplineConvertCurveArrayGeometry(std::span<const Tag> curves, std::span<const Interval> ranges,
                                    std::vector<Tag>& bcurves, std::vector<bool>& exact,
                                    double tolerance, const CurveConversionChoices& choices);

// A B-surface of the part within the box: to a fifth of the tolerance, or failing that to all of
// it.
bool SplineConvertSurfaceGeometry(Tag surf, const UVBox& box, bool force_cubic,
                                  bool force_non_rational, double tolerance, Tag& bsurf);

// The same, with the continuity that the mode of the constraints calls for. A side of the box that
// is within `degenerate_fraction` of the range from a pole is moved onto it. With a
// `self_int_tolerance`, a result that intersects itself may be mended within what is left of that.
bool SplineConvertSurfaceGeometryOverBox(Tag surf, const UVBox& box, double tolerance,
                                         const RepConstraints& constraints, Tag& bsurf,
                                         double self_int_tolerance = 0,
                                         double degenerate_fraction = 0);

// The same for many: one result for each, null where there is none.
bool SplineConvertSurfacesGeometry(std::span<const Tag> surfs, std::span<const UVBox> boxes,
                                   double tolerance, const RepConstraints& constraints,
                                   std::vector<Tag>& bsurfs, double self_int_tolerance,
                                   double degenerate_fraction);

// In one call, with a QK_convert_ and a QK_continuity_ token. The results are appended, and the
// boxes become those that were converted.
bool SplineConvertSurfaceArrayGeometry(std::span<const Tag> surfs, std::span<UVBox> boxes,
                                       double tolerance, int conversion, int continuity,
                                       std::vector<Tag>& bsurfs, double self_int_tolerance,
                                       double degenerate_fraction);

// Returns whether the kernel could be asked. With `ok` the surface is sound, or else `fixed` is a
// new one that is.
bool FixSurfSelfIntersections(Tag surf, Tag& fixed, double tolerance, bool& ok);

}  // namespace qmr
