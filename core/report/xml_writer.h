#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "core/report/file_stream.h"

namespace qmr {

// Writes the text of the debug report. Other tools read the file, so its line feeds, indentation
// and number formats are fixed. The writer escapes nothing and keeps no stack of elements: its
// callers pair the tags. Every tag and attribute is flushed, so that the file is whole up to a
// crash.
//
// Each function returns whether all its bytes reached the stream, and stops at the first that did
// not.
class XmlReportWriter {
 public:
  using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  explicit XmlReportWriter(DebugFileStream& stream) : stream_(stream) {}

  // A start tag on a new line. An `empty` element is complete with it.
  bool OpenElement(std::string_view name, Attributes attributes = {}, bool empty = false);
  bool EndElement(std::string_view name, bool on_new_line = true);

  bool WriteInt(int value);
  bool WriteDouble(double value);
  bool WriteSize(unsigned long long value);
  bool WriteLogical(unsigned char value) { return WriteChar(value ? 'T' : 'F'); }
  bool WriteChar(char c) { return c == '\0' || stream_.Write({&c, 1}); }
  bool WriteText(std::string_view text) { return stream_.Write(text); }

  // In lines of 72 characters, counted afresh by each call, without a line feed at either end.
  bool WriteBase64(std::string_view bytes);

  bool OpenRoot();
  bool CloseRoot();
  bool WriteDescription();
  // Opens the element "vrt:VRTXML", with the time and date in UTC.
  bool WriteProductDataHeader();
  // A reference to an entity of the part with the number `rep`; below 1 there is no part.
  bool WriteFileElement(int rep, int node_id, std::string_view class_name, bool orphan, bool empty);

 private:
  bool OpenElement(std::string_view name, Attributes attributes, bool empty, bool flush_each);
  bool StartElement(std::string_view name);
  bool WriteAttribute(std::string_view name, std::string_view value, bool flush);
  bool EndStartTag(bool empty);
  bool WriteIndent();

  DebugFileStream& stream_;
  int indent_ = 0;
};

// Text as it may stand between tags.
std::string EscapeXml(std::string_view text);

}  // namespace qmr
