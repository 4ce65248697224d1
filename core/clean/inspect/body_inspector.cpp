// The order of the checks, and how their faults are gathered.
#include "core/clean/inspect/body_inspector.h"

#include "core/clean/inspect/curve_checks.h"
#include "core/clean/inspect/inspect_fault.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"

namespace qmr {

using namespace ToQKApi;

// The count of wanted faults starts at the caller's maximum and is shared by all the checks that
// follow.
BodyInspector::BodyInspector(Tag body, const QMR_BODY_inspect_o_t& options)
    : body_(body),
      options_(options),
      check_geometry_in_full_(BehaviourFrom(31, 0)),
      remaining_(options.max_faults) {}

// The edges and faces are collected first, because the later checks walk those sets.
int BodyInspector::CheckEntities() {
  if (int code = CollectEntities()) return code;
  if (options_.check_part_geometry == QMR_BODY_check_part_geom_yes) {
    if (int code = CheckPartGeometry()) return code;
  }
  if (options_.check_nominal_geometry == QMR_BODY_check_nom_geom_yes && remaining_ > 0) {
    if (int code = CheckNominalGeometry()) return code;
  }
  if (options_.check_model != QMR_BODY_check_model_yes) return QK_ERROR_none;

  // The order matters. The geometry checks fill `reported_edges_` and `blocked_faces_`, which must
  // be complete before the topology checks can leave out what rests on faulty geometry.
  static constexpr int (BodyInspector::*kModelChecks[])() = {&BodyInspector::CheckEdgeGeometry,
                                                             &BodyInspector::CheckFaceSurfaces,
                                                             &BodyInspector::CheckDependentGeometry,
                                                             &BodyInspector::CheckEdges,
                                                             &BodyInspector::CheckFaces,
                                                             &BodyInspector::CheckBodyLast,
                                                             &BodyInspector::CheckFacePairs};
  // The count is looked at between checks and not within them, so the last one run may find more
  // than was wanted.
  return ForEachUntilError(
      kModelChecks, [&](auto check) { return remaining_ > 0 ? (this->*check)() : QK_ERROR_none; });
}

std::vector<QMR_inspect_fault_t> BodyInspector::Faults() const {
  std::vector<QMR_inspect_fault_t> all = faults_;
  all.insert(all.end(), nominal_faults_.begin(), nominal_faults_.end());
  return all;
}

// With neither edges nor faces named, the whole body is taken. With both, the edges of the named
// faces are added: one edge, and a face with four others, give five.
int BodyInspector::CollectEntities() {
  const auto edges = ArrayOf(options_.n_edges, options_.edges);
  const auto faces = ArrayOf(options_.n_faces, options_.faces);
  if (edges.empty() && faces.empty()) {
    if (int code = Body::AskEdgeSet(body_, edges_)) return code;
    return Body::AskFaceSet(body_, faces_);
  }
  edges_.insert(edges.begin(), edges.end());
  faces_.insert(faces.begin(), faces.end());
  // A caller who names no edge wants none checked, not even those of the faces.
  if (edges.empty()) return QK_ERROR_none;
  return ForEachUntilError(
      faces, [&](Tag face) { return Face::AskEdgeSet(face, edges_, /*append=*/true); });
}

// From 30.1.4 the list stops at `max_faults`, though counting goes on. With a maximum of 10 and
// nine held, a check that finds three adds one, and `remaining_` goes from 1 to -2.
void BodyInspector::Append(const QMR_inspect_fault_t& fault) {
  if (Count(faults_) < options_.max_faults || !BehaviourFrom(30, 1, 4)) faults_.push_back(fault);
}

// The first fault that cannot be converted ends the loop, and those already appended stay.
int BodyInspector::AppendConverted(std::span<const CheckRecord> faults) {
  return ForEachUntilError(faults, [&](const CheckRecord& record) {
    QMR_inspect_fault_t fault;
    const int code = ConvertCheckFault(fault, record);
    if (code == QK_ERROR_none) Append(fault);
    return code;
  });
}

// Counted before converting, so faults that the full list turns away still use up the allowance.
int BodyInspector::Gather(const CheckRecords& faults) {
  remaining_ -= Count(faults);
  return AppendConverted(faults);
}

void BodyInspector::GatherMissingGeometry(Tag topol) {
  --remaining_;
  Append(MakeInspectFault(QMR_inspect_missing_geometry, topol));
}

// A failure recorded here does not lower `remaining_`. If the last error names no entity either,
// nothing is appended and the failure still passes as recorded.
bool BodyInspector::RecordCheckFailure(Tag entity, Tag other) {
  int code, severity;
  if (entity == kNullTag && AskLastError(code, severity, &entity)) return false;
  if (entity != kNullTag) Append(MakeInspectFault(QMR_inspect_check_failed, entity, other));
  return true;
}

// The order of the conditions matters: on success nothing is recorded, and where recording fails
// the check's own code is returned.
int BodyInspector::AbsorbFailure(int code, Tag entity, Tag other) {
  return code && BehaviourFrom(32, 1, 1) && RecordCheckFailure(entity, other) ? QK_ERROR_none
                                                                              : code;
}

// Blocks the faces on all sides of the edge, since each of them is bounded by the faulty curve.
int BodyInspector::BlockFacesOf(Tag edge) {
  std::vector<Tag> faces;
  const int code = Edge::AskFaces(edge, faces);
  blocked_faces_.insert(faces.begin(), faces.end());
  return code;
}

// With 50 faults still wanted it asks for 50; with 3, or with -2, it asks for 20. A check can
// therefore bring back more than remain.
int BodyInspector::FaultsToAskFor() const { return std::max(remaining_, kMinFaultsPerCheck); }

}  // namespace qmr
