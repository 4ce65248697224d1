/*
 * Wraps calls on the kernel's session, entities, groups and attributes so that the answer goes to
 * an out parameter and the return value is an error code, 0 for success; GetEntityIdentifier alone
 * returns the answer itself. The class tests steer other calls: they choose who answers AskPart
 * and which group query AskOwningGroups makes. Walks over lists stop at the first failure, but
 * DeleteEntities carries on and reports success. The continuity, self-intersection, knot and
 * topology switches live in the kernel session, so a setter affects later calls until it is set
 * back.
 */
#include "core/kernel/general.h"

#include "core/kernel/conventions.h"
#include "core/kernel/geom.h"
#include "core/kernel/group.h"
#include "core/kernel/topol.h"
#include "qk/attrib.h"
#include "qk/entity.h"
#include "qk/group.h"
#include "qk/partition.h"
#include "qk/transf.h"

namespace qmr {

int GetEntityIdentifier(Tag entity) {
  int identifier;
  AskValue(identifier, QK_ENTITY_ask_identifier, entity);
  return identifier;
}

}  // namespace qmr

namespace qmr::ToQKApi {

int AskLastError(int& code, int& severity, Tag* entity) {
  // Cleared first so that it is null if the kernel call fails; code and severity are then left
  // alone.
  if (entity) *entity = kNullTag;
  QK_LOGICAL_t pending = QK_LOGICAL_false;
  QK_ERROR_sf_t error{};
  if (int failure = QK_THREAD_ask_last_error(&pending, &error)) return failure;
  // The return value says whether the question was answered; code is the error asked about, zero
  // when none is pending.
  if (!IsTrue(pending)) error = {};
  code = error.code;
  severity = error.severity;
  if (entity) *entity = error.entity;
  return QK_ERROR_none;
}

int RaiseError(LastErrorRecord error) {
  try {
    return QK_ERROR_raise(&error);
  } catch (...) {
    // Must run inside the handler, as it looks at the exception in flight, and before the policy
    // is asked, which has no say over what is rethrown here. Other exceptions are thrown again
    // after the tidy or dropped.
    RethrowIfJumpOrClientException();
    QK_THREAD_tidy();
    if (ExceptionPolicyRethrows()) throw;
    return QK_ERROR_none;
  }
}

int AskCheckContinuity(bool& on) { return AskFlag(on, QK_SESSION_ask_check_continuity); }

int AskCheckSelfInt(bool& on) { return AskFlag(on, QK_SESSION_ask_check_self_int); }

int AskCloseKnots(bool& on) { return AskFlag(on, QK_SESSION_ask_close_knots); }

int AskGeneralTopology(bool& on) { return AskFlag(on, QK_SESSION_ask_general_topology); }

int AskCheckContinuityRaw(QK_LOGICAL_t& on) {
  return AskValue(on, QK_SESSION_ask_check_continuity);
}

int AskCheckSelfIntRaw(QK_LOGICAL_t& on) { return AskValue(on, QK_SESSION_ask_check_self_int); }

int AskCloseKnotsRaw(QK_LOGICAL_t& on) { return AskValue(on, QK_SESSION_ask_close_knots); }

int SetCheckContinuity(QK_LOGICAL_t on) { return QK_SESSION_set_check_continuity(on); }

int SetCheckSelfInt(QK_LOGICAL_t on) { return QK_SESSION_set_check_self_int(on); }

int SetCloseKnots(QK_LOGICAL_t on) { return QK_SESSION_set_close_knots(on); }

int SetGeneralTopology(QK_LOGICAL_t on) { return QK_SESSION_set_general_topology(on); }

int IsEntity(Tag tag, QK_LOGICAL_t& is_entity) {
  is_entity = QK_LOGICAL_false;
  return QK_ENTITY_is(tag, &is_entity);
}

int IsEntityBool(Tag tag, bool& is_entity) {
  return AskFlag(is_entity, [&](QK_LOGICAL_t* logical) { return QK_ENTITY_is(tag, logical); });
}

int AskClass(Tag entity, QK_CLASS_t& entity_class) {
  return AskValueOr(entity_class, QK_CLASS_null, QK_ENTITY_ask_class, entity);
}

int AskClasses(std::span<const Tag> entities, std::vector<QK_CLASS_t>& classes) {
  classes.clear();
  return AppendEach(classes, entities, AskClass);
}

int IsCurveRaw(Tag entity, QK_LOGICAL_t& is_curve) {
  return AskValue(is_curve, QK_ENTITY_is_curve, entity);
}

int IsCurve(Tag entity, bool& is_curve) { return AskFlag(is_curve, QK_ENTITY_is_curve, entity); }

int IsSurf(Tag entity, bool& is_surf) { return AskFlag(is_surf, QK_ENTITY_is_surf, entity); }

int IsGeom(Tag entity, bool& is_geom) { return AskFlag(is_geom, QK_ENTITY_is_geom, entity); }

int IsTopol(Tag entity, bool& is_topol) { return AskFlag(is_topol, QK_ENTITY_is_topol, entity); }

int IsBody(Tag entity, bool& is_body) {
  QK_CLASS_t entity_class;
  const int code = AskClass(entity, entity_class);
  // A failed ask leaves QK_CLASS_null, so this comes out false.
  is_body = entity_class == QK_CLASS_body;
  return code;
}

int CopyEntity(Tag entity, Tag& copy) { return AskValue(copy, QK_ENTITY_copy, entity); }

int AskPart(Tag entity, Tag& part) {
  part = kNullTag;
  if (Holds(QK_ENTITY_is_topol, entity)) return Topol::AskBody(entity, part);
  if (Holds(QK_ENTITY_is_geom, entity)) return Geom::AskPart(entity, part);
  bool is_group;
  Group::IsGroup(entity, is_group);
  return is_group ? Group::AskPart(entity, part) : QMR_ERROR_unsuitable_entity;
}

int DeleteEntity(Tag entity) {
  return entity == kNullTag ? QMR_ERROR_unsuitable_entity : QK_ENTITY_delete(1, &entity);
}

int DeleteEntities(std::span<const Tag> entities) {
  for (Tag entity : entities) {
    // Tested just before each deletion, because deleting one entity, such as a body, can take
    // later ones in the list with it. A refusal to delete is passed over.
    if (Holds(QK_ENTITY_is, entity)) DeleteEntity(entity);
  }
  return QK_ERROR_none;
}

int DeleteEntitiesRaw(int count, const Tag* entities) { return QK_ENTITY_delete(count, entities); }

int AskPmarkEntities(QK_PMARK_t mark, QK_CLASS_t entity_class, std::vector<Tag>* made,
                     std::vector<Tag>* changed, std::vector<Tag>* gone) {
  // Fills one list's share of the options. The class filter is an array of one that points at the
  // entity_class parameter, so the options must not outlive this call.
  const auto request = [&](std::vector<Tag>* list, QK_LOGICAL_t& wanted, const QK_CLASS_t*& classes,
                           int& n_classes) {
    wanted = list != nullptr;
    if (!list) return;
    list->clear();
    classes = &entity_class;
    n_classes = 1;
  };
  QK_PMARK_ask_entities_o_t options = QK_PMARK_ask_entities_o_default();
  request(gone, options.want_gone, options.gone_classes, options.n_gone_classes);
  request(changed, options.want_changed, options.changed_classes, options.n_changed_classes);
  request(made, options.want_made, options.made_classes, options.n_made_classes);

  KernelArray<Tag> all_gone, all_changed, all_made;
  // The kernel gives gone, changed, made, the reverse of this function's parameters. All are
  // arrays of tags, so a mix-up would still compile.
  if (int code = QK_PMARK_ask_entities(mark, &options, all_gone.count_out(), all_gone.out(),
                                       all_changed.count_out(), all_changed.out(),
                                       all_made.count_out(), all_made.out())) {
    return code;
  }
  if (gone) gone->assign(all_gone.begin(), all_gone.end());
  if (changed) changed->assign(all_changed.begin(), all_changed.end());
  if (made) made->assign(all_made.begin(), all_made.end());
  return QK_ERROR_none;
}

int AreVectorsParallel(const Vector3& a, const Vector3& b, bool& parallel) {
  return AskFlag(parallel, QK_VECTOR_is_parallel, a, b);
}

int IsParallelWithin(const Vector3& a, const Vector3& b, double angle, bool& parallel) {
  // The cross product's length is the product of both lengths and the sine of the angle between,
  // so nothing is divided and opposite vectors pass too. For (1, 0, 0) and (10, 0.1, 0) it is 0.1;
  // an angle of 0.02 allows about 0.2, so they are parallel. The angle is in radians, and beyond a
  // right angle its sine shrinks again.
  parallel = std::sin(angle) * VectorLength(a) * VectorLength(b) >= VectorLength(VectorCross(a, b));
  return QK_ERROR_none;
}

int NormaliseVector(Vector3 vector, Vector3& unit) {
  return AskValue(unit, QK_VECTOR_normalise, vector);
}

int AskOwningGroups(const std::set<Tag>& entities, std::set<Tag>& groups) {
  // Clearing comes before the walk, so groups must not be the same set as entities.
  groups.clear();
  return ForEachUntilError(entities, [&](Tag entity) {
    QK_CLASS_t entity_class;
    if (int code = AskClass(entity, entity_class)) return code;
    return AppendList(
        groups, entity_class == QK_CLASS_body ? QK_PART_ask_groups : QK_ENTITY_ask_owning_groups,
        entity);
  });
}

int AskOwningGroupsOfEntity(Tag entity, std::set<Tag>& groups) {
  return AskOwningGroups({entity}, groups);
}

int AskAttribs(Tag entity, Tag attdef, std::vector<Tag>& attribs) {
  return AskList(attribs, QK_ENTITY_ask_attribs, entity, attdef);
}

int AskAttribNthInts(std::span<const Tag> attribs, int field, int index, std::vector<int>& values) {
  values.clear();
  return AppendEach(values, attribs, [&](Tag attrib, int& value) {
    return AskValue(value, QK_ATTRIB_ask_nth_int, attrib, field, index);
  });
}

int AskAttribOwners(std::span<const Tag> attribs, std::vector<Tag>& owners) {
  // attribs must not be a view of owners, which is emptied before attribs is read. owners[i]
  // belongs to attribs[i].
  owners.clear();
  return AppendEach(owners, attribs, [](Tag attrib, Tag& owner) {
    return AskValue(owner, QK_ATTRIB_ask_owner, attrib);
  });
}

}  // namespace qmr::ToQKApi
