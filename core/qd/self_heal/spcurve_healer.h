// The healer of the SP-curve of a fin.
#pragma once

#include "core/qd/self_heal/curve_healers.h"

namespace qmr {

class Self_Heal_SPCurve : public Self_Heal_Curve {
 public:
  explicit Self_Heal_SPCurve(const SelfHealOptions& options);

  // When healing fails, the fin gets a curve made from the rest of its edge.
  bool HealAndApply() override;
  // Several healed curves split the fin's edge, or else nothing changes.
  bool ApplyToModel() override;
  bool HandleFaultRecord(const Self_Heal_Fault& fault) override;

 private:
  // After the faults' own repairs, a refit, and then the wrapper's pass.
  bool HealFaults(bool final_pass) override;

  // Null when the curve is not that of a fin.
  Tag AskFin() const;

  bool DropShortPieces();
  Tag MergeShortPiece(Tag piece) const;
  bool ApplyPiecesToFin(Tag fin);
  bool AttachPieceToEdgeFin(Tag edge, Tag surf, Tag piece) const;
};

}  // namespace qmr
