/*
 * Replaces a surface that the geometry check faults with a new one made to suit the face. Repair
 * picks a method by the fault's state; the method makes a candidate, puts it on the face through
 * ReplaceSurface and records it in results_. ReplaceSurface and TransferSurfaceUsers change the
 * model under a ScopedMark, which must be kept once all steps have succeeded, as its end otherwise
 * rolls them back. Kernel wrappers return a nonzero code on failure but the methods here return
 * true on success, and both kinds meet in one condition.
 */
#include "core/clean/cleaner/surface_fault_repair.h"

#include <algorithm>

#include "core/algo/refit/surface_refit.h"
#include "core/algo/surface/surface_queries.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/simplify/surface_sense.h"
#include "qk/check.h"
#include "qk/derived_geom.h"
#include "qk/surf_forms.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The share of the caller's tolerance given to one refit: a tolerance of 0.001 makes
// fit_tolerance_ 0.00033.
constexpr double kFitShare = 0.33;
constexpr double kParamSlack = 1e-8;
constexpr double kZeroOffset = 1e-8;
// How near a knot lies to a break in the tangent to be the knot of that break.
constexpr double kKnotMatch = 1e-11;
constexpr int kGeomCheckFaults = 20;

QK_CLASS_t ClassOf(Tag entity) {
  QK_CLASS_t entity_class = 0;
  return AskClass(entity, entity_class) ? 0 : entity_class;
}

Vector2 MiddleOf(const UVBox& box) { return (box.low + box.high) * 0.5; }

// A check that cannot be run gives -1. Callers test for a value other than 0, and so refuse an
// unchecked surface as they do a faulty one.
int CheckFaultCount(Tag geom) {
  int count = -1;
  return Geom::CountCheckFaults(geom, count, kGeomCheckFaults) ? -1 : count;
}

// The offset of `underlying` at `distance`, turned to run as `old_underlying` does.
Tag MakeOffsetLike(Tag underlying, Tag old_underlying, double distance, bool* asked = nullptr) {
  UVBox box;
  bool same = true;
  if (Surf::AskUVBox(old_underlying, box)) return kNullTag;
  // The senses are compared at the middle of the old surface's uv box. The asked argument also
  // decides what a failed comparison means: without it the offset is made at the distance as
  // given, with it no offset is made.
  const bool answered = IsSameSurfSense(underlying, old_underlying, MiddleOf(box), same);
  if (asked) *asked = answered;
  // Between surfaces that run opposite ways the same distance leads to the other side, so 2
  // becomes -2.
  if (answered && !same) distance = -distance;
  if (asked != nullptr && !answered) return kNullTag;
  Tag offset = kNullTag;
  return CreateOffsetFromForm({underlying, distance}, offset) ? kNullTag : offset;
}

// The knots among `knots` that lie at one of the parameters.
std::vector<double> KnotsAt(std::span<const double> knots, const std::vector<double>& parameters) {
  // Gives back the stored knots rather than the parameters, which may differ from them slightly: a
  // break found at 0.5 + 1e-12 yields the knot 0.5. A parameter near no knot yields nothing.
  std::vector<double> found;
  for (const double knot : knots)
    if (std::ranges::any_of(parameters, [&](double t) { return std::abs(knot - t) <= kKnotMatch; }))
      found.push_back(knot);
  return found;
}

}  // namespace

SurfaceFaultRepair::SurfaceFaultRepair(Tag surf, Tag face, int version,
                                       const QMR_BODY_clean_o_t& options, bool all_faces)
    : surf_(surf),
      face_(face),
      all_faces_(all_faces),
      tolerance_(options.tolerance),
      fit_tolerance_(options.tolerance * kFitShare),
      version_(version),
      suppress_(options.suppress_surf_modification == QK_LOGICAL_true),
      remove_discontinuity_(options.remove_discontinuity == QK_LOGICAL_true) {}

bool SurfaceFaultRepair::IsOnFace() const { return face_ && ClassOf(face_) == QK_CLASS_face; }

bool SurfaceFaultRepair::Repair(const CheckRecord& fault) {
  fault_ = fault;
  if (!VersionAtLeast(version_, Release(29, 0))) return false;
  // A null face and an edge are both let through. IsOnFace is false for them, so a refit covers
  // the whole surface and is recorded without being attached.
  if (face_ && !IsOnFace() && ClassOf(face_) != QK_CLASS_edge) return false;
  switch (fault.state) {
    case QK_check_bad_closure_u:
    case QK_check_rough_seam_u:
      return RepairBSurfU();
    case QK_check_bad_closure_v:
    case QK_check_rough_seam_v:
      return RepairBSurfV();
    case QK_check_zero_offset:
      return RepairZeroOffset();
    case QK_check_bad_offset_base:
      return RebuildOffsetOnCopy();
    case QK_check_offset_of_creased:
      return RepairOffset();
    case QK_check_profile_meets_axis: {
      Tag spun = kNullTag;
      // The order counts: the spun surface is recorded only after the face has taken it. Without a
      // face there is no uv box to tell which stretch of the profile is wanted, so nothing is
      // remade.
      return IsOnFace() && RemakeSpun(spun) && ReplaceSurface(spun, false, false) && Append(spun);
    }
    case QK_check_profile_along_sweep:
      return RepairSwept();
    default:
      return false;
  }
}

bool SurfaceFaultRepair::AskBox(UVBox& box) const {
  return IsOnFace() ? !Face::FindUvBox(face_, box) : !Surf::AskUVBox(surf_, box);
}

bool SurfaceFaultRepair::RefitOverBox(Tag surf) {
  UVBox box;
  Tag refitted = kNullTag;
  if (!AskBox(box) || !RefitSurfaceOverBox(surf, box, fit_tolerance_, version_, refitted))
    return false;
  if (IsOnFace() && !ReplaceSurface(refitted, false, false)) return false;
  return Append(refitted);
}

bool SurfaceFaultRepair::RepairBSurf(bool in_u) {
  if (ClassOf(surf_) != QK_CLASS_bsurf || suppress_) return false;
  if (IsOnFace() && !FaceTouchesSurfBoundary(face_, in_u, !in_u)) {
    // The face lies inside the surface: keep just its part of it.
    UVBox box;
    // The fins are collected so that the transfer below moves this face's curves alone; fins of
    // other faces on the old surface keep their SP-curves there.
    Tag trimmed = kNullTag;
    std::set<Tag> fins;
    if (Face::FindUvBox(face_, box) || Face::AskFinSet(face_, fins) ||
        !MakeBSurfOverBox(surf_, box, fit_tolerance_, trimmed))
      return false;
    // Set after the trimmed surface is made, so a rollback takes that surface off the face but
    // leaves it in the part, to be deleted separately. ReplaceSurface keeps its own mark when it
    // succeeds; this outer one undoes the replacement if the transfer then fails.
    ScopedMark mark;
    const Tag old_surf = surf_;
    // The new surface is this face's alone, and so are the curves moved onto it. An old surface
    // that the replacement left without users has been deleted, and nothing is left to move.
    const auto old_is_gone = [&] {
      bool alive = false;
      return !IsEntityBool(old_surf, alive) && !alive;
    };
    if (!ReplaceSurface(trimmed, false, false) ||
        (!old_is_gone() && !TransferSurfaceUsers(old_surf, trimmed, &fins))) {
      // Given up once rolled back: its end would roll back again, and bring back what is deleted.
      mark.RollBack();
      mark.Release();
      Geom::DeleteIfOrphan(trimmed);
      return false;
    }
    mark.Keep();
    Geom::DeleteIfOrphan(old_surf);
    return Append(trimmed);
  }
  return RefitOverBox(surf_);
}

bool SurfaceFaultRepair::MakeBSurfOverBox(Tag surf, const UVBox& box, double tolerance,
                                          Tag& new_surf) const {
  if (ClassOf(surf) != QK_CLASS_bsurf) return false;
  bool exact = false;
  if (Surf::MakeBSurfWithOptions(surf, box, false, false, tolerance, new_surf, exact)) return false;
  // A surface that is only approximate is deleted and the tag set back to null, so a caller sees
  // either an exact part or none.
  if (exact) return true;
  Geom::DeleteIfOrphan(new_surf);
  new_surf = kNullTag;
  return false;
}

bool SurfaceFaultRepair::RepairZeroOffset() {
  Tag underlying = kNullTag, copy = kNullTag;
  double distance = 0;
  if (AskOffset(surf_, underlying, distance) || distance - kZeroOffset > kZeroOffset) return false;
  if (!CopySurfFromStandardForm(underlying, copy)) return false;
  if (face_ && !ReplaceSurface(copy, all_faces_, false)) return false;
  return Append(copy);
}

bool SurfaceFaultRepair::RebuildOffsetOnCopy() {
  Tag underlying = kNullTag, copy = kNullTag;
  double distance = 0;
  if (AskOffset(surf_, underlying, distance) || !CopySurfFromStandardForm(underlying, copy))
    return false;
  // The replacement below is told that the sense is given, so each face keeps its own sense on
  // this offset and no comparison is made.
  const Tag offset = MakeOffsetLike(copy, underlying, distance);
  if (!offset) {
    Geom::DeleteIfOrphan(copy);
    return false;
  }
  // A refused offset is deleted by the replacement, but a surface that it was made from is not
  // deleted with it.
  if (face_ && !ReplaceSurface(offset, all_faces_, true)) {
    Geom::DeleteIfOrphan(copy);
    return false;
  }
  if (!TransferSurfaceUsers(surf_, offset)) return false;
  return Append(offset);
}

bool SurfaceFaultRepair::RepairOffset() {
  if (!remove_discontinuity_ || suppress_) return false;
  Tag underlying = kNullTag;
  double distance = 0;
  if (AskOffset(surf_, underlying, distance)) return false;
  if (ClassOf(underlying) != QK_CLASS_bsurf) return RefitOverBox(surf_);

  Tag smooth = kNullTag;
  if (RemoveBSurfG1Discontinuities(underlying, smooth)) {
    bool asked = false;
    const Tag offset = MakeOffsetLike(smooth, underlying, distance, &asked);
    // An offset that the face refuses is deleted with it; the refit is tried instead.
    if (offset && (!face_ || ReplaceSurface(offset, all_faces_, false))) return Append(offset);
    // When the underlying surface had no breaks, smooth is that surface itself and not a copy to
    // be cleared away.
    if (smooth != underlying) Geom::DeleteIfOrphan(smooth);
  }
  return RefitOverBox(surf_);
}

bool RemoveBSurfG1Discontinuities(Tag bsurf, Tag& new_surf) {
  std::vector<double> us, vs;
  if (FindBSurfG1Discontinuities(bsurf, us, vs)) return false;
  if (us.empty() && vs.empty()) {
    new_surf = bsurf;
    return true;
  }
  Tag copy = kNullTag;
  if (Geom::CopyInPartition(bsurf, copy)) return false;
  QKBSurfFormHolder form;
  if (AskBSurfForm(copy, form)) {
    Geom::DeleteIfOrphan(copy);
    return false;
  }
  const std::vector<double> u_knots = KnotsAt({form.u_knots, size_t(form.n_u_knots)}, us);
  const std::vector<double> v_knots = KnotsAt({form.v_knots, size_t(form.n_v_knots)}, vs);
  const auto remove = [&](int direction, const std::vector<double>& knots) {
    if (knots.empty()) return true;
    const QK_BSURF_remove_knots_o_t options{.o_t_version = 1,
                                            .n_knots = static_cast<int>(knots.size()),
                                            .knots = knots.data(),
                                            .tolerance = 0};
    std::vector<double> removed;
    std::vector<int> multiplicities;
    return RemoveBSurfKnots(copy, direction, options, removed, multiplicities) == 0;
  };
  bool left = true;
  // Success needs both removals and a fresh test of the copy that finds no break. The knots
  // reported as removed are not examined, as this test covers any that stayed. A direction without
  // breaks has an empty list and counts as done.
  if (remove(QK_direction_u, u_knots) && remove(QK_direction_v, v_knots) &&
      !HasBSurfG1Discontinuity(copy, left) && !left) {
    new_surf = copy;
    return true;
  }
  Geom::DeleteIfOrphan(copy);
  return false;
}

bool SurfaceFaultRepair::RepairSwept() {
  if (suppress_) return false;
  UVBox box;
  const double p0 = fault_.position.x;
  // The fault's position.x is compared with the face's u range, the parameter along the profile.
  // For a face over u from 2 to 5, a fault at 3 lies within and leads to a refit; one at 7 fails
  // the second test, as 7 - 5 exceeds the slack, and the profile is swept again.
  if (!IsOnFace() || Face::FindUvBox(face_, box) ||
      (box.low.u - p0 < kParamSlack && p0 - box.high.u < kParamSlack))
    return RefitOverBox(surf_);

  // The fault lies outside the face: sweep again the part of the profile that the face uses.
  Tag profile = kNullTag, bprofile = kNullTag;
  Vector3 direction;
  QK_SURF_t swept = kNullTag;
  if (AskSwept(surf_, profile, direction) ||
      Curve::MakeBCurve(profile, Interval(box.low.u, box.high.u), tolerance_, bprofile))
    return false;
  if (QK_CURVE_sweep(bprofile, direction, &swept) != QK_ERROR_none) {
    Geom::DeleteIfOrphan(bprofile);
    return false;
  }
  // Tested before the face is touched, so a surface with faults of its own does not replace the
  // old one.
  if (CheckFaultCount(swept) != 0) {
    Geom::DeleteIfOrphan(swept);
    return false;
  }
  Tag surf = kNullTag;
  return ReplaceSurface(swept, false, false) && !Face::AskSurf(face_, surf) && Append(surf);
}

bool SurfaceFaultRepair::RemakeSpun(Tag& new_surf) const {
  QK_SPUN_sf_t form;
  if (QK_SPUN_ask(surf_, &form) != QK_ERROR_none) return false;
  const Vector3 location = form.axis.location, direction = form.axis.axis;
  Tag line = kNullTag;
  std::vector<double> meetings, on_line;
  // The line serves only to find where the profile meets the axis. It is deleted before the
  // outcome is looked at, so that no return below leaves it behind.
  if (CreateLine(location, direction, line)) return false;
  const int code = Curve::IntersectCurveParams(form.curve, line, meetings, on_line);
  Geom::DeleteIfOrphan(line);
  Interval range;
  UVBox box;
  if (code || meetings.empty() || Curve::AskInterval(form.curve, range) ||
      Face::FindUvBox(face_, box))
    return false;

  // The profile between the two meetings with the axis that hold the face.
  std::vector<double> breaks{range.low};
  // The ends of the profile and the sorted meetings form the breaks. A profile over 0 to 10 that
  // meets the axis at 4 and 6 gives 0, 4, 6, 10, and a face whose u middle is 7 takes the piece
  // from 6 to 10. A meeting at the start gives a first piece from 0 to 0, which a middle of 3
  // passes over.
  std::ranges::sort(meetings);
  breaks.insert(breaks.end(), meetings.begin(), meetings.end());
  breaks.push_back(range.high);
  const double middle = (box.low.u + box.high.u) / 2;
  for (size_t i = 0; i + 1 < breaks.size(); ++i) {
    // Only the first piece that holds the middle is tried; if cutting, spinning or checking it
    // fails, so does the remake.
    if (!(breaks[i] - middle < kParamSlack && middle - breaks[i + 1] < kParamSlack)) continue;
    Tag piece = kNullTag;
    QK_SURF_t spun = kNullTag;
    if (Curve::MakeBCurve(form.curve, Interval(breaks[i], breaks[i + 1]), tolerance_, piece))
      return false;
    if (QK_CURVE_spin(piece, &form.axis, &spun) != QK_ERROR_none) {
      Geom::DeleteIfOrphan(piece);
      return false;
    }
    if (CheckFaultCount(spun) != 0) {
      Geom::DeleteIfOrphan(spun);
      return false;
    }
    new_surf = spun;
    return true;
  }
  return false;
}

bool SurfaceFaultRepair::ReplaceSurface(Tag new_surf, bool all_faces, bool sense_given) {
  if (!IsOnFace()) return false;
  UVBox box;
  Tag old_surf = kNullTag;
  bool sense = true;
  if (Face::FindUvBox(face_, box) || Face::AskSurf(face_, old_surf)) return false;
  // The sense stays true when the caller has given it. Otherwise one comparison, at the middle of
  // the uv box of face_, serves all the faces in the list.
  if (!sense_given) IsSameSurfSense(new_surf, old_surf, MiddleOf(box), sense);

  // Each face is listed once: a face turned twice would end on the wrong side of the new surface.
  std::vector<Tag> faces;
  if (!all_faces)
    faces.push_back(face_);
  else if (Surf::AskFaces(old_surf, faces))
    return false;

  ScopedMark mark;
  const auto attach_all = [&] {
    if (!mark.made()) return false;
    for (const Tag face : faces) {
      Tag surf = kNullTag;
      bool face_sense = true;
      // Each face keeps its side: its sense is passed on when the surfaces agree and reversed when
      // they do not. With sense false, a face that ran against the old surface is attached with
      // true. Detaching does not delete the old surface, as faces later in the list may still
      // carry it.
      if (Face::AskOrientedSurfSense(face, surf, face_sense) ||
          Topol::DetachGeom(face, /*delete_geometry=*/false) ||
          Face::AttachSurf(face, new_surf, face_sense ? sense : !sense))
        return false;
    }
    return true;
  };
  if (!attach_all()) {
    // Given up once rolled back: its end would roll back again, and bring back the new surface.
    mark.RollBack();
    mark.Release();
    Geom::DeleteIfOrphan(new_surf);
    return false;
  }
  mark.Keep();
  // Done only once the change is kept. A face or curve that still uses the old surface holds it
  // back.
  Geom::DeleteIfOrphan(old_surf);
  return true;
}

bool SurfaceFaultRepair::TransferSurfaceUsers(Tag old_surf, Tag new_surf,
                                              const std::set<Tag>* only_fins) {
  std::vector<Tag> owners;
  if (Geom::AskOwners(old_surf, owners)) return false;
  ScopedMark mark;
  // The interval is read before the fin is detached, and the old SP-curve is deleted last, because
  // it can become an orphan only when the fin has let go of it. A failed step ends the chain, and
  // the mark undoes the steps before it.
  const auto move_fin = [&](Tag fin, Tag spcurve) {
    Interval interval;
    Tag uv_curve = kNullTag, surf = kNullTag, refitted = kNullTag, moved = kNullTag;
    return !Fin::FindInterval(fin, interval) && !AskSPCurve(spcurve, uv_curve, surf) &&
           !Curve::MakeBCurve(uv_curve, interval, fit_tolerance_, refitted) &&
           !CreateSpcurveOnSurf(refitted, new_surf, moved) &&
           !Topol::DetachGeom(fin, /*delete_geometry=*/false) &&
           !Fin::AttachCurve(fin, moved, interval, false) && !Geom::DeleteIfOrphan(spcurve);
  };
  for (const Tag owner : owners) {
    const QK_CLASS_t owner_class = ClassOf(owner);
    if (owner_class == QK_CLASS_icurve) {
      std::vector<Tag> edges;
      if (Curve::AskEdgesNmnl(owner, edges)) return false;
      // No new intersection curve is made here; the edges on the old one are given fit_tolerance_
      // as their precision instead. The only_fins set does not restrict this branch.
      for (const Tag edge : edges)
        if (Edge::SetPrecision(edge, fit_tolerance_, false)) return false;
    } else if (owner_class == QK_CLASS_spcurve) {
      std::vector<Tag> fins;
      if (Curve::AskFins(owner, fins)) return false;
      for (const Tag fin : fins)
        if ((!only_fins || only_fins->contains(fin)) && !move_fin(fin, owner)) return false;
    }
  }
  // The returns inside the loop leave the mark unkept, so a failure at a late owner also undoes
  // the curves moved for earlier ones.
  mark.Keep();
  return true;
}

}  // namespace qmr
