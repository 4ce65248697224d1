// The healers of the surfaces of faces.
#pragma once

#include "core/qd/self_heal/self_healer.h"

namespace qmr {

class Self_Heal_Surf : public Self_Heal_Geom {
 public:
  // One healed surface replaces the old; several split each face among them. Where the old surface
  // has several faces the slivers among them are removed first. What was done before a failure
  // stays.
  bool ApplyToModel() override;

 protected:
  Self_Heal_Surf(const SelfHealOptions& options, FaultMaker corrupt);

 private:
  bool ApplyToFace(Tag face);
  bool ApplyToSeveralFaces(std::span<const Tag> faces);
  bool ApplyToOneFace(Tag face);
  bool ApplySurfaceToFace(const HealedGeomRecord& record, Tag face);
  bool ExtendAndApplyToFace(const HealedGeomRecord& record, Tag face);

  void DropCollapsedSurfaces();
  bool ApplyPatchesToFace(Tag face);
  bool ImprintPatchBoundary(Tag patch, Tag face, std::vector<Tag>& new_edges,
                            std::vector<Tag>& new_faces) const;
  bool IsCurveOnFaceEdge(Tag face, Tag curve) const;
  Tag ChoosePatchFace(Tag patch, std::span<const Tag> candidates,
                      std::span<const Tag> new_edges) const;
  bool ReplaceFaceBySheets(Tag face) const;
};

class Self_Heal_BSurf : public Self_Heal_Surf {
 public:
  explicit Self_Heal_BSurf(const SelfHealOptions& options);

  // Afterwards removes the creases, if the options ask for that.
  bool FindAndHealFaults(bool final_pass) override;
  bool HandleFaultRecord(const Self_Heal_Fault& fault) override;

 private:
  bool PrepareBoxes(std::span<const CheckRecord> faults, Tag& geom) override;

  // A new surface without creases; null on failure.
  Tag HealBSurfDiscontinuities(Tag surf, bool final_pass) const;
};

class Self_Heal_Offset : public Self_Heal_Surf {
 public:
  explicit Self_Heal_Offset(const SelfHealOptions& options);
};

class Self_Heal_Spun : public Self_Heal_Surf {
 public:
  explicit Self_Heal_Spun(const SelfHealOptions& options);
};

}  // namespace qmr
