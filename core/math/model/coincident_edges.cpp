/*
 * Compares edges by measured deviation and by the gaps between their end vertices, and splits an
 * edge where its neighbour stops. Matching a pair by its ends goes in stages: find the ends that
 * have no counterpart, pick the longer edge, imprint the shorter one's loose end on it, then
 * choose the piece that spans the same vertices. Splitting changes the model, so the checks that
 * can rule a pair out early come first. Ring edges have no end vertices and are turned down there.
 */
#include "core/math/model/coincident_edges.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "core/math/model/edges.h"
#include "core/math/model/vertices.h"
#include "qk/topology.h"

namespace qmr {
namespace {

// Lets edges of any two lengths be compared.
constexpr double kAnyLengthRatio = 1.0;
constexpr double kCoincidenceDivisor = 100;

using Ends = std::array<Tag, 2>;

// Nothing for a ring edge.
std::optional<Ends> EndsOf(Tag edge) {
  Ends ends;
  if (ToQKApi::Edge::AskVertices(edge, ends.data()) != 0 || ends[0] == kNullTag ||
      ends[1] == kNullTag)
    return std::nullopt;
  return ends;
}

// A distance that cannot be measured is passed over, so if both fail the gap stays huge and the
// vertex counts as loose.
double GapToNearerEnd(Tag vertex, const Ends& ends) {
  double gap = kHugeValue;
  for (Tag end : ends) {
    if (double distance; VertexDistance(vertex, end, distance)) gap = std::min(gap, distance);
  }
  return gap;
}

std::vector<Tag> LooseEnds(const Ends& ends, const Ends& others, double tolerance) {
  std::vector<Tag> loose;
  std::ranges::copy_if(ends, std::back_inserter(loose),
                       [&](Tag end) { return GapToNearerEnd(end, others) > tolerance; });
  return loose;
}

Tag NearestEdgeOfFace(Tag face, const Vector3& p, bool single_face_only) {
  std::vector<Tag> edges;
  ToQKApi::Face::AskEdges(face, edges);
  Tag nearest = kNullTag;
  double least = kHugeValue;
  for (Tag edge : edges) {
    // An edge whose faces cannot be counted is skipped like one with several.
    if (int n_faces;
        single_face_only && (ToQKApi::Edge::CountFaces(edge, n_faces) != 0 || n_faces != 1))
      continue;
    if (double distance;
        ToQKApi::Topol::RangeVectorDistance(edge, p, distance) == 0 && distance < least) {
      least = distance;
      nearest = edge;
    }
  }
  return nearest;
}

// Each piece is measured by its length along the curve, since parameter steps need not match
// distances. The curve and interval must be fetched first, because the lambda reads them by
// reference.
bool IsClearOfEnds(Tag edge, double t, double clearance) {
  Tag curve = kNullTag;
  Interval interval;
  const auto is_long_enough = [&](const Interval& piece) {
    double length = 0;
    return ToQKApi::Curve::FindLength(curve, piece, length) == 0 && length > clearance;
  };
  return ToQKApi::Edge::AskCurveAndInterval(edge, curve, interval) == 0 &&
         is_long_enough({interval.low, t}) && is_long_enough({t, interval.high});
}

std::optional<double> LengthOf(Tag edge) {
  double held = kLengthUnknown, length = 0;
  return EdgeWrapperLength(edge, held, length) ? std::optional(length) : std::nullopt;
}

}  // namespace

bool EdgesWithinDeviation(Tag a, Tag b, double tolerance) {
  double deviation = 0;
  return ToQKApi::Edge::FindDeviation(a, b, deviation, false, kAnyLengthRatio) == 0 &&
         deviation < tolerance;
}

bool SharedAndCoincidentEdges(Tag face_a, Tag face_b, double tolerance, std::vector<Tag>& shared,
                              std::vector<Tag>& edges_a, std::vector<Tag>& edges_b) {
  shared = edges_a = edges_b = {};
  std::vector<Tag> all_a, all_b;
  ToQKApi::Face::AskEdges(face_a, all_a);
  ToQKApi::Face::AskEdges(face_b, all_b);
  for (Tag edge : all_a) {
    // Sharing is decided by tag, and only an edge that is not shared is measured. A tolerance of
    // 0.01 demands a deviation below 0.0001 here. Partners are not used up, so one edge of the
    // second face can appear in `edges_b` more than once.
    const auto runs_with_it = [&](Tag other) {
      return EdgesWithinDeviation(edge, other, tolerance / kCoincidenceDivisor);
    };
    if (std::ranges::count(all_b, edge) > 0) {
      shared.push_back(edge);
    } else if (const auto partner = std::ranges::find_if(all_b, runs_with_it);
               partner != all_b.end()) {
      edges_a.push_back(edge);
      edges_b.push_back(*partner);
    }
  }
  return !shared.empty() || !edges_a.empty();
}

bool NearestEdgesCoincide(Tag face_a, Tag face_b, const Vector3& p, double tolerance,
                          bool single_face_only, Tag& edge_a, Tag& edge_b) {
  edge_a = edge_b = kNullTag;
  if (PointsCoincide(p, {})) return false;
  // Both edges stay set even when the result is false because they deviate too much, so a caller
  // can still see which were nearest.
  edge_a = NearestEdgeOfFace(face_a, p, single_face_only);
  edge_b = NearestEdgeOfFace(face_b, p, single_face_only);
  return edge_a != kNullTag && edge_b != kNullTag &&
         EdgesWithinDeviation(edge_a, edge_b, tolerance);
}

bool ImprintPointOnEdge(Tag edge, Tag point, bool retry, bool check_ends, double tolerance,
                        Tag& new_vertex, Tag& new_edge) {
  const int code = ToQKApi::Edge::ImprintPointSplit(edge, point, new_vertex, new_edge);
  // A point at a vertex is not retried, as there is nothing to split there.
  if (code == 0 || code == QK_ERROR_at_vertex || !retry) return code == 0;

  QK_POINT_sf_t form;
  QKRangeResult range;
  if (ToQKApi::AskPointForm(point, form) != 0 ||
      ToQKApi::Topol::RangeVector(edge, form.position, &range) != 0 || range.distance > tolerance ||
      (check_ends && !IsClearOfEnds(edge, range.parameters.u, tolerance))) {
    return false;
  }
  // The retry needs a point of its own at the nearest position; the caller's point is not moved.
  Tag nearest = kNullTag;
  if (ToQKApi::CreatePoint(range.position, nearest) != 0) return false;
  if (ToQKApi::Edge::ImprintPointSplit(edge, nearest, new_vertex, new_edge) == 0) return true;
  // The point made for the retry is of no use once the split has failed, so it is not left behind.
  ToQKApi::DeleteEntity(nearest);
  return false;
}

// If a runs from 0 to 10 along a line and b from 0 to 4, only the end at 10 is loose on a. The
// longer, a, is split at b's loose end, 4, and the result is the piece from 0 to 4 with b.
bool ImprintEdgeEndsOnEdge(Tag a, Tag b, double tolerance, Tag& first, Tag& second) {
  first = second = kNullTag;
  const std::optional<Ends> ends_a = EndsOf(a), ends_b = EndsOf(b);
  if (!ends_a || !ends_b) return false;
  const std::vector<Tag> loose_a = LooseEnds(*ends_a, *ends_b, tolerance);
  if (loose_a.empty()) {
    first = a;
    second = b;
    return true;
  }
  // With both ends loose there is no common end to start from, and one split could not match the
  // two.
  if (loose_a.size() == ends_a->size()) return false;

  const std::optional<double> length_a = LengthOf(a), length_b = LengthOf(b);
  if (!length_a || !length_b) return false;
  // Edges of equal length split a.
  const bool split_b = *length_b > *length_a;
  const Tag longer = split_b ? b : a, shorter = split_b ? a : b;

  // One end of each is common, so the shorter has at most one that is loose.
  const std::vector<Tag> loose = split_b ? loose_a : LooseEnds(*ends_b, *ends_a, tolerance);
  Tag point = kNullTag, new_vertex = kNullTag, new_edge = kNullTag;
  if (loose.empty() || QK_VERTEX_ask_point(loose.front(), &point) != 0 ||
      !ImprintPointOnEdge(longer, point, true, true, tolerance, new_vertex, new_edge)) {
    return false;
  }
  first = longer;
  second = shorter;
  // After the split the old tag and the new one each stand for one piece, and either may be the
  // one beside the shorter edge, so the choice goes by their ends.
  EdgeSpanningSameVertices(shorter, longer, new_edge, first, tolerance);
  return true;
}

bool EdgeSpanningSameVertices(Tag shorter, Tag old_piece, Tag new_piece, Tag& spanning,
                              double tolerance) {
  const std::optional<Ends> wanted = EndsOf(shorter), old_ends = EndsOf(old_piece),
                            new_ends = EndsOf(new_piece);
  if (!wanted || !old_ends || !new_ends) return false;
  // Both ends of the piece must be near an end of the shorter edge; the piece left over fails at
  // its far end.
  const auto spans = [&](const Ends& ends) {
    return std::ranges::all_of(ends,
                               [&](Tag end) { return GapToNearerEnd(end, *wanted) < tolerance; });
  };
  const Tag found = spans(*new_ends) ? new_piece : spans(*old_ends) ? old_piece : kNullTag;
  if (found != kNullTag) spanning = found;
  return found != kNullTag;
}

}  // namespace qmr
