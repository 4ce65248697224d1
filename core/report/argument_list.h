#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/kernel/memory.h"
#include "core/report/elements.h"
#include "core/report/records.h"

namespace qmr {

// Builds the arguments of a journalled call, or the fields of a record, in order:
//
//   JournalArguments([&](ArgumentList& in) { in.Body("body", body).Record(options_); });
//   JournalResults([&](ArgumentList& out) {
//     out.Value("n_faults", *n_faults).Records("faults", ArrayOf(*n_faults, *faults), "faults");
//   });
//
// Entities that the kernel knows nothing of are written without a part. The list must live until
// its elements have been written, since it owns the scratch bodies that carry orphan geometry.
class ArgumentList {
 public:
  using Name = std::string_view;
  using Tags = std::span<const Tag>;

  // Received entities take their parts into the report; returned ones as a rule do not.
  explicit ArgumentList(Transmit transmit = Transmit::kNo) : transmit_(transmit) {}
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;
  ~ArgumentList();

  // Holds for the entities added from now on.
  ArgumentList& Transmitting(Transmit transmit);
  Transmit transmit() const { return transmit_; }

  // ---- Numbers and text ----

  ArgumentList& Value(Name name, int value) { return Token("int", name, value); }
  ArgumentList& Value(Name name, double value);
  ArgumentList& Value(Name name, QK_LOGICAL_t value);
  ArgumentList& Size(Name name, size_t value);
  ArgumentList& Token(Name type, Name name, int value);
  ArgumentList& Text(Name name, std::string_view text);

  // Arrays without a count.
  ArgumentList& Values(Name name, std::span<const int> values) {
    return Tokens("int", name, values);
  }
  ArgumentList& Values(Name name, std::span<const double> values);
  ArgumentList& Tokens(Name type, Name name, std::span<const int> values);

  // ---- Entities. The plural forms write their count first, as "n_" + name. ----

  ArgumentList& Body(Name name, Tag body);
  ArgumentList& BodyIfItIsOne(Name name, Tag entity);
  ArgumentList& Bodies(Name name, Tags bodies);
  // Each under the body that the kernel gives for an edge or a face: a tag of another class is
  // written without a part.
  ArgumentList& Edges(Name name, Tags edges);
  ArgumentList& Faces(Name name, Tags faces);

  // Without a `class_name` each is written with that of its own class.
  ArgumentList& Topol(Name type, Name name, Tag topol, Name class_name = {});
  ArgumentList& Topols(Name type, Name name, Tags topols, Name class_name = {});

  // An orphan that is to be transmitted is copied into a scratch body. `null_class_name` is written
  // for the null tag.
  ArgumentList& Geom(Name type, Name name, Tag geom, Name null_class_name = "QK_CLASS_geom");
  ArgumentList& Geoms(Name type, Name name, Tags geoms);
  // The same with the copies of all in one scratch body, orphans or not, each under `class_name`;
  // untransmitted, without parts and by their own identifiers.
  ArgumentList& GeomsInOnePart(Name type, Name name, Tags geoms, Name class_name);

  // Entities of any class, as fault records name them: by their tags, not their identifiers.
  ArgumentList& Entity(Name type, Name name, Tag entity);
  ArgumentList& Entities(Name type, Name name, Tags entities);

  // References made by the caller.
  ArgumentList& Parts(Name type, Name name, std::vector<serial_qx_part> parts, Shape shape);

  // ---- The records of records.h. Without a name, each has its usual one. ----

  template <class T>
  ArgumentList& Record(const T& record, Name name = {}) {
    return Add(serial_structure<T>{record, name}.WriteFields(*this));
  }

  // A null pointer gives an empty element.
  template <class T>
  ArgumentList& Nested(Name name, const T* record) {
    return record ? Record(*record, name)
                  : Add(std::make_unique<serial_arg>(kRecordNames<T>.type, name));
  }

  // An array, without a count.
  template <class T>
  ArgumentList& Records(Name name, std::span<T> records, Name item_name = {}) {
    using Item = std::remove_const_t<T>;
    Elements items;
    for (const Item& record : records)
      items.push_back(serial_structure<Item>{record, item_name}.WriteFields(*this));
    return Add(std::make_unique<serial_arg>(std::string(kRecordNames<Item>.type) + "[]", name,
                                            std::move(items)));
  }

  // An argument "options" of no particular type.
  ArgumentList& PlainOptions(int o_t_version, ArgumentList& fields);

  ArgumentList& Add(Element element);

  // Both leave this list without them.
  Elements TakeElements() { return std::exchange(elements_, {}); }
  void HandScratchBodiesTo(ArgumentList& owner);

 private:
  template <class T>
  ArgumentList& AddValues(Name type, Name name, std::vector<T> values,
                          Shape shape = Shape::kScalars);
  template <class MakeReference>
  ArgumentList& AddReferences(Name type, Name name, Tags tags, const MakeReference& reference);

  serial_qx_part BodyReference(Tag body) const;
  serial_qx_part TopolReference(Tag topol, Name class_name) const;
  serial_qx_part OwnedReference(Tag topol, Name class_name, int (*ask_body)(Tag, Tag*)) const;
  serial_qx_part GeomReference(Tag geom);
  serial_qx_part CopyReference(Tag geom, Tag scratch_body) const;
  Tag NewScratchBody();

  Transmit transmit_;
  Elements elements_;
  std::vector<Tag> scratch_bodies_;
};

template <class T>
Element serial_structure<T>::WriteFields(ArgumentList& owner) const {
  ArgumentList fields(owner.transmit());
  AddFields(fields);
  fields.HandScratchBodiesTo(owner);
  const std::string_view element_name = name.empty() ? kRecordNames<T>.element : name;
  if constexpr (requires { record.o_t_version; }) {
    return std::make_unique<serial_options>(record.o_t_version, kRecordNames<T>.type, element_name,
                                            fields.TakeElements());
  } else {
    return std::make_unique<serial_arg>(kRecordNames<T>.type, element_name, fields.TakeElements());
  }
}

}  // namespace qmr
