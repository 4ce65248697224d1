// The operation behind QMR_BODY_simplify_geom. Preprocessing runs it nested.
#pragma once

#include <optional>

#include "core/frame/operation.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/simplify_geom_data.h"

namespace qmr {

class QIM_BodySimplifyGeom : public QIM_API {
 public:
  explicit QIM_BodySimplifyGeom(bool nested = false) : QIM_API(nested, false) {}

  // New geometry must meet the constraints, if there are any.
  int SetArguments(Tag body, const QMR_BODY_simplify_geom_o_t* given,
                   RepConstraints* constraints = nullptr);
  int Run() override;
  Tag TargetEntity() const override { return data_.body; }
  QK_PMARK_t CallerMark() const override {
    return options_ ? options_->shared_pmark : QMR_PMARK_none;
  }

  // `new_geoms` may be null, and is not written when there are none.
  void ReturnResults(int* n_new_geoms, Tag** new_geoms);

 private:
  void SimplifySurfaces();
  void SimplifyCurves();

  std::optional<QMR_BODY_simplify_geom_o_t> options_;
  QIM_GeomSimplifier simplifier_{kLatestVersion};
  SimplifyGeomData data_{kLatestVersion};
};

}  // namespace qmr
