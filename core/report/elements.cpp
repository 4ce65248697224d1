#include "core/report/elements.h"

#include "core/report/xml_writer.h"

namespace qmr {
namespace {

// An Argument element round whatever `write_content` writes. Returns whether its tags were written.
bool WriteArgument(XmlReportWriter& writer, std::string_view type, std::string_view name,
                   const auto& write_content) {
  const bool opened = writer.OpenElement("Argument", {{"type", type}, {"name", name}});
  write_content();
  return opened && writer.EndElement("Argument");
}

void WriteValue(XmlReportWriter& writer, int value) { writer.WriteInt(value); }
void WriteValue(XmlReportWriter& writer, double value) { writer.WriteDouble(value); }
void WriteValue(XmlReportWriter& writer, unsigned char value) { writer.WriteLogical(value); }
void WriteValue(XmlReportWriter& writer, unsigned long long value) { writer.WriteSize(value); }
void WriteValue(XmlReportWriter& writer, const serial_qx_part& part) { part.Write(writer); }

}  // namespace

void serial_arg::Write(XmlReportWriter& writer) const {
  WriteArgument(writer, type_, name_, [&] {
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
    WriteArgument(writer, type_, name_, [&] {
      writer.WriteText(EscapeXml({values_.data(), values_.size()}));
    });
  } else {
    const auto write_values = [&] {
      for (const T& value : values_)
        WriteArgument(writer, type_, name_, [&] { WriteValue(writer, value); });
    };
    if (shape_ == Shape::kScalars) return write_values();
    if (shape_ == Shape::kCountedArray)
      WriteArgument(writer, "int", "n_" + name_, [&] { writer.WriteSize(values_.size()); });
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
