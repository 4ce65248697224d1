// The wrapper that repairs a spun surface.
#pragma once

#include "core/qd/qd_geom.h"
#include "qk/surf_forms.h"

namespace qmr {

// It deletes neither the original surface nor the working one.
class QD_Spun : public QD_Surf {
 public:
  explicit QD_Spun(Tag spun) : QD_Surf(spun), result_surf_(spun) {}

  // The original, then the surface that HealKnots made; null after it made a faulty one, or none.
  Tag result_surf() const { return result_surf_; }

  bool LoadData() override { return true; }

  // Spins a corrupt surface again, without what of its profile lies beyond the axis. Answers "not
  // healed" for a sound one too.
  HealResult HealKnots(double tolerance) override;
  HealResult HealSelfIntersection(double /*tolerance*/) override { return kNotHealed; }

 private:
  Tag result_surf_;
};

// What to keep of a profile that meets its axis: the longer side of one meeting, or the stretch
// between two that are near its ends. False for any other profile.
bool FindProfileBesideAxis(const QK_SPUN_sf_t& form, Interval& kept);

// A new surface of that much of the profile, as a B-curve within the tolerance; null on failure.
Tag SpinProfilePiece(const QK_SPUN_sf_t& form, const Interval& kept, double tolerance);

}  // namespace qmr
