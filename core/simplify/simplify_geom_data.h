// The working record of the simplification of one body.
#pragma once

#include <list>
#include <vector>

#include "core/math/tag.h"
#include "qmr/simplify.h"

namespace qmr {

class QIM_GeomSimplifier;

struct SimplifyGeomData {
  explicit SimplifyGeomData(int version) : behaviour_version(version) {}

  // Completes the options: the normal tolerance is brought within a turn, and missing SP-curve
  // options become the defaults. Returns QMR_ERROR_bad_value for none; throws for a normal
  // tolerance that is too small, and for what is no simple body.
  int Init(Tag target, QMR_BODY_simplify_geom_o_t* upgraded, QIM_GeomSimplifier* settings);

  // The kernel's own simplification of exact rational geometry, if the options allow all that it
  // would change. Returns its code.
  int KernelSimplify();

  QMR_BODY_simplify_geom_o_t* options = nullptr;  // Not owned.
  QIM_GeomSimplifier* simplifier = nullptr;       // Not owned.
  Tag body = kNullTag;
  std::vector<Tag> faces;  // Those to work on; none means all.
  int behaviour_version;

  // What each step has made. A later step may have replaced it.
  std::list<Tag> kernel_geoms, new_surfs, new_curves, new_spcurves;
};

}  // namespace qmr
