// Reparameterisation of free-form surfaces by the kernel, the faces that share one together.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

// Has the kernel reparameterise free-form surfaces, one call for the faces that share a surface.
// Lives for one run.
class SurfaceReparameteriser {
 public:
  // Which classes of surface are taken: B-surfaces, offsets, swept and spun surfaces.
  SurfaceReparameteriser(bool bsurf, bool offset, bool swept, bool spun)
      : bsurf_(bsurf), offset_(offset), swept_(swept), spun_(spun) {}

  // Appends the faces reparameterised, and those of groups the kernel refused. Always true.
  bool Run(const std::vector<Tag>& faces, std::vector<Tag>& reparameterised,
           std::vector<Tag>& failed);

  // Takes as candidates the faces on B-surfaces, and on offsets, sweeps and spins of B-geometry,
  // as far as the switches admit them. A face that cannot be asked is left out.
  void CollectCandidates(const std::vector<Tag>& faces);
  // Each candidate once, with the others of its group, in ascending tag order of the first.
  void ReparameteriseGroups();
  // The candidates that share the face's surface, through offsets of it or, from 29.1, a profile.
  // A face may come more than once.
  void CollectGroup(Tag face, std::vector<Tag>& group);
  // One kernel call under a mark; false when the kernel refused. A refusal for want of a
  // parameterisation is undone and lists the faces as failed; any other leaves what the kernel did.
  bool ReparameteriseGroup(const std::vector<Tag>& group);

  const std::set<Tag>& candidates() const { return candidates_; }

 private:
  bool IsCandidate(Tag face) const { return candidates_.contains(face); }

  std::set<Tag> candidates_;
  std::vector<Tag> reparameterised_;
  std::vector<Tag> failed_;
  bool bsurf_, offset_, swept_, spun_;
};

// Whether the profile of the swept or spun surface is a B-curve; false on a kernel failure.
bool IsSweptProfileBCurve(Tag swept_surf);
bool IsSpunProfileBCurve(Tag spun_surf);

}  // namespace qmr
