#include "core/qd/qd_face.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool QD_Face::IsSliver(double, double&) const { NotBuiltYet("QD_Face::IsSliver"); }
bool QD_Face::IsSliverAt(double) const { NotBuiltYet("QD_Face::IsSliverAt"); }

}  // namespace qmr
