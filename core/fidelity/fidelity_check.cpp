/*
 * Walks the entities of a body, reads the fidelity records attached to each, and has their test
 * points measured against the model. Failures of a record are then condensed into infidelities, as
 * many as the find_infidelity option asks for. The ids already checked, the infidelities and the
 * place of the worst one persist between calls, so checks made through one object add up. An error
 * ends the walk but leaves the infidelities found so far.
 */
#include "core/fidelity/fidelity_check.h"

#include <algorithm>

#include "core/fidelity/deviation.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/general.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr int kNoApplicationId = -1;

std::vector<Tag> EntitiesOf(Tag body, QK_CLASS_t kind) {
  std::vector<Tag> entities;
  if (kind == QK_CLASS_face) Body::AskFaces(body, entities);
  if (kind == QK_CLASS_edge) Body::AskEdges(body, entities);
  if (kind == QK_CLASS_vertex) Body::AskVertices(body, entities);
  return entities;
}

// A multiset compares without regard to order but still counts repeats, so ids 7 and 7 differ from
// a single 7.
std::multiset<int> ApplicationIdsOf(Tag face) {
  std::multiset<int> ids;
  for (const Tag attribute : AskFidelityAttributes(face)) ids.insert(FirstApplicationId(attribute));
  return ids;
}

// Whether an entity without information should have some. An edge that only splits a face of the
// application's stands for nothing, and needs none.
bool IsMissingInfoInfidelity(Tag entity) {
  // Without the attribute definition no entity can carry information, so each one lacks it.
  if (FindFidelityAttdef() == kNullTag) return true;
  QK_CLASS_t kind;
  AskClass(entity, kind);
  if (kind != QK_CLASS_edge) return kind == QK_CLASS_vertex || kind == QK_CLASS_face;
  std::vector<Tag> faces;
  Edge::AskFaces(entity, faces);
  // Only an edge between exactly two faces can be a mere split.
  if (faces.size() != 2) return true;
  const std::multiset<int> ids = ApplicationIdsOf(faces[0]);
  // Two faces that both carry id 7 are parts of one face of the application, so the edge between
  // them needs nothing. Faces without ids prove no such thing.
  return ids.empty() || ids != ApplicationIdsOf(faces[1]);
}

// A count that fails is taken as no fault, and a vertex is never reported as faulty.
bool IsFaulty(Tag topol) {
  QK_CLASS_t kind;
  AskClass(topol, kind);
  int count = 0;
  if (kind == QK_CLASS_edge && Edge::CountCheckFaults(topol, /*full=*/false, count)) return false;
  if (kind == QK_CLASS_face && Face::CountCheckFaults(topol, count, /*full=*/false)) return false;
  return count != 0;
}

}  // namespace

int FidelityCheck::CheckBodyFidelity(Tag body) {
  for (const QK_CLASS_t kind : {QK_CLASS_face, QK_CLASS_edge, QK_CLASS_vertex}) {
    // QK_CLASS_topol stands for all three kinds.
    if (options_.topology_class != kind && options_.topology_class != QK_CLASS_topol) continue;
    for (const Tag entity : EntitiesOf(body, kind)) {
      // Asked before each entity, so one infidelity of any sort, missing information included,
      // ends the walk through all kinds.
      if (WantsFirstOnly() && !infidelities_.empty()) return QMR_ERROR_no_errors;
      if (int code = CheckEntityFidelity(entity)) return code;
    }
  }
  return QMR_ERROR_no_errors;
}

int FidelityCheck::CheckEntityFidelity(Tag entity) {
  const std::vector<Tag> attributes = AskFidelityAttributes(entity);
  if (attributes.empty() && !IsTrue(options_.ignore_missing_info) &&
      IsMissingInfoInfidelity(entity))
    infidelities_.push_back({QMR_BODY_infidelity_missing_info, entity, kNoApplicationId, {}, {}});

  for (const Tag attribute : attributes) {
    FidelityRecord record;
    ReadFidelityAttribute(attribute, record);
    // Several entities may stand for one of the application's. If its face 7 is now two faces, the
    // first one reached has the record measured against both, and the second is skipped here.
    if (!checked_ids_.insert(record.application_entity_id).second) continue;
    // The order is needed: Measure works on the record's topologies, so the owners must be
    // resolved first.
    if (!ResolveFidelityOwners(record) || !Measure(record)) return QMR_ERROR_kernel_mild;
    // KeepFailures reads the first and the greatest failure, so it must not be given an empty
    // list.
    if (record.failures.empty()) continue;
    KeepFailures(record);
    if (WantsFirstOnly()) break;
  }
  return QMR_ERROR_no_errors;
}

bool FidelityCheck::Measure(FidelityRecord& record) const {
  // Distances to faulty topology cannot be trusted.
  const bool geometric =
      IsTrue(options_.check_geometrically_only) || std::ranges::any_of(record.topologies, IsFaulty);
  return (geometric ? CheckRecordGeometrically : CheckRecordTopologically)(
      record, options_.tolerance, WantsFirstOnly());
}

void FidelityCheck::KeepFailures(const FidelityRecord& record) {
  const auto describe = [&](const FidelityFailure& failure) {
    return QMR_BODY_check_fidelity_r_t{QMR_BODY_infidelity_off_model, failure.nearest.entity,
                                       record.application_entity_id, failure.nearest.position,
                                       record.test_points[failure.index]};
  };
  // Among equal distances, the earliest test point is taken.
  const FidelityFailure& greatest = *std::ranges::max_element(
      record.failures, {}, [](const FidelityFailure& failure) { return failure.nearest.distance; });
  switch (options_.find_infidelity) {
    case QMR_BODY_find_infidelity_first:
      if (infidelities_.empty()) infidelities_.push_back(describe(record.failures.front()));
      break;
    case QMR_BODY_find_infidelity_worst:
      if (!worst_) {
        // The list also holds entries for missing information, so the worst is remembered by its
        // index: after two of those it sits at 2, and is replaced there. An index also survives
        // when the list grows and moves its elements.
        worst_ = {infidelities_.size(), greatest.nearest.distance};
        infidelities_.push_back(describe(greatest));
      } else if (greatest.nearest.distance > worst_->distance) {
        worst_->distance = greatest.nearest.distance;
        infidelities_[worst_->place] = describe(greatest);
      }
      break;
    case QMR_BODY_find_infidelity_worst_of_each:
      infidelities_.push_back(describe(greatest));
      break;
    case QMR_BODY_find_infidelity_all:
      std::ranges::transform(record.failures, std::back_inserter(infidelities_), describe);
  }
}

}  // namespace qmr
