/*
 * Rebuilds the faces of one blend record, or of a group of records, as blends in a single kernel
 * call. Both entry points clear the outcome, let Qualify turn each face into an entry or drop it,
 * and hand the entries to ChangeFaces with the tolerances that apply. ChangeFaces builds the
 * options and arrays, makes the change and judges it as a whole: either all of it stands and the
 * outcome is filled, or the result is false and the outcome stays empty. With its own mark a
 * failed change is rolled back here; without one, undoing it falls to the caller.
 */
#include "core/optimise/blend/face_change.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/algo/vertex/vertex_precision.h"
#include "core/frame/repair_report.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "qk/errors.h"
#include "qk/face_change.h"

namespace qmr {
namespace {

// A corner patch rests on three faces; a face on more is never changed.
constexpr int kMostUnders = 3;
// Equal to kMostUnders but used for another purpose: that one sizes the arrays, this one selects
// the treatment of corners.
constexpr int kCornerUnders = 3;

// What the change of the faces of one record, or of a group, reads of it.
struct ChangeSource {
  // For a single record these are its own values; for a group they come from the merge set,
  // whatever its records hold.
  bool avoid_face_face;
  double tolerance;
  double edge_tolerance;
};

// A face that qualifies, and how it is to be rebuilt.
struct QualifyingFace {
  Tag face = kNullTag;
  // Compared with the face's surface afterwards to tell whether the change replaced it.
  Tag surface = kNullTag;  // Before the change.
  double radius = 0;
  // 0 when the kernel is to find the under-faces itself or when none are recorded.
  int n_unders = 0;
  std::array<Tag, kMostUnders> unders{};
  std::array<int, kMostUnders> sides{};
  bool with_sides = false;
};

// Whether every answer of the kernel named the one face alone.
bool EveryListIs(const std::vector<std::vector<Tag>>& lists, Tag under) {
  // Lists {7} and {7} pass for under-face 7. Lists {7} and {} do not, although their union is also
  // just 7.
  return std::ranges::all_of(lists, [&](const std::vector<Tag>& list) {
    return list.size() == 1 && list.front() == under;
  });
}

// Gives nothing for a face that must be left out: its surface cannot be asked, it rests on more
// than three faces, or its lists do not fit the number of its under-faces. The other faces still
// go ahead without it.
std::optional<QualifyingFace> Qualify(BlendRecord& record, Tag face) {
  QualifyingFace entry{.face = face};
  bool on_blend_surface = false;
  if (ToQKApi::Face::AskSurf(face, entry.surface) != QK_ERROR_none ||
      ToQKApi::Surf::IsBlend(entry.surface, on_blend_surface) != QK_ERROR_none)
    return std::nullopt;
  const std::set<Tag>& unders = record.under_face_sets[face];
  const std::vector<std::vector<Tag>>& lists = record.under_face_lists[face];
  // A face that is recognised as a blend, but is not on a blend surface yet, finds its own
  // under-faces in the kernel.
  const bool let_kernel_find =
      record.blend_flags[face] &&
      (!VersionAtLeast(record.version, Release(16, 1)) || !on_blend_surface);
  // Before 16.1 each face flagged as a blend gets 0 here; from 16.1 a flagged face that is already
  // on a blend surface keeps its recorded under-faces.
  const int n = let_kernel_find ? 0 : static_cast<int>(unders.size());
  if (n > kMostUnders) return std::nullopt;
  if (n == 1 && !EveryListIs(lists, *unders.begin())) return std::nullopt;
  // Three faces must come from three lists; {1, 2} and {3} also make a union of three, but are
  // turned down.
  if (n == kCornerUnders && lists.size() != kCornerUnders) return std::nullopt;

  // A corner is passed radius 0, and so is the only face of a record when it has no under-faces to
  // pass. In a record of two faces, the same face would get the record's radius.
  const bool radius_known = n != kCornerUnders && (record.faces.size() > 1 || n >= 1);
  entry.radius = radius_known ? record.radius : 0;
  entry.n_unders = n;
  // The set yields the under-faces in ascending order, not in that of the kernel's lists. The
  // sides still match them, because all get the same value.
  std::copy_n(unders.begin(), n, entry.unders.begin());
  entry.with_sides = n != kCornerUnders;
  // Any convexity other than convex, the unknown one included, takes the outer side.
  const int side =
      record.kind == QK_convexity_convex ? QK_blend_side_material : QK_blend_side_outer;
  std::fill_n(entry.sides.begin(), n, side);
  return entry;
}

// The held edges and vertices, as the kernel takes them. Entities of other classes are ignored.
struct HeldEntities {
  // The three edge vectors run in parallel, as do the three for vertices. The kernel gets one
  // count for each group, so an entity must be added to all of its vectors or to none.
  std::vector<Tag> edges;
  std::vector<double> edge_tolerances;
  std::vector<QK_CURVE_t> edge_curves;  // None given.
  std::vector<Tag> vertices;
  std::vector<QK_VECTOR_t> positions;
  std::vector<double> vertex_tolerances;
};

HeldEntities CollectHeld(const std::set<Tag>* held, double edge_tolerance) {
  HeldEntities found;
  if (!held) return found;
  for (const Tag entity : *held) {
    QK_CLASS_t entity_class;
    if (ToQKApi::AskClass(entity, entity_class) != QK_ERROR_none) continue;
    double precision = 0;
    if (entity_class == QK_CLASS_edge) {
      if (ToQKApi::Edge::AskPrecision(entity, precision) != QK_ERROR_none) continue;
      found.edges.push_back(entity);
      // The edge tolerance is a lower bound: with 0.01, an edge of precision 0.002 is held within
      // 0.01, and one of 0.05 keeps 0.05.
      found.edge_tolerances.push_back(std::max(precision, edge_tolerance));
      found.edge_curves.push_back(kNullTag);
    } else if (entity_class == QK_CLASS_vertex) {
      Vector3 position;
      if (ToQKApi::Vertex::AskPositionAndPrecision(entity, position, precision) != QK_ERROR_none)
        continue;
      found.vertices.push_back(entity);
      found.positions.push_back({position.x, position.y, position.z});
      found.vertex_tolerances.push_back(std::max(precision, edge_tolerance));
    }
  }
  return found;
}

QK_FACE_change_o_t ChangeOptions(bool avoid_face_face, const HeldEntities& held, int version,
                                 bool want_repair_records) {
  QK_FACE_change_o_t options = QK_FACE_change_o_default();
  options.merge = QK_LOGICAL_true;
  options.check_face_face = avoid_face_face ? QK_check_face_face_yes : QK_check_face_face_no;
  // The options point into the vectors of `held` and copy nothing, so `held` must stay alive and
  // unchanged until the kernel call is over.
  options.held_edges = {Count(held.edges), held.edges.data(), held.edge_tolerances.data(),
                        held.edge_curves.data(), QK_edge_curves_as_given};
  options.held_vertices = {Count(held.vertices), held.vertices.data(), held.positions.data(),
                           held.vertex_tolerances.data()};
  options.behaviour = VersionAtLeast(version, Release(16, 1)) ? QK_FACE_change_behaviour_current
                                                              : QK_FACE_change_behaviour_older;
  options.reserved_4 = QK_FACE_change_reserved_4_other;
  options.clashes = avoid_face_face ? QK_local_clashes_avoid : QK_local_clashes_ignore;
  options.report = want_repair_records ? QK_FACE_change_report_yes : QK_FACE_change_report_no;
  SetVersionedFaceChangeOptions(options);
  return options;
}

// The arrays of the call, in the kernel's memory; each face refers to its own lists.
struct ChangeArrays {
  KernelArray<Tag> faces;
  KernelArray<int> mapping;
  KernelArray<QK_FACE_change_t> changes;
  KernelArray<QK_FACE_change_blend_t> blends;
  KernelArray<Tag> unders;
  KernelArray<int> sides;

  // All six allocations are made before the first code is tested; the first code that is not 0 is
  // returned. They must precede the loop, which stores addresses within these arrays.
  int Fill(const std::vector<QualifyingFace>& entries) {
    const int n = Count(entries);
    for (int code :
         {faces.Allocate(n), mapping.Allocate(n), changes.Allocate(n), blends.Allocate(n),
          unders.Allocate(n * kMostUnders), sides.Allocate(n * kMostUnders)}) {
      if (code) return code;
    }
    for (int i = 0; i < n; ++i) {
      const QualifyingFace& entry = entries[i];
      // Each face has a fixed block of three slots, used or not, so entry 2 owns slots 6 to 8.
      Tag* own_unders = unders.data() + i * kMostUnders;
      int* own_sides = sides.data() + i * kMostUnders;
      std::ranges::copy(entry.unders, own_unders);
      std::ranges::copy(entry.sides, own_sides);
      QK_FACE_change_blend_t& blend = blends[i] = QK_FACE_change_blend_default();
      blend.radius = entry.radius;
      blend.n_unders = entry.n_unders;
      blend.unders = entry.n_unders > 0 ? own_unders : nullptr;
      blend.sides = entry.with_sides ? own_sides : nullptr;
      // The change refers to the blend, and the blend to its block of under-faces and sides, so
      // the whole structure has to outlive the call.
      changes[i] = {QK_FACE_change_kind_blend, 0, &blend};
      faces[i] = entry.face;
      // Each face takes the change of its own index; none is shared.
      mapping[i] = i;
    }
    return QK_ERROR_none;
  }
};

// This does not just test: it also tries to bring the precisions down. It is true only when that
// ran and some remain above the tolerance, so a failed attempt does not count against the change.
bool VertexPrecisionsStayAbove(double tolerance) {
  bool still_above = false;
  return OptimiseVertexPrecisionsFromReport(tolerance, still_above, /*optimise=*/true) &&
         still_above;
}

void TakeRepairRecords(FeatureGroupRecords& records) {
  QK_REPORT_t report;
  FindKernelRepairReport(report);
  ReadRepairReportRecords(
      report, {QK_track_unsolved_vertices, QK_track_unsolved_edge, QK_track_unsolved_faces},
      records);
  ClearReport(report);
}

void RecordChangedFaces(const std::vector<QualifyingFace>& entries, BlendChangeOutcome& outcome) {
  for (const QualifyingFace& entry : entries) {
    Tag surface = kNullTag;
    // A face that no longer answers after the change goes into neither set.
    if (ToQKApi::Face::AskSurf(entry.face, surface) != QK_ERROR_none) continue;
    outcome.optimised_faces.insert(entry.face);
    if (surface != entry.surface) outcome.changed_surface_faces.insert(entry.face);
  }
}

bool ChangeFaces(const std::vector<QualifyingFace>& entries, const ChangeSource& source,
                 int version, BlendChangeOutcome& outcome, const std::set<Tag>* held,
                 FeatureGroupRecords* repair_records, bool own_mark) {
  const HeldEntities held_entities = CollectHeld(held, source.edge_tolerance);
  // Having faces but none that qualifies is a failure, unlike having no faces at all, which the
  // entry points report as success.
  if (entries.empty()) return false;
  const QK_FACE_change_o_t options =
      ChangeOptions(source.avoid_face_face, held_entities, version, repair_records != nullptr);
  ChangeArrays arrays;
  if (arrays.Fill(entries) != QK_ERROR_none) return false;

  ScopedMark mark({.clear_exclusion = true, .wanted = own_mark});
  ScopedTrackResult tracking;
  ScopedLocalResult local;
  const int code =
      QK_FACE_change(Count(entries), arrays.faces.data(), arrays.mapping.data(), Count(entries),
                     arrays.changes.data(), source.tolerance, &options, &tracking, &local);
  // The records are read before the rollback below, and only for a refusal; other failures leave
  // them empty.
  if (code == QK_ERROR_face_change_refused && repair_records) TakeRepairRecords(*repair_records);
  // The order matters, because the vertex check alters precisions and must run only after a change
  // that succeeded. Its limit is the larger tolerance, so an edge tolerance of 0 leaves the fit
  // tolerance to decide.
  if (code != QK_ERROR_none || local.status != QK_local_ok ||
      VertexPrecisionsStayAbove(std::max(source.edge_tolerance, source.tolerance))) {
    if (own_mark) mark.RollBack();
    return false;
  }
  RecordChangedFaces(entries, outcome);
  outcome.track_records = FeatureGroupRecordsFromTrackResult(tracking);
  mark.Keep();
  return true;
}

}  // namespace

bool ChangeRecordFaces(BlendRecord& record, BlendChangeOutcome& outcome, const std::set<Tag>* held,
                       FeatureGroupRecords* repair_records, bool own_mark) {
  outcome.Clear();
  if (repair_records) repair_records->clear();
  if (record.faces.empty()) return true;
  std::vector<QualifyingFace> entries;
  for (const Tag face : record.faces) {
    if (auto entry = Qualify(record, face)) entries.push_back(*entry);
  }
  // The record's own edge tolerance is 0 until one is stored, and held entities then keep just
  // their own precision.
  const ChangeSource source{record.avoid_face_face, record.tolerance, record.edge_tolerance};
  return ChangeFaces(entries, source, record.version, outcome, held, repair_records, own_mark);
}

bool ChangeGroupFaces(BlendMergeSet& set, const BlendGroup& group, BlendChangeOutcome& outcome,
                      const std::set<Tag>* held, FeatureGroupRecords* repair_records,
                      bool own_mark) {
  outcome.Clear();
  if (repair_records) repair_records->clear();
  std::vector<QualifyingFace> entries;
  bool any_face = false;
  for (const int index : group) {
    // Indices are not checked against the records, and one that occurs twice would enter its faces
    // twice.
    BlendRecord& record = set.records[index];
    any_face = any_face || !record.faces.empty();
    for (const Tag face : record.faces) {
      if (auto entry = Qualify(record, face)) entries.push_back(*entry);
    }
  }
  if (!any_face) return true;
  // The radius, the convexity and the version tested in Qualify still come from each record; the
  // tolerances, the face-face flag and the version for the options are those of the set.
  const ChangeSource source{set.avoid_face_face, set.surface_fit_tolerance, set.edge_tolerance};
  return ChangeFaces(entries, source, set.version, outcome, held, repair_records, own_mark);
}

}  // namespace qmr
