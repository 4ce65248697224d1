// The elements that a journalled call is made of. Writing reports nothing: after a failed write an
// element skips the tags that it can no longer pair, and the journal goes on.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

class XmlReportWriter;

class serial_object {
 public:
  virtual ~serial_object() = default;
  virtual void Write(XmlReportWriter& writer) const = 0;
};

using Element = std::unique_ptr<serial_object>;
using Elements = std::vector<Element>;

// An Argument element that holds others: a structure, or an array of structures.
class serial_arg : public serial_object {
 public:
  serial_arg(std::string_view type, std::string_view name, Elements children = {})
      : type_(type), name_(name), children_(std::move(children)) {}

  void Write(XmlReportWriter& writer) const override;

 protected:
  std::string type_;
  std::string name_;
  Elements children_;
};

// An option structure: its layout, then its fields.
class serial_options : public serial_arg {
 public:
  serial_options(int o_t_version, std::string_view type, std::string_view name, Elements fields);
};

enum class Shape {
  kScalars,      // Each value is an Argument of its own.
  kArray,        // They stand in an Argument whose type ends in "[]".
  kCountedArray  // An int Argument "n_" + name comes before that.
};

// The values of one argument. T is int, double, unsigned char (a logical), unsigned long long,
// serial_qx_part, or char; characters make one text whatever the shape.
template <class T>
class serial_linear_arg : public serial_arg {
 public:
  serial_linear_arg(std::string_view type, std::string_view name, std::vector<T> values,
                    Shape shape = Shape::kScalars)
      : serial_arg(type, name), values_(std::move(values)), shape_(shape) {}

  void Write(XmlReportWriter& writer) const override;

 private:
  std::vector<T> values_;
  Shape shape_;
};

// Whether the first reference to a part in a report carries the part's data.
enum class Transmit : bool { kNo, kYes };

// A reference to an entity, by its part and its number there.
class serial_qx_part : public serial_object {
 public:
  serial_qx_part(Transmit transmit, Tag part, int node_id, std::string_view class_name,
                 bool orphan = false)
      : transmit_(transmit),
        part_(part),
        node_id_(node_id),
        class_name_(class_name),
        orphan_(orphan) {}

  void Write(XmlReportWriter& writer) const override;

 private:
  Transmit transmit_;
  Tag part_;  // Null for none.
  int node_id_;
  std::string class_name_;
  bool orphan_;  // Geometry that no other geometry is made from.
};

// Forgets which parts are in the report, so that the next report numbers its own from 1.
void ResetPartRegistry();

}  // namespace qmr
