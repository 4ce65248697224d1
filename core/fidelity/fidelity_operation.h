#pragma once

#include "core/frame/operation.h"

namespace qmr {

// What the fidelity operations share: one target entity, and the checks of it.
class FidelityOperation : public QIM_API {
 public:
  explicit FidelityOperation(bool nested = false) : QIM_API(nested, false) {}

  Tag TargetEntity() const override { return target_; }

 protected:
  // These throw the refusal, or make the entity the target.
  void AcceptBody(Tag body);
  void AcceptVertexEdgeOrFace(Tag topol, bool or_body = false);

  // Adds the argument "topol", unless it is in no body.
  static ArgumentList& JournalTopol(ArgumentList& list, Tag topol);

 private:
  Tag target_ = kNullTag;
};

}  // namespace qmr
