// Real parts. They keep their own licences and so live outside the repository.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qk/types.h"

namespace support {

// The part files of one folder of the collection, as "solids/ball.qx", sorted. None when the
// collection is absent.
std::vector<std::string> ModelsIn(const std::string& folder);

// Where a file of the collection lies.
std::string ModelPath(const std::string& model);

// The path of the first of the files that is not at hand, if one is not.
std::optional<std::string> AbsentModel(const std::vector<std::string>& models);

// These skip the test, naming the path: the first unless all the named files of the collection
// are at hand, the second unless the folder holds some.
#define SKIP_UNLESS_MODELS(...)                                                              \
  if (const std::optional<std::string> absent_model = ::support::AbsentModel({__VA_ARGS__})) \
  GTEST_SKIP() << "the real part " << *absent_model << " is absent" << ::support::kModelsAbsent
#define SKIP_UNLESS_MODELS_IN(folder)      \
  if (::support::ModelsIn(folder).empty()) \
  GTEST_SKIP() << "no real parts in " << ::support::ModelPath(folder) << ::support::kModelsAbsent

inline constexpr const char* kModelsAbsent =
    " (configure with -DQMR_MODELS_DIR=FOLDER to run the tests of the collection there)";

// The bodies of a file of the collection, or the one body of a file that has one. Throws, with the
// path, if the file is absent or refused.
std::vector<QK_BODY_t> ReceiveBodies(const std::string& model);
QK_BODY_t ReceiveModel(const std::string& model);

// What an independent modeller found in a file, summed over its bodies.
struct Reference {
  int bodies = 0, faces = 0, edges = 0, tolerant_edges = 0;
  double largest_precision = 0, area = 0, volume = 0;
  // Faces by surface; in "splines", as they were before their conversion.
  int planes = 0, cylinders = 0, cones = 0, spheres = 0, tori = 0;
};

Reference ReferenceOf(const std::string& model);

// A part file as a string, and back; both throw on failure. Equal texts are equal bodies, which is
// how a test shows that nothing has changed.
std::string TextOf(const std::vector<QK_BODY_t>& bodies);
inline std::string TextOf(QK_BODY_t body) { return TextOf(std::vector{body}); }
std::vector<QK_BODY_t> ReceiveText(const std::string& text);

// A new body from the part file of this one with a solid region more, which no shell bounds.
QK_BODY_t WithEmptyRegion(QK_BODY_t body);

}  // namespace support
