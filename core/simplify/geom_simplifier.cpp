/*
 * Maps a surface class to its bit in the class mask; a class without a bit gives 0, which no mask
 * matches.
 */
#include "core/simplify/geom_simplifier.h"

namespace qmr {

int ClassMaskBit(QK_CLASS_t surf_class) {
  switch (surf_class) {
    case QK_CLASS_bsurf:
      return kMaskBSurf;
    case QK_CLASS_swept:
      return kMaskSwept;
    case QK_CLASS_spun:
      return kMaskSpun;
    case QK_CLASS_offset:
      return kMaskOffset;
    case QK_CLASS_blendsf:
      return kMaskBlend;
    default:
      return 0;
  }
}

}  // namespace qmr
