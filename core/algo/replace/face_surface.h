// Giving faces other surfaces. A sense says whether the face runs with its new surface.
#pragma once

#include <list>
#include <optional>
#include <span>

#include "core/math/tag.h"
#include "qk/types.h"

namespace qmr {

// ---- With the boundary rebuilt to suit, by core/kernel/face/replace_surfs.h ----

struct FaceSurfaceChoices {
  bool optimise_vertices = false;  // Their precisions, beforehand.
  bool delete_on_failure = false;  // The new surface.
  std::optional<double> override_tolerance = {};
  bool tolerate_faulty_faces = false;  // The change stays, and counts, with kFaultyFaces.
  bool withhold_retry = false;  // With the last, edges offer their curves unless this is set.
  // As in ToQKApi::Face::ReplaceSurfChoices.
  std::list<Tag>* smooth_edges = nullptr;
  double smooth_angle = 0;
  bool merge_faces = false;
  bool check_face_face = false;
};

// `result` is the code of ToQKApi::Face::ReplaceSurfInBox.
bool ReplaceFaceSurface(Tag face, Tag surf, double tolerance, int& result, bool sense,
                        const FaceSurfaceChoices& choices);

struct FaceSurfacesChoices {
  bool optimise_vertices = false;
  bool delete_on_failure = false;
  std::optional<double> override_tolerance = {};
  bool accept_partial = false;  // With kFaultyFaces the change stays, though the result is false.
  bool merge_faces = false;
  bool check_face_face = false;
};

bool ReplaceFaceSurfacesChecked(std::span<const Tag> faces, std::span<const Tag> surfs,
                                double tolerance, std::span<const QK_LOGICAL_t> senses,
                                const FaceSurfacesChoices& choices);

// Replaces the surface by itself in the other sense. kFaultyFaces counts as success, but the change
// then stays only if that is tolerated.
bool FlipFaceSurfaceSense(Tag face, int version, bool delete_on_failure,
                          bool tolerate_faulty_faces);

// ---- The bare exchange, which leaves the boundary alone ----

// Without `senses` each face keeps its own. A face that refuses its new surface keeps the old; the
// rest are still served, and the result is the last kernel code.
int ReplaceFaceSurfaces(std::span<const Tag> faces, std::span<const Tag> surfs,
                        std::span<const QK_LOGICAL_t> senses, bool delete_old);

// The same with the session's checks off.
int ReplaceFaceSurfacesUnchecked(std::span<const Tag> faces, std::span<const Tag> surfs,
                                 std::span<const QK_LOGICAL_t> senses, bool delete_old);

}  // namespace qmr
