/*
 * Checks the exact text that XmlReportWriter and the report elements send through a
 * DebugFileStream, and what still goes out once a write fails. Some cases use the fixture's
 * Written, which opens a stream on a scratch file, lets the case drive a writer and reads the file
 * back. Others register a frustrum table whose callbacks record or refuse the bytes, then an empty
 * table so that later cases reach real files again. Those callbacks leave their results in static
 * variables, because only a lambda without captures converts to a plain function pointer.
 */
#include "core/report/xml_writer.h"

#include "core/report/call_record.h"
#include "core/report/elements.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qmr/error.h"
#include "tests/core/report/parsed_report.h"

namespace qmr {
namespace {

using testing::Each;
using testing::SizeIs;

class XmlWriter : public testing::Test {
 protected:
  ~XmlWriter() override { std::filesystem::remove(path_); }

  // What `write` puts in a fresh file.
  std::string Written(const std::function<void(XmlReportWriter&)>& write) {
    DebugFileStream stream;
    EXPECT_TRUE(stream.Open(0, 0, path_, DebugFileStream::Mode::kWrite));
    {
      // The writer's scope ends before the stream closes, so whatever its destructor might still
      // write finds the stream open.
      XmlReportWriter writer(stream);
      write(writer);
    }
    EXPECT_TRUE(stream.Close(0));
    return (std::stringstream() << std::ifstream(path_).rdbuf()).str();
  }

  // getline drops the line feeds: a leading one gives an empty first line, and a final one adds no
  // line after it.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The process id keeps test processes that run side by side off each other's file.
  const std::string path_ = testing::TempDir() + "writer " + std::to_string(getpid()) + ".txt";
};

TEST_F(XmlWriter, Base64IsInLinesOf72WithPaddingAndNoLineFeedAtEitherEnd) {
  const auto base64 = [&](const std::string& bytes) {
    return Written([&](XmlReportWriter& writer) { EXPECT_TRUE(writer.WriteBase64(bytes)); });
  };
  // Three bytes of 'x' encode as eHh4, so 54 bytes fill 18 groups, one line of 72 digits. The 55th
  // byte starts a second line: one byte over gives two digits and ==, two give three digits and =.
  std::string line;
  for (int i = 0; i < 18; ++i) line += "eHh4";
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64(std::string(54, 'x')), line);
  EXPECT_EQ(base64(std::string(55, 'x')), line + "\neA==");
  EXPECT_EQ(base64(std::string(56, 'x')), line + "\neHg=");

  // Far more than one block of output.
  std::string bytes;
  // The product stays below 1.6e9, within a 32-bit int, and 251 is prime, so the bytes run through
  // 251 different values before they repeat.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7919 % 251);
  const std::string text = base64(bytes);
  auto lines = Lines(text);
  ASSERT_THAT(lines, SizeIs((bytes.size() + 53) / 54));
  EXPECT_THAT(lines.back(), SizeIs(4 * ((bytes.size() % 54 + 2) / 3)));
  lines.pop_back();
  EXPECT_THAT(lines, Each(SizeIs(72)));
  std::string digits = text;
  std::erase(digits, '\n');
  EXPECT_EQ(DecodeBase64(digits), bytes);
}

TEST_F(XmlWriter, Base64ReachesTheApplicationInWholeBlocks) {
  static std::vector<int> sizes;
  sizes.clear();
  const QK_SESSION_frustrum_t recording{
      .open_write = [](const int*, const int*, const char*, const int*, const char*, const int*,
                       int* key, int*) { *key = 1; },
      .close = [](const int*, const int*, const int*, int*) {},
      .write = [](const int*, const int*, const int* n_bytes, const char*,
                  int* status) { sizes.push_back(*n_bytes), *status = 0; }};
  QK_SESSION_register_frustrum(&recording);
  {
    DebugFileStream stream;
    ASSERT_TRUE(stream.Open(0, 0, path_, DebugFileStream::Mode::kWrite));
    EXPECT_TRUE(XmlReportWriter(stream).WriteBase64(std::string(200000, 'x')));
    EXPECT_TRUE(stream.Close(0));
  }
  const QK_SESSION_frustrum_t none{};
  QK_SESSION_register_frustrum(&none);
  // 66,667 groups of four digits, with a line feed between each 18 of them.
  const int length = 66667 * 4 + 66667 / 18;
  // That is 266,668 digits and 3,703 line feeds, 270,371 characters in all: four blocks of 65,536
  // and a last one of 8,227.
  ASSERT_THAT(sizes, SizeIs(length / 65536 + 1));
  EXPECT_THAT(std::vector(sizes.begin(), sizes.end() - 1), Each(65536));
  EXPECT_EQ(sizes.back(), length % 65536);
}

TEST_F(XmlWriter, IndentationStopsAt32BlanksAndDoesNotRememberTheDepth) {
  const auto lines = Lines(Written([](XmlReportWriter& writer) {
    for (int level = 0; level < 18; ++level) writer.OpenElement("a&<", {{"b", "<\"&"}});
    for (int level = 0; level < 18; ++level) writer.EndElement("a&<");
  }));
  ASSERT_THAT(lines, SizeIs(1 + 18 + 18));
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "<a&< b=\"<\"&\">");
  EXPECT_EQ(lines[17], std::string(32, ' ') + "<a&< b=\"<\"&\">");
  EXPECT_EQ(lines[18], std::string(32, ' ') + "<a&< b=\"<\"&\">");
  // The last two start tags both stand at 32 blanks, and the first end tag steps back from there,
  // not from 36. The margin is therefore reached at lines[34], two end tags early.
  EXPECT_EQ(lines[19], std::string(30, ' ') + "</a&<>");
  EXPECT_EQ(lines[36], "</a&<>");
  EXPECT_EQ(lines[35], "</a&<>") << "the levels beyond 16 are lost";
}

TEST_F(XmlWriter, TheStreamRefusesASecondOpenAndKeepsWritingTheFirst) {
  const std::string second = path_ + "2";
  DebugFileStream stream;
  ASSERT_TRUE(stream.Open(0, 0, path_, DebugFileStream::Mode::kWrite));
  EXPECT_FALSE(stream.Open(0, 0, second, DebugFileStream::Mode::kWrite));
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(stream.Write(""));
  EXPECT_TRUE(stream.Write("kept"));
  EXPECT_TRUE(stream.Flush());
  EXPECT_TRUE(stream.Close(0));
  EXPECT_FALSE(stream.Write("lost")) << "nothing is open";
  EXPECT_EQ((std::stringstream() << std::ifstream(path_).rdbuf()).str(), "kept");
}

TEST_F(XmlWriter, ElementsOfDegenerateSizeAndUnknownValuesKeepTheirForm) {
  // The string's terminating null is not written, and a counted array of no values still gives its
  // count and an empty array.
  const std::unique_ptr<serial_object> elements[] = {
      std::make_unique<serial_linear_arg<int>>("int", "values", std::vector<int>{},
                                               Shape::kCountedArray),
      std::make_unique<serial_linear_arg<char>>("string", "key", std::vector{'a', 'b', 'c', '\0'}),
      std::make_unique<serial_api_error>(QMR_ERROR_client_exception, 4)};
  const std::string expected[] = {
      "\n<Argument type=\"int\" name=\"n_values\">0\n</Argument>"
      "\n<Argument type=\"int[]\" name=\"values\">\n</Argument>",
      "\n<Argument type=\"string\" name=\"key\">abc\n</Argument>",
      "\n<Error type=\"unknown\" code=\"\"/>"};
  for (size_t i = 0; i < std::size(elements); ++i)
    EXPECT_EQ(Written([&](XmlReportWriter& writer) { elements[i]->Write(writer); }), expected[i]);
}

TEST_F(XmlWriter, AnArgumentStopsWritingTagsOnceOneFails) {
  static int n_writes = 0;
  const QK_SESSION_frustrum_t failing{
      .open_write = [](const int*, const int*, const char*, const int*, const char*, const int*,
                       int* key, int*) { *key = 1; },
      .close = [](const int*, const int*, const int*, int*) {},
      .write = [](const int*, const int*, const int*, const char*,
                  int* status) { ++n_writes, *status = 1; }};
  QK_SESSION_register_frustrum(&failing);
  {
    DebugFileStream stream;
    ASSERT_TRUE(stream.Open(0, 0, path_, DebugFileStream::Mode::kWrite));
    XmlReportWriter writer(stream);
    serial_linear_arg<int>("int", "values", std::vector(100, 7), Shape::kCountedArray)
        .Write(writer);
    EXPECT_TRUE(stream.Close(0));
  }
  const QK_SESSION_frustrum_t none{};
  QK_SESSION_register_frustrum(&none);
  // With a hundred values, an argument that went on after a failure would go far past this bound.
  EXPECT_LE(n_writes, 2) << "only the count's start tag and its value were tried";
}

TEST_F(XmlWriter, AValueThatFailsEndsItsArgumentWithoutEndTags) {
  static std::string written;
  written.clear();
  const QK_SESSION_frustrum_t failing_on_7{
      .open_write = [](const int*, const int*, const char*, const int*, const char*, const int*,
                       int* key, int*) { *key = 1; },
      .close = [](const int*, const int*, const int*, int*) {},
      .write =
          [](const int*, const int*, const int* n_bytes, const char* bytes, int* status) {
            // The bytes come with a length, not as a terminated string. Only a piece that is
            // exactly 7 is refused, so the value has to arrive in a write of its own.
            const std::string_view text(bytes, *n_bytes);
            *status = text == "7";
            if (*status == 0) written += text;
          }};
  QK_SESSION_register_frustrum(&failing_on_7);
  {
    DebugFileStream stream;
    ASSERT_TRUE(stream.Open(0, 0, path_, DebugFileStream::Mode::kWrite));
    XmlReportWriter writer(stream);
    serial_linear_arg<int>("int", "values", std::vector{7, 8}, Shape::kArray).Write(writer);
    EXPECT_TRUE(stream.Close(0));
  }
  const QK_SESSION_frustrum_t none{};
  QK_SESSION_register_frustrum(&none);
  // Both start tags went out before the 7 failed; neither the 8 nor an end tag follows.
  EXPECT_EQ(
      written,
      "\n<Argument type=\"int[]\" name=\"values\">\n  <Argument type=\"int\" name=\"values\">");
}

}  // namespace
}  // namespace qmr
