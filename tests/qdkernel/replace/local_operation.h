// What the tests of the local operations share.
#pragma once

#include <functional>

#include "qdkernel/geom/surface.h"
#include "qk/face_change.h"
#include "tests/support/builders.h"

namespace support {

inline constexpr double kTolerance = 1e-5;

struct Outcome {
  QK_ERROR_code_t code;
  int status;
  Tags culprits;
  std::vector<int> tracks;  // the types of the track records

  bool ok() const { return code == QK_ERROR_none && status == QK_local_ok; }
};

Outcome RunLocal(
    const std::function<QK_ERROR_code_t(QK_TOPOL_track_r_t*, QK_TOPOL_local_r_t*)>& operation);

using ReplaceChoices = QK_FACE_replace_surfs_o_t;

// Gives each face the sense that keeps its normal.
Outcome Replace(const Tags& faces, const std::vector<qk::SurfacePtr>& surfaces,
                const ReplaceChoices& choices = QK_FACE_replace_surfs_o_default());
inline Outcome Replace(Tag face, const qk::SurfacePtr& surface,
                       const ReplaceChoices& choices = QK_FACE_replace_surfs_o_default()) {
  return Replace(Tags{face}, std::vector{surface}, choices);
}

qk::SurfacePtr SurfaceUnder(Tag face);
qk::SurfacePtr Shifted(const qk::SurfacePtr& surface, const qk::Vec3& shift);
// The B-surface of what the face covers: exact, or else a cubic that is good to `fit`.
qk::SurfacePtr SplineFormOf(Tag face, double fit = 0);

int CountTolerantEdges(Tag topol);

}  // namespace support
