/*
 * Finds, reads and writes part files for the tests. Files and strings are received through one
 * template, which turns a kernel error into an exception with the kernel's own account of it.
 * Absent files are reported quietly by ModelsIn and AbsentModel, so that a test can skip before it
 * tries to receive anything.
 */
#include "tests/support/models.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "qk/part.h"
#include "qk/thread.h"

namespace support {
namespace {

void ThrowIfFailed(QK_ERROR_code_t code) {
  if (code == 0) return;
  QK_LOGICAL_t was_error = QK_LOGICAL_false;
  QK_ERROR_sf_t error{};
  QK_THREAD_ask_last_error(&was_error, &error);
  throw std::runtime_error(std::string(error.function) + ": " + error.code_token + " at line " +
                           std::to_string(error.line) + ": " + error.detail);
}

template <class Receiver, class Source>
std::vector<QK_BODY_t> Received(Receiver receive, Source source) {
  int n_parts = 0;
  QK_PART_t* parts = nullptr;
  ThrowIfFailed(receive(source, &n_parts, &parts));
  const std::vector<QK_BODY_t> bodies(parts, parts + n_parts);
  QK_MEMORY_free(parts);
  return bodies;
}

}  // namespace

std::vector<std::string> ModelsIn(const std::string& folder) {
  std::vector<std::string> models;
  // Given an error code to fill, the iterator over an absent folder is simply empty instead of
  // throwing.
  std::error_code absent;
  for (const auto& file : std::filesystem::directory_iterator(ModelPath(folder), absent)) {
    if (file.path().extension() == ".qx") models.push_back(folder / file.path().filename());
  }
  std::ranges::sort(models);
  return models;
}

std::string ModelPath(const std::string& model) { return QMR_MODELS_DIR "/" + model; }

std::optional<std::string> AbsentModel(const std::vector<std::string>& models) {
  for (const std::string& model : models) {
    std::error_code unknown;
    if (!std::filesystem::is_regular_file(ModelPath(model), unknown)) return ModelPath(model);
  }
  return std::nullopt;
}

std::vector<QK_BODY_t> ReceiveBodies(const std::string& model) {
  const std::string path = ModelPath(model);
  try {
    return Received(QK_PART_receive, path.c_str());
  } catch (const std::runtime_error& refusal) {
    throw std::runtime_error(path + ": " + refusal.what());
  }
}

QK_BODY_t ReceiveModel(const std::string& model) { return ReceiveBodies(model).at(0); }

Reference ReferenceOf(const std::string& model) {
  std::ifstream table(ModelPath("reference.tsv"));
  for (std::string row; std::getline(table, row);) {
    // The tab belongs to the match, so that "ball.qx" does not pick up a row for "ball.qx2".
    if (!row.starts_with(model + '\t')) continue;
    std::istringstream fields(row.substr(model.size()));
    const auto next = [&] {
      std::string field;
      fields >> field;
      return std::atof(field.c_str());
    };
    const auto count = [&] { return static_cast<int>(next()); };
    // Elements in braces are evaluated from left to right, so each call reads the next column, in
    // the order of the fields of Reference. A column missing at the end of the row reads as 0.
    return {count(), count(), count(), count(), next(),  next(),
            next(),  count(), count(), count(), count(), count()};
  }
  throw std::runtime_error("no reference for " + model);
}

std::string TextOf(const std::vector<QK_BODY_t>& bodies) {
  QK_MEMORY_block_t chain{};
  ThrowIfFailed(
      QK_PART_transmit_b(static_cast<int>(bodies.size()), bodies.data(), nullptr, &chain));
  std::string text;
  // The text can be spread over several linked blocks, of which `chain` is the first, so they are
  // joined before the chain is freed.
  for (const QK_MEMORY_block_t* block = &chain; block; block = block->next) {
    text.append(block->bytes, block->n_bytes);
  }
  QK_MEMORY_block_f(&chain);
  return text;
}

std::vector<QK_BODY_t> ReceiveText(const std::string& text) {
  // The block points into `text` without copying it, so the string has to stay unchanged until the
  // call returns.
  const QK_MEMORY_block_t chain{nullptr, text.size(), text.data()};
  return Received(QK_PART_receive_b, &chain);
}

QK_BODY_t WithEmptyRegion(QK_BODY_t body) {
  // The new row goes in right after the line break that precedes the identifiers, which keeps the
  // lines on both sides whole.
  std::string text = TextOf(body);
  // Regions come last but for the identifiers, and nothing refers to this one.
  text.insert(text.find("\nidentifiers ") + 1, "region 999999 1\n");
  return ReceiveText(text).at(0);
}

}  // namespace support
