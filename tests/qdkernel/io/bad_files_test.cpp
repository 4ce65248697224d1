/*
 * Feeds damaged part files to the reader and checks that each is either refused with a line number
 * or accepted as something that can be written out again. One helper does the reading and also
 * checks that no entity is left behind, so every test gets that check. Damage comes as chosen
 * edits to a sound sample, as cuts at nearly every length, and as random bytes, in text and in
 * binary form.
 */
#include <random>

#include "qdkernel.h"
#include "qdkernel/io/part_file.h"
#include "tests/qdkernel/io/samples.h"
#include "tests/support/builders.h"
#include "tests/support/models.h"

namespace support {
namespace {

int CountEntities() {
  QK_DEBUG_counts_t counts{};
  QK_DEBUG_ask_counts(&counts);
  return counts.n_entities;
}

// The line at which the file is refused. 0 if it is accepted: it must then be fit to write again.
int LineRefused(std::string_view bytes) {
  // Counted before the read and compared after it on both paths. A refused file must leave no
  // half-built entities, and an accepted one must be gone once its bodies are deleted.
  const int n_entities = CountEntities();
  const QK_MEMORY_block_t chain{nullptr, bytes.size(), bytes.data()};
  int count = 0;
  Tag* parts = nullptr;
  const QK_ERROR_code_t code = QK_PART_receive_b(&chain, &count, &parts);
  if (code == QK_ERROR_none) {
    const Tags bodies = Take(count, parts);
    EXPECT_NO_THROW(TextOf(bodies)) << bytes;
    EXPECT_OK(QK_ENTITY_delete(count, bodies.data()));
  }
  EXPECT_EQ(CountEntities(), n_entities);
  if (code == QK_ERROR_none) return 0;

  QK_LOGICAL_t was_error = QK_LOGICAL_false;
  QK_ERROR_sf_t error{};
  QK_THREAD_ask_last_error(&was_error, &error);
  EXPECT_EQ(code, QK_ERROR_bad_file) << bytes;
  EXPECT_EQ(error.severity, QK_ERROR_mild);
  EXPECT_GT(error.line, 0);
  return error.line;
}

// Reads the text and writes the body again in binary, so the binary sample describes the same
// model as the text one.
std::string BinaryOf(const std::string& text) {
  const qk::Body body(ReceiveText(text).at(0));
  return Transmit({&body, 1}, qk::Encoding::kBinary);
}

TEST(BadFiles, AreRefusedWithTheNumberOfTheLine) {
  const struct {
    std::string_view sound, garbled;
    int line;
  } kCases[] = {
      {"qx 1", "qx 2", 1},
      {"body 1 sheet", "shell 1", 3},
      {"plane 2", "plain 2", 4},
      {"0 0 1 1 0 0\n", "0 0 1 0 0 1\n", 4},
      {"vertex 3", "vertex 2", 5},
      {"vertex 3", "vertex -3", 5},
      {"vertex 3 0", "vertex 3 nan", 5},
      {"vertex 3 0", "vertex 3 1e300", 5},
      {"vertex 3 0", "vertex 3 0 0", 5},
      {"vertex 3 0", "vertex 3", 5},
      {"0 0 1e-06", "0 0 -1e-06", 6},
      {"line 6 0 0 0 1", "line 6 0 0 0 0", 8},
      {"7 3 1 0 1 2 2", "7 3 1 0 1 3 2", 9},
      {"7 3 1 0 1 2 2", "7 3 1 0 1 2 2000000000", 9},
      {"7 3 1 0 1 2 2", "7 3 1 0 99 2 2", 9},
      {"7 3 1 0 1 2 2 0 2", "7 3 1 0 1 2 2 5 2", 9},
      {"7 3 1 0 1 2 2 0 2", "7 3 1 0 1 2 2 0 2000000000", 9},
      {"spcurve 9 2 8", "spcurve 9 2 7", 11},
      {"spcurve 9 2 8", "spcurve 9 6 8", 11},
      {"edge 10 3 4", "edge 10 3 0", 12},
      {"edge 10 3 4", "edge 10 3 14", 12},
      {"6 + 0 1", "6 + 0 inf", 12},
      {"face 14 2 +", "face 14 2 ?", 16},
      {"fin 17 11 +", "fin 17 11 -", 17},
      {"loop 15 0", "loop 15 3", 18},
      {"end\n", "loop 19 0\nend\n", 21},
      {"end\n", "end\nbody 19 sheet\n", 22},
  };
  for (const auto& [sound, garbled, line] : kCases) {
    std::string text = kTriangle;
    // If the sample no longer holds the sound text, find gives npos and replace throws, so a stale
    // row cannot pass unnoticed.
    text.replace(text.find(sound), sound.size(), garbled);
    EXPECT_EQ(LineRefused(text), line) << garbled;
  }
}

TEST(BadFiles, RefuseAnEdgeThatGoesMoreThanOnceRoundItsCurve) {
  constexpr std::string_view kDisc = R"(qx 1
body 1 sheet
plane 2 0 0 0 0 0 1 1 0 0
circle 3 0 0 0 0 0 1 1 0 0 0.01
edge 4 0 0 0 3 + 0.5 RANGE
shell 5
face 6 2 +
loop 7 0
fin 8 4 + 0 +
end
)";
  const struct {
    std::string_view end;
    int line;
  } kCases[] = {{"6.783185307179586", 0}, {"6.8", 5}, {"83685307179586", 5}};
  for (const auto& [end, line] : kCases) {
    std::string text(kDisc);
    text.replace(text.find("RANGE"), 5, end);
    EXPECT_EQ(LineRefused(text), line) << end;
  }
}

TEST(BadFiles, AreRefusedWhereverTheyAreCutShort) {
  for (const std::string& file : {kTriangle, kEveryRecord, BinaryOf(kEveryRecord)}) {
    // The longest cut leaves off two bytes. Losing just the final byte is not tried.
    for (std::size_t length = 0; length + 1 < file.size(); ++length) {
      ASSERT_GT(LineRefused(std::string_view(file).substr(0, length)), 0) << length;
    }
  }
}

TEST(BadFiles, GarbledAtRandomDoNoHarm) {
  constexpr std::string_view kLikelyBytes = "0123456789-+.e \n";
  const std::string solid = TextOf(MakeDrilledBlock(0.01, 0.002));
  // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
  std::mt19937 random(1);
  for (const std::string& file : {kTriangle, kEveryRecord, solid, BinaryOf(kEveryRecord)}) {
    const bool binary = file.starts_with("qxb");
    for (int round = 0; round < 1500 && !HasFailure(); ++round) {
      std::string garbled = file;
      // Text gets bytes that occur in numbers and between records, so that much of the damage gets
      // past the splitting into words. Binary files may get any byte.
      garbled[random() % file.size()] =
          binary ? static_cast<char>(random()) : kLikelyBytes[random() % kLikelyBytes.size()];
      // The result is not used, because a changed byte may still leave a sound file. The checks
      // are those made inside the call.
      LineRefused(garbled);
    }
  }
}

}  // namespace
}  // namespace support
