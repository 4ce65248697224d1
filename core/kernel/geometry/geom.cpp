/*
 * Answers questions about surfaces, curves and points, and deletes, copies, transforms and checks
 * them through the QK kernel. What keeps geometry in use comes from two separate sources: topology
 * that holds it, found through AskHolders, and other geometry built on it, found through
 * AskOwners. DeleteIfOrphan consults both, topology first, before anything is deleted. Questions
 * about the part go through AskPart, whose ambiguous-part code is itself an answer for
 * IsInCompoundBody. Questions about faults go through Check, so the limit passed to it bounds what
 * they can see.
 */
#include "core/kernel/geom.h"

#include <algorithm>

#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "qk/attachment.h"
#include "qk/entity.h"
#include "qk/geom_faults.h"
#include "qk/mesh.h"
#include "qk/transf.h"

namespace qmr::ToQKApi::Geom {
namespace {

constexpr int kMaxFaultsSearched = 20;

// The details of invalid geometry that the cleaner passes over.
constexpr int kIgnoredDetails[] = {25763, 25770, 25771};

// The topology that holds geometry; `ask_curve` says what counts as holding a curve.
int AskHolders(Tag geom, std::vector<Tag>& holders, int (*ask_curve)(Tag, std::vector<Tag>&)) {
  if (Holds(QK_ENTITY_is_curve, geom)) return ask_curve(geom, holders);
  if (Holds(QK_ENTITY_is_surf, geom)) return Surf::AskFaces(geom, holders);
  // Curves and surfaces are settled above, so the class has to tell a point from the rest. A
  // failed class inquiry also comes back as an unsuitable entity, and its own code is dropped.
  if (QK_CLASS_t geom_class; AskClass(geom, geom_class) || geom_class != QK_CLASS_point)
    return QMR_ERROR_unsuitable_entity;
  Tag vertex;
  const int code = AskValue(vertex, QK_POINT_ask_vertex, geom);
  // A point that no vertex holds has no user, though the kernel answers the inquiry.
  if (vertex != kNullTag) holders.push_back(vertex);
  return code;
}

// The curve inquiry that AskUsers hands to AskHolders. Nominal edges are appended behind the fins,
// so CountUsers counts both kinds, whereas HasUsers looks at Curve::AskEdges.
int AskFinsAndNominalEdges(Tag curve, std::vector<Tag>& users) {
  Curve::AskFins(curve, users);
  return AppendList(users, QK_CURVE_ask_edges_nmnl, curve);
}

// `found` speaks for the faults that were listed: one beyond `max_faults` does not show up here.
int FindState(Tag geom, int state, int max_faults, bool full, bool& found) {
  std::vector<CheckRecord> faults;
  const int code = Check(geom, faults, max_faults, full, false);
  found = std::ranges::count(faults, state, &CheckRecord::state) > 0;
  return code;
}

}  // namespace

int AskDependents(Tag geom, std::vector<Tag>& dependents) {
  return AskList(dependents, QK_GEOM_ask_dependents, geom);
}

// Follows dependents of dependents with a stack instead of recursion. After a failure the set
// keeps what was found up to then.
int CollectDependents(Tag geom, std::set<Tag>& dependents) {
  dependents.clear();
  std::vector<Tag> pending = {geom}, direct;
  while (!pending.empty()) {
    if (int code = AskDependents(pending.back(), direct)) return code;
    pending.pop_back();
    for (Tag dependent : direct) {
      // A tag is pushed only when it is new to the set, which makes the walk end and asks about it
      // once. If B and C both lead to D, D is pushed for the first of them and skipped for the
      // second.
      if (dependents.insert(dependent).second) pending.push_back(dependent);
    }
  }
  return QK_ERROR_none;
}

int AskOwners(Tag geom, std::vector<Tag>& owners) {
  return AskList(owners, QK_GEOM_ask_geom_owners, geom);
}

int AskPart(Tag geom, Tag& part) {
  if (Holds(QK_ENTITY_is_surf, geom)) return QK_SURF_ask_part(geom, &part);
  if (Holds(QK_ENTITY_is_curve, geom)) return QK_CURVE_ask_part(geom, &part);
  return AskValueUnset(part, QK_POINT_ask_part, geom);
}

int IsInCompoundBody(Tag geom, bool& in_compound) {
  Tag part = kNullTag;
  const int code = AskPart(geom, part);
  // Only the children of a compound body can share geometry.
  in_compound = code == QK_ERROR_ambiguous_part;
  // The ambiguous-part code has served as the answer, so it is not passed on as a failure.
  if (in_compound) return QK_ERROR_none;
  return code || part == kNullTag ? code : Body::IsCompound(part, in_compound);
}

int HasRestrictedCategory(Tag geom, bool& restricted) {
  const QK_GEOM_ask_geom_category_o_t options = QK_GEOM_ask_geom_category_o_default();
  int category;
  // The geometry's own category is tried first, with classic as the fallback. The part is
  // consulted only if that inquiry succeeds and finds neither facet nor mixed; without a part the
  // answer stays false.
  const int asked =
      AskValueOr(category, QK_geom_category_classic, QK_GEOM_ask_geom_category, geom, &options);
  restricted = category == QK_geom_category_facet || category == QK_geom_category_mixed;
  if (asked || restricted) return asked;
  Tag part = kNullTag;
  if (int code = AskPart(geom, part); code || part == kNullTag) return code;
  return Body::IsGeomCategory2Or3(part, restricted);
}

int AskUsers(Tag geom, std::vector<Tag>& users) {
  users.clear();
  bool is_geom;
  if (int code = IsGeom(geom, is_geom); code || !is_geom) return code;
  return AskHolders(geom, users, AskFinsAndNominalEdges);
}

int CountUsers(Tag geom, int& count) {
  std::vector<Tag> users;
  const int code = AskUsers(geom, users);
  count = Count(users);
  return code;
}

int HasUsers(Tag geom, bool& has_users) {
  // True is set before anything is asked, so a failed inquiry or a tag that is not geometry reads
  // as in use. DeleteIfOrphan relies on this to leave such an entity alone.
  has_users = true;
  bool is_geom;
  if (int code = IsGeom(geom, is_geom); code || !is_geom) return code;
  std::vector<Tag> users;
  if (int code = AskHolders(geom, users, Curve::AskEdges)) return code;
  has_users = !users.empty();
  return QK_ERROR_none;
}

int DeleteSingle(Tag geom) { return CallOn(QK_GEOM_delete_single, geom); }

int DeleteArray(int count, const Tag* geoms) {
  // The code of a single deletion is dropped, so one refusal does not keep the later tags from
  // being tried.
  std::ranges::for_each(ArrayOf(count, geoms), DeleteSingle);
  return QK_ERROR_none;
}

int DeleteAll(std::vector<Tag>& geoms) {
  // The caller's list is emptied before the first deletion, so it holds no tags of deleted
  // geometry afterwards.
  const std::vector<Tag> doomed = std::exchange(geoms, {});
  return DeleteArray(Count(doomed), doomed.data());
}

// Climbs from a basis curve to its trimmed curve. With no owner the geometry is deleted; with two
// or more it stays. With exactly one owner that is a trimmed curve, the same test is applied to
// that owner, and it is the owner that may be deleted.
int DeleteIfNoOwners(Tag geom) {
  std::vector<Tag> owners;
  if (int code = AskOwners(geom, owners)) return code;
  if (owners.empty()) return DeleteEntity(geom);
  // Only a curve can be the basis of a trimmed curve.
  if (owners.size() > 1 || !Holds(QK_ENTITY_is_curve, geom)) return QK_ERROR_none;
  QK_CLASS_t owner_class;
  const int code = AskClass(owners.front(), owner_class);
  return owner_class == QK_CLASS_trcurve ? DeleteIfNoOwners(owners.front()) : code;
}

int DeleteIfOrphan(Tag geom) {
  // A tag that names no live entity counts as done, not as an error.
  if (!Holds(QK_ENTITY_is, geom)) return QK_ERROR_none;
  bool has_users;
  const int code = HasUsers(geom, has_users);
  return has_users ? code : DeleteIfNoOwners(geom);
}

int CopyInPartition(Tag geom, Tag& copy) {
  copy = kNullTag;
  QK_GEOM_copy_o_t options = QK_GEOM_copy_o_default();
  if (int code = AskValue(options.destination, QK_ENTITY_ask_partition, geom)) return code;
  KernelResult<QK_ENTITY_track_r_t, QK_ENTITY_track_r_f> tracking;
  if (int code = QK_GEOM_copy(1, &geom, &options, &tracking)) return code;
  // The new tag has to be read before the tracking record is given up below. Release hands the
  // record over so that it is freed by hand and the code of that call can be returned.
  copy = tracking.track_records[0].product_topols[0];
  QK_ENTITY_track_r_t answer = tracking.Release();
  return QK_ENTITY_track_r_f(&answer);
}

int Transform(Tag geom, Tag transform, Tag& result) {
  const QK_GEOM_transform_2_o_t options = QK_GEOM_transform_2_o_default();
  return AskValue(
      result,
      [&](Tag one, Tag* moved) { return QK_GEOM_transform_2(1, &one, transform, &options, moved); },
      geom);
}

int Check(Tag geom, std::vector<CheckRecord>& faults, int max_faults, bool full, bool data_only) {
  QK_GEOM_check_o_t options = QK_GEOM_check_o_default();
  options.max_faults = max_faults;
  // `data_only` outranks `full`: with both set the check is basic. With neither set it is lazy.
  options.geom = data_only ? QK_check_geom_basic : full ? QK_check_geom_full : QK_check_geom_lazy;
  SetVersionedGeomCheckOptions(options);
  return AskList(faults, QK_GEOM_check, geom, &options);
}

int CountCheckFaults(Tag geom, int& count, int max_faults) {
  std::vector<CheckRecord> faults;
  const int code = Check(geom, faults, max_faults, false, false);
  count = Count(faults);
  return code;
}

int HasCheckFaults(Tag geom, bool& has_faults, bool full) {
  std::vector<CheckRecord> faults;
  // One fault is enough to answer yes, so the check is limited to one.
  const int code = Check(geom, faults, 1, full, false);
  has_faults = !faults.empty();
  return code;
}

int HasCheckState(Tag geom, int state, bool& has_state) {
  return FindState(geom, state, 1, true, has_state);
}

int HasDegenerateFault(Tag geom, bool& degenerate) {
  return FindState(geom, QK_check_degenerate, kMaxFaultsSearched, false, degenerate);
}

bool IsCheckStateInList(int state) {
  // Both ends of the range count as inside. A state such as 25763 gives false whatever the range,
  // because it is among the ignored details.
  return QK_check_geometry_detail_first <= state && state <= QK_check_geometry_detail_last &&
         std::ranges::count(kIgnoredDetails, state) == 0;
}

}  // namespace qmr::ToQKApi::Geom
