#pragma once

#include "qdkernel/edit/replace/replace_surfaces.h"

namespace qk {

// Moves each face along its normal by its distance. A face that has no such parallel surface fails
// the change.
ReplaceResult OffsetFaces(std::span<const Face> faces, std::span<const double> distances,
                          const ReplaceOptions& options);

}  // namespace qk
