// Ring, small and singular edges.
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/algo/query/lengths.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/surf.h"
#include "core/math/resolution.h"
#include "core/preprocess/fault_watch.h"
#include "core/preprocess/preprocess_operations.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The preset of a length that could not be found, which counts as long.
constexpr double kUnknownLength = 1e6;
constexpr int kChordSamples = 5;
// How far a vertex may be moved to meet its edges again after a collapse.
constexpr double kCollapseRepair = 1e-4;

bool IsLengthZeroCode(int code) {
  return code == QK_ERROR_empty_interval || code == QK_ERROR_zero_length;
}

// The length of the edge, or nothing when the edge is to be left alone. One whose curve cannot be
// asked counts as of no length only when the kernel says that it has none, or its ends lie closer
// than `min_length`; any other is left alone, whatever its length. A short edge is collapsed, so
// taking every edge without a curve as short would pull together the far ends of a long one whose
// curve is merely missing, and wreck its faces.
std::optional<double> EdgeLength(Tag edge, double min_length) {
  Tag curve = kNullTag;
  Interval interval;
  if (const int code = Edge::AskCurveAndInterval(edge, curve, interval)) {
    if (IsLengthZeroCode(code)) return 0.0;
    double gap = 0;
    if (EdgeVertexGap(edge, gap) == 0 && gap < min_length) return 0.0;
    return std::nullopt;
  }
  double length = kUnknownLength;
  if (const int code = Curve::FindLength(curve, interval, length); IsLengthZeroCode(code))
    return 0.0;
  return length;
}

// Collapses the edge into its first vertex and puts the vertex right with what remains.
void CollapseEdge(Tag edge) {
  Tag vertices[2] = {kNullTag, kNullTag};
  if (Edge::AskVertices(edge, vertices) || !vertices[0] || !vertices[1]) return;
  Edge::MergeVertices(edge, vertices[0], false, false, 0.0);
  RepairEntityGeometry(vertices[1], kCollapseRepair);
}

// Splits the edge where its curve is at `t`. Gives the new vertex and edge.
bool SplitCurveAt(Tag edge, Tag curve, double t, Tag& vertex, Tag& new_edge) {
  Vector3 position;
  vertex = new_edge = kNullTag;
  return Curve::Eval(curve, t, position) == 0 &&
         Edge::ImprintPosition(edge, position, vertex, new_edge) == 0;
}

}  // namespace

bool QIM_PreProcessOperations::ParamIntervalCrossesSeam(double low, double high, double t0,
                                                        double t1) {
  const double period = high - low;
  if (std::abs(t1 - t0 - period) < kParamResolution) return true;
  while (t1 > high + kParamResolution) t0 -= period, t1 -= period;
  while (t1 < low - kParamResolution) t0 += period, t1 += period;
  return t0 < low - kParamResolution && t1 > low + kParamResolution;
}

bool QIM_PreProcessOperations::MergeTinySplitEdge(Tag edge, Tag vertex) {
  double gap = 0, length = 0;
  if (EdgeVertexGap(edge, gap) || gap >= kTinySplitEdge) return false;
  if (!ApproxEdgeLengthByChords(edge, length, kChordSamples) || length >= kTinySplitEdge)
    return false;
  if (!vertex) {
    Tag end = kNullTag;
    if (Edge::AskVertexPair(edge, vertex, end)) return false;
  }
  return Edge::MergeVertices(edge, vertex, false, false, 0.0) == 0;
}

bool QIM_PreProcessOperations::SplitRingEdges(int method) {
  if (!IsTrue(options_->split_ring_edges)) return true;
  std::vector<Tag> edges;
  if (Body::AskEdges(body_, edges)) return false;
  const bool seam_split = method == QMR_periodic_split_seam ||
                          method == QMR_periodic_split_seam_and_middle ||
                          method == QMR_periodic_split_middle_if_seam;
  const bool mid_split =
      method == QMR_periodic_split_seam_and_middle || method == QMR_periodic_split_middle_if_seam;
  if (!seam_split) return true;

  // Splits the edge at the seam and at the half period as the method asks. Gives the new edges.
  const auto split_ring = [&](Tag edge, Tag curve, double low, double high, double t0, double t1,
                              bool sense) {
    std::vector<Tag> pieces;
    const double period = high - low;
    Tag work = edge;
    bool seam_done = false;
    if (ParamIntervalCrossesSeam(low, high, t0, t1)) {
      Vector3 position;
      Tag vertex = kNullTag, piece = kNullTag;
      if (Curve::Eval(curve, low, position) == 0) {
        if (Edge::ImprintPosition(edge, position, vertex, piece)) {
          // A ring that takes no vertex still goes on to its half period; an open edge does not.
          bool open = true;
          seam_done = Edge::HasFirstTypeToken3650(edge, open) == 0 && !open;
        } else {
          seam_done = true;
          if (piece) pieces.push_back(piece);
          // Of the two pieces, the half period lies on the one that survives a tiny split, or else
          // on the one that the edge's direction puts it on.
          if (piece && !MergeTinySplitEdge(piece, vertex)) {
            const bool mid_on_piece = MergeTinySplitEdge(edge, vertex) ||
                                      (mid_split && (t0 > (low + high) * 0.5) == sense);
            if (mid_on_piece) work = piece;
          }
        }
      }
    }

    if (!mid_split || (method == QMR_periodic_split_middle_if_seam && !seam_done)) return pieces;
    const double mid = (low + high) * 0.5;
    if (!ParamIntervalCrossesSeam(mid, mid + period, t0, t1)) return pieces;
    Tag vertex = kNullTag, piece = kNullTag;
    if (SplitCurveAt(work, curve, mid, vertex, piece) && piece) {
      pieces.push_back(piece);
      if (!MergeTinySplitEdge(piece, vertex)) MergeTinySplitEdge(work, vertex);
    }
    return pieces;
  };

  // A split may part a fault that the body had into two, each counted; the edge then stays whole.
  KeepUnlessFaultier(body_, [&](bool careful) {
    for (Tag edge : edges) {
      Tag curve = kNullTag;
      Interval interval;
      bool sense = true;
      if (Edge::AskCurveIntervalAndSense(edge, curve, interval, sense) || !curve) continue;
      QK_PARAM_sf_t param{};
      if (QK_CURVE_ask_param(curve, &param) || param.periodic == QK_periodic_no) continue;
      const double low = param.range.low, high = param.range.high, mid = (low + high) * 0.5;
      // The same half-period test as the split's own, to the last bit.
      if (!ParamIntervalCrossesSeam(low, high, interval.low, interval.high) &&
          !(mid_split &&
            ParamIntervalCrossesSeam(mid, mid + (high - low), interval.low, interval.high)))
        continue;
      const auto around = [&] { return FaultWatch::AroundEdges(std::span(&edge, 1)); };
      ChangeUnlessFaultier(careful, around, [&] {
        return Made{split_ring(edge, curve, low, high, interval.low, interval.high, sense), {}};
      });
    }
  });
  return true;
}

bool QIM_PreProcessOperations::RemoveSmallEdges() {
  if (!IsTrue(options_->remove_small_edges)) return true;
  const double min_length = options_->min_length;
  std::vector<Tag> edges;
  Body::AskEdges(body_, edges);
  // Where removing an edge takes away a feature that is real and leaves the place faultier, it is
  // undone and the edge stays.
  KeepUnlessFaultier(body_, [&](bool careful) {
    std::set<Tag> handled;
    for (Tag edge : edges) {
      if (handled.contains(edge)) continue;
      const std::optional<double> length = EdgeLength(edge, min_length);
      if (!length || !(min_length - *length > kLinearResolution)) continue;

      std::set<Tag> removed;
      const auto around = [&] { return FaultWatch::AroundEdges(std::span(&edge, 1)); };
      const bool stands = ChangeUnlessFaultier(careful, around, [&] {
        std::vector<Tag> faces;
        Edge::AskFaces(edge, faces);
        for (Tag face : faces) {
          int n_edges = 0;
          bool small = false;
          double size = 0;
          if (Face::CountEdges(face, n_edges) || n_edges != 2) continue;
          if (IsFaceSmall(face, min_length, small, size) || !small) continue;
          std::set<Tag> face_edges;
          Face::AskEdgeSet(face, face_edges);
          if (RemoveSmallFace(face, version_, min_length, true) == 0)
            removed.insert(face_edges.begin(), face_edges.end());
        }
        if (removed.empty()) CollapseEdge(edge);
        return Made{};
      });
      if (stands) handled.insert(removed.begin(), removed.end());
    }
  });
  return true;
}

bool QIM_PreProcessOperations::SplitSingularEdges() {
  if (!IsTrue(options_->split_singular_edges)) return true;
  const double tolerance = options_->singular_tolerance;
  // A vertex at a pole may part a fault of the edge into two; the edge then stays whole.
  KeepUnlessFaultier(body_, [&](bool careful) {
    for (Tag face : SplitEligibleFaces()) {
      Tag surf = kNullTag;
      std::vector<Vector3> poles;
      if (Face::AskSurf(face, surf) || !surf || Surf::AskDegeneratePoints(surf, poles)) continue;
      for (const Vector3& pole : poles) {
        std::vector<Tag> edges;
        if (Face::AskEdges(face, edges)) continue;
        for (Tag edge : edges) {
          const auto around = [&] { return FaultWatch::AroundEdges(std::span(&edge, 1)); };
          ChangeUnlessFaultier(careful, around, [&] {
            Edge::SplitAtPositionQuiet(edge, pole, tolerance);
            return Made{{edge}, {}};
          });
        }
      }
    }
  });
  return true;
}

}  // namespace qmr
