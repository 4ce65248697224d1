// The operation behind QMR_GEOM_simplify. Cleaning runs it nested.
#pragma once

#include <optional>

#include "core/frame/operation.h"
#include "qmr/simplify.h"

namespace qmr {

class QIM_GeomSimplifier;

class QIM_GeomSimplify : public QIM_API {
 public:
  explicit QIM_GeomSimplify(bool nested = false) : QIM_API(nested, false) {}

  int SetArguments(Tag geom, const QMR_GEOM_simplify_o_t* given);
  int Run() override;
  Tag TargetEntity() const override { return geom_; }

  // Null when nothing simpler was found.
  void ReturnResults(Tag* simplified_geom, QK_LOGICAL_t* sense);

 private:
  void CheckGeom(Tag geom) const;
  void SimplifyAsSPCurve(const QIM_GeomSimplifier& simplifier);

  Tag geom_ = kNullTag;
  std::optional<QMR_GEOM_simplify_o_t> options_;
  Tag simplified_geom_ = kNullTag;
  bool sense_ = true;
};

}  // namespace qmr
