// Pieces of a periodic split that come out only a few tolerances wide.
#include <cmath>
#include <set>
#include <vector>

#include "core/algo/edge/small_faces.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/features/slivers/sliver_face_record.h"
#include "core/features/slivers/sliver_removal.h"
#include "core/frame/rollback.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/surf.h"
#include "core/math/periodic.h"
#include "core/math/resolution.h"
#include "core/preprocess/periodic_face_splitter.h"
#include "core/qd/qd_face.h"
#include "qk/precision.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A scale below this is a pole or an apex.
constexpr double kNoScale = 1e-8;
// A piece is narrow when it is at most this many tolerances wide at its least scale.
constexpr double kNarrowWidth = 100;
// Below this many tolerances a piece is a sliver candidate.
constexpr double kSliverWidth = 0.9;
// Below this many tolerances at its greatest scale a piece needs no set of edges to reset.
constexpr double kAloneWidth = 2.1;
// Sliver tests, as multiples of the tolerance.
constexpr double kSliverTest = 1.2;
constexpr double kWideSliverTest = 2.5;
// The edges of a narrow piece are reset to just under half a small tolerance, so that the balls of
// their vertices stay clear of each other, and to a fixed precision under a larger one.
constexpr double kSmallTolerance = 1e-7;
constexpr double kUnderHalfTolerance = 0.4999;
constexpr double kNarrowEdgePrecision = 5e-8;
// The optimiser's behaviour of the releases up to 27.0, which keeps a sliver's edges as they were
// made.
constexpr int kEdgeOptimiseUpdate27 = 25640;

UVBox BoxOf(const double b[4]) { return {b[0], b[1], b[2], b[3]}; }

struct Widths {
  double least_u, greatest_u, least_v, greatest_v;
  bool at_pole;
};

// The widths of the box in tolerances, at the least and the greatest scale of each parameter.
bool WidthsOf(Tag surf, const UVBox& box, double tolerance, Widths& widths) {
  Interval u_scale, v_scale;
  if (Surf::AskParamScales(surf, box, u_scale, v_scale)) return false;
  const double du = box.high.u - box.low.u, dv = box.high.v - box.low.v;
  widths = {du * u_scale.low / tolerance, du * u_scale.high / tolerance,
            dv * v_scale.low / tolerance, dv * v_scale.high / tolerance,
            u_scale.low < kNoScale || v_scale.low < kNoScale};
  return true;
}

// Resets the edge precisions of a narrow piece below the tolerance, with or without the set of
// edges of all the pieces to keep to.
void ResetEdges(Tag face, double precision, const std::set<Tag>* only) {
  ResetFaceEdgePrecisions(face, precision, true, true, only);
}

}  // namespace

bool PeriodicFaceSplitter::PieceIntervals(const double face_range[2], const double surf_range[2],
                                          bool seam_split, bool mid_split, int& count,
                                          double intervals[3][2]) {
  double f0 = face_range[0], f1 = face_range[1];
  const double s0 = surf_range[0], s1 = surf_range[1];
  const double period = s1 - s0, mid = (s0 + s1) * 0.5;
  count = 0;
  const auto add = [&](double low, double high) {
    intervals[count][0] = low, intervals[count][1] = high, ++count;
  };
  if (!seam_split && !mid_split) {
    add(f0, f1);
    return true;
  }
  ShiftIntervalIntoPeriod(s0 - kParamResolution, s1 - kParamResolution, f0, f1);
  const bool full = std::abs(f1 - f0 - period) < kParamResolution;
  if (seam_split && mid_split && full) {
    add(s0, mid), add(mid, s1);
  } else if (seam_split && mid_split) {
    const double a = f0 <= mid ? mid : s1, b = f0 <= mid ? s1 : mid + period;
    add(f0, a), add(a, b), add(b, f1);
  } else if (seam_split && full) {
    add(s0, s1);
  } else if (seam_split) {
    add(f0, s1), add(s1, f1);
  } else {
    const double m = f0 > mid ? mid + period : mid;
    add(f0, m), add(m, f1);
  }
  return true;
}

bool PeriodicFaceSplitter::NarrowPieceBoxes(Tag surface, const double face_box[4],
                                            const double surf_box[4], const bool u_splits[2],
                                            const bool v_splits[2], double tolerance, int& count,
                                            double boxes[][4]) {
  count = 0;
  int n_u = 0, n_v = 0;
  double u[3][2], v[3][2];
  const double face_u[2] = {face_box[0], face_box[2]}, surf_u[2] = {surf_box[0], surf_box[2]};
  const double face_v[2] = {face_box[1], face_box[3]}, surf_v[2] = {surf_box[1], surf_box[3]};
  PieceIntervals(face_u, surf_u, u_splits[0], u_splits[1], n_u, u);
  PieceIntervals(face_v, surf_v, v_splits[0], v_splits[1], n_v, v);
  if (n_u <= 1 && n_v <= 1) return true;

  Interval u_scale, v_scale;
  if (Surf::AskParamScales(surface, BoxOf(face_box), u_scale, v_scale)) return false;
  const auto narrow = [&](const double interval[2], double least_scale) {
    return std::abs(tolerance) >= kLinearResolution &&
           (interval[1] - interval[0]) * least_scale / tolerance <= kNarrowWidth;
  };
  for (int i = 0; i < n_u; ++i) {
    for (int j = 0; j < n_v; ++j) {
      if (!narrow(u[i], u_scale.low) && !narrow(v[j], v_scale.low)) continue;
      double* box = boxes[count++];
      box[0] = u[i][0], box[1] = v[j][0], box[2] = u[i][1], box[3] = v[j][1];
    }
  }
  return true;
}

bool PeriodicFaceSplitter::CountNarrowPieces(Tag face, Tag surface, const double face_box[4],
                                             const double surf_box[4], const bool u_splits[2],
                                             const bool v_splits[2], double tolerance,
                                             int& narrow) {
  narrow = 0;
  if (!(u_splits[0] || u_splits[1] || v_splits[0] || v_splits[1]) ||
      std::abs(tolerance) < kLinearResolution)
    return true;
  int count = 0;
  double boxes[9][4];
  if (!NarrowPieceBoxes(surface, face_box, surf_box, u_splits, v_splits, tolerance, count, boxes))
    return false;
  bool reset_once = false;
  for (int i = 0; i < count; ++i) {
    Widths w{};
    if (!WidthsOf(surface, BoxOf(boxes[i]), tolerance, w)) break;
    if (w.at_pole) {
      ++narrow;
    } else if (w.least_u <= kNarrowWidth || w.least_v <= kNarrowWidth) {
      if (w.greatest_u < kSliverWidth || w.greatest_v < kSliverWidth) {
        // Edges of such a thin piece can only be made precise from the start.
        if (!reset_once) {
          reset_once = true;
          if (!ResetFaceEdgePrecisions(face, tolerance, true, false)) ++narrow;
        }
      } else {
        ++narrow;
      }
    }
  }
  return true;
}

bool PeriodicFaceSplitter::FixNarrowPieces(const std::vector<Tag>& pieces, Tag surface,
                                           double tolerance) {
  const double precision =
      tolerance < kSmallTolerance ? kUnderHalfTolerance * tolerance : kNarrowEdgePrecision;
  std::set<Tag> all_edges;
  const std::set<Tag>* only = &all_edges;
  for (Tag piece : pieces)
    if (Face::AskEdgeSet(piece, all_edges, true)) only = nullptr;

  bool all_asked = true;
  for (Tag piece : pieces) {
    UVBox box;
    if (Face::FindUvBox(piece, box)) {
      all_asked = false;
      continue;
    }
    if (std::abs(tolerance) < kLinearResolution) continue;
    Widths w{};
    if (!WidthsOf(surface, box, tolerance, w)) {
      all_asked = false;
      continue;
    }
    const QD_Face face(piece);
    double width = 0;
    const auto remove_sliver = [&] {
      bool removed = false;
      return face.IsSliver(kSliverTest * tolerance, width) &&
             RemoveSliverPiece(piece, kSliverTest * tolerance, removed) && removed;
    };

    if (w.at_pole) {
      if (!face.IsSliver(kWideSliverTest * tolerance, width)) continue;
      const double wide_width = width;
      if (remove_sliver()) continue;
      if (face.IsSliver(kSliverTest * tolerance, width) || 2 * tolerance > wide_width) {
        ResetEdges(piece, precision, nullptr);
      } else {
        ResetEdges(piece, precision, only);
      }
      continue;
    }
    if (w.least_u > kNarrowWidth && w.least_v > kNarrowWidth) continue;
    if (w.least_u < kSliverWidth || w.least_v < kSliverWidth) {
      if (!remove_sliver()) ResetEdges(piece, precision, nullptr);
    } else if (w.greatest_u < kAloneWidth || w.greatest_v < kAloneWidth) {
      ResetEdges(piece, precision, nullptr);
    } else {
      ResetEdges(piece, precision, only);
    }
  }
  return all_asked;
}

bool PeriodicFaceSplitter::RemoveSliverPiece(Tag face, double tolerance, bool& removed) {
  removed = false;
  ScopedMark mark;
  std::vector<Tag> edges;
  bool ok =
      RemoveSliver(SliverFaceRecord(
                       face, tolerance, version_,
                       {.check_spokes = true, .retrim_edges = false, .try_chain_collapse = true}),
                   edges) == 0;
  for (auto it = edges.begin(); ok && it != edges.end(); ++it) {
    QK_EDGE_optimise_o_t options = QK_EDGE_optimise_o_default();
    options.update = kEdgeOptimiseUpdate27;
    int status = 0;
    double reached = 0;
    ok = Edge::SetPrecision(*it, kSliverTest * tolerance, true) == 0 &&
         QK_EDGE_optimise(*it, &options, &status, &reached) == 0 &&
         status == QK_EDGE_optimise_success;
  }
  if (ok) {
    for (Tag edge : edges) {
      Tag vertices[2] = {kNullTag, kNullTag};
      if (Edge::AskVertices(edge, vertices)) continue;
      for (Tag vertex : vertices)
        if (vertex) RepairEntityGeometry(vertex, 2 * tolerance);
    }
    mark.Keep();
  }
  removed = ok;
  return true;
}

}  // namespace qmr
