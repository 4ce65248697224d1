// The fields of a part file, in text or in binary; see docs/part-format.md.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "qdkernel/geom/vector.h"

namespace qk {

enum class Encoding { kText, kBinary };

// Whether a file can hold the number as a length or a parameter.
bool Fits(double value);

class FieldWriter {
 public:
  // Starts with the file's first line.
  explicit FieldWriter(Encoding encoding);

  FieldWriter& Word(std::string_view word);
  FieldWriter& Sense(bool sense) { return Word(sense ? "+" : "-"); }
  FieldWriter& String(std::string_view text);
  FieldWriter& Count(std::size_t count) { return *this << static_cast<int>(count); }
  FieldWriter& operator<<(int value);
  // Refuses a number that does not Fit, as QK_ERROR_unsupported: no file could give it back.
  FieldWriter& operator<<(double value);
  // Any number, as FieldReader::AnyReal reads it.
  FieldWriter& AnyReal(double value);
  FieldWriter& operator<<(const Vec3& p) { return *this << p.x << p.y << p.z; }
  FieldWriter& operator<<(const Frame& f) { return *this << f.location << f.axis << f.ref; }
  FieldWriter& operator<<(Interval i) { return *this << i.low << i.high; }
  void EndRecord();

  // Adds the last line, and gives up the whole file.
  std::string Finish();

 private:
  template <class Number>
  void Put(Number value);

  bool binary_;
  std::string bytes_;
};

// Every function refuses what it cannot read as a bad file, with the line's number.
class FieldReader {
 public:
  // Reads the first line, which tells the encoding.
  explicit FieldReader(std::string_view bytes);

  // Moves to the next record and returns its word, or an empty one after the last record. All the
  // fields of the record before must have been read.
  std::string_view NextRecord();

  std::string_view Word();
  bool Sense();
  std::string String();
  int Int();
  int Int(int least, int most);
  bool Flag() { return Int(0, 1) != 0; }
  // A count that the rest of the file can bear out, so that it is safe to allocate for.
  int Count();
  // Any double at all.
  double AnyReal();
  // One that Fits.
  double Real();
  Vec3 Point();
  Interval Range();

  // In a binary file, each record counts as a line.
  int line() const { return line_; }
  void Check(bool condition, const char* complaint) const;

 private:
  void SkipBlanks();
  void SkipEmptyLines();
  void EndRecord();
  std::string_view Take(std::size_t n_bytes);
  template <class Number>
  Number Get();

  std::string_view rest_;
  bool binary_ = false;
  int line_ = 1;
};

// `complaint` must be a literal of at most 31 characters.
[[noreturn]] void RefuseFile(int line, const char* complaint);

}  // namespace qk
