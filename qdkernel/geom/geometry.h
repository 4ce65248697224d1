#pragma once

#include <memory>
#include <span>
#include <vector>

#include "qdkernel/geom/vector.h"
#include "qk/types.h"

namespace qk {

class Geometry;
struct KnownFaults;
using GeometryPtr = std::shared_ptr<const Geometry>;

// A curve or a surface: an immutable value, always held by a shared pointer. Algorithms make and
// drop values freely; one becomes an entity only when topol/ adopts it. Editing an entity "in
// place" gives it a new value, so that derived data cached on a value never goes stale.
class Geometry : public std::enable_shared_from_this<Geometry> {
 public:
  virtual ~Geometry() = default;

  // The QK_CLASS_ token of the concrete class.
  virtual QK_CLASS_t kind() const = 0;

  // The values that this one is made from, in a fixed order for each class: basis, profile, base,
  // surface and then 2-D curve, the two surfaces of a blend or an intersection.
  virtual std::vector<GeometryPtr> Dependents() const { return {}; }

  // A new value like this one, resting on `dependents` in place of its own.
  virtual GeometryPtr With(std::span<const GeometryPtr> dependents) const = 0;

  // A new, transformed value on transformed dependents.
  virtual GeometryPtr Transformed(const Transform& transform) const = 0;

  // A new, equal value on the same dependents.
  GeometryPtr Clone() const { return With(Dependents()); }

  // The value as the concrete class T, or null. T has a constant kKind.
  template <class T>
  const T* As() const {
    return kind() == T::kKind ? static_cast<const T*>(this) : nullptr;
  }

  // The entity that last adopted this value. Only a hint: the entity may have died or moved on.
  mutable QK_ENTITY_t holder = QK_ENTITY_null;

  // What fault/ has found out about this value so far.
  mutable std::shared_ptr<KnownFaults> known_faults;

 protected:
  Geometry() = default;
  Geometry(const Geometry& other) : enable_shared_from_this(other) {}
};

// An owning pointer to a value known by reference.
template <class T>
std::shared_ptr<const T> Share(const T& value) {
  return std::static_pointer_cast<const T>(value.shared_from_this());
}

}  // namespace qk
