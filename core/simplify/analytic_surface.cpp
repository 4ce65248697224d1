#include "core/simplify/analytic_surface.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool SimplifySurfToAnalytic(QIM_GeomSimplifier&, Tag, const UVBox&, Tag&, bool&, bool, bool, bool,
                            const Vector2*) {
  NotBuiltYet("SimplifySurfToAnalytic");
}

}  // namespace qmr
