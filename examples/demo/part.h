// A damaged part made in code: the faces of a drilled block with one rounded edge, each a loose
// sheet on a B-surface, moved a little apart, with a sliver among them.
#pragma once

#include "kernel.h"

namespace demo {

repair::Tags MakeLooseDrilledBlock();

}  // namespace demo
