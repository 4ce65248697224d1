#include "qk/attrib.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/ownership.h"

using namespace qk;

namespace {

template <class Form>
AttdefForm FormOf(const Form& form) {
  RequirePointers(form.name);
  const std::span<const QK_CLASS_t> owners = ArrayArg(form.n_owner_types, form.owner_types);
  const std::span<const int> fields = ArrayArg(form.n_fields, form.field_types);
  return {
      form.name, form.attdef_class, {owners.begin(), owners.end()}, {fields.begin(), fields.end()}};
}

// The body's attributes of a definition (null: of any), in tag order.
std::vector<Attrib> AttribsIn(Body body, Attdef definition) {
  std::vector<Attrib> attribs;
  if (definition) {
    attribs = definition.attribs();
    std::erase_if(attribs, [&](Attrib attrib) { return BodyOf(attrib.owner()) != body; });
    return attribs;
  }
  for (const Entity entity : Belongings(body)) {
    if (const auto attrib = entity.As<Attrib>()) attribs.push_back(attrib);
  }
  return attribs;
}

std::vector<int> AllIntegers(Attrib attrib) {
  std::vector<int> all;
  for (const Field& field : attrib.fields()) {
    if (const auto* ints = std::get_if<std::vector<int>>(&field)) {
      all.insert(all.end(), ints->begin(), ints->end());
    }
  }
  return all;
}

bool Passes(Attrib attrib, QK_ATTRIB_filter_f_t filter, void* context) {
  const std::vector<int> ints = AllIntegers(attrib);
  const char* const name = attrib.definition().form().name.c_str();
  bool passes = false;
  CallApplication(
      [&] { passes = filter(name, static_cast<int>(ints.size()), ints.data(), context); });
  return passes;
}

}  // namespace

QK_ERROR_code_t QK_ATTDEF_create(const QK_ATTDEF_sf_t* form, QK_ATTDEF_t* attdef) {
  return Entry(__func__, [&] { HandBack(Attdef::Create(FormOf(Pointee(form))), attdef); });
}

QK_ERROR_code_t QK_ATTDEF_create_2(const QK_ATTDEF_sf_2_t* form, QK_ATTDEF_t* attdef) {
  return Entry(__func__, [&] {
    AttdefForm named = FormOf(Pointee(form));
    for (const char* name : ArrayArg(form->field_names ? form->n_fields : 0, form->field_names)) {
      named.field_names.emplace_back(name ? name : "");
    }
    HandBack(Attdef::Create(std::move(named)), attdef);
  });
}

QK_ERROR_code_t QK_ATTDEF_find(const char* name, QK_ATTDEF_t* attdef) {
  return Entry(__func__, [&] {
    RequirePointers(name);
    HandBack(Attdef::Find(name), attdef);
  });
}

QK_ERROR_code_t QK_ATTDEF_ask(QK_ATTDEF_t attdef, QK_ATTDEF_sf_t* form) {
  return Entry(__func__, [&] {
    const AttdefForm& own = Arg<Attdef>(attdef).form();
    Pointee(form) = {own.name.c_str(),
                     own.attdef_class,
                     static_cast<int>(own.owner_classes.size()),
                     own.owner_classes.data(),
                     static_cast<int>(own.field_types.size()),
                     own.field_types.data()};
  });
}

QK_ERROR_code_t QK_ATTDEF_ask_callbacks(QK_ATTDEF_t attdef, QK_ATTDEF_callbacks_t* callbacks) {
  return Entry(__func__, [&] {
    Arg<Attdef>(attdef);
    Pointee(callbacks) = {};
  });
}

QK_ERROR_code_t QK_ATTDEF_ask_callback_flags(QK_ATTDEF_t attdef,
                                             QK_ATTDEF_callback_flags_t* flags) {
  return Entry(__func__, [&] {
    Arg<Attdef>(attdef);
    Pointee(flags) = {};
  });
}

QK_ERROR_code_t QK_ATTRIB_create_empty(QK_ENTITY_t owner, QK_ATTDEF_t attdef, QK_ATTRIB_t* attrib) {
  return Entry(__func__,
               [&] { HandBack(Attrib::Create(Arg<Entity>(owner), Arg<Attdef>(attdef)), attrib); });
}

QK_ERROR_code_t QK_ATTRIB_ask_attdef(QK_ATTRIB_t attrib, QK_ATTDEF_t* attdef) {
  return Entry(__func__, [&] { HandBack(Arg<Attrib>(attrib).definition(), attdef); });
}

QK_ERROR_code_t QK_ATTRIB_ask_owner(QK_ATTRIB_t attrib, QK_ENTITY_t* owner) {
  return Entry(__func__, [&] { HandBack(Arg<Attrib>(attrib).owner(), owner); });
}

QK_ERROR_code_t QK_ENTITY_ask_attribs(QK_ENTITY_t entity, QK_ATTDEF_t attdef, int* n_attribs,
                                      QK_ATTRIB_t** attribs) {
  return Entry(__func__, [&] {
    HandBack(AttribsOf(Arg<Entity>(entity), OptionalArg<Attdef>(attdef)), n_attribs, attribs);
  });
}

QK_ERROR_code_t QK_ENTITY_delete_attribs(QK_ENTITY_t entity, QK_ATTDEF_t attdef) {
  return Entry(__func__, [&] {
    for (const Attrib attrib : AttribsOf(Arg<Entity>(entity), OptionalArg<Attdef>(attdef))) {
      store.Destroy(attrib.tag());
    }
  });
}

QK_ERROR_code_t QK_TOPOL_ask_entities_by_attdef(QK_TOPOL_t topol, QK_CLASS_t topol_class,
                                                QK_LOGICAL_t have_attrib, QK_ATTDEF_t attdef,
                                                int* n_entities, QK_ENTITY_t** entities) {
  return Entry(__func__, [&] {
    const auto definition = Arg<Attdef>(attdef);
    std::vector<Topol> found = TopologyIn(Arg<Topol>(topol));
    std::erase_if(found, [&](Topol part) {
      return !IsOfClass(part.kind(), topol_class) ||
             AttribsOf(part, definition).empty() == static_cast<bool>(have_attrib);
    });
    HandBack(found, n_entities, entities);
  });
}

QK_ERROR_code_t QK_PART_ask_all_attribs(QK_PART_t part, QK_ATTDEF_t attdef, int* n_attribs,
                                        QK_ATTRIB_t** attribs) {
  return Entry(__func__, [&] {
    HandBack(AttribsIn(Arg<Body>(part), OptionalArg<Attdef>(attdef)), n_attribs, attribs);
  });
}

QK_ERROR_code_t QK_PART_ask_attribs_cb(QK_PART_t part, QK_ATTRIB_filter_f_t filter, void* context,
                                       const QK_PART_ask_attribs_cb_o_t* options, int* n_attribs,
                                       QK_ATTRIB_t** attribs, QK_ENTITY_t** owners) {
  return Entry(__func__, [&] {
    RequirePointers(filter, n_attribs);
    const auto o = OptionsOr(options, QK_PART_ask_attribs_cb_o_default());
    std::vector<Attrib> found = AttribsIn(Arg<Body>(part), OptionalArg<Attdef>(o.attdef));
    std::erase_if(found, [&](Attrib attrib) { return !Passes(attrib, filter, context); });
    const std::span<const Attrib> all = found;
    HandBackParallel(all.first(o.want_attribs ? all.size() : 0), attribs);
    HandBackParallel(
        std::views::transform(all.first(o.want_owners ? all.size() : 0), &Attrib::owner), owners);
    *n_attribs = static_cast<int>(all.size());
  });
}

QK_ERROR_code_t QK_PART_delete_attribs(QK_PART_t part, int n_attdefs, const QK_ATTDEF_t* attdefs,
                                       const QK_PART_delete_attribs_o_t* options, int* n_deleted) {
  return Entry(__func__, [&] {
    const auto body = Arg<Body>(part);
    const auto o = OptionsOr(options, QK_PART_delete_attribs_o_default());
    int count = 0;
    for (const Attdef definition : Args<Attdef>(n_attdefs, attdefs)) {
      const std::vector<Attrib> attribs = AttribsIn(body, definition);
      for (const Attrib attrib : std::views::reverse(attribs)) {
        if (!IsOfClass(attrib.owner().kind(), o.owner_class)) continue;
        store.Destroy(attrib.tag());
        ++count;
      }
    }
    HandBackIfWanted(count, n_deleted);
  });
}
