// Part files on disk, read and written whole. A failure is QK_ERROR_bad_file with the system's
// reason ("No space left on device") as the error record's detail.
#pragma once

#include <string>
#include <string_view>

namespace qk {

// The bytes of the file.
std::string ReadWholeFile(const std::string& path);

// Writes the bytes to a new file in the folder of `path` and renames it over `path` only when all
// of them are written, so that no reader sees part of a file. A failure leaves the file that was
// there as it was, and no other. A file that is replaced keeps its permissions; a symbolic link
// is followed, and the file it names is replaced.
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace qk
