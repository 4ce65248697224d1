// Closing the small holes that sewing leaves in a sheet, and making solids of closed sheets.
#include <algorithm>
#include <optional>
#include <ranges>

#include "core/algo/topology/small_repairs.h"
#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/geom.h"
#include "core/kernel/memory.h"
#include "core/kernel/protected_call.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/box.h"
#include "core/math/geometry/linear.h"
#include "core/math/model/edges.h"
#include "core/sew/sheet_sewer.h"
#include "qk/curve.h"
#include "qk/fill_hole.h"
#include "qk/topology.h"
#include "qk/topology_edit.h"

namespace qmr {
namespace {

// A hole is filled only when its box is at most this share of its body's.
inline constexpr double kLargestHoleShare = 0.5;
inline constexpr double kLeastBodyDiagonal = 1e-8;
// Loops narrower than this multiple of the tolerance, or than the floor, are slits, not holes.
inline constexpr double kSliverToleranceFactor = 10;
inline constexpr double kLeastSliverTolerance = 1e-4;
// How closely the edges of a loop are followed when they are compared.
inline constexpr double kChordAngle = 0.2;
inline constexpr double kChordLengthDivisor = 3;
inline constexpr int kChordFallbackPoints = 10;
// Segments shorter than this give no direction; an edge counts as at least a few of them long.
inline constexpr double kShortestSegment = 1e-8;
inline constexpr double kShortestEdgeLength = 4e-8;
inline constexpr double kDeviationTolerance = 1.0;

// A piece of the polyline of one edge of a loop.
struct LoopSegment {
  Segment segment;
  Tag edge;
  std::optional<Vector3> direction;  // None when too short to have one.

  Vector3 Middle() const { return PointMidpoint(segment.start, segment.end); }
};

// The one-fin edges of a body, a list for each connected boundary.
std::vector<std::vector<Tag>> LaminarLoops(Tag body) {
  KernelArray<QK_BODY_boundary_t> boundaries;
  std::vector<std::vector<Tag>> loops;
  if (QK_BODY_find_laminar_edges(body, boundaries.count_out(), boundaries.out())) return loops;
  for (QK_BODY_boundary_t& boundary : boundaries) {
    const std::span edges = ArrayOf(boundary.n_edges, boundary.edges);
    loops.emplace_back(edges.begin(), edges.end());
    FreeAndClear(boundary.edges);
  }
  return loops;
}

bool HasLaminarEdges(Tag body) {
  KernelArray<QK_BODY_boundary_t> boundaries;
  if (QK_BODY_find_laminar_edges(body, boundaries.count_out(), boundaries.out())) return true;
  for (QK_BODY_boundary_t& boundary : boundaries) FreeAndClear(boundary.edges);
  return !boundaries.empty();
}

// The joined boxes of the edges; those whose box cannot be found are left out. A box of zeros is
// no box yet, and the next one takes its place.
Box3 LoopBox(std::span<const Tag> edges) {
  Box3 box{};
  for (const Tag edge : edges) {
    Box3 edge_box;
    if (ToQKApi::Topol::FindBox(edge, edge_box)) continue;
    box = box == Box3{} ? edge_box : BoxUnion(box, edge_box);
  }
  return box;
}

double HoleShare(Tag body, std::span<const Tag> edges) {
  Box3 body_box;
  if (ToQKApi::Topol::FindBox(body, body_box)) body_box = {};
  const double body_diagonal = BoxDiagonal(body_box);
  if (body_diagonal < kLeastBodyDiagonal) return 1.0;
  return BoxDiagonal(LoopBox(edges)) / body_diagonal;
}

// A loop of one edge that bounds a face of its own.
std::optional<Tag> LoneEdgeFace(std::span<const Tag> edges) {
  if (edges.size() != 1) return std::nullopt;
  std::vector<Tag> faces;
  if (ToQKApi::Edge::AskFaces(edges[0], faces) || faces.size() != 1) return std::nullopt;
  KernelArray<Tag> face_edges;
  if (QK_FACE_ask_edges(faces[0], face_edges.count_out(), face_edges.out()) ||
      face_edges.size() != 1)
    return std::nullopt;
  return faces[0];
}

bool IsSlit(std::span<const Tag> edges, double tolerance) {
  if (edges.size() != 2) return false;
  double deviation = 0;
  if (ToQKApi::Edge::FindDeviation(edges[0], edges[1], deviation, false, kDeviationTolerance))
    deviation = 0;
  return deviation < tolerance;
}

// Whether some other edge of the loop passes within the tolerance of the first edge's middle.
bool LoopComesNear(std::span<const Tag> edges, double tolerance) {
  Tag curve = kNullTag;
  Interval interval;
  Vector3 middle, derivative;
  if (!AskEdgeCurveOrFinCurve(edges[0], curve) || ToQKApi::Edge::FindInterval(edges[0], interval) ||
      ToQKApi::Curve::EvalWithDerivative(curve, interval.Middle(), middle, derivative))
    return false;
  return std::ranges::any_of(edges | std::views::drop(1), [&](Tag edge) {
    Tag other = kNullTag;
    double distance = 0;
    return AskEdgeCurveOrFinCurve(edge, other) &&
           ToQKApi::Geom::RangeVectorDistance(other, middle, distance) == 0 && distance < tolerance;
  });
}

// The edge's curve as a polyline, within half the tolerance.
std::vector<Vector3> EdgePolyline(Tag edge, Tag curve, double tolerance) {
  Tag start = kNullTag, end = kNullTag;
  Interval curve_interval, range;
  ToQKApi::Edge::AskVertexPair(edge, start, end);
  ToQKApi::Curve::AskInterval(curve, curve_interval);
  Vector3 from, to;
  double length = 0;
  if (start == kNullTag || start == end) {
    ToQKApi::Curve::Eval(curve, curve_interval.low, from);
    ToQKApi::Curve::Eval(curve, curve_interval.high, to);
    ToQKApi::Curve::FindLength(curve, curve_interval, length);
  } else {
    ToQKApi::Vertex::AskPosition(start, from);
    ToQKApi::Vertex::AskPosition(end, to);
    length = VectorDistance(from, to);
  }
  if (ToQKApi::Edge::FindInterval(edge, range) || range.Length() <= kShortestSegment)
    range = curve_interval;
  length = std::max(length, kShortestEdgeLength);

  KernelArray<QK_VECTOR_t> vectors;
  double* no_parameters = nullptr;
  if (QK_CURVE_output_vectors(curve, range, QK_LOGICAL_false, tolerance / 2, kChordAngle,
                              length / kChordLengthDivisor, vectors.count_out(), vectors.out(),
                              &no_parameters) == QK_ERROR_none) {
    FreeAndClear(no_parameters);
    return {vectors.begin(), vectors.end()};
  }
  std::vector<Vector3> points;
  for (int i = 0; i < kChordFallbackPoints; ++i)
    points.push_back(Lerp(from, to, double(i) / (kChordFallbackPoints - 1)));
  return points;
}

std::vector<LoopSegment> LoopSegments(std::span<const Tag> edges, double tolerance) {
  std::vector<LoopSegment> segments;
  for (const Tag edge : edges) {
    Tag curve = kNullTag;
    if (!AskEdgeCurveOrFinCurve(edge, curve)) continue;
    const std::vector<Vector3> points = EdgePolyline(edge, curve, tolerance);
    for (size_t i = 1; i < points.size(); ++i) {
      LoopSegment& piece = segments.emplace_back(LoopSegment{{points[i - 1], points[i]}, edge});
      Vector3 along = points[i] - points[i - 1];
      if (VectorLength(along) >= kShortestSegment) piece.direction = VectorNormalise(along);
    }
  }
  return segments;
}

}  // namespace

// Every piece of the loop must lie along a piece of another of its edges. The piece matched last,
// and its neighbours, are tried first, as matches run along the loop.
bool IsSliverLoop(std::span<const Tag> edges, double tolerance) {
  if (edges.empty()) return true;
  Tag first_curve = kNullTag;
  if (!AskEdgeCurveOrFinCurve(edges[0], first_curve)) return true;
  if (!LoopComesNear(edges, tolerance)) return false;

  const std::vector<LoopSegment> segments = LoopSegments(edges, tolerance);
  const size_t n = segments.size();
  const auto matches = [&](size_t candidate, size_t piece) {
    const LoopSegment& other = segments[candidate];
    return other.direction && other.edge != segments[piece].edge &&
           DistanceToLine(segments[piece].Middle(), other.segment.start, *other.direction) <
               tolerance;
  };
  std::optional<size_t> last;
  for (size_t piece = 0; piece < n; ++piece) {
    if (!segments[piece].direction) continue;
    std::optional<size_t> match;
    if (last) {
      for (const size_t candidate : {*last, (*last + n - 1) % n, (*last + 1) % n}) {
        if (matches(candidate, piece)) {
          match = candidate;
          break;
        }
      }
    }
    for (size_t candidate = 0; !match && candidate < n; ++candidate) {
      if (candidate != piece && matches(candidate, piece)) match = candidate;
    }
    if (!match) return false;
    last = match;
  }
  return true;
}

void SheetSewer::FillHoles() {
  for (Tag& body : results_) {
    int faults = 0, type = 0, faces = 0;
    if (ToQKApi::Body::CountCheckFaults(body, faults) || faults != 0 ||
        ToQKApi::Body::AskType(body, type) || type != QK_BODY_type_sheet ||
        ToQKApi::Body::CountFaces(body, faces) || faces == 1)
      continue;
    FillHolesOf(body);
  }
}

void SheetSewer::FillHolesOf(Tag& body) {
  const double sliver_tolerance =
      std::max(kSliverToleranceFactor * tolerance_, kLeastSliverTolerance);
  // Asked once: the edges of a loop keep their tags as the holes before it are filled.
  for (const std::vector<Tag>& loop : LaminarLoops(body)) {
    if (const std::optional<Tag> face = LoneEdgeFace(loop)) {
      QK_FACE_delete_from_sheet_body(*face);
      continue;
    }
    if (IsSlit(loop, tolerance_)) continue;
    const double share = HoleShare(body, loop);
    if (share > kLargestHoleShare) {
      DebugTrace(1, "Ratio is %f ", share);
      continue;
    }
    if (IsSliverLoop(loop, sliver_tolerance)) {
      DebugTrace(1, "the laminar edge list is sliver ");
      continue;
    }
    FillHole(body, loop);
  }
  if (!HasLaminarEdges(body)) MakeClosedSheetSolid(body);
}

// A fill that fails, however, leaves the body as it was.
void SheetSewer::FillHole(Tag body, std::span<const Tag> edges) {
  QK_BODY_fill_hole_o_t options = QK_BODY_fill_hole_o_default();
  options.method = QK_fill_hole_make_patch;
  SetVersionedFillHoleOptions(options);
  DebugTrace(1, "Trying to fill a hole for body %d, containing %d edges\n", body,
             static_cast<int>(edges.size()));
  ScopedMark mark;
  int status = QK_fill_hole_ok;
  const int code = ProtectedCall(mark, [&] {
    ScopedTrackResult tracking;
    KernelArray<Tag> faces;
    return QK_BODY_fill_hole(body, Count(edges), edges.data(), tolerance_, &options, &tracking,
                             &status, faces.count_out(), faces.out());
  });
  mark.KeepIf(code == QK_ERROR_none && status != QK_fill_hole_no_patch &&
              status != QK_fill_hole_faulty_patch);
  TakeLastError();
}

}  // namespace qmr
