/*
 * Chooses which of the given edges need a new curve, gets candidate curves from the surfaces of
 * their faces, and attaches the one that runs closest to the old curve. Control goes from
 * RebuildEdgeCurves through ChooseTreatment, which condenses the edge's attribute into an
 * EdgeState, to TreatEdge and RebuildEdge, and ends in one attach function for tolerant edges and
 * another for exact ones. Changes to an edge run inside ChangeLeavingNoFault, with one FaultCensus
 * shared by the whole run. A candidate belongs to this code until it is attached, so a step that
 * rejects one deletes it. Tracking is filled after the rebuilds, and two check passes over the
 * same edges follow, the second dealing with what the first has left.
 */
#include "core/solver/rebuild/edge_curve_rebuild.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/algo/edge/edge_repair.h"
#include "core/algo/edge/exact_edge.h"
#include "core/algo/face/fault_census.h"
#include "core/algo/query/lengths.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/sampling/chord_sampling.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/algo/vertex/very_short_edges.h"
#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/polyline.h"
#include "core/math/interval.h"
#include "core/math/model/edges.h"
#include "core/math/model/nearest.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/geometry/simple_intersection.h"
#include "core/solver/rebuild/vertex_repair.h"
#include "qk/attachment.h"
#include "qk/precision.h"
#include "qk/tokens.h"
#include "qk/topology.h"
#include "qk/topology_edit.h"
#include "qk/types.h"

namespace qmr {
namespace {

constexpr double kRepairTolerance = 1e-4;
constexpr double kAttachTolerance = 1e-4;
// A flagged edge may take a candidate this much further from it.
constexpr double kFlaggedAllowance = 5.0;
// Passed to the choice used from release 31.0; the older choice samples by chord tolerance
// instead.
constexpr int kSelectionSamples = 2;
// Floor for the chord step of the older choice, so that a very small tolerance does not ask for an
// excessive number of sample points.
constexpr double kLeastLegacyStep = 1e-7;
// Starting value for the best mean deviation: a candidate whose mean is 1000 or more is never
// chosen, even when it is the sole one.
constexpr double kNoDeviation = 1000.0;

// What is known of an edge when it is chosen for rebuilding.
struct EdgeState {
  // `forced` marks an exact edge without a fault that is rebuilt because its surfaces meet in
  // simple curves. `simple_curve` is looked up for exact edges alone and stays false for a
  // tolerant one.
  bool tolerant = false, flagged = false, forced = false, simple_curve = false;
  bool analytic = false;       // every face of the edge is
  bool intersectable = false;  // its faces' surfaces meet in simple curves
};

// Relies on the kernel's own test of the curve, while IsSimpleClass below goes by the class of the
// entity. In both, a failed call counts as not simple.
bool IsSimpleCurve(Tag curve) {
  bool simple = false;
  return curve != kNullTag && ToQKApi::Curve::IsLineCircleOrEllipse(curve, simple) == 0 && simple;
}

bool IsSimpleClass(Tag curve) {
  QK_CLASS_t kind = QK_CLASS_null;
  return ToQKApi::AskClass(curve, kind) == 0 &&
         (kind == QK_CLASS_line || kind == QK_CLASS_circle || kind == QK_CLASS_ellipse);
}

// The list is emptied as well, so that no deleted tag is left for a later step that tests or walks
// the candidates.
void DeleteAll(std::vector<Tag>& curves) {
  for (const Tag curve : curves) ToQKApi::DeleteEntity(curve);
  curves.clear();
}

// A tag that is still an entity but of another class counts as gone. The class is asked only once
// the tag is known to be an entity.
bool IsLive(Tag entity, QK_CLASS_t kind) {
  bool live = false;
  QK_CLASS_t actual = QK_CLASS_null;
  return ToQKApi::IsEntityBool(entity, live) == 0 && live &&
         ToQKApi::AskClass(entity, actual) == 0 && actual == kind;
}

// Whether the kernel removed the edge, which is then recorded.
bool DeleteRedundant(Tag edge, int face_count, const Tag* faces,
                     std::vector<MergedEdgeRecord>& records) {
  // The vertices are read first, because an edge that has been removed can no longer be asked for
  // them.
  Tag vertices[2] = {kNullTag, kNullTag};
  ToQKApi::Edge::AskVertexPair(edge, vertices[0], vertices[1]);
  // The result is judged by whether the edge still exists afterwards, not by the code of this
  // call.
  QK_TOPOL_delete_redundant(edge);
  RecordMergedEdge(edge, vertices, face_count, faces, records);
  bool live = false;
  return ToQKApi::IsEntityBool(edge, live) == 0 && !live;
}

// Of the candidates, the one that follows the old curve best, in the manner of releases
// before 31.0.
Tag ChooseCandidateBefore31(Tag old_curve, const Interval& range, Tag edge,
                            std::vector<Tag>& candidates, const EdgeState& state, double tolerance,
                            const double precisions[3]) {
  // precisions[0] is the edge's and the other two are its vertices'. With tolerance 1e-5 and an
  // edge precision of 3e-5, `near` is 3e-5; a forced edge with a simple curve is held to the
  // linear resolution instead.
  const double near =
      state.forced && state.simple_curve ? kLinearResolution : std::max(tolerance, precisions[0]);
  const double step = std::max(near, kLeastLegacyStep);
  std::vector<Vector3> old_points;
  if (!SampleCurveByChordTolerance(old_curve, range, step, old_points)) {
    DeleteAll(candidates);
    return kNullTag;
  }
  // Each candidate is either deleted in its turn or becomes `chosen`, and a better one deletes the
  // one chosen before it. On return one curve at most is left, and the caller owns it.
  double best = kNoDeviation;
  Tag chosen = kNullTag;
  for (const Tag candidate : candidates) {
    Interval interval;
    double end_distances[2];
    std::vector<Vector3> points;
    // The ends must lie within the larger of `near` and the precision of the vertex there, so a
    // loose vertex accepts a curve that passes further from it.
    bool keep = EdgeIntervalOnCurve(candidate, edge, interval, end_distances) == 0 &&
                end_distances[0] <= std::max(near, precisions[1]) &&
                end_distances[1] <= std::max(near, precisions[2]) &&
                SampleCurveByChordTolerance(candidate, interval, step, points);
    if (keep) {
      // The deviation is measured both ways and the worse is taken, because a short polyline can
      // lie wholly on a long one while the long one runs far beyond it.
      double mean_a = 0, mean_b = 0;
      const double a = PolylineDeviation(old_points, points, &mean_a),
                   b = PolylineDeviation(points, old_points, &mean_b);
      const double mean = std::max(mean_a, mean_b), largest = std::max(a, b);
      // The mean must be strictly smaller, so the earlier of two equal candidates stays. The
      // largest deviation has its own limit: with `near` and `step` both 1e-5 it must be below
      // 2e-5.
      keep = best > mean && step + near > largest;
      if (keep) {
        if (chosen != kNullTag) ToQKApi::DeleteEntity(chosen);
        chosen = candidate;
        best = mean;
      }
    }
    if (!keep) ToQKApi::DeleteEntity(candidate);
  }
  candidates.clear();
  return chosen;
}

// Turns the curve to run with the old one along the edge; null, with the curve gone, when it cannot
// be told.
Tag Orient(Tag curve, Tag old_curve, const Interval& range, bool same_sense) {
  // Compares the tangents at the middle of the old range. With same_sense false, a dot product of
  // -1 keeps the curve, which already runs with the edge, and a dot product of 1 reverses it. The
  // result therefore always suits an attach in the edge's own sense.
  Vector3 middle, old_tangent, tangent;
  double t = 0;
  if (ToQKApi::Curve::EvalWithTangent(old_curve, range.Middle(), middle, old_tangent) != 0 ||
      CurveParamOfPoint(curve, middle, t) != 0 ||
      ToQKApi::Curve::EvalTangent(curve, t, tangent) != 0 ||
      std::abs(VectorDot(old_tangent, tangent)) < kAngularResolution) {
    // Tangents that are nearly perpendicular give a dot product whose sign means nothing, so the
    // curve is given up as it is when an evaluation fails.
    ToQKApi::DeleteEntity(curve);
    return kNullTag;
  }
  if ((VectorDot(old_tangent, tangent) > 0) == same_sense) return curve;
  Tag reversed = kNullTag;
  ToQKApi::Curve::MakeReversed(curve, reversed);
  ToQKApi::DeleteEntity(curve);
  return reversed;
}

// Takes ownership of the curve. The edge keeps it as its nominal curve only if the precision can
// then be reset; otherwise the curve is detached and deleted, and the record is not marked as
// rebuilt.
void AttachToTolerantEdge(Tag edge, Tag curve, ASolverEdgeAttrib& record) {
  if (const int code = ToQKApi::Edge::AttachNmnlCurve(edge, curve, true)) {
    DebugTrace(3, "Could not attach nmnl curve Error %d\n", code);
    ToQKApi::DeleteEntity(curve);
    return;
  }
  // Starts as a failure, so that a reset call that fails without setting the status is not taken
  // for success.
  int status = QK_reset_out_of_reach;
  ToQKApi::Edge::ResetPrecisionWithMethod(edge, status, QK_reset_method_ordinary, false);
  if (status == QK_reset_done) {
    record.SetStatus(ASolverEdgeAttrib::kRebuilt);
    return;
  }
  Tag attached = kNullTag;
  if (ToQKApi::Edge::AskNmnlCurve(edge, attached) == 0 && attached != kNullTag) {
    ToQKApi::Edge::DetachNmnlCurve(edge, false);
    ToQKApi::DeleteEntity(attached);
  }
}

// Takes ownership of the curve. From release 26.1 the neighbouring vertices are fitted to it
// before the attach, and a failed fit ends the rebuild with the edge's curve not replaced.
void AttachToExactEdge(int version, Tag edge, Tag curve, double tolerance,
                       ASolverEdgeAttrib& record) {
  std::set<Tag> grown;
  if (VersionAtLeast(version, Release(26, 1)) &&
      !FitNeighbourVerticesToCurve(version, edge, curve, tolerance, grown)) {
    ToQKApi::DeleteEntity(curve);
    return;
  }
  if (AttachEdgeCurveUnchecked(edge, curve, kAttachTolerance, true) != 0) {
    // A failed attach may have disturbed the edge, so it is repaired before the unused curve is
    // deleted.
    ToQKApi::Edge::Repair(edge, true, true, tolerance);
    ToQKApi::DeleteEntity(curve);
    return;
  }
  // Vertices reported by the fit have their precision optimised after the attach, when the curve
  // they must reach is in place. Before release 26.1 the set is empty.
  if (VersionAtLeast(version, Release(31, 0))) {
    for (const Tag vertex : grown) ToQKApi::Vertex::OptimisePrecision(vertex, false, false);
  }
  record.SetStatus(ASolverEdgeAttrib::kRebuilt);
}

// Candidates from the surfaces of the edge's faces, then the choice among them and the attach.
void RebuildEdge(int version, Tag edge, const EdgeState& state, bool merge_redundant,
                 double tolerance, ASolverEdgeAttrib& record,
                 std::vector<MergedEdgeRecord>& records) {
  std::vector<Tag> faces;
  QK_EDGE_type_t type{};
  if (ToQKApi::Edge::AskFaces(edge, faces) != 0 || ToQKApi::Edge::AskType(edge, type) != 0) return;
  Tag curve = kNullTag;
  ToQKApi::Edge::AskCurve(edge, curve);
  std::vector<Tag> candidates;
  Tag first = kNullTag, second = kNullTag;
  bool choose_now = false;

  // The edge's interval is asked before a line is tried on a cylinder; an edge whose interval
  // cannot be had is left as it is.
  Interval interval;
  // Reads `interval` by reference, so FindInterval must have run before each call. An edge without
  // a curve of its own, such as a tolerant one, answers false. The curves made go into
  // `candidates`, which the callers below treat differently.
  const auto projected_onto_cylinder = [&](Tag surface) {
    if (curve == kNullTag) return false;
    const double ends[2] = {interval.low, interval.high};
    return ProjectLineOnCylinder(surface, curve, ends, version, candidates) == 0;
  };

  if (faces.size() == 1) {
    // When the edge is still there after the attempt, control goes on to the rebuild.
    if (merge_redundant && type.fins_type == QK_EDGE_type_manifold &&
        DeleteRedundant(edge, 1, faces.data(), records)) {
      return;
    }
    if (ToQKApi::Edge::FindInterval(edge, interval) != 0) return;
    ToQKApi::Face::AskSurf(faces[0], first);
    if (projected_onto_cylinder(first)) {
      // A line along a cylinder's face is left to the repair below.
      DeleteAll(candidates);
      choose_now = true;
    } else {
      DeleteAll(candidates);
      // One face gives one surface, so a wall through the edge serves as the second one to
      // intersect with.
      if (MakeWallSurfaceAtEdge(edge, second) != 0) {
        if (state.flagged) ResetOpenEdgePrecision(edge);
        return;
      }
    }
  } else if (faces.size() == 2) {
    ToQKApi::Face::AskSurf(faces[0], first);
    ToQKApi::Face::AskSurf(faces[1], second);
  } else {
    return;
  }

  if (!choose_now) {
    if (first == kNullTag || second == kNullTag) return;
    // A surface cannot usefully be intersected with itself, so the edge is removed, projected onto
    // a cylinder, or given a wall surface as its second.
    if (first == second) {
      if (merge_redundant) {
        DeleteRedundant(edge, 0, nullptr, records);
        return;
      }
      if (ToQKApi::Edge::FindInterval(edge, interval) != 0) return;
      if (projected_onto_cylinder(first)) {
        // Here the projected curves are kept and go straight to the choice, unlike the one-face
        // case, which drops them.
        choose_now = true;
      } else {
        DeleteAll(candidates);
        if (MakeWallSurfaceAtEdge(edge, second) != 0) return;
      }
    }
  }

  if (!choose_now) {
    if (ToQKApi::Surf::Intersect(first, second, candidates) != 0) return;
    bool all_simple = true;
    // A forced edge is already sound, so nothing but a line, circle or ellipse may replace its
    // curve.
    if (state.forced) {
      std::vector<Tag> simple;
      for (const Tag candidate : candidates) {
        if (IsSimpleClass(candidate)) {
          simple.push_back(candidate);
        } else {
          ToQKApi::DeleteEntity(candidate);
          all_simple = false;
        }
      }
      candidates = std::move(simple);
    }
    if (candidates.empty()) return;
    // Before release 15.1 a single candidate of another class stops the rebuild. If a circle and a
    // spline curve are found, the circle goes on to the choice from 15.1, and both are deleted
    // before it.
    if (!all_simple && !VersionAtLeast(version, Release(15, 1))) {
      DeleteAll(candidates);
      return;
    }
  }

  // Tolerant edges are left out: this repair is for exact edges that carry a fault.
  const auto repair_if_flagged = [&] {
    if (state.flagged && !state.tolerant) RepairEdgeAndVertices(edge, true, kRepairTolerance);
  };
  // Reached with an empty list only after a projection onto a cylinder, since an intersection that
  // yields no candidate has returned above.
  if (candidates.empty()) {
    DebugTrace(3, "No available ICurve for bad edge, forced to attempt repair");
    repair_if_flagged();
    return;
  }
  Tag old_curve = kNullTag;
  Interval range;
  bool same_sense = true;
  double precisions[3] = {0, 0, 0};
  if (ToQKApi::Edge::AskCurveIntervalAndSense(edge, old_curve, range, same_sense) != 0 ||
      ToQKApi::Edge::AskPrecisions(edge, precisions[0], precisions + 1) != 0) {
    DeleteAll(candidates);
    return;
  }
  Tag chosen = kNullTag;
  if (VersionAtLeast(version, Release(31, 0))) {
    // With tolerance 1e-5 and an edge precision of 2e-5, a flagged edge allows 5 * 2e-5 = 1e-4 and
    // any other edge 2e-5.
    const double allowed =
        std::max(tolerance, precisions[0]) * (state.flagged ? kFlaggedAllowance : 1);
    SampledDeviationBestOfList(old_curve, range, candidates, allowed, chosen, kSelectionSamples,
                               true);
    // If none was chosen, `chosen` is null and this deletes the whole list.
    for (const Tag candidate : candidates) {
      if (candidate != chosen) ToQKApi::DeleteEntity(candidate);
    }
    candidates.clear();
  } else {
    chosen =
        ChooseCandidateBefore31(old_curve, range, edge, candidates, state, tolerance, precisions);
  }
  if (chosen == kNullTag) {
    repair_if_flagged();
    return;
  }
  chosen = Orient(chosen, old_curve, range, same_sense);
  if (chosen == kNullTag) return;
  if (state.tolerant) {
    AttachToTolerantEdge(edge, chosen, record);
  } else {
    AttachToExactEdge(version, edge, chosen, tolerance, record);
  }
}

// Which edges are rebuilt, and as what; nothing for an edge that is left alone.
std::optional<EdgeState> ChooseTreatment(int version, Tag edge, ASolverEdgeAttrib& record,
                                         bool include_all_flagged, bool rebuild_exact_analytic,
                                         const std::set<Tag>* edge_set) {
  record.Invalidate();
  EdgeState state{.tolerant = record.IsTolerant(), .flagged = record.HasFault()};
  const bool analytic = record.IsAllFacesAnalytic(), mixed = record.HasMixedFaces();
  if (!state.tolerant) {
    Tag curve = kNullTag;
    ToQKApi::Edge::AskCurve(edge, curve);
    state.simple_curve = IsSimpleCurve(curve);
  }
  // Membership of the set lets an exact edge through although its curve is simple already. An
  // empty set is the same as none.
  const bool in_set = VersionAtLeast(version, Release(26, 0)) && edge_set && !edge_set->empty() &&
                      !state.tolerant && analytic && edge_set->contains(edge);
  state.analytic = analytic;
  // The intersection test comes last, so it is skipped for edges the cheaper conditions rule out.
  // An exact circle between analytic faces, for instance, stops at simple_curve unless the edge is
  // in the set.
  state.intersectable =
      analytic && (in_set || !state.simple_curve) && HasSimpleAnalyticIntersection(version, edge);
  state.forced = rebuild_exact_analytic && !state.tolerant && !state.flagged && state.intersectable;

  // Without include_all_flagged, a tolerant edge with mixed faces is left alone, while an exact
  // one with a fault and mixed faces is treated. If the faces are neither all analytic nor mixed,
  // both are left.
  const bool treated =
      state.forced ||
      ((state.tolerant || state.flagged) &&
       (include_all_flagged || (!(mixed && state.tolerant) && (analytic || mixed))));
  if (!treated) return std::nullopt;
  return state;
}

// A tolerant edge is first offered to FixEdgeCheckFaults. From release 15.1 success ends the work,
// unless a simple curve is wanted and possible and the edge has not got one; before it, the
// rebuild follows in either case. `state` is a copy, so changing it here does not reach the
// caller.
void TreatEdge(int version, Tag edge, EdgeState state, bool merge_redundant, double tolerance,
               bool rebuild_exact_analytic, ASolverEdgeAttrib& record,
               std::vector<MergedEdgeRecord>& records) {
  record.Invalidate();
  const bool from_151 = VersionAtLeast(version, Release(15, 1));
  if (state.tolerant &&
      FixEdgeCheckFaults(edge, VersionAtLeast(version, Release(16, 0)) && state.analytic, tolerance,
                         version)) {
    record.SetStatus(ASolverEdgeAttrib::kRebuilt);
    if (from_151) {
      Tag curve = kNullTag;
      const bool simple = ToQKApi::Edge::AskCurve(edge, curve) == 0 && IsSimpleCurve(curve);
      if (!state.intersectable || !rebuild_exact_analytic || simple) return;
      // Fixed, but not to a simple curve: rebuilt as an exact edge.
      state = {.tolerant = false,
               .flagged = false,
               .forced = true,
               .simple_curve = state.simple_curve,
               .analytic = state.analytic,
               .intersectable = state.intersectable};
    }
  }
  // From release 15.1 a tolerant edge that could not be fixed and carries no fault stops here;
  // earlier releases go on to rebuild it.
  if (from_151 && !state.forced && !state.flagged) return;
  RebuildEdge(version, edge, state, merge_redundant, tolerance, record, records);
}

// Runs a change of the edge, which moves no vertex but its own and stays near the edge, and undoes
// it when it leaves a fault round the edge that was not there. Returns whether the change stands.
template <class Change>
bool ChangeLeavingNoFault(Tag edge, double reach, FaultCensus& census, Change&& change) {
  // Faces, vertices and box are gathered before the change and used for both counts, so that the
  // same surroundings are compared even if the change alters the edge. If they cannot be had, the
  // change is not run and the answer is false.
  std::vector<Tag> faces;
  Tag ends[2] = {kNullTag, kNullTag};
  if (ToQKApi::Edge::AskFaces(edge, faces) != 0 ||
      ToQKApi::Edge::AskVertexPair(edge, ends[0], ends[1]) != 0)
    return false;
  // A ring edge without vertices adds none.
  std::vector<Tag> vertices;
  for (const Tag end : ends) {
    if (end != kNullTag) vertices.push_back(end);
  }
  Box3 near;
  if (ToQKApi::Topol::FindBox(edge, near) != 0) return false;
  // Widened so that faults the change causes just beside the edge are counted. A rebuild with
  // tolerance 1e-5 passes a reach of 5e-5, and the check passes use 1e-4.
  BoxGrow(near, reach);
  // Leaving the scope without Keep rolls the model back to this mark, so it must be set before the
  // change runs.
  ScopedMark mark;
  census.Before({.faces = faces, .vertices = vertices, .near = &near});
  change();
  if (census.Worsened({.faces = faces, .vertices = vertices, .near = &near})) return false;
  mark.Keep();
  return true;
}

// Kernel memory, because the caller frees the tracking with the kernel. The block is raw, so its
// contents must be written before they are read. A count of 0 gives null.
template <class T>
T* AllocArray(int count) {
  void* block = nullptr;
  if (count == 0) return nullptr;
  ToQKApi::AllocMemory(sizeof(T) * count, block);
  return static_cast<T*>(block);
}

void FillTracking(const std::vector<MergedEdgeRecord>& records, QK_TOPOL_track_r_t& tracking) {
  // Set to empty first, so that the caller gets a valid result when there are no records or the
  // allocation fails.
  tracking.n_track_records = 0;
  tracking.track_records = nullptr;
  if (records.empty()) return;
  auto* out = AllocArray<QK_TOPOL_track_record_r_t>(static_cast<int>(records.size()));
  if (!out) return;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const MergedEdgeRecord& record = records[i];
    // The edge itself plus what went with it: one face and two vertices make 4.
    const int count = static_cast<int>(1 + record.faces.size() + record.vertices.size());
    QK_TOPOL_track_record_r_t& track = out[i];
    track = {};
    track.track = QK_track_merged;
    track.n_original_topols = count;
    track.original_topols = AllocArray<QK_TOPOL_t>(count);
    track.original_classes = AllocArray<QK_CLASS_t>(count);
    if (!track.original_topols || !track.original_classes) continue;
    int next = 0;
    // Fills the two arrays in step, so that a tag and its class share an index.
    const auto add = [&](Tag tag, QK_CLASS_t kind) {
      track.original_topols[next] = tag;
      track.original_classes[next++] = kind;
    };
    add(record.edge, QK_CLASS_edge);
    for (const Tag face : record.faces) add(face, QK_CLASS_face);
    for (const Tag vertex : record.vertices) add(vertex, QK_CLASS_vertex);
  }
  tracking.n_track_records = static_cast<int>(records.size());
  tracking.track_records = out;
}

// Vertices off their curves move to where the curves cross, and vertices that touch across a
// short edge become one.
void RepairFirstFaults(int version, Tag edge, const std::vector<CheckRecord>& faults,
                       double tolerance) {
  // For a vertex off its curve, entity_2 of the fault is the vertex.
  for (const CheckRecord& fault : faults) {
    if (fault.state == QK_check_vertex_off_curve) {
      RelocateVertexToEdgeCrossings(version, fault.entity_2);
    } else if (fault.state == QK_check_vertices_touch && VersionAtLeast(version, Release(27, 0)) &&
               GetEdgeLength(edge) < tolerance) {
      Tag ends[2] = {kNullTag, kNullTag};
      double precisions[2] = {0, 0};
      ToQKApi::Edge::AskVertexPair(edge, ends[0], ends[1]);
      for (int i = 0; i < 2; ++i) {
        if (ends[i] != kNullTag) QK_VERTEX_ask_precision(ends[i], &precisions[i]);
      }
      // Both vertices must be looser than exact precision. The merge then starts from the looser
      // one with its precision as the limit; if the two are equal, the second is taken.
      if (precisions[0] > QK_EXACT_PRECISION && precisions[1] > QK_EXACT_PRECISION) {
        const int larger = precisions[0] > precisions[1] ? 0 : 1;
        MergeVeryShortEdgesAtVertex(ends[larger], precisions[larger], 0.0, false);
      }
    }
  }
}

// The repairs of the edges' faults; one that leaves a new fault round its edge is undone.
void FirstCheckPass(int version, const std::vector<Tag>& edges, double tolerance,
                    FaultCensus& census) {
  // Faults are asked for edge by edge, not all beforehand, because the repair of one edge can
  // change its neighbours.
  for (const Tag edge : edges) {
    std::vector<CheckRecord> faults;
    ToQKApi::Edge::CheckFaults18280(edge, faults);
    if (faults.empty()) continue;
    ChangeLeavingNoFault(edge, kRepairTolerance, census,
                         [&] { RepairFirstFaults(version, edge, faults, tolerance); });
  }
}

// Puts a nominal curve that runs against its edge the right way round.
void TurnNominalCurve(Tag edge) {
  // The curve has to come off the edge before its reverse can go on. If the reverse cannot be made
  // or attached, the edge is left without a nominal curve.
  Tag nominal = kNullTag;
  bool same_sense = true;
  if (ToQKApi::Edge::AskNmnlCurveAndSense(edge, nominal, same_sense) != 0 || nominal == kNullTag ||
      QK_EDGE_detach_curve_nmnl(edge) != 0) {
    return;
  }
  Tag curve = nominal, reversed = kNullTag;
  if (!same_sense) {
    if (ToQKApi::Curve::MakeReversed(nominal, reversed) != 0 || reversed == kNullTag) {
      // The old curve may still be in use elsewhere, so it is deleted only as an orphan. The
      // reversed one was made here and is deleted outright when the attach fails.
      ToQKApi::Geom::DeleteIfOrphan(nominal);
      return;
    }
    curve = reversed;
  }
  if (ToQKApi::Edge::AttachNmnlCurve(edge, curve, true) != 0) {
    if (reversed != kNullTag) ToQKApi::DeleteEntity(reversed);
    ToQKApi::Geom::DeleteIfOrphan(nominal);
  } else if (reversed != kNullTag) {
    ToQKApi::Geom::DeleteIfOrphan(nominal);
  }
}

// Asks for the faults afresh, so it sees the model as the first pass left it. Vertices still off
// their curves now get the general geometry repair instead of being moved to crossings.
void SecondCheckPass(const std::vector<Tag>& edges, FaultCensus& census) {
  for (const Tag edge : edges) {
    std::vector<CheckRecord> faults;
    ToQKApi::Edge::CheckFaults18280(edge, faults);
    if (faults.empty()) continue;
    ChangeLeavingNoFault(edge, kRepairTolerance, census, [&] {
      for (const CheckRecord& fault : faults) {
        if (fault.state == QK_check_vertex_off_curve) {
          RepairEntityGeometry(fault.entity_2, kRepairTolerance, false, true, false);
        } else if (fault.state == QK_check_vertex_off_nominal) {
          // For this fault entity_1 is the edge, whereas the vertex case above uses entity_2.
          TurnNominalCurve(fault.entity_1);
        }
      }
    });
  }
}

}  // namespace

// Must be called after the deletion, with tags read before it, since it finds out what went by
// testing which tags are still live. `faces` may be null when face_count is 0.
int RecordMergedEdge(Tag edge, const Tag vertices[2], int face_count, const Tag* faces,
                     std::vector<MergedEdgeRecord>& records) {
  if (IsLive(edge, QK_CLASS_edge)) return 0;
  MergedEdgeRecord& record = records.emplace_back(MergedEdgeRecord{edge, {}, {}});
  for (int i = 0; i < face_count; ++i) {
    if (!IsLive(faces[i], QK_CLASS_face)) record.faces.push_back(faces[i]);
  }
  for (int i = 0; i < 2; ++i) {
    // A closed edge has the same vertex at both ends, and it is recorded once.
    if (vertices[i] == kNullTag || (i == 1 && vertices[1] == vertices[0])) continue;
    if (!IsLive(vertices[i], QK_CLASS_vertex)) record.vertices.push_back(vertices[i]);
  }
  return 0;
}

int RebuildEdgeCurves(int version, const std::vector<Tag>& edges, bool merge_redundant,
                      double tolerance, QK_TOPOL_track_r_t& tracking, bool include_all_flagged,
                      bool rebuild_exact_analytic, const std::set<Tag>* edge_set) {
  std::vector<MergedEdgeRecord> records;
  // A rebuild moves vertices no further than the repair of an edge may.
  FaultCensus census;
  for (const Tag edge : edges) {
    ASolverEdgeAttrib record(edge);
    const std::optional<EdgeState> state = ChooseTreatment(
        version, edge, record, include_all_flagged, rebuild_exact_analytic, edge_set);
    // Edges left alone skip the census and the mark altogether.
    if (!state) continue;
    // A rebuild that would leave a new fault is undone, and the edge is not counted as rebuilt.
    const std::size_t recorded = records.size();
    // The new curve lies within the allowance of the old one.
    if (!ChangeLeavingNoFault(edge, kFlaggedAllowance * tolerance, census, [&] {
          TreatEdge(version, edge, *state, merge_redundant, tolerance, rebuild_exact_analytic,
                    record, records);
        }))
      records.resize(recorded);
  }
  // Holds the removals made in the loop above; the check passes below add no records.
  FillTracking(records, tracking);
  // Both passes go over all the edges given, including those the loop left alone.
  FirstCheckPass(version, edges, tolerance, census);
  SecondCheckPass(edges, census);
  return 0;
}

int RebuildBodyEdgeCurves(int version, Tag body, bool merge_redundant, double tolerance,
                          QK_TOPOL_track_r_t& tracking) {
  std::vector<Tag> edges;
  // On failure `tracking` is not written at all.
  if (const int code = ToQKApi::Body::AskEdges(body, edges)) return code;
  // With both switches off, exact edges without a fault are left out of the rebuild, though the
  // check passes still look at them.
  return RebuildEdgeCurves(version, edges, merge_redundant, tolerance, tracking, false, false,
                           nullptr);
}

}  // namespace qmr
