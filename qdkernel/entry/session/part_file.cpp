#include "qdkernel/io/part_file.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/io/whole_file.h"
#include "qk/part.h"

using namespace qk;

namespace {

std::string FileOf(int n_parts, const QK_PART_t* parts, const QK_PART_transmit_o_t* options) {
  const int format = OptionsOr(options, QK_PART_transmit_o_default()).transmit_format;
  Require(format == QK_transmit_format_text || format == QK_transmit_format_binary,
          QK_ERROR_bad_option);
  return Transmit(Args<Body>(n_parts, parts),
                  format == QK_transmit_format_text ? Encoding::kText : Encoding::kBinary);
}

}  // namespace

QK_ERROR_code_t QK_PART_transmit_b(int n_parts, const QK_PART_t* parts,
                                   const QK_PART_transmit_o_t* options, QK_MEMORY_block_t* chain) {
  return Entry(__func__, [&] {
    const std::string bytes = FileOf(n_parts, parts, options);
    Pointee(chain) = {nullptr, bytes.size(), ArrayForCaller<char>(bytes)};
  });
}

QK_ERROR_code_t QK_PART_transmit(int n_parts, const QK_PART_t* parts, const char* path,
                                 const QK_PART_transmit_o_t* options) {
  return Entry(__func__, [&] {
    RequirePointers(path);
    WriteWholeFile(path, FileOf(n_parts, parts, options));
  });
}

QK_ERROR_code_t QK_PART_receive_b(const QK_MEMORY_block_t* chain, int* n_parts, QK_PART_t** parts) {
  return Entry(__func__, [&] {
    RequirePointers(chain, n_parts);
    std::string bytes;
    for (const QK_MEMORY_block_t* block = chain; block; block = block->next) {
      if (block->n_bytes > 0) bytes.append(&Pointee(block->bytes), block->n_bytes);
    }
    HandBack(Receive(bytes), n_parts, parts);
  });
}

QK_ERROR_code_t QK_PART_receive(const char* path, int* n_parts, QK_PART_t** parts) {
  return Entry(__func__, [&] {
    RequirePointers(path, n_parts);
    HandBack(Receive(ReadWholeFile(path)), n_parts, parts);
  });
}
