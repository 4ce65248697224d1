#pragma once

#include "tests/support/builders.h"

namespace support {

using Outline = std::vector<QK_UV_t>;

// A sheet in z = 0 with a face for each counter-clockwise outline, in order. Equal corners are one
// vertex, and faces that have two corners in a row in common share the edge between them. With
// `one_plane` all faces lie on the same surface.
inline Tag MakeFlatSheet(const std::vector<Outline>& outlines, bool one_plane = false) {
  BodyBuilder builder;
  std::map<std::pair<double, double>, int> vertex_at;
  const Tag shared_plane = one_plane ? MakePlane(FrameAt({0, 0, 0})) : 0;
  for (const Outline& outline : outlines) {
    std::vector<int> vertices;
    for (const auto& [x, y] : outline) {
      const auto [entry, is_new] = vertex_at.try_emplace({x, y});
      if (is_new) entry->second = builder.AddVertex({x, y, 0});
      vertices.push_back(entry->second);
    }
    builder.AddFace(one_plane ? shared_plane : MakePlane(FrameAt({0, 0, 0})), true,
                    {builder.Through(vertices)});
  }
  return builder.Build(/*solid=*/false);
}

}  // namespace support
