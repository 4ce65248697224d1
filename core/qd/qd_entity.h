// The wrappers: small objects put round one kernel entity, for the span of one repair step, to
// check it, rebuild it or heal it.
#pragma once

#include <vector>

#include "core/math/check_record.h"
#include "core/math/tag.h"

namespace qmr {

class QD_Entity {
 public:
  // A null tag is accepted: the kernel then refuses each call, and the checks find nothing.
  explicit QD_Entity(Tag tag);
  QD_Entity(const QD_Entity&) = delete;
  QD_Entity& operator=(const QD_Entity&) = delete;
  virtual ~QD_Entity() = default;

  // Appends the faults of the working entity, in the kernel's order; none if it cannot be checked.
  virtual void Check(std::vector<CheckRecord>& faults) const = 0;

  // What the wrapper was made for, and what it acts on. They differ once geometry is rebuilt.
  Tag original_tag() const { return original_tag_; }
  Tag working_tag() const { return working_tag_; }

  // The entity that was the working one is left as it is.
  void set_working_tag(Tag tag) { working_tag_ = tag; }

 protected:
  const Tag original_tag_;
  Tag working_tag_;
};

class QD_Topol : public QD_Entity {
 public:
  using QD_Entity::QD_Entity;
};

class QD_Transf : public QD_Entity {
 public:
  using QD_Entity::QD_Entity;

  void Check(std::vector<CheckRecord>&) const override {}
};

}  // namespace qmr
