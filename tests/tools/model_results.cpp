// model_results FILE...: for each part file, one line of what the kernel makes of it: the faults
// that the check finds without and with face pairs, the facets at 1e-5 (their count and a digest
// of their points), and a digest of the transmitted text of the bodies that sewing gives back at
// 1e-5 from the solids' faces taken apart (or, for a file of sheets, from the sheets themselves).
// Two builds that print the same lines give the same results, so a change that is meant only to
// be faster is shown to be so by comparing their output.
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "qdkernel.h"
#include "tests/support/models.h"
#include "tests/support/sheets.h"

namespace support {
namespace {

constexpr double kTolerance = 1e-5;

// A 64-bit FNV-1a digest: enough to tell two texts apart, short enough for one line.
class Digest {
 public:
  void Add(std::string_view bytes) {
    for (const unsigned char byte : bytes) value_ = (value_ ^ byte) * 0x100000001b3ull;
  }
  template <class T>
  void AddValue(const T& value) {
    Add({reinterpret_cast<const char*>(&value), sizeof value});
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value_);
    return text;
  }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
};

// The faults of each body, as "state:entity:entity" with a digest of their positions.
std::string FaultsOf(const Tags& bodies, int face_face) {
  QK_BODY_check_o_t options = QK_BODY_check_o_default();
  options.face_face = face_face;
  options.max_faults = 1 << 30;
  std::string list;
  Digest positions;
  for (const Tag body : bodies) {
    int count = 0;
    QK_check_fault_t* faults = nullptr;
    const QK_ERROR_code_t code = QK_BODY_check(body, &options, &count, &faults);
    list += "[" + std::to_string(code);
    for (int i = 0; i < count; ++i) {
      list += " " + std::to_string(faults[i].state) + ":" + std::to_string(faults[i].entity_1) +
              ":" + std::to_string(faults[i].entity_2);
      positions.AddValue(faults[i].position);
    }
    list += "]";
    if (faults) QK_MEMORY_free(faults);
  }
  return list + " " + positions.Hex();
}

std::string FacetsOf(const Tags& bodies) {
  QK_TOPOL_facet_o_t options = QK_TOPOL_facet_o_default();
  options.limits.chord_tolerance = {QK_LOGICAL_true, kTolerance};
  options.limits.surface_tolerance = {QK_LOGICAL_true, kTolerance};
  QK_TOPOL_facet_r_t facets{};
  const QK_ERROR_code_t code = QK_TOPOL_facet(static_cast<int>(bodies.size()), bodies.data(),
                                              nullptr, &options, &facets);
  Digest points;
  for (int i = 0; i < facets.n_points; ++i) points.AddValue(facets.points[i]);
  for (int i = 0; i < facets.n_fins; ++i) points.AddValue(facets.fin_vertex[i]);
  const std::string line = std::to_string(code) + " " + std::to_string(facets.n_fins / 3) + " " +
                           std::to_string(facets.n_points) + " " + points.Hex();
  QK_TOPOL_facet_r_f(&facets);
  return line;
}

std::string SewnOf(const Tags& bodies) {
  Tags sheets;
  for (const Tag body : bodies) {
    if (BodyTypeOf(body) == QK_BODY_type_solid) {
      const Tags apart = TakeApart(body);
      sheets.insert(sheets.end(), apart.begin(), apart.end());
    } else if (BodyTypeOf(body) == QK_BODY_type_sheet) {
      sheets.push_back(body);
    }
  }
  int n_sewn = 0, n_unsewn = 0, n_problems = 0;
  QK_BODY_t *sewn = nullptr, *unsewn = nullptr;
  QK_BODY_sew_problem_t* problems = nullptr;
  const QK_ERROR_code_t code =
      QK_BODY_sew_bodies(static_cast<int>(sheets.size()), sheets.data(), kTolerance, nullptr,
                         &n_sewn, &sewn, &n_unsewn, &unsewn, &n_problems, &problems);
  Digest text;
  if (code == QK_ERROR_none) {
    try {
      text.Add(TextOf(Tags(sewn, sewn + n_sewn)));
      text.Add(TextOf(Tags(unsewn, unsewn + n_unsewn)));
    } catch (const std::exception& error) {
      text.Add(error.what());
    }
  }
  for (QK_BODY_t* array : {sewn, unsewn}) {
    if (array) QK_MEMORY_free(array);
  }
  if (problems) QK_MEMORY_free(problems);
  return std::to_string(code) + " " + std::to_string(n_sewn) + " " + std::to_string(n_unsewn) +
         " " + std::to_string(n_problems) + " " + text.Hex();
}

// Each measure starts from the file, in a new session, so that none sees what another did.
template <class Measure>
std::string FromFile(const char* path, const Measure& measure) {
  QK_SESSION_start(nullptr);
  int count = 0;
  QK_PART_t* parts = nullptr;
  std::string line = "unreadable";
  if (QK_PART_receive(path, &count, &parts) == QK_ERROR_none) {
    line = measure(Tags(parts, parts + count));
    QK_MEMORY_free(parts);
  }
  QK_SESSION_stop();
  return line;
}

}  // namespace
}  // namespace support

int main(int argc, char** argv) {
  using namespace support;
  for (int i = 1; i < argc; ++i) {
    const char* path = argv[i];
    const std::string lines[] = {
        FromFile(path, [](const Tags& bodies) { return FaultsOf(bodies, QK_check_face_face_no); }),
        FromFile(path, [](const Tags& bodies) { return FaultsOf(bodies, QK_check_face_face_yes); }),
        FromFile(path, FacetsOf), FromFile(path, SewnOf)};
    std::printf("%s\tcheck %s\tpairs %s\tfacets %s\tsewn %s\n", path, lines[0].c_str(),
                lines[1].c_str(), lines[2].c_str(), lines[3].c_str());
    std::fflush(stdout);
  }
  return 0;
}
