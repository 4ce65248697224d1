/*
 * Builds a list of named, typed arguments in which kernel entities are written as references: a
 * part, an identifier within it and a class name. The adders return the list itself, so calls can
 * be chained, and they end in Add, which keeps the elements in call order. References are made at
 * the moment of adding, with the transmit setting of that moment. When geometry to be transmitted
 * has no part, it is copied into a scratch body and the reference points there. The list owns
 * those bodies and deletes them at its end, unless HandScratchBodiesTo has passed them on.
 */
#include "core/report/argument_list.h"

#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "core/report/class_names.h"
#include "qk/attachment.h"
#include "qk/curve_forms.h"
#include "qk/entity.h"
#include "qk/part.h"
#include "qk/primitives.h"
#include "qk/topology.h"

namespace qmr {
namespace {

std::string_view ClassNameOf(Tag entity) {
  QK_CLASS_t entity_class;
  ToQKApi::AskClass(entity, entity_class);
  return EntityClassName(entity_class);
}

Tag PartOf(Tag entity) {
  Tag part;
  ToQKApi::AskPart(entity, part);
  return part;
}

bool IsOwnerless(Tag entity) {
  int n_owners = 0;
  // The null pointer asks for the count alone. When the kernel cannot give it, the answer is
  // false, whereas GeomsInOnePart takes the same failure for no owners.
  return Holds(QK_ENTITY_is_geom, entity) && !QK_GEOM_ask_geom_owners(entity, &n_owners, nullptr) &&
         n_owners == 0;
}

// The copy, or null when it cannot be made or placed in the body.
Tag CopyInto(Tag geom, Tag scratch_body) {
  Tag copy = kNullTag;
  if (scratch_body != kNullTag && Holds(QK_ENTITY_is_geom, geom))
    AskValue(copy, QK_ENTITY_copy, geom);
  // A copy that the body will not take would belong to nothing, so it is deleted, and the exchange
  // makes the result null in the same step.
  if (copy != kNullTag && QK_PART_add_geoms(scratch_body, 1, &copy))
    ToQKApi::DeleteEntity(std::exchange(copy, kNullTag));
  return copy;
}

// Geometry by its part, anything else by its body: a group or an attribute is named without one.
serial_qx_part EntityReference(Tag entity) {
  Tag part = kNullTag;
  if (Holds(QK_ENTITY_is_geom, entity))
    ToQKApi::Geom::AskPart(entity, part);
  else
    ToQKApi::Topol::AskBody(entity, part);
  // The identifier here is the entity's own tag, not the one that GetEntityIdentifier gives, and
  // the reference is never marked for transmission, whatever the list is set to.
  return {Transmit::kNo, part, entity, ClassNameOf(entity), IsOwnerless(entity)};
}

}  // namespace

ArgumentList::~ArgumentList() {
  // The deletion may throw, and an exception must not leave a destructor.
  DropExceptions([&] { ToQKApi::DeleteEntities(scratch_bodies_); });
}

// Applies to references added from now on; those already in the list keep the setting they were
// made with. It has to be called before the entities are added.
ArgumentList& ArgumentList::Transmitting(Transmit transmit) {
  transmit_ = transmit;
  return *this;
}

ArgumentList& ArgumentList::Add(Element element) {
  elements_.push_back(std::move(element));
  return *this;
}

// The elements of plain values and of references are all made here. A scalar is held as a vector
// of one, and the shape tells it from an array that happens to have one entry.
template <class T>
ArgumentList& ArgumentList::AddValues(Name type, Name name, std::vector<T> values, Shape shape) {
  return Add(std::make_unique<serial_linear_arg<T>>(type, name, std::move(values), shape));
}

ArgumentList& ArgumentList::Value(Name name, double value) {
  return AddValues<double>("double", name, {value});
}

ArgumentList& ArgumentList::Value(Name name, QK_LOGICAL_t value) {
  return AddValues<QK_LOGICAL_t>("LOGICAL", name, {value});
}

ArgumentList& ArgumentList::Size(Name name, size_t value) {
  // Held in a wider type than the "int" it is labelled with, so a large size is not cut short.
  return AddValues<unsigned long long>("int", name, {value});
}

ArgumentList& ArgumentList::Token(Name type, Name name, int value) {
  return AddValues<int>(type, name, {value});
}

ArgumentList& ArgumentList::Text(Name name, std::string_view text) {
  // Copies the characters without a closing zero; an empty text gives an empty vector.
  return AddValues<char>("string", name, {text.begin(), text.end()});
}

ArgumentList& ArgumentList::Values(Name name, std::span<const double> values) {
  // The values are copied, so the caller's memory is needed only during the call.
  return AddValues<double>("double", name, {values.begin(), values.end()}, Shape::kArray);
}

ArgumentList& ArgumentList::Tokens(Name type, Name name, std::span<const int> values) {
  return AddValues<int>(type, name, {values.begin(), values.end()}, Shape::kArray);
}

ArgumentList& ArgumentList::PlainOptions(int o_t_version, ArgumentList& fields) {
  // Takes the elements out of `fields` and nests them in one element. This call does not pass on
  // the scratch bodies of `fields`; see HandScratchBodiesTo.
  return Add(std::make_unique<serial_options>(o_t_version, "Option Structure", "options",
                                              fields.TakeElements()));
}

ArgumentList& ArgumentList::Parts(Name type, Name name, std::vector<serial_qx_part> parts,
                                  Shape shape) {
  return AddValues(type, name, std::move(parts), shape);
}

template <class MakeReference>
ArgumentList& ArgumentList::AddReferences(Name type, Name name, Tags tags,
                                          const MakeReference& reference) {
  // One reference for each tag, in the order given. A repeated tag is written again, and no tags
  // give an empty array that is still in the list.
  std::vector<serial_qx_part> parts;
  for (Tag tag : tags) parts.push_back(reference(tag));
  return Parts(type, name, std::move(parts), Shape::kCountedArray);
}

ArgumentList& ArgumentList::Body(Name name, Tag body) {
  return Parts("BODY", name, {BodyReference(body)}, Shape::kScalars);
}

ArgumentList& ArgumentList::BodyIfItIsOne(Name name, Tag entity) {
  bool is_body;
  // The flag is read only after the call has succeeded. For anything but a body, the list is
  // returned with nothing added.
  return !ToQKApi::IsBody(entity, is_body) && is_body ? Body(name, entity) : *this;
}

ArgumentList& ArgumentList::Bodies(Name name, Tags bodies) {
  return AddReferences("BODY", name, bodies, [&](Tag body) { return BodyReference(body); });
}

ArgumentList& ArgumentList::Edges(Name name, Tags edges) {
  // The class is known beforehand, so only the body and the identifier are asked for each edge.
  return AddReferences("EDGE", name, edges, [&](Tag edge) {
    return OwnedReference(edge, "QK_CLASS_edge", QK_EDGE_ask_body);
  });
}

ArgumentList& ArgumentList::Faces(Name name, Tags faces) {
  return AddReferences("FACE", name, faces, [&](Tag face) {
    return OwnedReference(face, "QK_CLASS_face", QK_FACE_ask_body);
  });
}

ArgumentList& ArgumentList::Topol(Name type, Name name, Tag topol, Name class_name) {
  return Parts(type, name, {TopolReference(topol, class_name)}, Shape::kScalars);
}

ArgumentList& ArgumentList::Topols(Name type, Name name, Tags topols, Name class_name) {
  return AddReferences(type, name, topols,
                       [&](Tag topol) { return TopolReference(topol, class_name); });
}

ArgumentList& ArgumentList::Geom(Name type, Name name, Tag geom, Name null_class_name) {
  // A null tag has no class to ask for, so the caller names it. It must not reach GeomReference,
  // which could make a scratch body for it.
  const serial_qx_part none(Transmit::kNo, kNullTag, 0, null_class_name);
  return Parts(type, name, {geom == kNullTag ? none : GeomReference(geom)}, Shape::kScalars);
}

ArgumentList& ArgumentList::Geoms(Name type, Name name, Tags geoms) {
  return AddReferences(type, name, geoms, [&](Tag geom) { return GeomReference(geom); });
}

ArgumentList& ArgumentList::GeomsInOnePart(Name type, Name name, Tags geoms, Name class_name) {
  // One body serves the whole list, where Geoms makes one for each item without a part: three such
  // curves take one body here and three there. When transmitting, items that already have a part
  // are copied as well.
  const Tag scratch_body = transmit_ == Transmit::kYes ? NewScratchBody() : kNullTag;
  return AddReferences(type, name, geoms, [&](Tag geom) {
    // A count that cannot be had counts as no owners.
    int n_owners = 0;
    // Asked of the original, since the reference is to tell whether that one had owners, not its
    // copy.
    QK_GEOM_ask_geom_owners(geom, &n_owners, nullptr);
    const bool orphan = n_owners == 0;
    if (scratch_body == kNullTag)
      return serial_qx_part(transmit_, kNullTag, GetEntityIdentifier(geom), class_name, orphan);
    // A curve that could not be copied is written without a part rather than as a reference the
    // transmitted body cannot answer.
    const Tag copy = CopyInto(geom, scratch_body);
    // The identifier has to be the copy's, because the reference is looked up in the scratch body,
    // where the original is not.
    return serial_qx_part(Transmit::kYes, copy == kNullTag ? kNullTag : scratch_body,
                          GetEntityIdentifier(copy), class_name, orphan);
  });
}

ArgumentList& ArgumentList::Entity(Name type, Name name, Tag entity) {
  return Parts(type, name, {EntityReference(entity)}, Shape::kScalars);
}

ArgumentList& ArgumentList::Entities(Name type, Name name, Tags entities) {
  return AddReferences(type, name, entities, EntityReference);
}

serial_qx_part ArgumentList::BodyReference(Tag body) const {
  // The body is itself the part, so there is nothing to identify within it and the identifier is
  // 0.
  return {transmit_, body, 0, "QK_CLASS_body"};
}

serial_qx_part ArgumentList::TopolReference(Tag topol, Name class_name) const {
  Tag body;
  ToQKApi::Topol::AskBody(topol, body);
  // An empty class name means that the kernel is asked for the class of this entity.
  return {transmit_, body, GetEntityIdentifier(topol),
          class_name.empty() ? ClassNameOf(topol) : class_name};
}

// `ask_body` is the kernel's query for one kind of entity, such as QK_EDGE_ask_body, and must suit
// the class name given with it.
serial_qx_part ArgumentList::OwnedReference(Tag topol, Name class_name,
                                            int (*ask_body)(Tag, Tag*)) const {
  Tag body;
  AskValue(body, ask_body, topol);
  return {transmit_, body, GetEntityIdentifier(topol), class_name};
}

serial_qx_part ArgumentList::GeomReference(Tag geom) {
  const Tag part = PartOf(geom);
  // Only geometry without a part needs a copy, and only when it is to be transmitted, as there is
  // otherwise no part to send it in. Each call that gets here makes a body of its own.
  if (part == kNullTag && transmit_ == Transmit::kYes) return CopyReference(geom, NewScratchBody());
  return {transmit_, part, GetEntityIdentifier(geom), ClassNameOf(geom), IsOwnerless(geom)};
}

serial_qx_part ArgumentList::CopyReference(Tag geom, Tag scratch_body) const {
  const Tag copy = CopyInto(geom, scratch_body);
  // Class and ownership are those of the original, so they are still right when the copy could not
  // be made and the part is null.
  return {transmit_, copy == kNullTag ? kNullTag : scratch_body, GetEntityIdentifier(copy),
          ClassNameOf(geom), IsOwnerless(geom)};
}

// The smallest body there is, a single point at the origin, serves as a container for copies. It
// is recorded at once, so that the destructor deletes it even if nothing is put into it.
Tag ArgumentList::NewScratchBody() {
  const QK_POINT_sf_t origin{};
  Tag point, body;
  AskValue(point, QK_POINT_create, &origin);
  AskValue(body, QK_POINT_make_minimum_body, point);
  return scratch_bodies_.emplace_back(body);
}

void ArgumentList::HandScratchBodiesTo(ArgumentList& owner) {
  // Emptied by the exchange, this list no longer deletes the bodies; the other one does. Needed
  // when elements that refer to them move to a list that outlives this one.
  for (Tag body : std::exchange(scratch_bodies_, {})) owner.scratch_bodies_.push_back(body);
}

}  // namespace qmr
