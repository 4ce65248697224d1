/*
 * Stores test points on the model as attributes of one definition, whose three fields hold an id,
 * the points and their parameters. Writing makes one attribute for each owner, with the same id
 * and points on all of them, and reading turns an attribute back into a record that names just its
 * own owner. The shared id is what lets ResolveFidelityOwners find the other owners in the body
 * again. The definition is looked up by name at each use and no tag of it is kept here.
 */
#include "core/fidelity/fidelity_record.h"

#include <algorithm>
#include <string_view>

#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "qk/attrib.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Only DeleteBodyFidelity uses these names. It looks them up and never creates a definition for
// them.
constexpr const char* kOlderAttdefNames[] = {"QMR/DIDI_FIDELITY_INFO_2", "QMR/DIDI_FIDELITY_INFO"};

constexpr const char* kIdField = "application_entity_id";
constexpr const char* kPointsField = "test_points";
constexpr const char* kParametersField = "test_parameters";

// Names and types pair up by position, so the two arrays must change together. The id must also
// stay first, because FirstApplicationId asks for field 0 and not for a name.
constexpr const char* kFieldNames[] = {kIdField, kPointsField, kParametersField};
constexpr int kFieldTypes[] = {QK_ATTRIB_field_integer, QK_ATTRIB_field_coordinate,
                               QK_ATTRIB_field_real};
// Serves three uses: the owners that the definition allows, the classes that ResolveFidelityOwners
// accepts, and the order in which EntitiesBelow goes through a body.
constexpr QK_CLASS_t kOwnerClasses[] = {QK_CLASS_face, QK_CLASS_edge, QK_CLASS_vertex};

Tag FindAttdef(const char* name) {
  Tag attdef;
  AskValue(attdef, QK_ATTDEF_find, name);
  return attdef;
}

QK_CLASS_t ClassOrNull(Tag entity) {
  QK_CLASS_t kind;
  AskClass(entity, kind);
  return kind;
}

// A field starts empty, so failing to write no values loses nothing.
int WriteField(const auto& set, Tag attribute, const char* field, int count, const auto* values) {
  // The setter is called even for a count of 0; only its code is then dropped.
  const int code = set(attribute, field, count, values);
  return count == 0 ? QK_ERROR_none : code;
}

// Called back for attributes of the body in ResolveFidelityOwners, with the record handed through
// as a plain pointer. The count is tested before ints[0] is read, so an id field with no value or
// with several matches no record.
QK_LOGICAL_t MatchesFidelityApplicationId(const char* attdef_name, int n_ints, const int* ints,
                                          void* record) {
  return std::string_view(attdef_name) == kFidelityAttdefName && n_ints == 1 &&
         ints[0] == static_cast<const FidelityRecord*>(record)->application_entity_id;
}

// Faces, then edges, then vertices.
std::vector<Tag> EntitiesBelow(Tag topol, Tag attdef) {
  // The list is complete before the caller deletes anything. A question that fails adds nothing,
  // and the others still count.
  std::vector<Tag> below, found;
  const auto add = [&](int code) {
    if (!code) below.insert(below.end(), found.begin(), found.end());
  };
  // A vertex, like any class without a case here, has nothing below it and gives an empty list.
  switch (ClassOrNull(topol)) {
    case QK_CLASS_edge:
      add(Edge::AskVertexList(topol, found));
      break;
    case QK_CLASS_face:
      add(Face::AskEdges(topol, found));
      add(Face::AskVertices(topol, found));
      break;
    case QK_CLASS_body:
      for (const QK_CLASS_t kind : kOwnerClasses)
        add(Topol::AskEntitiesByAttdef(topol, kind, attdef, found));
  }
  return below;
}

}  // namespace

// Ten test points need 20 parameters on a face, 10 on an edge and none on a vertex.
int ParametersPerTestPoint(Tag topol) {
  const QK_CLASS_t kind = ClassOrNull(topol);
  return kind == QK_CLASS_face ? 2 : kind == QK_CLASS_edge ? 1 : 0;
}

Tag FindFidelityAttdef() { return FindAttdef(kFidelityAttdefName); }

Tag FindOrCreateFidelityAttdef() {
  Tag attdef = FindFidelityAttdef();
  if (attdef != kNullTag) return attdef;
  const QK_ATTDEF_sf_2_t form{.name = kFidelityAttdefName,
                              .attdef_class = QK_ATTRIB_class_multiple,
                              .n_owner_types = Count(kOwnerClasses),
                              .owner_types = kOwnerClasses,
                              .n_fields = Count(kFieldTypes),
                              .field_types = kFieldTypes,
                              .field_names = kFieldNames};
  AskValue(attdef, QK_ATTDEF_create_2, &form);
  return attdef;
}

std::vector<Tag> AskFidelityAttributes(Tag topol) {
  std::vector<Tag> attributes;
  // A null definition would ask for those of every kind.
  if (const Tag attdef = FindOrCreateFidelityAttdef()) AskAttribs(topol, attdef, attributes);
  return attributes;
}

int WriteFidelityAttributes(int application_entity_id, std::span<const Tag> topologies,
                            int n_points, const QK_VECTOR_t* points, const double* parameters) {
  const Tag attdef = FindOrCreateFidelityAttdef();
  // The number of parameters follows the owner's class, while all owners read the same array from
  // its start. With 5 points a face takes 10 values, an edge 5 and a vertex none, so the array
  // must be long enough for the most demanding owner in the list.
  const auto fill = [&](Tag attribute, Tag owner) {
    if (int code =
            WriteField(QK_ATTRIB_set_named_ints, attribute, kIdField, 1, &application_entity_id))
      return code;
    if (int code =
            WriteField(QK_ATTRIB_set_named_vectors, attribute, kPointsField, n_points, points))
      return code;
    if (n_points == 0 || !parameters) return QK_ERROR_none;
    return WriteField(QK_ATTRIB_set_named_doubles, attribute, kParametersField,
                      n_points * ParametersPerTestPoint(owner), parameters);
  };
  // Any failure ends the writing with its code, and an attribute whose fields could not all be
  // written is taken off again. Skipping an owner that the kernel would not give an attribute, or
  // keeping one with its points missing, would report test points as attached that the check would
  // then never find.
  return ForEachUntilError(topologies, [&](Tag owner) {
    Tag attribute;
    int code = AskValue(attribute, QK_ATTRIB_create_empty, owner, attdef);
    if (code == QK_ERROR_wrong_class) return QMR_ERROR_wrong_entity;
    if (code == QK_ERROR_existing_attrib) return QMR_ERROR_bad_sharing;
    if (!code && (code = fill(attribute, owner))) DeleteEntity(attribute);
    return code;
  });
}

void ReadFidelityAttribute(Tag attribute, FidelityRecord& record) {
  // Clears what an earlier use of the record left, its failures included, so that a field that
  // does not hold a single id leaves 0.
  record.Reset();
  std::vector<int> ids;
  AskList(ids, QK_ATTRIB_ask_named_ints, attribute, kIdField);
  if (ids.size() == 1) record.application_entity_id = ids.front();
  AskList(record.test_points, QK_ATTRIB_ask_named_vectors, attribute, kPointsField);
  AskList(record.test_parameters, QK_ATTRIB_ask_named_doubles, attribute, kParametersField);
  if (Tag owner; !AskValue(owner, QK_ATTRIB_ask_owner, attribute) && owner != kNullTag)
    record.topologies = {owner};
}

// Differs from ReadFidelityAttribute when the field holds several values: for 7 and 9 this gives
// 7, where the record's id would be 0.
int FirstApplicationId(Tag attribute) {
  int id;
  AskValue(id, QK_ATTRIB_ask_nth_int, attribute, /*field=*/0, /*index=*/0);
  return id;
}

int AskTopolFidelity(Tag topol, std::vector<FidelityRecord>& records) {
  for (const Tag attribute : AskFidelityAttributes(topol))
    ReadFidelityAttribute(attribute, records.emplace_back());
  return QMR_ERROR_no_errors;
}

// The first topology alone decides the class and the body to search.
bool ResolveFidelityOwners(FidelityRecord& record) {
  if (record.topologies.empty()) return false;
  const QK_CLASS_t kind = ClassOrNull(record.topologies.front());
  Tag body;
  if (std::ranges::count(kOwnerClasses, kind) == 0 ||
      Topol::AskBody(record.topologies.front(), body))
    return false;

  QK_PART_ask_attribs_cb_o_t options = QK_PART_ask_attribs_cb_o_default();
  options.attdef = FindOrCreateFidelityAttdef();
  options.want_owners = QK_LOGICAL_true;
  KernelArray<Tag> attributes, owners;
  // The callback reads the id from this same record, so the record must not change until the
  // search is over.
  QK_PART_ask_attribs_cb(body, MatchesFidelityApplicationId, &record, &options, owners.count_out(),
                         attributes.out(), owners.out());

  std::vector<Tag> alike;
  // The search goes by id over the whole body, so it can return edges and vertices along with
  // faces. Only those of the first topology's class are kept.
  std::ranges::copy_if(owners, std::back_inserter(alike),
                       [&](Tag owner) { return ClassOrNull(owner) == kind; });
  // Finding fewer than the record already names counts as not found. A record with two faces stays
  // as it is when one is found, and takes all three when three are found.
  if (alike.size() < record.topologies.size()) return false;
  record.topologies = std::move(alike);
  return true;
}

int DeleteBodyFidelity(Tag body) {
  const auto delete_all = [&](Tag attdef) {
    const QK_PART_delete_attribs_o_t options = QK_PART_delete_attribs_o_default();
    int n_deleted;
    // An older definition that this session does not have gives a null tag and is skipped.
    if (attdef != kNullTag) QK_PART_delete_attribs(body, 1, &attdef, &options, &n_deleted);
  };
  delete_all(FindOrCreateFidelityAttdef());
  for (const char* name : kOlderAttdefNames) delete_all(FindAttdef(name));
  return QMR_ERROR_no_errors;
}

int DeleteTopolFidelity(Tag topol, bool specified_topol_only) {
  const Tag attdef = FindOrCreateFidelityAttdef();
  // Without a definition there is nothing of ours to delete, and a null one would delete every
  // attribute of the entity.
  if (attdef == kNullTag) return QMR_ERROR_no_errors;
  if (!specified_topol_only) {
    // Clears the entities below first, then the entity itself. The kernel's codes are not looked
    // at, so one entity that refuses does not stop the rest.
    for (const Tag entity : EntitiesBelow(topol, attdef)) QK_ENTITY_delete_attribs(entity, attdef);
  }
  QK_ENTITY_delete_attribs(topol, attdef);
  return QMR_ERROR_no_errors;
}

}  // namespace qmr
