// One property of analytic surfaces at a time, as values that can be compared within the solver's
// tolerances, indexed in space and carried over from one surface to another: the direction of a
// normal or axis, the line of an axis, and radii. Each value has an id: the surface's own tag, or
// for the radii of a torus ids derived above every surface tag of the list.
//
// An evaluator knows no model: it is filled once from a list of surfaces, asked, and thrown away.
// The surfaces that it makes are free and new, and the given ones never change.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "core/math/box.h"
#include "core/math/containers/box_tree.h"
#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

enum class ValueComparison {
  kEqual = 0,  // to the exact thresholds of the relation tests
  kNear = 1,   // within the solver's tolerance
  kApart = 2,
  kUnknown = 3,  // an id that the evaluator has no value for
};

enum class PropertyKind { kNone = 0, kDirection = 1, kSize = 2, kLocation = 3 };

class PropertyEvaluator {
 public:
  explicit PropertyEvaluator(int version) : version_(version) {}
  virtual ~PropertyEvaluator() = default;

  // Replaces `ids` by the ids of the values read, in list order. A surface without the property is
  // left out. Always true.
  virtual bool CollectValues(const std::vector<Tag>& surfaces, std::vector<Tag>& ids) = 0;
  // Within the solver's tolerance.
  virtual ValueComparison CompareValues(Tag a, Tag b) const { return CompareValuesWithin(a, b, 1); }
  // Within the solver's tolerance times `factor`.
  virtual ValueComparison CompareValuesWithin(Tag a, Tag b, double factor) const;

  // A new surface for the surface of `a` that carries the value of `b`; false, with nothing made,
  // when there is nothing to do.
  virtual bool MergeValues(Tag a, Tag b, Tag& new_surface, const Box3* box) const;
  // A new surface for `surface` whose values take those of `roots`, one for each of its values
  // (null where a value takes none).
  virtual bool SolveValues(Tag surface, const std::vector<Tag>& roots, Tag& new_surface,
                           const Box3* box) const;

  // The surface that a value belongs to, and which of its values it is.
  virtual bool MapToGroup(Tag id, Tag& surface, int& slot) const;
  // The ids that stand for the surface `id`.
  virtual bool AddToList(Tag id, std::vector<Tag>& ids) const;
  virtual bool IsDerivedId(Tag id) const;
  virtual bool IsPrimaryId(Tag id) const;

  // Empties the tree and puts a small box round each value in it. A direction goes in in both
  // senses, the reverse under the negated id.
  virtual bool ClusterValues(BoxTree& tree) const;
  virtual PropertyKind Kind() const { return PropertyKind::kNone; }
  virtual void Reset() {}

  int version() const { return version_; }

 protected:
  int version_;
};

// Two axis lines: the same only when their directions are exactly parallel.
class LocationEvaluator : public PropertyEvaluator {
 public:
  using PropertyEvaluator::PropertyEvaluator;

  bool CollectValues(const std::vector<Tag>& surfaces, std::vector<Tag>& ids) override;
  ValueComparison CompareValuesWithin(Tag a, Tag b, double factor) const override;
  // Moves the axis of `a` onto that of `b`.
  bool MergeValues(Tag a, Tag b, Tag& new_surface, const Box3* box) const override;
  bool ClusterValues(BoxTree& tree) const override;
  PropertyKind Kind() const override { return PropertyKind::kLocation; }
  void Reset() override;

 private:
  struct Axis {
    Vector3 point, direction;
  };
  const Axis* AxisOf(Tag id) const;

  std::map<Tag, Axis> axes_;
};

// Directions without their sense, which agree when they make the target angle.
class NormalEvaluator : public PropertyEvaluator {
 public:
  using PropertyEvaluator::PropertyEvaluator;

  bool CollectValues(const std::vector<Tag>& surfaces, std::vector<Tag>& ids) override;
  ValueComparison CompareValuesWithin(Tag a, Tag b, double factor) const override;
  // Turns `a` onto the direction of `b`, about the centre of the box when there is one.
  bool MergeValues(Tag a, Tag b, Tag& new_surface, const Box3* box) const override;
  bool ClusterValues(BoxTree& tree) const override;
  PropertyKind Kind() const override { return PropertyKind::kDirection; }
  void Reset() override;

  // The zero vector for an unknown id.
  Vector3 AskDirection(Tag id) const;

 private:
  double target_angle_ = 0;
  std::map<Tag, Vector3> directions_;
};

// Radii. A torus has its minor, its outer and, unless it is a horn or spindle, its inner radius,
// each under an id of its own.
class ScaleEvaluator : public PropertyEvaluator {
 public:
  using PropertyEvaluator::PropertyEvaluator;

  enum TorusSlot { kMinor = 0, kOuter = 1, kInner = 2 };

  bool CollectValues(const std::vector<Tag>& surfaces, std::vector<Tag>& ids) override;
  ValueComparison CompareValuesWithin(Tag a, Tag b, double factor) const override;
  // `roots` holds one root for a surface with one radius and three, by TorusSlot, for a torus.
  bool SolveValues(Tag surface, const std::vector<Tag>& roots, Tag& new_surface,
                   const Box3* box) const override;
  bool MapToGroup(Tag id, Tag& surface, int& slot) const override;
  bool AddToList(Tag id, std::vector<Tag>& ids) const override;
  bool IsDerivedId(Tag id) const override { return id > largest_surface_; }
  bool IsPrimaryId(Tag id) const override { return !torus_of_id_.contains(id); }
  bool ClusterValues(BoxTree& tree) const override;
  PropertyKind Kind() const override { return PropertyKind::kSize; }
  void Reset() override;

 private:
  using TorusIds = std::array<Tag, 3>;  // by TorusSlot; no inner id is null

  const double* ValueOf(Tag id) const;
  bool SolveRadius(Tag surface, Tag root, Tag& new_surface, const Box3* box) const;
  bool SolveTorus(Tag surface, const std::vector<Tag>& roots, Tag& new_surface,
                  const Box3* box) const;

  Tag largest_surface_ = kNullTag;
  Tag next_id_ = kNullTag;
  std::map<Tag, double> values_;
  std::map<Tag, TorusIds> torus_ids_;
  std::map<Tag, Tag> torus_of_id_;
};

}  // namespace qmr
