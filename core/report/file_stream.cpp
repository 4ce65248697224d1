#include "core/report/file_stream.h"

#include <utility>

#include "core/frame/protected_frame.h"

namespace qmr {

DebugFileStream::DebugFileStream() { QK_SESSION_ask_frustrum(&frustrum_); }

DebugFileStream::~DebugFileStream() {
  if (IsOpen()) DropExceptions([&] { Close(QK_FILE_close_abandon); });
}

bool DebugFileStream::Open(int kind, int format, const std::string& name, Mode mode) {
  if (IsOpen()) return false;
  kind_ = kind;
  const int name_length = static_cast<int>(name.size());
  int status = 0;
  if (mode != Mode::kRead && frustrum_.open_write) {
    const int header_length = 0;
    frustrum_.open_write(&kind_, &format, name.c_str(), &name_length, "", &header_length, &key_,
                         &status);
  } else if (mode == Mode::kRead && frustrum_.open_read) {
    const int skip_header = 1;
    frustrum_.open_read(&kind_, &format, name.c_str(), &name_length, &skip_header, &key_, &status);
  } else {
    file_ = std::fopen(name.c_str(), mode == Mode::kRead ? "r" : mode == Mode::kWrite ? "w" : "a");
    return file_ != nullptr;
  }
  if (status != 0) key_ = kNoKey;
  return status == 0;
}

bool DebugFileStream::Write(std::string_view bytes) {
  if (bytes.empty()) return true;
  // A short write loses the rest of the text, so it fails like one that wrote nothing.
  if (!frustrum_.write)
    return file_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  if (key_ == kNoKey) return false;
  const int n_bytes = static_cast<int>(bytes.size());
  int status = 0;
  frustrum_.write(&kind_, &key_, &n_bytes, bytes.data(), &status);
  return status == 0;
}

bool DebugFileStream::Flush() { return frustrum_.write || (file_ && std::fflush(file_) == 0); }

bool DebugFileStream::Close(int action) {
  // A file of our own is closed by us even when the application has a close callback: the
  // callback would be handed no key and the file would stay open.
  if (file_) return std::fclose(std::exchange(file_, nullptr)) == 0;
  if (!frustrum_.close) return false;
  int status = 0;
  frustrum_.close(&kind_, &key_, &action, &status);
  if (status == 0) key_ = kNoKey;
  return status == 0;
}

}  // namespace qmr
