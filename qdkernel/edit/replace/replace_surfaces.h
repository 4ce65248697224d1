// Putting faces on other surfaces, and rebuilding their boundaries; qk/face_change.h has the
// contract. Every local operation comes down to this.
#pragma once

#include <map>
#include <optional>
#include <span>

#include "qdkernel/geom/curve.h"
#include "qdkernel/store/tracking.h"
#include "qdkernel/topol/topology.h"

namespace qk {

struct Replacement {
  Face face;
  SurfaceEntity surface;
  bool sense;
};

// An edge that has a wish is worked out afresh even if it is sound, unless it is held or the curve
// wished for is the exact one that it has.
struct EdgeWish {
  CurvePtr curve = nullptr;  // where it should run
  bool binding = false;      // it runs there, rather than where its faces meet nearby
  double tolerance = 0;      // the most that its precision may become; 0 for the call's
  bool held = false;         // it stays where it is
};

struct VertexWish {
  std::optional<Vec3> position = std::nullopt;
  double tolerance = 0;
  bool held = false;
};

struct ReplaceOptions {
  double tolerance;
  std::map<Edge, EdgeWish> edges = {};
  std::map<Vertex, VertexWish> vertices = {};
  bool lenient = false;  // nothing is intersected or moved
  bool merge = false;
  bool find_clashes = false;
};

struct ReplaceResult : LocalResult {
  Tracking tracking;
  std::vector<Vertex> grown_vertices;

  bool changed_model() const {
    return status == QK_local_ok || status == QK_local_faulty_faces ||
           status == QK_local_clashing_faces;
  }
};

// The faces are of one body, and each is listed once.
ReplaceResult ReplaceSurfaces(std::span<const Replacement> replacements,
                              const ReplaceOptions& options);

}  // namespace qk
