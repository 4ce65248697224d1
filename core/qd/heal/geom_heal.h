// The operation behind QMR_GEOM_heal. The cleaner and the self-healers run it nested.
#pragma once

#include <optional>
#include <vector>

#include "core/frame/operation.h"
#include "core/qd/heal/pass_drivers.h"
#include "qmr/geometry.h"

namespace qmr {

// The geometry itself is never changed: the results are new, and a copy when nothing was wrong.
class QIM_GeomHeal : public QIM_API {
 public:
  explicit QIM_GeomHeal(bool nested = false) : QIM_API(nested, false) {}

  // With `split`, and `remove_discontinuity`, the result is parted at the corners that remain.
  // Throws what CheckGeom finds.
  int SetArguments(Tag geom, const QMR_GEOM_heal_o_t* options, bool split);

  // 0 for geometry that can be healed.
  int CheckGeom(Tag geom) const;

  int Run() override;
  Tag TargetEntity() const override { return geom_; }

  // The results that pass the kernel's check, in kernel memory; null for none.
  void ReturnResults(int* n_new_geoms, Tag** new_geoms, bool delete_faulty = true);
  // The results as they stand, unchecked.
  void GetNewGeoms(std::vector<Tag>& new_geoms) const { new_geoms = new_geoms_; }

 private:
  // Parts it with `split` if the operation is to.
  void TakeResult(Tag healed, std::vector<Tag> (*split)(Tag, double tolerance));
  HealChoices Choices() const;
  int HealByClass();
  int HealBCurve();
  int HealSPCurve();
  int HealBSurf();
  int HealOffset();
  int HealSpun();
  // Converts or lofts the results that still intersect themselves or are degenerate.
  void RepairHealedBSurfs();

  Tag geom_ = kNullTag;
  std::optional<QMR_GEOM_heal_o_t> options_;
  bool split_ = false;
  int version_ = 0;
  std::vector<Tag> new_geoms_;
};

}  // namespace qmr
