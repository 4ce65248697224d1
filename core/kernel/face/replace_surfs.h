// Giving faces other surfaces, with their edges and vertices rebuilt to suit.
//
// A replacement returns 0, a code of the kernel's, kFailed when the kernel declines, or
// kFaultyFaces. A failure is rolled back, except for kFaultyFaces under `accept_partial`. A success
// is told to the running operation's collector. `senses` say whether each face runs with its new
// surface, and `tolerance` is the precision that edges and vertices may grow to.
#pragma once

#include <list>
#include <span>
#include <vector>

#include "core/math/box.h"
#include "core/math/tag.h"
#include "qk/face_change.h"

namespace qmr {
using QKReplaceSurfsOptions = QK_FACE_replace_surfs_o_t;
using QKReplaceSurfsResult = QK_TOPOL_local_r_t;
}  // namespace qmr

namespace qmr::ToQKApi::Face {

// The replacement could be made, but left faces that fail their check.
inline constexpr int kFaultyFaces = -2;

// ---- Several faces ----

struct ReplaceSurfsChoices {
  bool delete_on_failure = false;  // The new surfaces, unless the change stays.
  bool accept_partial = false;     // With kFaultyFaces the change stays.
  bool supply_curves = false;      // Edges offer their present curves; a second try is without.
  bool merge_faces = false;        // QK_replace_merge_yes
  bool check_face_face = false;    // QK_check_face_face_yes
};

// A vertex without a point gives QK_ERROR_too_few_points. With `retry_leniently`, behaviour before
// 32.0.0 answers kFaultyFaces with a second try that leaves the edges where they are.
int ReplaceSurfsEntry(std::span<const Tag> faces, std::span<const Tag> surfs,
                      std::span<const QK_LOGICAL_t> senses, double tolerance,
                      const ReplaceSurfsChoices& choices);
int ReplaceSurfsWithEdgeData(std::span<const Tag> faces, std::span<const Tag> surfs,
                             std::span<const QK_LOGICAL_t> senses, double tolerance,
                             const ReplaceSurfsChoices& choices, bool retry_leniently);

// The edges of `kept_edges`, which may be null, stay where they are. No surface is deleted.
int ReplaceSurfsKeepingEdges(std::span<const Tag> faces, std::span<const Tag> surfs,
                             std::span<const QK_LOGICAL_t> senses, double tolerance,
                             const std::vector<Tag>* kept_edges);

// With the caller's own options, whose `update` and `rebuild` may be changed. The second try needs
// both flags. When both outputs are given they take the QK_local_ status of a failure, and the
// entities that it speaks of.
int ReplaceSurfs(std::span<const Tag> faces, std::span<const Tag> surfs,
                 std::span<const QK_LOGICAL_t> senses, double tolerance,
                 QKReplaceSurfsOptions& options, bool accept_partial, bool allow_retry,
                 bool retry_leniently, std::vector<Tag>* reported = nullptr, int* status = nullptr);

// ---- One face, with checks of the outcome and further tries ----

// The fields that ReplaceSurfsChoices has too mean the same.
struct ReplaceSurfChoices {
  bool delete_on_failure = false;
  bool accept_partial = false;
  bool supply_curves = false;
  // Edges that must stay smooth within the angle. The list follows them to their successors.
  std::list<Tag>* smooth_edges = nullptr;
  double smooth_angle = 0;
  bool accept_touching_fins = false;  // Faces with no fault but QK_check_fins_touch will do.
  bool merge_faces = false;
  bool check_face_face = false;
};

// `box` is the part of the new surface whose sides may become the face's edges, if no other curves
// can be found. The first takes the whole surface.
int ReplaceSurfInBox(Tag face, Tag surf, QK_LOGICAL_t sense, double tolerance,
                     const ReplaceSurfChoices& choices);
int ReplaceSurfInGivenBox(Tag face, Tag surf, const UVBox& box, QK_LOGICAL_t sense,
                          double tolerance, const ReplaceSurfChoices& choices);
int ReplaceSurfChecked(Tag face, Tag surf, const UVBox& box, QK_LOGICAL_t sense, double tolerance,
                       const ReplaceSurfChoices& choices, bool retry_leniently);

// As in ReplaceSurfChoices.
struct ReattachChoices {
  bool accept_partial = false;
  bool supply_curves = false;
  std::list<Tag>* smooth_edges = nullptr;
  double smooth_angle = 0;
  bool accept_touching_fins = false;
  bool merge_faces = false;
};

// Replaces the surface by itself, to have the boundary rebuilt. A face without one is no error.
int ReattachOwnSurf(Tag face, double tolerance, const ReattachChoices& choices);
int ReattachOwnSurfWithOptions(Tag face, double tolerance, const ReattachChoices& choices,
                               bool retry_leniently);

// With the caller's own options, whose edges must be those of the face in the kernel's order, and
// whose `update` and `rebuild` may be changed. Hair-pins that the change leaves are repaired.
int ReplaceSingleSurfChecked(Tag face, Tag surf, const UVBox& box, QK_LOGICAL_t sense,
                             double tolerance, QKReplaceSurfsOptions& options, bool accept_partial,
                             bool allow_fallbacks, bool retry_leniently,
                             std::list<Tag>* smooth_edges, double smooth_angle,
                             bool accept_touching_fins);

// ---- What the kernel is told of the boundary ----

// The edges of the faces, each once. Appends for each the tolerance that it may grow to and, if
// curves are wanted, the curve to offer or null. Returns the code of the last face.
int CollectReplaceEdgeData(std::span<const Tag> faces, double tolerance, bool with_curves,
                           std::vector<Tag>& edges, std::vector<Tag>& curves,
                           std::vector<double>& tolerances);

// The vertices of the face. Appends for each its position, and its precision where that is above
// the tolerance, else 0. A vertex without a point gives QK_ERROR_too_few_points.
int AskVertexPositionsAndTols(Tag face, double tolerance, std::vector<Tag>& vertices,
                              std::vector<Vector3>& positions, std::vector<double>& tolerances);

// For an edge along a side of the face's present surface: a new curve along that side of `box` on
// `surf`, running with the edge. Null for any other edge, and for a side of constant u or v that is
// not allowed. Returns 0.
int MakeBoundaryIsoCurve(Tag face, Tag edge, Tag surf, const UVBox& box, bool sense, bool allow_u,
                         bool allow_v, Tag& curve);

}  // namespace qmr::ToQKApi::Face
