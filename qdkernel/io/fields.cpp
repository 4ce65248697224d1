/*
 * Turns numbers, words and strings into the bytes of a part file and back, in text or in binary.
 * Both encodings open with a line of text, a magic word and a version, from which the reader
 * learns how to take the rest. In text, blanks part the fields and a newline ends a record; in
 * binary, numbers are raw bytes, words and strings carry their length, and the newline remains as
 * a check. The reader walks through a view of the caller's bytes, which must outlive it, and
 * throws at the first thing it cannot accept.
 */
#include "qdkernel/io/fields.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstring>

#include "qdkernel/store/error.h"
#include "qk/errors.h"

namespace qk {
namespace {

static_assert(std::endian::native == std::endian::little, "binary numbers are copied as they are");

constexpr std::string_view kTextMagic = "qx";
constexpr std::string_view kBinaryMagic = "qxb";
constexpr int kVersion = 1;
constexpr std::string_view kLastWord = "end";

constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kSeparators = " \t\r\n";
constexpr char kCommentMark = '#';
constexpr char kStringMark = '$';
constexpr char kEscapeMark = '%';
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr int kHex = 16;

// Far outside the size box, so that a body that strays from it can still be stored.
constexpr double kLargestReal = 1e15;
// The shortest exact text of a double takes at most 24 characters, as in -1.7976931348623157e+308,
// so to_chars cannot run out of room in Put.
constexpr std::size_t kLongestNumber = 32;

bool NeedsNoEscape(unsigned char c) {
  constexpr unsigned char kLastAscii = 127;
  // The range test comes first so that letters of a locale beyond ASCII are still escaped.
  return (c <= kLastAscii && std::isalnum(c)) || c == '_' || c == '/' || c == '.' || c == '-';
}

template <class Number, class... Base>
bool Parse(std::string_view text, Number& value, Base... base) {
  // The number must use up the whole text: 12x is refused, although from_chars would stop after 12
  // without an error.
  const auto [end, error] = std::from_chars(text.begin(), text.end(), value, base...);
  return error == std::errc() && end == text.end();
}

}  // namespace

// NaN fails the comparison, so it is refused along with the infinities.
bool Fits(double value) { return std::abs(value) <= kLargestReal; }

// The encoding is set only after the first line, which is text in either case.
FieldWriter::FieldWriter(Encoding encoding) : binary_(false) {
  Word(encoding == Encoding::kBinary ? kBinaryMagic : kTextMagic) << kVersion;
  EndRecord();
  binary_ = encoding == Encoding::kBinary;
}

template <class Number>
void FieldWriter::Put(Number value) {
  if (binary_) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return;
  }
  char text[kLongestNumber];
  Word({text, std::to_chars(text, std::end(text), value).ptr});
}

FieldWriter& FieldWriter::Word(std::string_view word) {
  if (binary_) {
    // The length is a single byte, so a binary word can have at most 255 bytes.
    bytes_ += static_cast<char>(word.size());
  } else if (!bytes_.empty() && bytes_.back() != '\n') {
    bytes_ += ' ';
  }
  bytes_ += word;
  return *this;
}

FieldWriter& FieldWriter::String(std::string_view text) {
  if (binary_) {
    Count(text.size());
    bytes_ += text;
    return *this;
  }
  // The mark makes even an empty string a word that can be read back. With escapes, "a b" becomes
  // $a%20b.
  std::string word(1, kStringMark);
  for (const unsigned char c : text) {
    if (NeedsNoEscape(c)) {
      word += static_cast<char>(c);
    } else {
      word += {kEscapeMark, kHexDigits[c / kHex], kHexDigits[c % kHex]};
    }
  }
  return Word(word);
}

FieldWriter& FieldWriter::operator<<(int value) {
  Put(value);
  return *this;
}

FieldWriter& FieldWriter::operator<<(double value) {
  Require(Fits(value), QK_ERROR_unsupported);
  return AnyReal(value);
}

FieldWriter& FieldWriter::AnyReal(double value) {
  Put(value);
  return *this;
}

void FieldWriter::EndRecord() { bytes_ += '\n'; }

std::string FieldWriter::Finish() {
  Word(kLastWord).EndRecord();
  return std::move(bytes_);
}

void RefuseFile(int line, const char* complaint) {
  throw Failure{.code = QK_ERROR_bad_file, .detail = complaint, .line = line};
}

FieldReader::FieldReader(std::string_view bytes) : rest_(bytes) {
  const std::string_view magic = Word();
  Check(magic == kTextMagic || magic == kBinaryMagic, "not a part file");
  Check(Int() == kVersion, "unknown version");
  binary_ = magic == kBinaryMagic;
}

void FieldReader::Check(bool condition, const char* complaint) const {
  if (!condition) RefuseFile(line_, complaint);
}

std::string_view FieldReader::Take(std::size_t n_bytes) {
  Check(n_bytes <= rest_.size(), "cut short");
  const std::string_view taken = rest_.substr(0, n_bytes);
  rest_.remove_prefix(n_bytes);
  return taken;
}

void FieldReader::SkipBlanks() {
  // In binary nothing may be skipped, as a byte that looks like a blank may belong to a number.
  if (!binary_) Take(std::min(rest_.find_first_not_of(kBlanks), rest_.size()));
}

void FieldReader::SkipEmptyLines() {
  while (!binary_) {
    SkipBlanks();
    // The comment's newline is left for EndRecord, which counts the line.
    if (rest_.starts_with(kCommentMark)) Take(std::min(rest_.find('\n'), rest_.size()));
    if (!rest_.starts_with('\n')) return;
    EndRecord();
  }
}

void FieldReader::EndRecord() {
  SkipBlanks();
  Check(Take(1) == "\n", "too many fields");
  ++line_;
}

std::string_view FieldReader::NextRecord() {
  // This closes the record before, or on the first call the line that the constructor read.
  EndRecord();
  SkipEmptyLines();
  const std::string_view word = Word();
  if (word != kLastWord) return word;
  SkipBlanks();
  if (!rest_.empty()) EndRecord();
  SkipEmptyLines();
  Check(rest_.empty(), "data after the end");
  return {};
}

std::string_view FieldReader::Word() {
  SkipBlanks();
  Check(!rest_.empty(), "cut short");
  const std::size_t length = binary_ ? static_cast<unsigned char>(Take(1).front())
                                     : std::min(rest_.find_first_of(kSeparators), rest_.size());
  // In text the length is 0 at a newline, since SkipBlanks does not pass it; a record thus cannot
  // borrow fields from the next line.
  Check(length > 0, "too few fields");
  return Take(length);
}

bool FieldReader::Sense() {
  const std::string_view word = Word();
  Check(word == "+" || word == "-", "bad sense");
  return word == "+";
}

std::string FieldReader::String() {
  if (binary_) return std::string(Take(Count()));
  const std::string_view word = Word();
  Check(word.front() == kStringMark, "bad string");
  std::string text;
  for (std::size_t i = 1; i < word.size(); ++i) {
    unsigned char c = word[i];
    if (c == kEscapeMark) {
      // At the end of the word substr returns fewer than two digits, and the escape is refused.
      const std::string_view digits = word.substr(i + 1, 2);
      Check(digits.size() == 2 && Parse(digits, c, kHex), "bad string");
      i += digits.size();
    }
    text += static_cast<char>(c);
  }
  return text;
}

template <class Number>
Number FieldReader::Get() {
  Number value{};
  if (binary_) {
    std::memcpy(&value, Take(sizeof value).data(), sizeof value);
  } else {
    Check(Parse(Word(), value), "bad number");
  }
  return value;
}

int FieldReader::Int() { return Get<int>(); }

int FieldReader::Int(int least, int most) {
  const int value = Int();
  Check(value >= least && value <= most, "number out of range");
  return value;
}

int FieldReader::Count() {
  const int count = Int();
  // An item takes at least one byte in either encoding, so a count beyond the bytes left must be
  // false.
  Check(count >= 0 && static_cast<std::size_t>(count) <= rest_.size(), "bad count");
  return count;
}

double FieldReader::AnyReal() { return Get<double>(); }

double FieldReader::Real() {
  const double value = AnyReal();
  Check(Fits(value), "number out of range");
  return value;
}

// Braces evaluate from left to right.
Vec3 FieldReader::Point() { return {Real(), Real(), Real()}; }
Interval FieldReader::Range() { return {Real(), Real()}; }

}  // namespace qk
