// References to entities, and the parts that are transmitted into the report.
#include <map>

#include "core/kernel/memory.h"
#include "core/report/debug_report.h"
#include "core/report/elements.h"
#include "core/report/xml_writer.h"
#include "qk/part.h"

namespace qmr {
namespace {

// The number of each part that the report has referred to.
std::map<Tag, int>& PartRegistry() {
  static std::map<Tag, int> numbers;
  return numbers;
}

// Empty when the kernel cannot transmit the part. However that fails, the report must go on.
std::string TransmitPart(Tag part, bool binary) {
  std::string bytes;
  DropExceptions([&] {
    QK_PART_transmit_o_t options = QK_PART_transmit_o_default();
    options.transmit_format = binary ? QK_transmit_format_binary : QK_transmit_format_text;
    KernelResult<QK_MEMORY_block_t, QK_MEMORY_block_f> chain;
    if (QK_PART_transmit_b(1, &part, &options, &chain) || !chain.bytes) return;
    for (const QK_MEMORY_block_t* block = &chain; block; block = block->next) {
      if (block->bytes) bytes.append(block->bytes, block->n_bytes);
    }
  });
  return bytes;
}

void WritePartData(XmlReportWriter& writer, Tag part, bool binary) {
  constexpr size_t kPieceSize = 720;
  const std::string bytes = TransmitPart(part, binary);
  for (size_t start = 0; start < bytes.size(); start += kPieceSize) {
    writer.WriteBase64(std::string_view(bytes).substr(start, kPieceSize));
  }
}

bool WriteProductData(XmlReportWriter& writer, Tag part, int rep) {
  const std::string number = std::to_string(rep);
  const bool opened =
      writer.WriteProductDataHeader() &&
      writer.OpenElement("vrt:Representation",
                         {{"id", "Rep" + number}, {"name", "Debug" + number}, {"format", "QX"}}) &&
      writer.OpenElement("vrt:QXRep", {{"id", "QX" + number}}) &&
      writer.OpenElement("vrt:UserData", {{"id", "UD" + number}}) &&
      writer.OpenElement("vrt:UserValue", {{"title", "encoding"}, {"value", "base64"}},
                         /*empty=*/true) &&
      writer.EndElement("vrt:UserData") && writer.OpenElement("vrt:QXData");
  if (!opened) return false;
  // A part that the kernel cannot transmit gets empty data, and its elements are closed all the
  // same: left open, they would make the rest of the report unreadable.
  WritePartData(writer, part, IsBinaryPartsRequested());
  return writer.EndElement("vrt:QXData", /*on_new_line=*/false) && writer.EndElement("vrt:QXRep") &&
         writer.EndElement("vrt:Representation") && writer.EndElement("vrt:VRTXML");
}

}  // namespace

void serial_qx_part::Write(XmlReportWriter& writer) const {
  if (part_ == kNullTag) {
    writer.WriteFileElement(0, 0, class_name_, orphan_, /*empty=*/true);
    return;
  }
  // Every part that is entered takes a number of its own, even when writing it failed: handing
  // that number on to the next part would give two parts one representation.
  const auto [entry, is_new] = PartRegistry().emplace(part_, Count(PartRegistry()) + 1);
  const bool with_data = is_new && transmit_ == Transmit::kYes;
  const bool opened =
      writer.WriteFileElement(entry->second, node_id_, class_name_, orphan_, /*empty=*/!with_data);
  if (with_data && opened && WriteProductData(writer, part_, entry->second))
    writer.EndElement("File");
}

void ResetPartRegistry() { PartRegistry().clear(); }

}  // namespace qmr
