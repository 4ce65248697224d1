// Reads a debug report with a real XML parser.
#pragma once

#include <expat.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qmr.h"

namespace qmr {

// An element of the parsed report, which owns its children by value. The pointers and references
// that the searches return point into this tree and are valid only while it lives unchanged.
struct Node {
  std::string tag;
  std::map<std::string, std::string> attributes;
  std::string text;  // Without white space.
  std::vector<Node> children;

  // An absent attribute reads as an empty string, so tests cannot tell it from an empty one.
  std::string operator[](const std::string& attribute) const {
    return attributes.contains(attribute) ? attributes.at(attribute) : "";
  }

  // The elements at any depth that have this tag or this `name` attribute.
  std::vector<const Node*> All(const std::string& name) const {
    std::vector<const Node*> found;
    // Each match comes before the matches inside it, so the result is in document order.
    for (const Node& child : children) {
      if (child.tag == name || child["name"] == name) found.push_back(&child);
      for (const Node* below : child.All(name)) found.push_back(below);
    }
    return found;
  }
  // Throws std::out_of_range if nothing matches.
  const Node& First(const std::string& name) const { return *All(name).at(0); }

  // Each child as "type name" or "type name=text".
  std::vector<std::string> Outline() const {
    std::vector<std::string> lines;
    for (const Node& child : children)
      lines.push_back(child["type"] + " " + child["name"] +
                      (child.text.empty() ? "" : "=" + child.text));
    return lines;
  }
};

inline Node ParseXml(const std::string& text) {
  // The stack of open elements. Its first node is a nameless holder that stays open, so the root
  // has a parent to be moved into, and a search from the result can find the root too.
  std::vector<Node> open(1);
  const XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &open);
  XML_SetElementHandler(
      parser,
      [](void* stack, const char* tag, const char** attributes) {
        Node& node = static_cast<std::vector<Node>*>(stack)->emplace_back(Node{tag});
        // Expat passes names and values in turn, ended by a null pointer.
        for (; *attributes; attributes += 2) node.attributes[attributes[0]] = attributes[1];
      },
      [](void* stack, const char*) {
        auto& nodes = *static_cast<std::vector<Node>*>(stack);
        nodes.end()[-2].children.push_back(std::move(nodes.back()));
        nodes.pop_back();
      });
  XML_SetCharacterDataHandler(parser, [](void* stack, const char* data, int length) {
    // Expat may deliver one text in several pieces, so each is appended.
    std::copy_if(data, data + length,
                 std::back_inserter(static_cast<std::vector<Node>*>(stack)->back().text),
                 [](char c) { return c > ' '; });
  });
  EXPECT_EQ(XML_Parse(parser, text.data(), static_cast<int>(text.size()), true), XML_STATUS_OK)
      << XML_ErrorString(XML_GetErrorCode(parser)) << " in line "
      << XML_GetCurrentLineNumber(parser);
  XML_ParserFree(parser);
  return open[0];
}

inline std::string DecodeBase64(const std::string& text) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned bits = 0, n_bits = 0;
  // Stops at the padding and expects no white space, which Node::text has already dropped.
  for (char digit : text.substr(0, text.find('='))) {
    bits = bits << 6 | kDigits.find(digit);
    // Writes a byte once 8 bits are there and keeps the rest. "TWE=" gives 18 bits, so "M" and "a"
    // come out and the last 2 bits are dropped.
    if ((n_bits += 6) >= 8) bytes += static_cast<char>(bits >> (n_bits -= 8));
  }
  return bytes;
}

// The debug report of what `calls` does. Each process writes its own file, as the tests run side
// by side.
inline Node JournalOf(const std::function<void()>& calls) {
  const std::string path =
      testing::TempDir() + "journal_of_calls " + std::to_string(getpid()) + ".xml";
  const QMR_DEBUG_report_start_o_t start = QMR_DEBUG_report_start_o_default();
  EXPECT_EQ(QMR_DEBUG_report_start(path.c_str(), &start), QMR_ERROR_no_errors);
  calls();
  const QMR_DEBUG_report_stop_o_t stop = QMR_DEBUG_report_stop_o_default();
  EXPECT_EQ(QMR_DEBUG_report_stop(&stop), QMR_ERROR_no_errors);
  const Node report = ParseXml((std::stringstream() << std::ifstream(path).rdbuf()).str());
  std::filesystem::remove(path);
  return report;
}

}  // namespace qmr
