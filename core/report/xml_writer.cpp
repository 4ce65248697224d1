#include "core/report/xml_writer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace qmr {
namespace {

constexpr std::string_view kRoot = "MendrakeFaultReport";
constexpr std::string_view kReportNamespace = "urn:qmr:fault-report";
constexpr std::string_view kProductDataNamespace = "urn:qmr:product-data";
constexpr std::string_view kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

constexpr int kIndentStep = 2;
constexpr int kMaxIndent = 32;
constexpr int kSignificantDigits = 16;
constexpr size_t kNumberSize = 30;

constexpr std::string_view kBase64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBase64BytesPerLine = 54;
constexpr size_t kBase64BufferSize = 65536;

// Up to three bytes as four digits.
void AppendBase64Group(std::string_view bytes, std::string& text) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 3; ++i)
    bits = bits << 8 | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0);
  for (size_t i = 0; i < 4; ++i)
    text += i <= bytes.size() ? kBase64Digits[bits >> (18 - 6 * i) & 63] : '=';
}

std::string FormatThree(const char* format, int first, int second, int third) {
  char text[kNumberSize];
  std::snprintf(text, sizeof text, format, first, second, third);
  return text;
}

}  // namespace

bool XmlReportWriter::WriteIndent() { return WriteText('\n' + std::string(indent_, ' ')); }

bool XmlReportWriter::StartElement(std::string_view name) {
  return WriteIndent() && WriteChar('<') && WriteText(name);
}

bool XmlReportWriter::WriteAttribute(std::string_view name, std::string_view value, bool flush) {
  return WriteText(' ' + std::string(name) + "=\"" + std::string(value) + '"') &&
         (!flush || stream_.Flush());
}

bool XmlReportWriter::EndStartTag(bool empty) {
  if (!WriteText(empty ? "/>" : ">")) return false;
  if (!empty) indent_ = std::min(indent_ + kIndentStep, kMaxIndent);
  return stream_.Flush();
}

bool XmlReportWriter::OpenElement(std::string_view name, Attributes attributes, bool empty) {
  return OpenElement(name, attributes, empty, /*flush_each=*/true);
}

bool XmlReportWriter::OpenElement(std::string_view name, Attributes attributes, bool empty,
                                  bool flush_each) {
  const auto write = [&](const auto& attribute) {
    return WriteAttribute(attribute.first, attribute.second, flush_each);
  };
  return StartElement(name) && std::ranges::all_of(attributes, write) && EndStartTag(empty);
}

bool XmlReportWriter::EndElement(std::string_view name, bool on_new_line) {
  indent_ = std::max(indent_ - kIndentStep, 0);
  return (!on_new_line || WriteIndent()) && WriteText("</" + std::string(name) + '>') &&
         stream_.Flush();
}

bool XmlReportWriter::WriteInt(int value) { return WriteText(std::to_string(value)); }

bool XmlReportWriter::WriteSize(unsigned long long value) {
  return WriteText(std::to_string(value));
}

// As "%.16g", but whatever the application's locale.
bool XmlReportWriter::WriteDouble(double value) {
  char text[kNumberSize];
  return WriteText({text, std::to_chars(text, std::end(text), value, std::chars_format::general,
                                        kSignificantDigits)
                              .ptr});
}

bool XmlReportWriter::WriteBase64(std::string_view bytes) {
  // The text goes to the stream in whole blocks, and once more at the end with what is left.
  std::string block;
  block.reserve(kBase64BufferSize);
  const auto emit = [&](std::string_view text) {
    for (char c : text) {
      block += c;
      if (block.size() == kBase64BufferSize) {
        if (!WriteText(block)) return false;
        block.clear();
      }
    }
    return true;
  };
  std::string group;
  for (size_t start = 0; start < bytes.size(); start += 3) {
    group.clear();
    if (start > 0 && start % kBase64BytesPerLine == 0) group += '\n';
    AppendBase64Group(bytes.substr(start, 3), group);
    if (!emit(group)) return false;
  }
  return WriteText(block);
}

bool XmlReportWriter::OpenRoot() {
  return OpenElement(
      kRoot, {{"version", "1.0"},
              {"xmlns", kReportNamespace},
              {"xmlns:vrt", kProductDataNamespace},
              {"xmlns:xsi", kSchemaInstanceNamespace},
              {"xsi:schemaLocation", std::string(kReportNamespace) + " Sample_Schema.xsd"}});
}

bool XmlReportWriter::CloseRoot() { return EndElement(kRoot); }

bool XmlReportWriter::WriteDescription() { return OpenElement("Description", {}, /*empty=*/true); }

bool XmlReportWriter::WriteProductDataHeader() {
  using namespace std::chrono;
  // The time and the date come from one reading of the clock: read apart, a header written at
  // midnight could pair the new day's time with the old day's date.
  const auto now = floor<seconds>(system_clock::now());
  const year_month_day date(floor<days>(now));
  const hh_mm_ss time(now - floor<days>(now));
  // Its attributes are flushed together, with the end of the tag.
  return OpenElement("vrt:VRTXML",
                     {{"author", "QMR Debug Report"},
                      {"time", FormatThree("%02d:%02d:%02d", time.hours().count(),
                                           time.minutes().count(), time.seconds().count())},
                      {"date", FormatThree("%04d-%02d-%02d", int(date.year()),
                                           unsigned(date.month()), unsigned(date.day()))},
                      {"schemaVersion", "5"}},
                     /*empty=*/false, /*flush_each=*/false);
}

bool XmlReportWriter::WriteFileElement(int rep, int node_id, std::string_view class_name,
                                       bool orphan, bool empty) {
  return OpenElement("File",
                     {{"partRef", rep < 1 ? "" : "Rep" + std::to_string(rep)},
                      {"nodeId", std::to_string(node_id)},
                      {"class", class_name},
                      {"orphanGeom", orphan ? "1" : "0"}},
                     empty);
}

std::string EscapeXml(std::string_view text) {
  std::string escaped;
  for (char c : text)
    escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return escaped;
}

}  // namespace qmr
