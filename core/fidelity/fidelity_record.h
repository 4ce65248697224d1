// Test points as they are kept on the model: in attributes of vertices, edges and faces, which the
// kernel copies when their owner is split and gathers when owners merge.
#pragma once

#include <span>
#include <vector>

#include "core/kernel/range_result.h"

namespace qmr {

inline constexpr const char* kFidelityAttdefName = "QMR/DIDI_FIDELITY_INFO_3";

// A test point that lies off the model.
struct FidelityFailure {
  int index;
  QKRangeResult nearest;
};

// One entity of the application: its test points, and what stands for it in the model.
struct FidelityRecord {
  void Reset() { *this = {}; }

  int application_entity_id = 0;
  std::vector<Tag> topologies;
  std::vector<Vector3> test_points;
  std::vector<double> test_parameters;  // Of the first points, or of all.
  std::vector<FidelityFailure> failures;
};

// Two on a face, one on an edge, else none.
int ParametersPerTestPoint(Tag topol);

// Null while the session has no such definition; and when the kernel cannot make it.
Tag FindFidelityAttdef();
Tag FindOrCreateFidelityAttdef();

// Oldest first.
std::vector<Tag> AskFidelityAttributes(Tag topol);

// Gives each entity one more attribute. `parameters` may be null. On failure the entities before
// the one that failed keep theirs: QMR_ERROR_wrong_entity for one that can have none,
// QMR_ERROR_bad_sharing for one that can take no more, or else the kernel's code.
int WriteFidelityAttributes(int application_entity_id, std::span<const Tag> topologies,
                            int n_points, const QK_VECTOR_t* points, const double* parameters);

// The one topology is the attribute's owner. The id is 0 unless its field holds a single value.
void ReadFidelityAttribute(Tag attribute, FidelityRecord& record);

// The first value of the attribute's id field; 0 when it has none.
int FirstApplicationId(Tag attribute);

// A record for each attribute of the entity. Returns 0.
int AskTopolFidelity(Tag topol, std::vector<FidelityRecord>& records);

// Widens the topologies to all those of their class and body that have the record's id. False, with
// the record unchanged, when it has none or they are not found again.
bool ResolveFidelityOwners(FidelityRecord& record);

// Both return 0. The first also deletes what earlier releases of the library attached.
int DeleteBodyFidelity(Tag body);
int DeleteTopolFidelity(Tag topol, bool specified_topol_only);

}  // namespace qmr
