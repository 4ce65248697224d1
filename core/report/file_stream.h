#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "qk/session.h"

namespace qmr {

// The file of the debug report. Each operation goes through the matching file callback that the
// application has registered with the kernel, or else to a plain file. Nothing is buffered here.
class DebugFileStream {
 public:
  enum class Mode { kRead = 1, kWrite = 2, kAppend = 4 };

  DebugFileStream();
  DebugFileStream(const DebugFileStream&) = delete;
  DebugFileStream& operator=(const DebugFileStream&) = delete;
  // Abandons a stream that is still open.
  ~DebugFileStream();

  // `kind`, `format` and `action` are QK_FILE_ tokens, for the callbacks. Open fails on an open
  // stream.
  bool Open(int kind, int format, const std::string& name, Mode mode);
  bool Write(std::string_view bytes);
  bool Flush();
  bool Close(int action);

 private:
  static constexpr int kNoKey = -987123654;

  bool IsOpen() const { return file_ || key_ != kNoKey; }

  QK_SESSION_frustrum_t frustrum_{};
  std::FILE* file_ = nullptr;
  int kind_ = 0;
  int key_ = kNoKey;  // The application's name for a stream that its callback opened.
};

}  // namespace qmr
