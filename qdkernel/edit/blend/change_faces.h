// Making blends exact, and working out the boundaries of faces afresh.
#pragma once

#include "qdkernel/edit/replace/replace_surfaces.h"

namespace qk {

// What the caller knows of a blend; the rest is found from the face. A face that does not agree
// with it fails the change.
struct BlendClaim {
  std::optional<double> radius;
  std::optional<bool> convex;
  std::vector<Face> unders;
};

struct FaceChange {
  Face face;
  std::optional<BlendClaim> blend;  // without one, the face keeps its surface
};

// The wishes among the options are those of the edges and vertices that are held.
ReplaceResult ChangeFaces(std::span<const FaceChange> changes, const ReplaceOptions& options);

}  // namespace qk
