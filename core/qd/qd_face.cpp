#include "core/qd/qd_face.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool QD_Face::IsSliver(double, double&) const { NotBuiltYet("QD_Face::IsSliver"); }

}  // namespace qmr
