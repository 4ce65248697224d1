// The stage that heals the geometry of the faces and edges before their topology is looked at.
#include <map>
#include <set>

#include "core/algo/replace/face_surface.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/clean/cleaner/body_cleaner.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/cleaner/surface_fault_repair.h"
#include "core/frame/feature_groups.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"
#include "core/qd/heal/pass_drivers.h"
#include "core/qd/surface/qd_bsurf.h"
#include "qk/check.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr int kSelfIntersecting = QK_check_self_intersecting;
constexpr int kDiscontinuityLevel = QK_continuity_g1;
constexpr int kGeomCheckFaults = 20;
constexpr double kHealFitShare = 0.3333;
constexpr double kTolerantEdgePrecision = 1e-6;
constexpr double kShortestNominalInterval = 1e-11;

// The nominal curve of an edge made from the curve of one of its fins.
Tag NominalCurveFromFin(Tag curve, Interval& interval, bool same_sense) {
  // The caller gets a curve made for it, not the fin's own, and must attach or delete it. On null,
  // `interval` is as it was.
  Tag made = kNullTag;
  if (same_sense) return CopyEntity(curve, made) ? kNullTag : made;
  Interval reversed_range;
  if (Curve::MakeReversed(curve, made)) return kNullTag;
  if (Curve::AskInterval(made, reversed_range)) {
    Geom::DeleteIfOrphan(made);
    return kNullTag;
  }
  // Reversal mirrors the parameters within the range, so the old high end gives the new low end
  // and the interval stays ascending. With a range of 0 to 10, the interval 2 to 5 becomes 5 to 8.
  const double sum = reversed_range.low + reversed_range.high;
  interval = {sum - interval.high, sum - interval.low};
  return made;
}

// An interval too short for an open edge to carry: no nominal curve is made of it. A query that
// fails ends the walk over the face's edges.
bool RefusesShortInterval(Tag edge, const Interval& interval, bool& stop) {
  bool is_open = false;
  // The assignment is also the result, so a failed query both refuses the interval and sets
  // `stop`. Otherwise `stop` is not written, and callers must start it at false.
  if (Edge::HasFirstTypeToken3650(edge, is_open)) return stop = true;
  return is_open && interval.high - interval.low < kShortestNominalInterval;
}

// The curve is asked for before the detach, while the fin still leads to it, and offered for
// deletion only afterwards, when the fin no longer counts as its owner.
void DropFinCurves(std::span<const Tag> fins) {
  for (const Tag fin : fins) {
    Tag curve = kNullTag;
    Fin::AskCurve(fin, curve);
    Topol::DetachGeom(fin, /*delete_geometry=*/false);
    if (curve) Geom::DeleteIfOrphan(curve);
  }
}

// The flags are restored before the code is looked at, so a failed attach leaves the checks as
// they were too. On false the curve is still the caller's, to try again or delete.
bool AttachNominalUnchecked(Tag edge, Tag curve, const Interval& interval) {
  GeometryCheckFlags saved;
  DisableGeometryChecks(saved);
  const int code = Edge::AttachNmnlCurveOnInterval(edge, curve, interval, true);
  RestoreGeometryChecks(saved);
  return code == QK_ERROR_none;
}

// Grows the ball of the vertex to hold both points; moves it when it grew.
bool GrowVertexBall(Tag vertex, const Vector3& a, const Vector3& b) {
  Vector3 centre;
  double radius;
  if (!vertex || Vertex::AskPositionAndPrecision(vertex, centre, radius)) return false;
  // Both points are tried in statements of their own, as a joined condition would skip `b` once
  // `a` had grown the ball. The second call starts from the ball that the first one left.
  const bool grew_a = SphereGrowToPoint(centre, radius, a);
  const bool grew_b = SphereGrowToPoint(centre, radius, b);
  if (!grew_a && !grew_b) return false;
  return !Vertex::MovePoint(vertex, centre) && !Vertex::SetPrecisionOnly(vertex, radius);
}

}  // namespace

// Either of the two healing options opens the whole stage, including the surface repairs and the
// edge pass at its end. Suppressed surface modification closes it whatever they say. A face whose
// surface or class cannot be asked is passed over.
void BodyCleaner::CheckGeometry(std::span<const Tag> faces, std::span<const Tag> edges) {
  const bool self_int = options_->remove_self_intersections == QK_LOGICAL_true;
  const bool discontinuity = options_->remove_discontinuity == QK_LOGICAL_true;
  if ((!self_int && !discontinuity) || options_->suppress_surf_modification) return;

  for (const Tag face : faces) {
    Tag surf = kNullTag;
    QK_CLASS_t surf_class;
    if (Face::AskSurf(face, surf) || AskClass(surf, surf_class)) continue;
    if (surf_class == QK_CLASS_bsurf) {
      bool u_periodic, v_periodic, u_closed, v_closed;
      int n_u = 0, n_v = 0;
      // Closed ends in a direction that is not periodic: the surface meets itself there.
      const bool closes_on_itself =
          self_int &&
          !Surf::AskPeriodicityAndBounds(surf, u_periodic, v_periodic, u_closed, v_closed) &&
          ((u_closed && !u_periodic) || (v_closed && !v_periodic));
      // One reason is enough: a surface closed but not periodic in u is healed with no
      // discontinuity at all, and so is one with a single break in v (0 + 1) when that option is
      // on. A query that fails gives no reason to heal.
      if (closes_on_itself ||
          (discontinuity && !Surf::CountDiscontinuities(surf, kDiscontinuityLevel, n_u, n_v) &&
           n_u + n_v >= 1))
        HealFaceBSurf(face, surf);
    }
    // The surface is asked for again because the healing above may have put another on the face
    // and deleted the one that `surf` names. This step is not limited to B-surfaces.
    if (BehavesFrom(Release(29, 0)) && !Face::AskSurf(face, surf)) RepairSurfaceFaults(face, surf);
  }
  // The edges come after all the faces, so that their geometry is judged as the healing has left
  // it.
  if (BehavesFrom(Release(32, 1, 7))) MakeEdgesTolerantOverFaultyGeometry(edges);
}

// Gives an edge a precision of its own when geometry that depends on its curve is faulty. Edges
// without a curve are skipped.
void BodyCleaner::MakeEdgesTolerantOverFaultyGeometry(std::span<const Tag> edges) {
  std::map<Tag, bool> sound;  // Verdicts on geometry, kept over all the edges.
  for (const Tag edge : edges) {
    Tag curve = kNullTag;
    std::set<Tag> dependents;
    if (Edge::AskCurve(edge, curve) || !curve) continue;
    Geom::CollectDependents(curve, dependents);
    std::vector<Tag> faulty;
    for (const Tag geom : dependents) {
      // Geometry met under an earlier edge is not checked again, but a bad verdict still counts
      // against this edge.
      if (const auto known = sound.find(geom); known != sound.end()) {
        if (!known->second) faulty.push_back(geom);
        continue;
      }
      int users = -1, faults = 0;
      // Bad means that both queries succeed, nothing uses the geometry and at least one fault is
      // found. If either query fails, the geometry is held to be sound.
      const bool bad = !Geom::CountUsers(geom, users) && users == 0 &&
                       !Geom::CountCheckFaults(geom, faults, kGeomCheckFaults) && faults > 0;
      sound[geom] = !bad;
      if (bad) faulty.push_back(geom);
    }
    if (faulty.empty()) continue;
    const int code = Edge::SetPrecisionWithRetry(
        edge, kTolerantEdgePrecision, options_->repair_tolerance, nullptr, nullptr, true);
    // Where it cannot be done, later edges over the same geometry are not tried again.
    if (code && BehavesFrom(Release(33, 0, 4)))
      for (const Tag geom : faulty) sound[geom] = true;
  }
}

// Builds a healed surface beside the old one and swaps it in only if it no longer crosses itself.
// Until the swap succeeds the face keeps `surf`, so any failure on the way leaves the face's
// surface in place and leads to the report below.
void BodyCleaner::HealFaceBSurf(Tag face, Tag surf) {
  QD_BSurf bsurf(surf);
  bsurf.HealBSurfData(options_->angular_tolerance, options_->tolerance, true);
  // The fit may use only about a third of the tolerance: 3e-5 becomes 9.999e-6. The clean-up of
  // the data just above gets the full value.
  const HealChoices choices{
      .remove_discontinuity = true,
      .remove_self_intersections = options_->remove_self_intersections == QK_LOGICAL_true,
      .make_periodic = true,
      .angular_tolerance = options_->angular_tolerance,
      .tolerance = options_->tolerance * kHealFitShare};
  Tag healed = kNullTag;
  bool attached = false;
  if (HealBSurfGeom(bsurf, choices) == QMR_ERROR_no_errors) {
    healed = bsurf.CreateBSurf();
    bool still_crosses = true;
    // The order matters: a surface that was not created is not checked, and one that crosses
    // itself or cannot be checked is not attached. The old surface is kept here because
    // UpdateFaceEdges still makes seam curves from it.
    attached = healed && !Geom::HasCheckState(healed, kSelfIntersecting, still_crosses) &&
               !still_crosses &&
               !ReplaceFaceSurfacesUnchecked({&face, 1}, {&healed, 1}, {}, /*delete_old=*/false);
  }
  if (attached) {
    if (BehavesFrom(Release(34, 0, 4)))
      UpdateFaceEdges(face, surf);
    else
      UpdateFaceEdgesOld(face);
    // Only now is nothing below in need of the old surface. The test keeps the surface just
    // attached from being deleted under its face.
    if (healed != surf) Geom::DeleteIfNoOwners(surf);
    FeatureGroupCollector& collector = CurrentFeatureGroupCollector();
    if (collector.CollectsGeometry())
      collector.Add(FeatureGroupRecord::OneToOne(kKindNewGeometry, face, QK_CLASS_face, face));
    return;
  }
  if (clean_report_) {
    std::vector<CheckRecord> faults;
    Geom::Check(surf, faults, kGeomCheckFaults, false, false);
    for (const CheckRecord& fault : faults) AddCleanReportRecord({true, fault, face});
  }
  // A surface that was created but not attached belongs to nobody and would be left behind.
  if (healed) Geom::DeleteIfOrphan(healed);
}

// Removes the curves of the fins on this face, but only once the edge has its shape from
// elsewhere: a nominal curve, a curve on a fin of another face, or a nominal curve made here from
// one of the fins themselves.
void BodyCleaner::UpdateFaceEdges(Tag face, Tag old_surf) {
  Tag new_surf = kNullTag, u_seam = kNullTag, v_seam = kNullTag;
  if (!Face::AskSurf(face, new_surf)) Surf::MakeSeamCurves(new_surf, old_surf, u_seam, v_seam);
  std::vector<Tag> edges;
  Face::AskEdges(face, edges);
  for (const Tag edge : edges) {
    std::vector<Tag> fins;
    Tag nominal = kNullTag;
    if (Edge::AskFinsOnFace(edge, face, fins) || Edge::AskNmnlCurve(edge, nominal)) break;
    if (nominal) {
      DropFinCurves(fins);
      continue;
    }
    Tag fin = kNullTag, curve = kNullTag;
    Interval interval;
    bool same_sense = true, tolerant = false;
    Edge::AskTolerantFinCurveOffFace(edge, face, fin, curve, interval, same_sense);
    if (curve) {
      DropFinCurves(fins);
      continue;
    }
    if (Edge::IsTolerant(edge, tolerant)) break;
    if (!tolerant) continue;
    // No curve was found off the face, so this one may be all that gives the tolerant edge its
    // shape. It must be turned into a nominal curve before it can go.
    Edge::AskTolerantFinCurveOnFace(edge, face, fin, curve, interval, same_sense);
    if (!curve) continue;
    const Tag made = NominalCurveFromFin(curve, interval, same_sense);
    if (!made) continue;
    bool stop = false;
    if (RefusesShortInterval(edge, interval, stop)) {
      Geom::DeleteIfOrphan(made);
      if (stop) break;
      continue;
    }
    // The second attempt is made only if a vertex ball grew, as otherwise nothing has changed
    // since the first. When both fail, the new curve is deleted and the fin curves stay, so the
    // edge does not lose its shape.
    if (!AttachNominalUnchecked(edge, made, interval) &&
        !(GrowVertexTolerancesAtFins(fins) && AttachNominalUnchecked(edge, made, interval))) {
      Geom::DeleteIfOrphan(made);
      continue;
    }
    DropFinCurves(fins);
  }
  // Failures in the loop leave it by `break` rather than `return`, so that the seam curves are
  // dealt with here on each path.
  if (u_seam) Geom::DeleteIfOrphan(u_seam);
  if (v_seam) Geom::DeleteIfOrphan(v_seam);
}

void BodyCleaner::UpdateFaceEdgesOld(Tag face) {
  std::vector<Tag> edges;
  Face::AskEdges(face, edges);
  for (const Tag edge : edges) {
    bool tolerant = false;
    std::vector<Tag> fins, other_fins;
    Tag nominal = kNullTag;
    Interval interval;
    bool sense = true;
    if (Edge::IsTolerant(edge, tolerant)) break;
    if (!tolerant) continue;
    if (Edge::AskFinsOnFace(edge, face, fins) ||
        Edge::AskNmnlGeometry(edge, nominal, interval, sense))
      break;
    if (nominal) {
      DropFinCurves(fins);
      continue;
    }
    // A fin elsewhere that cannot be asked may carry the edge's shape: the walk stops there, as at
    // any query that fails, rather than make a nominal curve that is not wanted.
    if (Edge::AskFinsNotOnFace(edge, face, other_fins)) break;
    bool other_has_curve = false, asked = true;
    for (const Tag other : other_fins) {
      Tag curve = kNullTag;
      if (Fin::AskCurve(other, curve)) asked = false;
      if (curve) other_has_curve = true;
    }
    if (!asked) break;
    if (other_has_curve) {
      DropFinCurves(fins);
      continue;
    }
    Tag source = kNullTag, curve = kNullTag;
    // The first fin that answers all three queries is taken. Two reversals cancel out: a curve
    // against its fin on a fin that is not positive gives `sense` true, and just one of the two
    // gives false, which makes NominalCurveFromFin reverse the curve.
    for (const Tag fin : fins) {
      bool same = true, positive = true;
      if (!Fin::AskOrientedCurve(fin, curve, same) && curve && !Fin::FindInterval(fin, interval) &&
          !Fin::IsPositive(fin, positive)) {
        source = fin;
        sense = same == positive;
        break;
      }
      curve = kNullTag;
    }
    Tag made = kNullTag;
    bool stop = false;
    if (source && !RefusesShortInterval(edge, interval, stop))
      made = NominalCurveFromFin(curve, interval, sense);
    if (made) {
      if (!AttachNominalUnchecked(edge, made, interval) &&
          !(GrowVertexTolerancesAtFin(source) && AttachNominalUnchecked(edge, made, interval))) {
        Geom::DeleteIfOrphan(made);
        if (stop) break;
        continue;
      }
    }
    // This is reached also when no source was found or its interval was refused, so the fin curves
    // go even if no nominal curve was made. UpdateFaceEdges keeps them in those cases.
    DropFinCurves(fins);
    if (stop) break;
  }
}

// Widens the vertices at the ends of the fin over the gaps to its neighbours in the loop: the
// start vertex must hold the previous fin's end and this start, the end vertex this end and the
// next fin's start. A neighbour that cannot be asked leaves its vertex alone. True means that some
// vertex grew, which is what makes another attach worthwhile.
bool BodyCleaner::GrowVertexTolerancesAtFin(Tag fin) {
  Vector3 start, end, previous_end, next_start, unused;
  Tag start_vertex = kNullTag, end_vertex = kNullTag, previous = kNullTag, next = kNullTag;
  if (Fin::AskEndPositions(fin, start, end, /*use_nominal=*/true) ||
      Fin::AskVertexPair(fin, start_vertex, end_vertex))
    return false;
  bool changed = false;
  if (!Fin::AskPreviousInLoop(fin, previous) &&
      !Fin::AskEndPositions(previous, unused, previous_end, true))
    changed |= GrowVertexBall(start_vertex, previous_end, start);
  if (!Fin::AskNextInLoop(fin, next) && !Fin::AskEndPositions(next, next_start, unused, true))
    changed |= GrowVertexBall(end_vertex, end, next_start);
  return changed;
}

bool BodyCleaner::GrowVertexTolerancesAtFins(std::span<const Tag> fins) {
  bool changed = false;
  // The compound assignment calls the function for each fin, even after one has reported a change.
  for (const Tag fin : fins) changed |= GrowVertexTolerancesAtFin(fin);
  return changed;
}

bool BodyCleaner::RepairSurfaceFaults(Tag face, Tag surf) {
  std::vector<CheckRecord> faults;
  // A check that fails repairs nothing. Otherwise at most twenty faults are taken up, each with a
  // repair object of its own.
  if (Geom::Check(surf, faults, kGeomCheckFaults, false, false)) return false;
  bool repaired = false;
  for (const CheckRecord& fault : faults) {
    if (!Geom::IsCheckStateInList(fault.state)) continue;
    SurfaceFaultRepair repair(surf, face, version_, *options_, /*all_faces=*/true);
    repaired = repair.Repair(fault);
  }
  return repaired;
}

}  // namespace qmr
