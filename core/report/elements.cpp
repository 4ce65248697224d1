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

void WriteValue(XmlReportWriter& writer, int value) { writer.WriteInt(value); }
void WriteValue(XmlReportWriter& writer, double value) { writer.WriteDouble(value); }
void WriteValue(XmlReportWriter& writer, unsigned char value) { writer.WriteLogical(value); }
void WriteValue(XmlReportWriter& writer, unsigned long long value) { writer.WriteSize(value); }
void WriteValue(XmlReportWriter& writer, const serial_qx_part& part) { part.Write(writer); }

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
    const auto write_values = [&](bool opened) {
      failed = failed || !opened;
      for (const T& value : values_) {
        if (!failed) {
          failed = !WriteArgument(writer, type_, name_, [&](bool) { WriteValue(writer, value); });
        } else if constexpr (std::same_as<T, serial_qx_part>) {
          WriteValue(writer, value);
        }
      }
    };
    if (shape_ == Shape::kScalars) return write_values(true);
    if (shape_ == Shape::kCountedArray) {
      failed = !WriteArgument(writer, "int", "n_" + name_,
                              [&](bool) { writer.WriteSize(values_.size()); });
    }
    if (failed) return write_values(false);
    WriteArgument(writer, type_ + "[]", name_, write_values);
  }
}

template class serial_linear_arg<int>;
template class serial_linear_arg<double>;
template class serial_linear_arg<char>;
template class serial_linear_arg<unsigned char>;
template class serial_linear_arg<unsigned long long>;
template class serial_linear_arg<serial_qx_part>;

}  // namespace qmr
