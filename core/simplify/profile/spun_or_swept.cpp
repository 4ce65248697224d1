/*
 * Replaces a B-surface by a swept or spun surface, or by an analytic one, that stays close to it
 * within the box. The profile is sought on a copy trimmed to the box, as an extrusion first and
 * then as a revolution. An analytic surface is tried before a general one made from the same
 * profile, and `accept` measures either against the given surface, not the trimmed copy. The
 * outputs are written only on acceptance.
 */
#include "core/simplify/profile/spun_or_swept.h"

#include "core/algo/sampling/deviation.h"
#include "core/algo/surface/surface_queries.h"
#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/surf.h"
#include "core/math/model/entities.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/profile/fitted_surfaces.h"
#include "core/simplify/profile/profile_surfaces.h"
#include "core/simplify/recognise/surface_probe.h"
#include "core/simplify/surface_sense.h"
#include "core/simplify/tolerances.h"
#include "qk/derived_geom.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Null unless the box is a proper part of the surface.
GeomTagGuard TrimmedTo(const UVBox& box, Tag bsurf) {
  GeomTagGuard trimmed;
  UVBox whole;
  if (Surf::AskUVBox(bsurf, whole) == QK_ERROR_none &&
      CompareUVBoxes(whole, box) == IntervalRelation::kSecondInside)
    FitBSurf(bsurf, box, trimmed.out());
  return trimmed;
}

// So that the edges of a face do not lie on the very border of its surface.
void ExtendIfPossible(Tag profile) {
  constexpr double kExtension = 0.1;
  // The extension is kept only if it succeeds and the longer curve passes the check; otherwise the
  // profile goes on at its old length.
  ScopedMark mark;
  mark.KeepIf(ExtendBCurve(profile, kExtension, kExtension, /*smooth=*/true,
                           QK_BCURVE_extend_by_ratio) == QK_ERROR_none &&
              CountGeomCheckFaults(profile) == 0);
}

// In these two the new surface takes the profile over.
bool CreateSweptSurf(GeomTagGuard& profile, const Vector3& direction, Tag& swept) {
  ExtendIfPossible(profile.tag());
  if (const int code = QK_CURVE_sweep(profile.tag(), direction, &swept)) {
    DebugTrace(0, "createswept: failed with error: %d ,\n", code);
    return false;
  }
  // Released only after success, because on failure the guard still owns the profile.
  profile.Release();
  return true;
}

bool CreateSpunSurf(const QIM_GeomSimplifier& simplifier, GeomTagGuard& profile,
                    const SpinAxis& axis, Tag& spun) {
  const QK_SPUN_sf_t form{profile.tag(), {axis.location, axis.direction}};
  if (const int code = QK_SPUN_create(&form, &spun)) {
    DebugTrace(0, "createspun: failed with error: %d ,\n", code);
    return false;
  }
  profile.Release();
  // The surface already owns the profile here. When the check fails, the new surface stays in the
  // guard of the caller.
  return !simplifier.BehavesFrom(31, 1, 3) || CountGeomCheckFaults(spun) == 0;
}

}  // namespace

bool SimplifySurfToSpunOrSwept(const QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                               Tag& new_surf, bool& same_sense, bool try_analytic,
                               bool analytic_only) {
  constexpr double kShareOfTolerance = 0.8;
  // With `analytic_only` but no `try_analytic` there is nothing left to try.
  if ((!try_analytic && analytic_only) || !IsBSurf(surf)) return false;
  const GeomTagGuard trimmed = TrimmedTo(box, surf);
  const Tag working = trimmed ? trimmed.tag() : surf;
  const bool by_fitting = simplifier.BehavesFrom(33, 0, 4);

  GeomTagGuard profile, made;
  bool sense = true;
  // The sense goes into a local first, so that a rejected candidate leaves `same_sense` alone.
  // With a tolerance of 0.01 the deviation must be below 0.008; the negated comparison also
  // rejects a deviation that is not a number.
  const auto accept = [&] {
    if (!IsSameSurfSense(made.tag(), surf, box.Centre(), sense) ||
        !(SurfaceToSurfaceDeviation(surf, made.tag(), simplifier.behaviour_version, &box) <
          kShareOfTolerance * SimplifyTolerance()))
      return false;
    new_surf = made.Release();
    same_sense = sense;
    return true;
  };

  // Once an extrusion is found the answer is settled here: if no candidate is accepted, revolution
  // is not tried.
  if (Vector3 direction; SimplifySurfToExtrude(working, box, profile, direction)) {
    const bool has_analytic =
        try_analytic &&
        (by_fitting ? FitSweptAnalyticSurf(simplifier, surf, box, direction, profile.tag(),
                                           made.out(), sense)
                    : SweptProfileToAnalyticSurf(simplifier, direction, profile.tag(), made.out()));
    // The general surface has to come second, since making it takes the profile away from its
    // guard.
    return (has_analytic && accept()) ||
           (!analytic_only && CreateSweptSurf(profile, direction, made.out()) && accept());
  }
  // `by_fitting` also selects the alternative circle fit for the sections.
  if (SpinAxis axis; SimplifySurfToSpun(simplifier, working, box, axis, profile, by_fitting)) {
    const bool has_analytic =
        try_analytic &&
        (by_fitting
             ? FitSpunAnalyticSurf(simplifier, surf, box, axis, profile.tag(), made.out(), sense)
             : SpunProfileToAnalyticSurf(simplifier, axis, profile.tag(), made.out()));
    // A rejected analytic surface does not end the search: unless `analytic_only` is set, the
    // profile is spun as it is and judged by the same test.
    return (has_analytic && accept()) ||
           (!analytic_only && CreateSpunSurf(simplifier, profile, axis, made.out()) && accept());
  }
  return false;
}

}  // namespace qmr
