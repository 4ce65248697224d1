// Where an edge has collapsed, the loop may turn back on itself like a hair pin: the edges before
// and after it run along one curve in opposite directions. They are paired up, split to match, and
// merged.
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/errors.h"
#include "core/kernel/values.h"
#include "core/math/resolution.h"
#include "core/sew/merge/merge_edges.h"
#include "qk/edge_measures.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

// How nearly the two edges must leave the collapsed edge in one direction.
inline constexpr double kParallelTangents = kLinearResolution / 1000;
// The two sides meet at the tip when their far ends are this much of the tolerance apart.
inline constexpr double kTipFraction = 0.25;

bool MergeFinEdges(Tag fin_a, Tag fin_b) {
  try {
    const Tag edge_a = QKOrDefault::Fin::AskEdge(fin_a), edge_b = QKOrDefault::Fin::AskEdge(fin_b);
    QKOrThrow::Edge::AskBody(edge_a);
    FeatureGroupRecords groups;
    std::vector<CheckRecord> faults;
    MergeEdges(edge_a, edge_b, kLinearResolution, groups, faults);
    return true;
  } catch (const qmr_unexpected&) {
    return false;
  }
}

struct EndTangents {
  Vector3 start, end;
};

EndTangents FindEndTangents(Tag edge) {
  QK_VECTOR_t start{}, start_tangent{}, end{}, end_tangent{};
  ThrowIfError(QK_EDGE_find_end_tangents(edge, &start, &start_tangent, &end, &end_tangent));
  return {start_tangent, end_tangent};
}

}  // namespace

bool RemoveEdgeErrors::CollectHairpinFins(Tag fin_a, Tag fin_b, double tolerance,
                                          std::vector<Tag>& side_a, std::vector<Tag>& side_b) {
  const Tag edge_a = QKOrDefault::Fin::AskEdge(fin_a), edge_b = QKOrDefault::Fin::AskEdge(fin_b);
  if (edge_a == edge_b) return false;
  if (QKOrThrow::Fin::AskType(fin_b) != QK_FIN_type_normal ||
      QKOrThrow::Fin::AskType(fin_a) != QK_FIN_type_normal ||
      QKOrThrow::Fin::AskLoop(fin_a) != QKOrThrow::Fin::AskLoop(fin_b))
    return false;
  if (!QKOrThrow::Edge::HasTypeToken(edge_b) || !QKOrThrow::Edge::HasTypeToken(edge_a))
    return false;

  const Tag start_a = QKOrThrow::Fin::AskStartVertex(fin_a),
            end_a = QKOrThrow::Fin::AskEndVertex(fin_a);
  const Tag start_b = QKOrThrow::Fin::AskStartVertex(fin_b),
            end_b = QKOrThrow::Fin::AskEndVertex(fin_b);
  if (start_a == end_a || start_b == end_b || QKOrThrow::Vertex::CountEdges(end_a) > 3 ||
      QKOrThrow::Vertex::CountEdges(start_b) > 3)
    return false;

  const Tag curve_a = QKOrThrow::Edge::AskAnyCurve(edge_a),
            curve_b = QKOrThrow::Edge::AskAnyCurve(edge_b);
  if (!curve_a || !curve_b || !QKOrThrow::Geom::IsCoincident(curve_a, curve_b)) return false;
  // The collapsed edge lies between the end of B and the start of A.
  if (!QKOrThrow::Point::AreWithin(QKOrThrow::Vertex::AskPoint(end_b),
                                   QKOrThrow::Vertex::AskPoint(start_a), kLinearResolution))
    return false;

  if (QKOrThrow::Point::AreWithin(QKOrThrow::Vertex::AskPoint(start_b),
                                  QKOrThrow::Vertex::AskPoint(end_a), kTipFraction * tolerance)) {
    side_a.push_back(fin_a);
    side_b.push_back(fin_b);
    return true;
  }

  if (VectorLength(VectorCross(FindEndTangents(edge_b).end, FindEndTangents(edge_a).start)) >
      kParallelTangents)
    return false;

  const double length_b = QKOrThrow::Edge::FindLength(edge_b);
  const double length_a = QKOrThrow::Edge::FindLength(edge_a);
  if (length_a > length_b) {
    // A runs on past B's far end: split A there, and pair B with the near piece.
    const Tag far_b = QKOrThrow::Edge::AskOtherVertex(end_b, edge_b);
    const auto [new_vertex, new_edge] =
        QKOrThrow::Edge::ImprintPoint(edge_a, QKOrThrow::Vertex::AskPoint(far_b));
    side_b.push_back(fin_b);
    const Tag piece = QKOrDefault::Edge::AskFirstFin(new_edge);
    if (!new_edge && VersionFrom(33, 1, 4)) return false;
    if (QKOrThrow::Edge::AskOtherVertex(new_vertex, new_edge) == start_a) {
      side_a.push_back(piece);
      return CollectHairpinFins(fin_a, QKOrThrow::Fin::AskPreviousInLoop(fin_b), tolerance, side_a,
                                side_b);
    }
    side_a.push_back(fin_a);
    return CollectHairpinFins(piece, QKOrThrow::Fin::AskPreviousInLoop(fin_b), tolerance, side_a,
                              side_b);
  }

  const Tag far_a = QKOrThrow::Edge::AskOtherVertex(start_a, edge_a);
  const auto [new_vertex, new_edge] =
      QKOrThrow::Edge::ImprintPoint(edge_b, QKOrThrow::Vertex::AskPoint(far_a));
  side_a.push_back(fin_a);
  const Tag piece = QKOrDefault::Edge::AskFirstFin(new_edge);
  if (!new_edge && VersionFrom(32, 0, 7)) return false;
  if (QKOrThrow::Edge::AskOtherVertex(new_vertex, new_edge) == end_b) {
    side_b.push_back(piece);
    return CollectHairpinFins(QKOrThrow::Fin::AskNextInLoop(fin_a), fin_b, tolerance, side_a,
                              side_b);
  }
  side_b.push_back(fin_b);
  return CollectHairpinFins(QKOrThrow::Fin::AskNextInLoop(fin_a), piece, tolerance, side_a, side_b);
}

bool RemoveEdgeErrors::MergeHairpinEdges(Tag fin_a, Tag fin_b, double tolerance) {
  std::vector<Tag> side_a, side_b;
  const bool reached_tip = CollectHairpinFins(fin_a, fin_b, tolerance, side_a, side_b);
  // Older releases merged what the walk had paired, wherever it stopped.
  const bool go = reached_tip || !VersionFrom(32, 0, 7);
  if (side_a.empty()) return false;
  QKOrThrow::Edge::AskBody(QKOrDefault::Fin::AskEdge(fin_a));
  if (!go) return false;
  bool all_merged = true;
  for (size_t i = 0; i < side_a.size() && i < side_b.size(); ++i)
    all_merged = MergeFinEdges(side_a[i], side_b[i]) && all_merged;
  return all_merged;
}

}  // namespace qmr
