// The inspection of curves and surfaces.
#include "core/clean/inspect/body_inspector.h"
#include "core/clean/inspect/curve_checks.h"
#include "core/clean/inspect/inspect_fault.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"

namespace qmr {

using namespace ToQKApi;

// Where a failure is absorbed this returns 0 with a fault recorded, so an empty `faults` does not
// prove that the geometry is sound.
int BodyInspector::CheckGeom(Tag geom, int max_faults, bool full, CheckRecords& faults) {
  return AbsorbFailure(Geom::Check(geom, faults, max_faults, full, /*data_only=*/false), geom);
}

// These checks are not run in full, whatever the release, and their faults block no edge or face.
int BodyInspector::CheckPartGeometry() {
  std::vector<Tag> geoms;
  if (int code = Body::AskPartGeoms(body_, geoms)) return code;
  return ForEachUntilError(geoms, [&](Tag geom) {
    CheckRecords faults;
    if (int code = CheckGeom(geom, FaultsToAskFor(), /*full=*/false, faults)) return code;
    return Gather(faults);
  });
}

// The faults go straight into their own list, past the limit in Append, yet they lower
// `remaining_` and so leave fewer for the model checks.
int BodyInspector::CheckNominalGeometry() {
  for (const Tag edge : edges_) {
    Tag curve;
    if (int code = Edge::AskNmnlCurve(edge, curve)) return code;
    if (curve == kNullTag) continue;
    CheckRecords faults;
    if (int code = CheckGeom(curve, remaining_, check_geometry_in_full_, faults)) return code;
    for (const CheckRecord& fault : faults) {
      QMR_inspect_fault_t converted;
      if (int code = ConvertCheckFault(converted, fault)) return code;
      nominal_faults_.push_back(converted);
    }
    remaining_ -= Count(faults);
  }
  return QK_ERROR_none;
}

// A tolerant edge is checked through the curves of its fins, any other through its own curve. The
// set of reported geometry lasts for the whole pass, so edges that share a faulty curve report it
// once.
int BodyInspector::CheckEdgeGeometry() {
  std::set<Tag> reported_geoms;
  return ForEachUntilError(edges_, [&](Tag edge) {
    bool tolerant = false;
    if (int code = Edge::IsTolerant(edge, tolerant)) return code;
    return tolerant ? CheckFinCurves(edge, reported_geoms)
                    : CheckExactEdgeCurve(edge, reported_geoms);
  });
}

int BodyInspector::CheckExactEdgeCurve(Tag edge, std::set<Tag>& reported_geoms) {
  Tag curve;
  if (int code = Edge::AskCurve(edge, curve)) return code;
  if (curve == kNullTag) {
    GatherMissingGeometry(edge);
  } else {
    CheckRecords faults;
    Tag faulty_geom;
    // Older releases pass over a curve that cannot be checked.
    AbsorbFailure(CheckCurveOrTrimmedOwner(edge, curve, faults, faulty_geom), curve);
    if (faults.empty()) return QK_ERROR_none;
    // Only the report is left out for geometry seen before. If two edges lie on one faulty curve,
    // the second adds no fault, but it is still marked and its faces are still blocked.
    if (reported_geoms.insert(faulty_geom).second) {
      if (int code = Gather(faults)) return code;
    }
  }
  reported_edges_.insert(edge);
  return BlockFacesOf(edge);
}

int BodyInspector::CheckCurveOrTrimmedOwner(Tag edge, Tag curve, CheckRecords& faults,
                                            Tag& faulty_geom) {
  const auto check = [&](Tag geom) {
    return Geom::Check(geom, faults, FaultsToAskFor(), check_geometry_in_full_,
                       /*data_only=*/false);
  };
  // Set before the check so that faults of the curve itself are filed under the curve. Past that
  // point it becomes the trimmed owner, or null, so two edges on differently trimmed parts of a
  // sound curve are reported separately.
  faulty_geom = curve;
  if (int code = check(curve)) return AbsorbFailure(code, curve);
  if (!faults.empty()) return QK_ERROR_none;
  if (int code = FindTrimmedOwnerOfEdge(edge, curve, faulty_geom)) return code;
  return faulty_geom == kNullTag ? QK_ERROR_none : AbsorbFailure(check(faulty_geom), faulty_geom);
}

int BodyInspector::CheckFinCurves(Tag edge, std::set<Tag>& reported_geoms) {
  std::vector<Tag> fins;
  if (int code = Edge::AskFins(edge, fins)) return code;
  for (const Tag fin : fins) {
    Tag curve;
    if (int code = Fin::AskCurve(fin, curve)) return code;
    if (curve == kNullTag) {
      GatherMissingGeometry(fin);
      continue;
    }
    CheckRecords faults;
    Tag faulty_geom;
    AbsorbFailure(CheckFinCurveOrTrimmedOwner(fin, curve, remaining_, kMinFaultsPerCheck, faults,
                                              &faulty_geom, check_geometry_in_full_),
                  curve);
    if (faults.empty()) continue;
    // The key is the fin's curve even if the fault lies in its trimmed owner, so the trimmed parts
    // of one curve are reported once between them.
    if (reported_geoms.insert(faulty_geom).second) {
      // One that cannot be converted is dropped, and the others stand.
      for (const CheckRecord& fault : faults) Gather({fault});
    }
    reported_edges_.insert(edge);
    // Each fin has its own curve, so only the face on that fin's side is blocked, and not all the
    // faces of the edge.
    if (Tag face; !Fin::AskFace(fin, face)) blocked_faces_.insert(face);
  }
  return QK_ERROR_none;
}

int BodyInspector::CheckFaceSurfaces() {
  std::set<Tag> covered;  // A shared surface is checked once.
  for (const Tag face : faces_) {
    if (covered.contains(face)) continue;
    Tag surf;
    if (int code = Face::AskSurf(face, surf)) return code;
    if (surf == kNullTag) {
      GatherMissingGeometry(face);
      blocked_faces_.insert(face);
      continue;
    }
    CheckRecords faults;
    std::set<Tag> users;
    if (int code = CheckGeom(surf, FaultsToAskFor(), check_geometry_in_full_, faults)) return code;
    // The users are asked for even when the surface is sound, because they are what marks the
    // other faces as covered.
    if (int code = Surf::AskFaceSet(surf, users)) return code;
    if (int code = Gather(faults)) return code;
    // This must come before the merge, which moves the tags out of `users`. The set holds every
    // face on the surface, including those the caller did not name.
    if (!faults.empty()) blocked_faces_.insert(users.begin(), users.end());
    covered.merge(users);
  }
  return QK_ERROR_none;
}

// The geometry that curves and surfaces are made from, where no topology uses it directly.
int BodyInspector::CheckDependentGeometry() {
  if (!BehaviourFrom(32, 1, 7)) return QK_ERROR_none;

  std::vector<Tag> pending;
  std::set<Tag> seen;
  // Each dependent is queued the first time it is met. This keeps shared geometry from being
  // checked twice, and the walk from going round in circles.
  const auto push_dependents = [&](Tag geom) {
    std::vector<Tag> dependents;
    if (geom != kNullTag) Geom::AskDependents(geom, dependents);
    for (const Tag dependent : dependents) {
      if (seen.insert(dependent).second) pending.push_back(dependent);
    }
  };
  // Only the dependents of the curves are queued, as the curves themselves were checked with their
  // edges. From 33.1.8 the same is done for surfaces.
  for (const Tag edge : edges_) {
    if (Tag curve; !Edge::AskCurve(edge, curve)) push_dependents(curve);
  }
  if (BehaviourFrom(33, 1, 8)) {
    for (const Tag face : faces_) {
      if (Tag surf; !Face::AskSurf(face, surf)) push_dependents(surf);
    }
  }

  while (!pending.empty()) {
    const Tag geom = pending.back();
    pending.pop_back();
    // Geometry that has users is not checked here, but its dependents are still followed below. If
    // the users cannot be counted, it is treated as having none and is checked.
    if (int n_users; Geom::CountUsers(geom, n_users) || n_users == 0) {
      CheckRecords faults;
      // No release test is needed for recording the failure, because this step runs only from
      // 32.1.7 and failures are recorded from 32.1.1.
      if (Geom::Check(geom, faults, FaultsToAskFor(), check_geometry_in_full_, /*data_only=*/true))
        RecordCheckFailure(geom, kNullTag);
      if (int code = Gather(faults)) return code;
    }
    push_dependents(geom);
  }
  return QK_ERROR_none;
}

}  // namespace qmr
