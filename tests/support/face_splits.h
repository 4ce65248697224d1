#pragma once

#include "qk/imprint.h"
#include "tests/support/inquiries.h"

namespace support {

// Cuts the face where the parameter of a QK_direction_ has that value. Returns the new faces.
inline Tags SplitFace(Tag face, int direction, double parameter) {
  int n_edges = 0, n_faces = 0;
  Tag *edges = nullptr, *faces = nullptr;
  EXPECT_OK(QK_FACE_split_at_param(face, parameter, direction, nullptr, &n_edges, &edges, &n_faces,
                                   &faces));
  Take(n_edges, edges);
  return Take(n_faces, faces);
}

}  // namespace support
