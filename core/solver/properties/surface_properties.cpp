/*
 * Reads the axis, direction and sizes of a surface, and makes changed surfaces from it while
 * leaving the original in place. The setters answer the new tag, or null when nothing was made,
 * and moving faces onto the result is up to the caller. Analytic surfaces are read into an
 * AnalyticSurface, altered and created again; spun and swept ones are rebuilt from a copy of their
 * profile. NewFlow decides by release which classes take part and how a turn about a pivot is
 * done. The last functions read the surface recorded for a face and lower its count of owners.
 */
#include "core/solver/properties/surface_properties.h"

#include <cmath>
#include <vector>

#include "core/frame/version.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/math/geometry/linear.h"
#include "core/math/resolution.h"
#include "core/simplify/fit/surface_fit.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/coincidence/surface_coincidence.h"
#include "core/solver/relations/relation.h"

namespace qmr {
namespace {

// A cone whose reference circle would come nearer than this to its apex keeps its radius.
constexpr double kLeastConeGrowth = 1e-7;
// Fills the error handed to the constrained fits, which SetSurfaceSize does not look at
// afterwards.
constexpr double kUnreadFitError = 1000.0;

// From release 16.0 spun and swept surfaces can be asked and changed, cones no longer have a size,
// and a turn about a pivot carries the location of cylinders, cones and tori with it.
bool NewFlow(int version) { return VersionAtLeast(version, Release(16, 0)); }

// A failed question gives the null class, which the callers treat like a class they do not handle.
QK_CLASS_t ClassOf(Tag surface) {
  QK_CLASS_t kind = QK_CLASS_null;
  return ToQKApi::AskClass(surface, kind) == 0 ? kind : QK_CLASS_null;
}

// Relies on the class codes from plane to torus being consecutive, with no other class among them.
bool IsAnalytic(QK_CLASS_t kind) { return kind >= QK_CLASS_plane && kind <= QK_CLASS_torus; }

std::optional<AnalyticSurface> AskAnalytic(Tag surface) {
  std::optional<AnalyticSurface> form = AnalyticSurface::Ask(surface);
  if (form && !IsAnalytic(form->kind)) return std::nullopt;
  return form;
}

// The copy of a profile in the surface's partition, made again under `make`, which answers the new
// surface or null; the copy goes again when that fails.
Tag RemakeFromProfile(Tag profile, const auto& make) {
  Tag copy = kNullTag;
  if (ToQKApi::Geom::CopyInPartition(profile, copy) != 0 || copy == kNullTag) return kNullTag;
  // `make` gets the copy by reference and may put another curve in its place, as SweptOnto does,
  // so what is deleted on failure is whichever curve is current.
  const Tag made = make(copy);
  if (made == kNullTag) ToQKApi::DeleteEntity(copy);
  return made;
}

Tag SpunWithAxis(Tag spun, const auto& new_axis) {
  Tag profile = kNullTag;
  Vector3 point, direction;
  if (ToQKApi::AskSpun(spun, profile, point, direction) != 0) return kNullTag;
  return RemakeFromProfile(profile, [&](Tag& copy) {
    const auto [new_point, new_direction] = new_axis(point, direction);
    Tag made = kNullTag;
    return ToQKApi::CreateSpun(copy, new_point, new_direction, made) == 0 ? made : kNullTag;
  });
}

// The sweep of the profile moved along its direction to the pivot.
Tag SweptOnto(Tag swept, const Vector3& direction, const std::optional<Vector3>& pivot) {
  Tag profile = kNullTag;
  Vector3 sweep;
  if (ToQKApi::AskSwept(swept, profile, sweep) != 0) return kNullTag;
  return RemakeFromProfile(profile, [&](Tag& copy) {
    QKRangeResult nearest;
    // The profile moves to the pivot's height so that old and new surfaces share the curve there.
    // If the pivot lies at v = 50, the profile moves 50 along the old sweep, and the turn swings
    // the surface about that curve. Without a pivot, or if the range question fails, the profile
    // stays where it is.
    if (pivot && ToQKApi::Geom::RangeVector(swept, *pivot, &nearest) == 0 &&
        std::abs(nearest.parameters.v) >= kLinearResolution) {
      Tag moved = kNullTag;
      if (!CreateAnalyticSurface(SurfaceFrame::Translation(sweep * nearest.parameters.v), copy,
                                 moved)) {
        return kNullTag;
      }
      // The moved curve replaces the first copy, which has no further use.
      ToQKApi::DeleteEntity(copy);
      copy = moved;
    }
    Tag made = kNullTag;
    return ToQKApi::CreateSwept(copy, direction, made) == 0 ? made : kNullTag;
  });
}

// The turn that takes `from` onto `to`, about the pivot if there is one; none when none is needed.
std::optional<SurfaceFrame> TurnBetween(const Vector3& from, const Vector3& to,
                                        const std::optional<Vector3>& pivot) {
  const Relation turn = pivot ? RelationComparer::MatchAngle(from, to, 0, *pivot)
                              : RelationComparer::MatchAngleAboutOrigin(from, to, 0);
  // A frame is given only for a corrected relation, so directions that are already parallel yield
  // none.
  return turn.corrected() ? std::optional(turn.frame) : std::nullopt;
}

Tag DirectAnalytic(int version, AnalyticSurface s, const Vector3& direction,
                   const std::optional<Vector3>& pivot) {
  // Measured against the old axis. The feet and heights below need the old axis too, so s.axis is
  // assigned last.
  const std::optional<SurfaceFrame> turn = TurnBetween(s.axis, direction, pivot);
  if (turn) s.ref_direction = turn->TransformVector(s.ref_direction);
  if (pivot) {
    switch (s.kind) {
      case QK_CLASS_plane:
        // Done even without a turn. The plane then swings about the pivot's foot, which stays on
        // it, rather than about a location that may be far away.
        s.location = s.FootOnPlane(*pivot);
        break;
      case QK_CLASS_cyl:
        if (turn) {
          const Vector3 foot = s.FootOnAxis(*pivot);
          // The foot turned about the pivot keeps the axis at its distance from the pivot: a pivot
          // 10 away from the old axis is 10 away from the new one. Before 16.0 the foot itself
          // stays put and the axis turns about it.
          s.location = NewFlow(version) ? turn->TransformPoint(foot) : foot;
        }
        break;
      case QK_CLASS_torus:
        if (turn && NewFlow(version)) s.location = turn->TransformPoint(s.location);
        break;
      case QK_CLASS_cone:
        if (!turn) break;
        if (NewFlow(version)) {
          s.location = turn->TransformPoint(s.location);
          break;
        }
        {
          // Bring the reference circle to the pivot's height.
          const double slope = std::tan(s.half_angle);
          const double height = VectorDot(*pivot - s.location, s.axis);
          // The apex lies at height -radius / slope, where the circle would shrink to nothing, so
          // the circle is not moved there or beyond. With radius 10 and a half angle of 45
          // degrees, a pivot at height 5 gives radius 15 and a location 5 further up, which is
          // still the same cone; one at height -10 is the apex, and the circle stays.
          if (height > -s.radius / slope + kAngularResolution &&
              std::abs(slope * height) > kLeastConeGrowth) {
            s.radius += slope * height;
            s.location += s.axis * height;
          }
        }
        break;
      default:
        break;
    }
  }
  s.axis = direction;
  return CreateSurface(s);
}

Vector3 BoxCentreFootOnAxis(const AnalyticSurface& s, const Box3& box) {
  return s.FootOnAxis(BoxCentre(box));
}

}  // namespace

// Planes and swept surfaces have a direction but no axis, so they answer false here while
// AskSurfaceDirection accepts them.
bool AskSurfaceAxis(int version, Tag surface, Vector3& direction, Vector3& point) {
  direction = point = {};
  const QK_CLASS_t kind = ClassOf(surface);
  if (kind == QK_CLASS_spun) {
    return NewFlow(version) && ToQKApi::AskSpunAxis(surface, point, direction) == 0;
  }
  if (kind != QK_CLASS_cyl && kind != QK_CLASS_cone && kind != QK_CLASS_torus) return false;
  const std::optional<AnalyticSurface> form = AskAnalytic(surface);
  if (!form) return false;
  direction = form->axis;
  point = form->location;
  return true;
}

bool AskSurfaceDirection(int version, Tag surface, Vector3& direction) {
  direction = {};
  Vector3 point;
  Tag profile = kNullTag;
  switch (ClassOf(surface)) {
    case QK_CLASS_swept:
      return NewFlow(version) && ToQKApi::AskSwept(surface, profile, direction) == 0;
    case QK_CLASS_spun:
      return NewFlow(version) && ToQKApi::AskSpunAxis(surface, point, direction) == 0;
    case QK_CLASS_plane:
    case QK_CLASS_cyl:
    case QK_CLASS_cone:
    case QK_CLASS_torus:
      // For a plane the axis is its normal. Spheres have no direction and fall to the default.
      if (const std::optional<AnalyticSurface> form = AskAnalytic(surface)) {
        direction = form->axis;
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool AskSurfaceSizes(int version, Tag surface, SurfaceSizes& sizes) {
  sizes = {};
  const QK_CLASS_t kind = ClassOf(surface);
  if (kind == QK_CLASS_plane || (kind == QK_CLASS_cone && NewFlow(version))) return false;
  const std::optional<AnalyticSurface> form = AskAnalytic(surface);
  if (!form) return false;
  // The order differs from the form's: a torus with ring 10 and tube 2 gives a = 2 and b = 10. The
  // other classes put their radius in a and leave b at 0.
  sizes = kind == QK_CLASS_torus ? SurfaceSizes{form->minor_radius, form->radius}
                                 : SurfaceSizes{form->radius, 0};
  return true;
}

Tag SetSurfaceLocation(int version, Tag surface, const Vector3& point) {
  const QK_CLASS_t kind = ClassOf(surface);
  if (kind == QK_CLASS_spun) {
    if (!NewFlow(version)) return kNullTag;
    return SpunWithAxis(surface, [&](const Vector3& at, const Vector3& direction) {
      // The old base point is projected onto the line through the new point, so the axis moves
      // sideways without sliding along itself.
      return std::pair{ProjectPointToLine(at, point, direction), direction};
    });
  }
  std::optional<AnalyticSurface> s = AskAnalytic(surface);
  if (!s) return kNullTag;
  switch (s->kind) {
    case QK_CLASS_plane:
      // The location stays above its old place in the plane: with normal Z, location (1, 2, 0) and
      // point (0, 0, 7) give (1, 2, 7).
      s->location = ProjectPointToPlane(s->location, point, s->axis);
      break;
    case QK_CLASS_sphere:
      s->location = point;
      break;
    default:
      // Cylinders, cones and tori keep their height along the axis. An axis along Z at (0, 0, 5)
      // moved to the point (3, 4, 0) ends at (3, 4, 5).
      s->location = ProjectPointToLine(s->location, point, s->axis);
      break;
  }
  return CreateSurface(*s);
}

Tag SetSurfaceDirection(int version, Tag surface, Vector3 direction,
                        const std::optional<Vector3>& pivot) {
  Vector3 current;
  if (!AskSurfaceDirection(version, surface, current)) return kNullTag;
  // Turned to the side of the present direction, so the new surface is not reversed and the faces
  // moved onto it can keep their sense. Asking for (0, 0, -1) on an axis along (0, 0, 1) leaves it
  // at (0, 0, 1).
  if (VectorDot(direction, current) < 0) direction = -direction;
  switch (ClassOf(surface)) {
    case QK_CLASS_swept:
      return SweptOnto(surface, direction, pivot);
    case QK_CLASS_spun:
      return SpunWithAxis(surface, [&](const Vector3& at, const Vector3& axis) {
        const std::optional<SurfaceFrame> turn =
            pivot ? TurnBetween(axis, direction, pivot) : std::nullopt;
        // The pivot's foot on the old axis is carried round with the turn. Without a turn the old
        // base point serves, and just the direction is replaced.
        const Vector3 new_at =
            turn ? turn->TransformPoint(ProjectPointToLine(*pivot, at, axis)) : at;
        return std::pair{new_at, direction};
      });
    default: {
      const std::optional<AnalyticSurface> s = AskAnalytic(surface);
      return s ? DirectAnalytic(version, *s, direction, pivot) : kNullTag;
    }
  }
}

Tag SetSurfaceSize(int version, Tag surface, const SurfaceSizes& sizes, const Box3* box) {
  std::optional<AnalyticSurface> s = AskAnalytic(surface);
  if (!s) return kNullTag;
  std::vector<Vector3> samples;
  // The samples come from the surface as it was, before its radius changes, so the fits below can
  // shift the resized surface back towards them.
  const bool sampled = box && ProjectBoxSamplesOnSurface(surface, *box, samples, false);
  FitError error{kUnreadFitError, kUnreadFitError};
  switch (s->kind) {
    case QK_CLASS_cyl: {
      // A change below the resolution answers null, which ReplaceFaceSizes takes as nothing to do.
      if (std::abs(s->radius - sizes.a) < kLinearResolution) return kNullTag;
      s->radius = sizes.a;
      if (!box) break;
      Vector3 point = BoxCentreFootOnAxis(*s, *box), direction = s->axis;
      double radius = s->radius;
      if (sampled &&
          FitCylinderConstrained(samples, {true, false, false}, point, direction, radius, error)) {
        // Just the fitted point is taken over. Direction and radius went in as local copies, so
        // the radius asked for stands whatever the fit makes of them, and a failed fit leaves the
        // old location.
        s->location = point;
      }
      break;
    }
    case QK_CLASS_sphere: {
      if (std::abs(s->radius - sizes.a) < kLinearResolution) return kNullTag;
      s->radius = sizes.a;
      Vector3 centre = s->location;
      double radius = s->radius;
      if (sampled && FitSphereConstrained(samples, {true, false}, centre, radius, error))
        s->location = centre;
      break;
    }
    case QK_CLASS_torus: {
      // A size of 0 means that this radius is to be left alone, so {2, 0} changes the tube and not
      // the ring.
      const bool major = sizes.b != 0 && std::abs(sizes.b - s->radius) >= kLinearResolution;
      const bool minor = sizes.a != 0 && std::abs(sizes.a - s->minor_radius) >= kLinearResolution;
      if (!major && !minor) return kNullTag;
      if (major) s->radius = sizes.b;
      if (minor) s->minor_radius = sizes.a;
      Vector3 centre = s->location, axis = s->axis;
      double major_radius = s->radius, minor_radius = s->minor_radius;
      if (sampled && FitTorusConstrained(samples, {true, false, false}, centre, axis, major_radius,
                                         minor_radius, error)) {
        s->location = centre;
      }
      break;
    }
    case QK_CLASS_cone:
      // Before 16.0 the radius at the reference circle is changed without any fit, at the same
      // location and half angle.
      if (NewFlow(version) || std::abs(s->radius - sizes.a) < kLinearResolution) return kNullTag;
      s->radius = sizes.a;
      break;
    default:
      return kNullTag;
  }
  return CreateSurface(*s);
}

bool AskFaceSolverSurface(Tag face, Tag& surface, bool& sense, bool& recorded, int* state) {
  if (state) *state = 0;
  recorded = false;
  // The recorded replacement comes before the face's own surface. `recorded` tells the caller
  // which one it got, and RecordOnFace uses it to decide whether an owner must be given up.
  if (ASolverFaceSimpSurfAttrib(face).Ask(surface, sense, state)) {
    recorded = true;
    return true;
  }
  if (ToQKApi::Face::AskOrientedSurfSense(face, surface, sense) == 0) {
    if (state) *state = kOwnSurface;
    return true;
  }
  // On failure the outputs are still set, to a null surface and a positive sense, so nothing from
  // an earlier face is left in them.
  surface = kNullTag;
  sense = true;
  return false;
}

bool AskFaceSolverSurface(Tag face, Tag& surface, bool& sense, int* state) {
  bool recorded = false;
  return AskFaceSolverSurface(face, surface, sense, recorded, state);
}

// Lowers the count and no more: unlike RecordOnFace, it does not delete a surface that has lost
// its last owner.
bool SubtractSurfOwnersCount(int& count, Tag surface, int delta) {
  count = 0;
  return ASolverSurfGroupAttrib(surface).DecrementOwners(count, delta) == 0;
}

}  // namespace qmr
