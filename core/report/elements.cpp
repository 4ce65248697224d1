#include "core/report/elements.h"

#include "core/report/xml_writer.h"

namespace qmr {
namespace {

// An Argument element round whatever `write_content` writes, which is told whether the start tag
// was. Returns whether its tags were written.
bool WriteArgument(XmlReportWriter& writer, std::string_view type, std::string_view name,
                   const auto& write_content) {
  const bool opened = writer.OpenElement("Argument", {{"type", type}, {"name", name}});
  write_content(opened);
  return opened && writer.EndElement("Argument");
}

bool WriteValue(XmlReportWriter& writer, int value) { return writer.WriteInt(value); }
bool WriteValue(XmlReportWriter& writer, double value) { return writer.WriteDouble(value); }
bool WriteValue(XmlReportWriter& writer, unsigned char value) { return writer.WriteLogical(value); }
bool WriteValue(XmlReportWriter& writer, unsigned long long value) {
  return writer.WriteSize(value);
}
// A part reference pairs its own tags.
bool WriteValue(XmlReportWriter& writer, const serial_qx_part& part) {
  part.Write(writer);
  return true;
}

// An Argument element holding one value. A value that fails leaves the element open, so that no
// end tag is written for a start tag the file may not hold; a part reference is still handed its
// turn, since it keeps the numbering of the parts.
template <class T>
bool WriteValueArgument(XmlReportWriter& writer, std::string_view type, std::string_view name,
                        const T& value) {
  const bool opened = writer.OpenElement("Argument", {{"type", type}, {"name", name}});
  const bool written = (opened || std::same_as<T, serial_qx_part>)&&WriteValue(writer, value);
  return opened && written && writer.EndElement("Argument");
}

}  // namespace

void serial_arg::Write(XmlReportWriter& writer) const {
  WriteArgument(writer, type_, name_, [&](bool) {
    for (const Element& child : children_) child->Write(writer);
  });
}

serial_options::serial_options(int o_t_version, std::string_view type, std::string_view name,
                               Elements fields)
    : serial_arg(type, name, std::move(fields)) {
  children_.insert(children_.begin(), std::make_unique<serial_linear_arg<int>>(
                                          "int", "o_t_version", std::vector{o_t_version}));
}

template <class T>
void serial_linear_arg<T>::Write(XmlReportWriter& writer) const {
  if constexpr (std::same_as<T, char>) {
    // Escaped, unlike every other text of the report: a file name or comment holding "<" or "&"
    // would otherwise leave the whole report unreadable. A NUL writes nothing.
    WriteArgument(writer, type_, name_, [&](bool) {
      std::string text(values_.begin(), values_.end());
      std::erase(text, '\0');
      writer.WriteText(EscapeXml(text));
    });
  } else {
    // Once a tag of this argument fails, the rest of its tags are skipped; part references are
    // still handed their turn, since they keep the numbering of the parts.
    bool failed = false;
    const auto write_value = [&](const T& value) {
      failed = !WriteValueArgument(writer, type_, name_, value);
    };
    const auto write_values = [&] {
      for (const T& value : values_) {
        if (!failed) {
          write_value(value);
        } else if constexpr (std::same_as<T, serial_qx_part>) {
          WriteValue(writer, value);
        }
      }
    };
    if (shape_ == Shape::kScalars) return write_values();
    if (shape_ == Shape::kCountedArray) {
      failed = !WriteValueArgument(writer, "int", "n_" + name_,
                                   static_cast<unsigned long long>(values_.size()));
    }
    failed = failed || !writer.OpenElement("Argument", {{"type", type_ + "[]"}, {"name", name_}});
    write_values();
    if (!failed) writer.EndElement("Argument");
  }
}

template class serial_linear_arg<int>;
template class serial_linear_arg<double>;
template class serial_linear_arg<char>;
template class serial_linear_arg<unsigned char>;
template class serial_linear_arg<unsigned long long>;
template class serial_linear_arg<serial_qx_part>;

}  // namespace qmr
