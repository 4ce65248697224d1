#include "core/algo/convert/spline_conversion.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool SplineConvertSurfaceGeometry(Tag, const UVBox&, bool, bool, double, Tag&) {
  NotBuiltYet("SplineConvertSurfaceGeometry");
}

bool SplineConvertCurveGeometry(Tag, const Interval&, bool, bool, double, Tag&, bool&) {
  NotBuiltYet("SplineConvertCurveGeometry");
}

}  // namespace qmr
