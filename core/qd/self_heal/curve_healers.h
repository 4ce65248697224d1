// The healers of the curves of edges.
#pragma once

#include <functional>

#include "core/qd/self_heal/self_healer.h"

namespace qmr {

class Self_Heal_Curve : public Self_Heal_Geom {
 public:
  // For a curve of just one edge. Several healed curves split the edge, or else nothing changes.
  bool ApplyToModel() override;

 protected:
  Self_Heal_Curve(const SelfHealOptions& options, FaultMaker corrupt);

  // Splits the edge where each piece ends, and calls `attach` for each part and its piece. The
  // pieces run with the edge, in order. False at the first failure, with what was done left so.
  static bool SplitEdgeAmong(Tag edge, std::span<const Tag> pieces,
                             const std::function<bool(Tag, Tag)>& attach);

  // Gives the edge the one healed curve, reversed first when the edge runs against its own. A
  // curve that does not go on is deleted; what the attach changed before it failed stays.
  bool AttachOnlyPiece(Tag edge, bool same_sense);

  // The healed curves; if asked, reversed copies in the opposite order, or none when one fails.
  // An edge that runs against its curve meets the pieces from the last, so it needs them so.
  std::vector<Tag> HealedPieces(bool reversed) const;
};

class Self_Heal_BCurve : public Self_Heal_Curve {
 public:
  explicit Self_Heal_BCurve(const SelfHealOptions& options);

  // Removes the corners first.
  bool FindAndHealFaults(bool final_pass) override;

 private:
  bool RemoveCorners();
  Tag CutSmallCorners(std::span<const double> corners) const;
};

// Leaves the work to a healer of the basis curve.
class Self_Heal_Trim_Curve : public Self_Heal_Curve {
 public:
  explicit Self_Heal_Trim_Curve(const SelfHealOptions& options)
      : Self_Heal_Curve(options, nullptr) {}
  // The healed curves are the other healer's to delete.
  ~Self_Heal_Trim_Curve() override { healed_.clear(); }

  bool FindAndHealFaults(bool /*final_pass*/) override { return MakeBasisHealer(); }
  bool ApplyToModel() override { return basis_healer_ && basis_healer_->ApplyToModel(); }
  bool HandleFaultRecord(const Self_Heal_Fault& fault) override {
    return basis_healer_ && basis_healer_->HandleFaultRecord(fault);
  }

 private:
  bool MakeBasisHealer();

  std::unique_ptr<Self_Heal_Geom> basis_healer_;
};

}  // namespace qmr
