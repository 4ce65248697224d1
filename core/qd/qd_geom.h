// The roots of the wrappers of curves and surfaces.
#pragma once

#include "core/math/box.h"
#include "core/qd/qd_entity.h"

namespace qmr {

// What a heal pass answers.
enum HealResult : int {
  kNotHealed = 0,
  kNothingToHeal = 1,
  // The working geometry is another, or the cached data differs and waits for Rebuild.
  kHealChanged = 2,
  // Of a pass that removes kinks: it removed none, and there are some to split at.
  kDiscontinuitiesLeft = 3,
};

class QD_Geom : public QD_Entity {
 public:
  using QD_Entity::QD_Entity;

  // These append: the first twenty faults, or those of them that are of the kind named.
  void Check(std::vector<CheckRecord>& faults) const override;
  void CheckSelfInt(std::vector<CheckRecord>& faults) const;
  void CheckSelfIntOrDegen(std::vector<CheckRecord>& faults) const;
  void CheckDegen(std::vector<CheckRecord>& faults) const;
  void CheckCorrupt(std::vector<CheckRecord>& faults) const;

  // False when the check itself fails.
  bool HasFaults() const;

  // Reads the working geometry into the cached data, and tells whether that is usable.
  virtual bool LoadData() { return false; }

  // New geometry from the cached data, or null. Calling it on a class that does not supply it is
  // a programming error.
  virtual Tag MakeGeom();

  // Works on what MakeGeom gives from now on, and deletes the working geometry unless that is the
  // original. False, with nothing changed, when none is made.
  bool Rebuild();

  virtual HealResult HealKnots(double /*tolerance*/) { return kNothingToHeal; }
  virtual HealResult HealByApproximation(double /*tolerance*/) { return kNothingToHeal; }
  virtual HealResult HealBSurfData(double /*angular_tolerance*/, double /*tolerance*/,
                                   bool /*force*/) {
    return kNothingToHeal;
  }
  virtual HealResult HealSelfIntersection(double /*tolerance*/) { return kNothingToHeal; }

  // For a holder that takes the working geometry over, so that it outlives the wrapper.
  void KeepWorking(bool keep = true) { keep_working_ = keep; }
  bool keep_working() const { return keep_working_; }

 protected:
  // Works on `geom` from now on, and deletes the working geometry unless that is the original.
  void ReplaceWorkingGeom(Tag geom);

  bool keep_working_ = false;
};

class QD_Surf : public QD_Geom {
 public:
  using QD_Geom::QD_Geom;

  // Empty until a subclass fills it: construction asks the kernel nothing.
  const SurfParamBox& param_box() const { return param_box_; }

  // Inquiries about the working surface; false when the kernel fails. The normal is a unit vector.
  bool Eval(const Vector2& uv, Vector3& position) const;
  bool EvalWithNormal(const Vector2& uv, Vector3& position, Vector3& normal) const;
  // Of the nearest point of the surface.
  bool ParamOfPoint(const Vector3& position, Vector2& uv) const;
  // Half the diagonal of a close box round the whole surface.
  bool FindNonAlignedBox(double& size) const;
  // A plane, a cylinder, a cone or a sphere.
  bool IsQuadric() const;

 protected:
  // Whether its gravest fault is one of its data, and so neither a self-intersection nor a
  // degeneracy.
  bool HasFaultyData() const;

  SurfParamBox param_box_;
};

}  // namespace qmr
