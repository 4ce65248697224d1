#include "tests/support/models.h"

#include <algorithm>
#include <filesystem>

namespace support {

std::vector<std::string> ModelsIn(const std::string& folder) {
  std::vector<std::string> models;
  std::error_code absent;
  for (const auto& file : std::filesystem::directory_iterator(ModelPath(folder), absent)) {
    if (file.path().extension() == ".qx") models.push_back(folder / file.path().filename());
  }
  std::ranges::sort(models);
  return models;
}

std::string ModelPath(const std::string& model) { return QMR_MODELS_DIR "/" + model; }

}  // namespace support
