#include "core/algo/surface/surface_queries.h"

#include <vector>

#include "core/frame/not_built_yet.h"
#include "core/kernel/geom.h"

namespace qmr {

namespace {
// Enough to tell one fault from several; callers compare counts, never read the records.
constexpr int kMaxCountedGeomFaults = 20;
}  // namespace

int CountGeomCheckFaults(Tag geom) {
  std::vector<CheckRecord> faults;
  if (ToQKApi::Geom::Check(geom, faults, kMaxCountedGeomFaults, /*full=*/false, /*data_only=*/false))
    return -1;
  return static_cast<int>(faults.size());
}

bool FaceTouchesSurfBoundary(Tag, bool, bool) { NotBuiltYet("FaceTouchesSurfBoundary"); }

bool AskOffsetUnderlyingSurf(Tag, Tag&) { NotBuiltYet("AskOffsetUnderlyingSurf"); }

bool CopySurfFromStandardForm(Tag, Tag&) { NotBuiltYet("CopySurfFromStandardForm"); }

}  // namespace qmr
