// take_apart IN.qx OUT.qx [SEED]: writes each face of the solids of a part file as a sheet of its
// own, shuffled by the seed and with every third turned over, as an exchange file might bring them.
// Exits 3, writing nothing, when the file holds no solid.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "qdkernel.h"
#include "tests/tools/kernel_calls.h"

namespace {

constexpr int kNoSolid = 3;

using tools::Tags;
using tools::Take;

void Check(QK_ERROR_code_t code, const char* what) { tools::Check(code, "take_apart", what); }

Tags FacesOfSolids(const Tags& bodies) {
  Tags faces;
  for (const QK_BODY_t body : bodies) {
    int type = 0;
    Check(QK_BODY_ask_type(body, &type), "asking a body's type");
    if (type != QK_BODY_type_solid) continue;
    int count = 0;
    QK_FACE_t* array = nullptr;
    Check(QK_BODY_ask_faces(body, &count, &array), "asking a body's faces");
    const Tags own = Take(count, array);
    faces.insert(faces.end(), own.begin(), own.end());
  }
  return faces;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs("usage: take_apart IN.qx OUT.qx [SEED]\n", stderr);
    return 2;
  }
  const unsigned seed = argc == 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1;
  Check(QK_SESSION_start(nullptr), "starting the session");
  int n_parts = 0;
  QK_PART_t* parts = nullptr;
  Check(QK_PART_receive(argv[1], &n_parts, &parts), "reading the part file");
  Tags faces = FacesOfSolids(Take(n_parts, parts));
  if (faces.empty()) {
    QK_SESSION_stop();
    return kNoSolid;
  }
  std::ranges::shuffle(faces, std::mt19937(seed));
  Tags sheets;
  for (const QK_FACE_t face : faces) {
    Check(QK_FACE_make_sheet_body(1, &face, &sheets.emplace_back()), "copying a face");
    if (sheets.size() % 3 == 0)
      Check(QK_BODY_reverse_orientation(sheets.back()), "turning a sheet over");
  }
  Check(QK_PART_transmit(static_cast<int>(sheets.size()), sheets.data(), argv[2], nullptr),
        "writing the sheets");
  QK_SESSION_stop();
  return EXIT_SUCCESS;
}
