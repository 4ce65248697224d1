#include "core/simplify/analytic_surface.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool SimplifySurfToAnalytic(const QIM_GeomSimplifier&, Tag, const UVBox&, Tag&, bool&,
                            const SurfSimplifyChoices&, const Vector2*) {
  NotBuiltYet("SimplifySurfToAnalytic");
}

}  // namespace qmr
