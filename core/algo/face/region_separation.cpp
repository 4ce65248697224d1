#include "core/algo/face/region_separation.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool SeparateFaceRegions(Tag, int, std::vector<Tag>&, std::vector<Tag>&) {
  NotBuiltYet("SeparateFaceRegions");
}

}  // namespace qmr
