/*
 * Rescales B-surfaces, and the B-curve profiles of swept and spun surfaces, so that their knot
 * ranges match measured lengths. The work is done once per root surface, the one found beneath a
 * face's offsets, and the answer is kept for other faces on it. Offsets share the root's
 * parameters, so the SP-curves on the whole family are gathered first and then mapped from the old
 * parameter box to the new. A family that a blend surface depends on is left alone.
 */
#include "qdkernel/edit/refit/reparameterise.h"

#include <map>

#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/geom/spline/rows.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/topol/attachment.h"

namespace qk {
namespace {

// A parameter whose scale is this close to length is left as it is.
constexpr double kCloseEnough = 0.01;
constexpr double kLeastSpan = 1000 * kParameterResolution;
constexpr std::array kStations{0.1, 0.3, 0.5, 0.7, 0.9};

// The range that suits knots along a curve of `length`; their own if it does, or if the other
// would crowd them.
Interval RangeFor(const KnotVector& knots, double length) {
  // Knots from 0 to 1 on a curve of length 25 give a scale of 25 and the range 0 to 25; from 0 to
  // 100 on a length of 99.5 the scale is 0.995 and they stay.
  const Interval range = knots.interval();
  const double scale = length / range.length();
  const std::vector<Knot> distinct = knots.Distinct();
  const auto crowd = [&](const Knot& a, const Knot& b) {
    return scale < 1 && (b.value - a.value) * scale < kLeastSpan;
  };
  // Written as a negation so that a scale that is not a number also keeps the range. A zero length
  // does too, as a scale of 0 crowds any two knots.
  const bool stays = !(std::abs(scale - 1) > kCloseEnough) ||
                     std::ranges::adjacent_find(distinct, crowd) != distinct.end();
  return stays ? range : Interval{0, length};
}

double Mapped(double t, Interval from, Interval to) {
  return from == to ? t : to.At((t - from.low) / from.length());
}

// The surface and all its offsets.
std::vector<ShapeEntity> FamilyOf(SurfaceEntity surface) {
  std::vector<ShapeEntity> family{surface};
  // Indexed, as the vector grows inside the loop; offsets of offsets are reached that way.
  for (size_t i = 0; i < family.size(); ++i) {
    for (const ShapeEntity owner : family[i].owners()) {
      if (owner.kind() == QK_CLASS_offset) family.push_back(owner);
    }
  }
  return family;
}

// Edits the entity in place, and deletes the curves that only its old value needed.
void Replace(ShapeEntity entity, const GeometryPtr& value) {
  // Read before the new value goes in, after which the entity may depend on others.
  const std::vector<ShapeEntity> former = entity.dependents();
  entity.SetValue(value);
  for (const ShapeEntity dependent : former) DiscardIfUnused(dependent.As<CurveEntity>());
}

void MoveSpCurve(CurveEntity entity, const UvBox& from, const UvBox& to) {
  const SpCurve& curve = *entity.value().As<SpCurve>();
  BCurveData data = curve.uv_curve()->data();
  // The map is linear in each direction, so moving the control points moves the curve exactly; its
  // own knots stay, and with them the intervals taken on it.
  for (Vec4& vertex : data.vertices) {
    const Vec3 uv = vertex.point();
    vertex = Vec4::Weighted({Mapped(uv.x, from.u, to.u), Mapped(uv.y, from.v, to.v), 0}, vertex.w);
  }
  Replace(entity,
          std::make_shared<SpCurve>(curve.surface(), std::make_shared<BCurve>(std::move(data))));
}

class Reparameteriser {
 public:
  bool Changes(Face face) {
    SurfaceEntity root = face.surface();
    while (root && root.kind() == QK_CLASS_offset)
      root = root.dependents().front().As<SurfaceEntity>();
    // A face without a surface uses the null entry, which stays false.
    const auto [entry, is_new] = changed_.try_emplace(root);
    if (root && is_new) entry->second = Change(root);
    return entry->second;
  }

 private:
  bool Change(SurfaceEntity root) {
    std::vector<CurveEntity> sp_curves;
    for (const ShapeEntity member : FamilyOf(root)) {
      for (const ShapeEntity owner : member.owners()) {
        if (owner.kind() == QK_CLASS_blendsf) return false;
        if (owner.kind() == QK_CLASS_spcurve) sp_curves.push_back(owner.As<CurveEntity>());
      }
    }
    // Taken before Replace, which changes the value behind `root`.
    const UvBox from = root.value().uv_box();
    const GeometryPtr rescaled = RescaledSurface(root.value());
    if (!rescaled || AsSurface(rescaled)->uv_box() == from) return false;
    Replace(root, rescaled);
    for (const CurveEntity curve : sp_curves) MoveSpCurve(curve, from, root.value().uv_box());
    return true;
  }

  GeometryPtr RescaledSurface(const Surface& surface) {
    if (const auto* bsurface = surface.As<BSurface>()) return RescaledNet(bsurface->data());
    if (const auto* swept = surface.As<Swept>()) {
      return std::make_shared<Swept>(RescaledProfile(swept->profile()), swept->direction());
    }
    const auto* spun = surface.As<Spun>();
    if (!spun) return nullptr;
    const CurvePtr profile = RescaledProfile(spun->profile());
    // The part is a range of the profile's parameter, so it must follow the profile's new scale.
    const auto map = [&](double t) {
      return Mapped(t, spun->profile()->interval(), profile->interval());
    };
    std::optional<Interval> part = spun->part();
    if (part) part = Interval{map(part->low), map(part->high)};
    return std::make_shared<Spun>(profile, spun->location(), spun->axis(), part);
  }

  static GeometryPtr RescaledNet(BSurfaceData data) {
    for (const int d : {kU, kV}) {
      double length = 0;
      for (const double station : kStations) {
        // A line along `d`, at a fixed value of the other parameter. Lengths of 8, 9, 10, 11 and
        // 12 average 10, so the range wanted is 0 to 10.
        const BCurve line(data.IsoCurve(1 - d, data.knots[1 - d].interval().At(station)));
        length += Length(line, line.interval()) / kStations.size();
      }
      const Interval range = RangeFor(data.knots[d], length);
      data = MapRows(data, d, [&](const BCurveData& row) { return Rescaled(row, range); });
    }
    return std::make_shared<BSurface>(std::move(data));
  }

  // A copy, as edges may lie on the profile too; surfaces that shared it share the copy.
  CurvePtr RescaledProfile(const CurvePtr& profile) {
    const auto* bcurve = profile->As<BCurve>();
    // Another kind of curve is passed on as it is, which leaves the parameter box equal and makes
    // Change answer false.
    if (!bcurve) return profile;
    CurvePtr& copy = profiles_[profile];
    if (!copy) {
      const Interval range = RangeFor(bcurve->knots(), Length(*bcurve, bcurve->interval()));
      copy = std::make_shared<BCurve>(Rescaled(bcurve->data(), range));
    }
    return copy;
  }

  std::map<SurfaceEntity, bool> changed_;
  std::map<CurvePtr, CurvePtr> profiles_;
};

}  // namespace

std::vector<Face> Reparameterise(std::span<const Face> faces) {
  Reparameteriser reparameteriser;
  std::vector<Face> changed;
  for (const Face face : faces) {
    if (reparameteriser.Changes(face)) changed.push_back(face);
  }
  return changed;
}

}  // namespace qk
