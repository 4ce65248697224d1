#include "qdkernel/io/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "qdkernel/io/fields.h"

namespace qk {
namespace {

namespace fs = std::filesystem;

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// How many names a new file may try before the folder is taken to be full of them.
constexpr int kNewNamesToTry = 100;

[[noreturn]] void RefuseWithReason(int reason, const char* otherwise) {
  RefuseFile(0, reason != 0 ? std::strerror(reason) : otherwise);
}

// A file of a name that no other has, beside `target`, open for writing: "part.qx.3.new".
std::pair<File, fs::path> NewFileBeside(const fs::path& target) {
  for (int n = 0; n < kNewNamesToTry; ++n) {
    fs::path name = target;
    name += "." + std::to_string(n) + ".new";
    errno = 0;
    // "x" makes it only if no file has the name, so that two writers never share one.
    File file(std::fopen(name.c_str(), "wbx"), &std::fclose);
    if (file) return {std::move(file), name};
    if (errno != EEXIST) RefuseWithReason(errno, "cannot be written");
  }
  RefuseWithReason(EEXIST, "cannot be written");
}

// Gives up the new file, and fails with the reason.
[[noreturn]] void Abandon(File& file, const fs::path& name, int reason) {
  file.reset();
  std::error_code ignored;
  fs::remove(name, ignored);
  RefuseWithReason(reason, "cannot be written");
}

// The file that writing to `path` replaces: the one a symbolic link names, or `path` itself.
fs::path TargetOf(const std::string& path) {
  std::error_code unknown;
  if (!fs::is_symlink(path, unknown)) return path;
  fs::path named = fs::weakly_canonical(path, unknown);
  return unknown ? fs::path(path) : named;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  errno = 0;
  const File file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) RefuseWithReason(errno, "cannot be opened");
  std::string bytes;
  char block[1 << 16];
  while (const std::size_t n = std::fread(block, 1, sizeof block, file.get()))
    bytes.append(block, n);
  // A folder opens, and fails only when it is read.
  if (std::ferror(file.get())) RefuseWithReason(errno, "cannot be read");
  return bytes;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const fs::path target = TargetOf(path);
  auto [file, name] = NewFileBeside(target);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
      std::fflush(file.get()) != 0)
    Abandon(file, name, errno);
  // The last of the bytes may only fail to reach the disk when the file is closed.
  if (std::fclose(file.release()) != 0) Abandon(file, name, errno);
  std::error_code unknown;
  const fs::file_status old = fs::status(target, unknown);
  if (fs::is_regular_file(old)) fs::permissions(name, old.permissions(), unknown);
  if (std::rename(name.c_str(), target.c_str()) != 0) Abandon(file, name, errno);
}

}  // namespace qk
