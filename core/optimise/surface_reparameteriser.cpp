/*
 * Gives surfaces built on B-splines an arc-length parameterisation, group by group, because faces
 * can share a surface, an underlying surface or a profile. Run first fills candidates_ from the
 * faces it is given, then takes each candidate not yet done, gathers its group and passes the
 * whole group to the kernel in one call under a rollback mark. The outcomes gather in
 * reparameterised_ and failed_, which Run copies out at the end. The optimisation step drives this
 * and records the faces whose surfaces changed.
 */
#include "core/optimise/surface_reparameteriser.h"

#include <algorithm>

#include "core/frame/rollback.h"
#include "core/frame/session_state.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/optimise/blend/blend_merge_set.h"
#include "core/optimise/topol_optimise.h"
#include "qk/classes.h"
#include "qk/errors.h"
#include "qk/refit.h"

namespace qmr {

using namespace ToQKApi;

namespace {

// From this release the faces of surfaces that share a sweep or spin profile go together.
constexpr int kSharedProfileRelease = Release(29, 1);

// An inquiry returns non-zero when it fails, so a profile that cannot be asked counts as no
// B-curve.
bool HasProfileBCurve(Tag profile) {
  QK_CLASS_t profile_class = 0;
  return !AskClass(profile, profile_class) && profile_class == QK_CLASS_bcurve;
}

// The profile of a swept or spun surface; null for another class or on failure.
Tag ProfileOf(Tag surface, QK_CLASS_t surface_class) {
  Tag profile = kNullTag;
  Vector3 location, direction;
  if (surface_class == QK_CLASS_swept) AskSwept(surface, profile, direction);
  if (surface_class == QK_CLASS_spun) AskSpun(surface, profile, location, direction);
  return profile;
}

int OutermostVersion() {
  const ApiSessionState* state = OutermostSessionState();
  return state ? state->AskBehaviourVersion() : kLatestVersion;
}

}  // namespace

bool IsSweptProfileBCurve(Tag swept_surf) {
  Tag profile = kNullTag;
  Vector3 direction;
  return !AskSwept(swept_surf, profile, direction) && HasProfileBCurve(profile);
}

bool IsSpunProfileBCurve(Tag spun_surf) {
  Tag profile = kNullTag;
  Vector3 location, direction;
  return !AskSpun(spun_surf, profile, location, direction) && HasProfileBCurve(profile);
}

// Adds to the two lists without clearing them, and returns true even when a group is refused; the
// caller learns of that from `failed`.
bool SurfaceReparameteriser::Run(const std::vector<Tag>& faces, std::vector<Tag>& reparameterised,
                                 std::vector<Tag>& failed) {
  CollectCandidates(faces);
  ReparameteriseGroups();
  reparameterised.insert(reparameterised.end(), reparameterised_.begin(), reparameterised_.end());
  failed.insert(failed.end(), failed_.begin(), failed_.end());
  return true;
}

void SurfaceReparameteriser::CollectCandidates(const std::vector<Tag>& faces) {
  for (Tag face : faces) {
    Tag surface = kNullTag;
    QK_CLASS_t surface_class = 0;
    if (Face::AskSurfAndClass(face, surface, surface_class)) continue;
    bool candidate = false;
    switch (surface_class) {
      case QK_CLASS_bsurf:
        candidate = bsurf_;
        break;
      case QK_CLASS_offset: {
        Tag underlying = kNullTag;
        double distance = 0;
        QK_CLASS_t underlying_class = 0;
        // Leaving here keeps candidate false. Only offset_ is consulted for an offset: one over a
        // swept surface with a B-curve profile qualifies even when swept_ is false. An offset of
        // an offset does not qualify.
        if (!offset_ || AskOffset(surface, underlying, distance) ||
            AskClass(underlying, underlying_class))
          break;
        candidate = underlying_class == QK_CLASS_bsurf ||
                    (underlying_class == QK_CLASS_swept && IsSweptProfileBCurve(underlying)) ||
                    (underlying_class == QK_CLASS_spun && IsSpunProfileBCurve(underlying));
        break;
      }
      case QK_CLASS_swept:
        candidate = swept_ && IsSweptProfileBCurve(surface);
        break;
      case QK_CLASS_spun:
        candidate = spun_ && IsSpunProfileBCurve(surface);
        break;
      default:
        break;
    }
    if (candidate) candidates_.insert(face);
  }
}

void SurfaceReparameteriser::ReparameteriseGroups() {
  std::set<Tag> done;
  for (Tag face : candidates_) {
    if (done.contains(face)) continue;
    std::vector<Tag> group;
    CollectGroup(face, group);
    if (group.empty()) continue;
    ReparameteriseGroup(group);
    // The group is done whether or not it succeeded, so its other faces do not start a second
    // attempt.
    done.insert(group.begin(), group.end());
  }
}

void SurfaceReparameteriser::CollectGroup(Tag face, std::vector<Tag>& group) {
  group.clear();
  Tag surface = kNullTag;
  QK_CLASS_t surface_class = 0;
  if (Face::AskSurf(face, surface) || AskClass(surface, surface_class)) return;
  // The group is built round the surface beneath: for a face on an offset of surface 12, base is
  // 12, and the group takes the candidates on 12 and on all its offsets. If the offset cannot be
  // asked, base stays the offset itself.
  Tag base = surface;
  if (surface_class == QK_CLASS_offset) {
    Tag underlying = kNullTag;
    double distance = 0;
    if (!AskOffset(surface, underlying, distance)) base = underlying;
  }
  const auto add_faces_of = [&](Tag surf) {
    std::vector<Tag> faces;
    if (Surf::AskFaces(surf, faces)) return;
    std::ranges::copy_if(faces, std::back_inserter(group), [&](Tag f) { return IsCandidate(f); });
  };
  const auto add_offsets_of = [&](Tag surf) {
    std::vector<Tag> owners;
    if (Geom::AskOwners(surf, owners)) return;
    for (Tag owner : owners) {
      QK_CLASS_t owner_class = 0;
      if (!AskClass(owner, owner_class) && owner_class == QK_CLASS_offset) add_faces_of(owner);
    }
  };
  add_faces_of(base);
  add_offsets_of(base);

  if (!VersionAtLeast(OutermostVersion(), kSharedProfileRelease)) return;
  if (surface_class != QK_CLASS_swept && surface_class != QK_CLASS_spun) return;
  // Offsets have returned above, so base is the face's own surface here and surface_class is its
  // class.
  const Tag profile = ProfileOf(base, surface_class);
  std::vector<Tag> owners;
  if (!profile || Geom::AskOwners(profile, owners)) return;
  std::set<Tag> siblings;
  for (Tag owner : owners) {
    bool is_surf = false;
    // A profile can have owners that are not surfaces. The base is skipped because its faces are
    // in the group already and would be listed twice.
    if (owner != base && !IsSurf(owner, is_surf) && is_surf) siblings.insert(owner);
  }
  for (Tag sibling : siblings) {
    add_faces_of(sibling);
    add_offsets_of(sibling);
  }
}

bool SurfaceReparameteriser::ReparameteriseGroup(const std::vector<Tag>& group) {
  if (group.empty()) return true;
  ScopedMark mark(ScopedMark::Options{.clear_exclusion = true});
  QK_FACE_reparameterise_surf_o_t options{};
  options.o_t_version = 1;
  options.method = QK_reparameterise_by_arc_length;
  QK_FACE_reparameterise_surf_r_t results{};
  const int code =
      QK_FACE_reparameterise_surf(static_cast<int>(group.size()), group.data(), &options, &results);
  if (code != QK_ERROR_none) {
    if (code == QK_ERROR_cannot_reparameterise) {
      // The changes are undone before the faces are listed. The call covers the group as a whole,
      // so all its faces count as failed.
      mark.RollBack();
      failed_.insert(failed_.end(), group.begin(), group.end());
    }
    mark.Keep();
    return false;
  }
  std::set<Tag> unchanged;
  for (int i = 0; i < results.n_faces; ++i)
    if (results.statuses[i] == QK_reparameterise_unchanged) unchanged.insert(results.faces[i]);
  // A face counts as reparameterised unless the kernel reports it unchanged: for a group of 5, 7
  // and 9 with 7 unchanged, 5 and 9 are added.
  for (Tag face : group)
    if (!unchanged.contains(face)) reparameterised_.push_back(face);
  // Frees the arrays that the kernel returned, so it must come after the last use of results.
  QK_FACE_reparameterise_surf_r_f(&results);
  mark.Keep();
  return true;
}

// A group that cannot be reparameterised does not fail the step.
int QIM_TopolOptimise::ReparameteriseSurfaces(const std::vector<Tag>& working_faces,
                                              const std::set<Tag>& blend_region_faces) {
  if (!settings_.reparameterise_surfaces) return kStepDone;
  std::vector<Tag> faces = working_faces;
  if (settings_.blend_mode == kBlendModeMerge)
    faces.insert(faces.end(), blend_region_faces.begin(), blend_region_faces.end());
  SurfaceReparameteriser reparameteriser(true, true, true, true);
  std::vector<Tag> reparameterised, failed;
  reparameteriser.Run(faces, reparameterised, failed);
  changed_surface_faces_.insert(reparameterised.begin(), reparameterised.end());
  optimised_faces_.insert(reparameterised.begin(), reparameterised.end());
  return kStepDone;
}

}  // namespace qmr
