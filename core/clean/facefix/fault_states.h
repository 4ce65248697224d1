// What the face fixers ask of check states and of behaviour versions.
#pragma once

#include "core/frame/version.h"
#include "core/kernel/general.h"
#include "qk/check.h"

namespace qmr {

// Detailed forms of a surface's bad data that the kernel has no name for, as it never reports
// them; the face fixer still takes them on.
inline constexpr int kUnnamedSurfaceDetail = QK_check_geometry_detail_first + 9;
inline constexpr int kUnnamedSurfaceDetailsEnd = QK_check_bad_closure_v + 7;
inline constexpr int kUnnamedSurfaceDetailLone = QK_check_bad_closure_v + 9;
inline constexpr int kUnnamedSeamDetailsFirst = QK_check_rough_seam_u - 2;

// The detailed faults of a surface's data that the surface repair takes on.
constexpr bool IsSurfaceGeometryDetail(int state) {
  return state == kUnnamedSurfaceDetail ||
         (state >= QK_check_bad_closure_u && state <= kUnnamedSurfaceDetailsEnd) ||
         state == kUnnamedSurfaceDetailLone ||
         (state >= QK_check_zero_offset && state <= QK_check_offset_of_creased) ||
         state == QK_check_profile_meets_axis || state == QK_check_profile_along_sweep ||
         (state >= kUnnamedSeamDetailsFirst && state <= QK_check_rough_seam_v);
}

// A release older than `threshold`; the latest behaviour is older than none.
constexpr bool VersionBefore(int version, int threshold) {
  return !VersionAtLeast(version, threshold);
}

// The class of the entity; the null class when the kernel cannot say.
inline QK_CLASS_t ClassOf(Tag entity) {
  QK_CLASS_t entity_class = QK_CLASS_null;
  if (ToQKApi::AskClass(entity, entity_class) != 0) return QK_CLASS_null;
  return entity_class;
}

}  // namespace qmr
