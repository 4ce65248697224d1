// The settings that every step of simplification works by.
#pragma once

#include <set>
#include <vector>

#include "core/frame/version.h"
#include "core/math/tag.h"
#include "qk/classes.h"
#include "qmr/simplify.h"

namespace qmr {

class RepConstraints;

// The bits of a class mask: which surfaces may be replaced.
inline constexpr int kMaskBSurf = 1;
inline constexpr int kMaskSwept = 2;
inline constexpr int kMaskSpun = 4;
inline constexpr int kMaskOffset = 8;
inline constexpr int kMaskBlend = 16;
inline constexpr int kMaskSpareBits = 0x7c0;  // No class reads these.

// 0 for a class that is never replaced.
int ClassMaskBit(QK_CLASS_t surf_class);

// The settings of one run of simplification. Its owner sets the fields; the run changes only
// `sliver_faces`.
class QIM_GeomSimplifier {
 public:
  explicit QIM_GeomSimplifier(int version) : behaviour_version(version) {}

  bool BehavesFrom(int major, int minor, int build = 0) const {
    return VersionAtLeast(behaviour_version, Release(major, minor, build));
  }

  // Remove the faces that lie between two edges no farther apart than the tolerance, and note
  // those that resist in `sliver_faces`. The first erases the removed faces from the list, records
  // their deletion, and spares a shell that has nothing but slivers.
  void SimplifyFaces(std::vector<Tag>& faces, double tolerance);
  void SimplifyBodyFaces(Tag body, double tolerance);

  // A B-surface that nothing simpler fits is refitted if it is above cubic or much larger than its
  // face; by the second, if it is rational, whatever the class mask says.
  bool simplify_bgeometry = false;
  bool simplify_rational_bgeometry = false;

  double face_tolerance = 1e-6;   // For giving a face its new surface.
  double blend_tolerance = 5e-6;  // For finding and making blends.
  int class_mask = kMaskSpareBits | kMaskBSurf | kMaskSwept | kMaskBlend;
  QMR_BODY_simplify_to_blends_t blend_token = QMR_BODY_simplify_to_blends_no;

  bool keep_smooth_edges = true;
  double normal_tolerance = 1e-7;  // The angle within which they must stay smooth.

  // Look for analytic surfaces among the swept and spun even before 33.0.4, and judge curves by
  // the alternative fits.
  bool try_analytic_profiles = false;
  bool recognise_analytic = true;  // Off: look for swept and spun surfaces only.

  // For FitFaceSurf. No selected faces means that all are.
  bool keep_shared_surfaces = false;
  std::set<Tag> selected_faces;

  std::set<Tag> sliver_faces;                 // What borders on these is left alone.
  RepConstraints* rep_constraints = nullptr;  // On new geometry. Not owned.
  int behaviour_version;
};

}  // namespace qmr
