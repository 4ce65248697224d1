#include "core/algo/vertex/vertex_precision.h"

#include <algorithm>

#include "core/algo/vertex/precision_ball.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/algo/vertex/very_short_edges.h"
#include "core/frame/errors.h"
#include "core/frame/repair_report.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/bspline.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"
#include "core/math/model/vertices.h"

namespace qmr {
namespace {

constexpr double kLegacyNoNeighbour = 1e8;  // The distance, when none can be measured.
constexpr double kReachMargin = 4e-8;       // By which a ball is to pass the geometry it reaches.

// Whether `a` exceeds `b` by more than an exact vertex can tell.
bool Exceeds(double a, double b) { return a - b > QK_EXACT_PRECISION; }

void GrowTo(Tag vertex, double target) {
  double precision = 0;
  if (!ToQKApi::Vertex::AskPrecision(vertex, precision) && target - precision > kLinearResolution) {
    ToQKApi::Vertex::SetPrecisionOnly(vertex, target);
  }
}

bool Tighten(Tag vertex, bool allow_set) {
  return !ToQKApi::Vertex::OptimisePrecision(vertex, /*widen=*/false, allow_set);
}

// Grows the ball halfway to the nearest neighbour. False when an edge cannot be asked.
bool GrowAlongEdges(Tag vertex) {
  std::vector<Tag> edges;
  if (ToQKApi::Vertex::AskOrientedEdges(vertex, edges)) return false;
  double nearest = kLegacyNoNeighbour;
  for (Tag edge : edges) {
    Tag other;
    double distance;
    if (ToQKApi::Edge::AskOtherVertex(edge, vertex, other)) return false;
    if (other != kNullTag && VertexDistance(vertex, other, distance))
      nearest = std::min(nearest, distance);
  }
  GrowTo(vertex, edges.empty() ? kLinearResolution : nearest / 2);
  return true;
}

// The nearest point of such a surface cannot be trusted, since its seam is not joined.
bool IsClosedWithoutPeriod(Tag bsurf) {
  QKBSurfFormHolder form;
  if (ToQKApi::AskBSurfForm(bsurf, form)) return false;
  return (form.is_u_closed && !form.is_u_periodic) || (form.is_v_closed && !form.is_v_periodic);
}

// An edge that does not answer is passed over, unless it is the last.
std::optional<double> LargestEdgePrecision(Tag vertex) {
  std::vector<Tag> edges;
  int code = ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
  double largest = 0;
  for (Tag edge : edges) {
    double precision = 0;
    code = ToQKApi::Edge::AskPrecision(edge, precision);
    if (!code) largest = std::max(largest, precision);
  }
  return code ? std::nullopt : std::optional(largest);
}

double DeviationOf(Tag vertex) {
  double deviation;
  VertexGeometryDeviation(vertex, deviation);
  return deviation;
}

// For a ball of that radius that was refused because it reaches a neighbouring vertex.
bool WidenOverShortEdges(Tag vertex, const PrecisionBall& target, double radius, double needed,
                         double maximum) {
  if (!MergeVeryShortEdgesAtVertex(vertex, radius)) return false;
  while (Exceeds(maximum, DeviationOf(vertex)) && MergeVeryShortEdgesAtVertex(vertex, radius)) {
  }
  // The merges have moved the vertex, so the ball is found anew. That the vertex now holds its own
  // geometry says nothing of the geometry it is to reach, so the ball must still take it in.
  const auto merged = PrecisionBall::Of(vertex);
  auto wider = merged ? merged->With(target) : std::nullopt;
  if (!wider) return false;
  if (needed - DeviationOf(vertex) >= QK_EXACT_PRECISION)
    wider->radius = std::max(wider->radius, radius + kLinearResolution);
  return wider->radius <= merged->radius ||
         (!Exceeds(wider->radius, maximum) && !wider->GiveTo(vertex));
}

// The edge's curve, or else those of its fins; null for a fin without one.
std::vector<Tag> CurvesOf(Tag edge) {
  Tag curve;
  if (!ToQKApi::Edge::AskCurve(edge, curve) && curve != kNullTag) return {curve};
  std::vector<Tag> fins, curves;
  ToQKApi::Edge::AskFins(edge, fins);
  for (Tag fin : fins) ToQKApi::Fin::AskCurve(fin, curves.emplace_back());
  return curves;
}

bool StaysAbove(Tag vertex, double tolerance, bool optimise) {
  double precision = 0;
  const auto ask = [&] { return !ToQKApi::Vertex::AskPrecision(vertex, precision); };
  const auto above = [&] { return precision - tolerance > kLinearResolution; };
  if (!ask() || !above()) return false;
  return !optimise || !Tighten(vertex, /*allow_set=*/false) || !ask() || above();
}

std::vector<Tag> VerticesIn(const FeatureGroupRecord& record) {
  std::vector<Tag> vertices;
  for (size_t i = 0; i < record.originals.size(); ++i) {
    if (record.original_classes[i] == QK_CLASS_vertex) vertices.push_back(record.originals[i]);
  }
  for (Tag product : record.products) {
    if (IsOfClass(product, QK_CLASS_vertex)) vertices.push_back(product);
  }
  return vertices;
}

}  // namespace

bool RepairVertexPrecision(Tag vertex, double tolerance, bool allow_set) {
  if (!BehaviourFrom(16, 0)) return RelaxVertexPrecisionLegacy(vertex, allow_set);
  bool passes;
  if (!ToQKApi::Vertex::PassesPrecisionCheck(vertex, passes, /*widen=*/false) && passes)
    return RelaxVertexPrecision(vertex, allow_set);
  return RecentreVertexPoint(vertex, tolerance, /*optimise=*/false);
}

bool RelaxVertexPrecision(Tag vertex, bool allow_set) {
  double precision = 0;
  std::set<Tag> neighbours;
  if (ToQKApi::Vertex::AskPrecision(vertex, precision) ||
      ToQKApi::Vertex::AskNeighbourVertices(vertex, neighbours))
    return false;
  std::optional<double> nearest;
  for (Tag neighbour : neighbours) {
    double distance;
    if (VertexDistance(vertex, neighbour, distance))
      nearest = std::min(nearest.value_or(kModelSize), distance);
  }
  const double target = nearest ? *nearest / 2 : 2 * precision;
  if (target - precision > kLinearResolution) ToQKApi::Vertex::SetPrecisionOnly(vertex, target);
  if (Tighten(vertex, allow_set)) return true;
  MergeVeryShortEdgesAtVertex(vertex, precision);
  return Tighten(vertex, allow_set);
}

bool RelaxVertexPrecisionLegacy(Tag vertex, bool allow_set) {
  if (GrowAlongEdges(vertex) && Tighten(vertex, allow_set)) return true;
  double precision = 0;
  ToQKApi::Vertex::AskPrecision(vertex, precision);
  MergeVeryShortEdgesAtVertex(vertex, precision);
  return Tighten(vertex, allow_set);
}

bool EnsureVertexOnGeom(Tag vertex, Tag geom, double maximum) {
  const auto ball = PrecisionBall::Of(vertex);
  QK_CLASS_t geom_class;
  if (!ball || ToQKApi::AskClass(geom, geom_class)) return false;
  if (geom_class == QK_CLASS_bsurf && IsClosedWithoutPeriod(geom)) return false;

  Vector3 nearest;
  double distance;
  if (ToQKApi::Geom::RangeVectorNearest(geom, ball->centre, nearest, distance)) return false;
  if (distance - ball->radius < QK_EXACT_PRECISION) return true;

  const std::optional<double> edge_precision = LargestEdgePrecision(vertex);
  if (!edge_precision) return false;
  double needed = distance + kReachMargin;
  if (Exceeds(*edge_precision, needed)) needed = *edge_precision;

  const PrecisionBall target{nearest, QK_EXACT_PRECISION};
  const auto wider = ball->With(target);
  if (!wider || Exceeds(wider->radius, maximum)) return false;
  const int code = wider->GiveTo(vertex);
  if (code == QK_ERROR_bad_tolerance)
    return WidenOverShortEdges(vertex, target, wider->radius, needed, maximum);
  // Any other refusal leaves the ball short of the geometry, and the caller is about to attach
  // that geometry on the strength of our answer.
  return code == QK_ERROR_none;
}

int VertexGeometryDeviation(Tag vertex, double& deviation) {
  deviation = 0;
  Vector3 position;
  if (int code = ToQKApi::Vertex::AskPosition(vertex, position)) return code;
  const auto measure = [&](Tag geom) {
    double distance;
    if (geom != kNullTag && !ToQKApi::Geom::RangeVectorDistance(geom, position, distance))
      deviation = std::max(deviation, distance);
  };

  std::vector<Tag> edges, faces;
  ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
  for (Tag edge : edges) std::ranges::for_each(CurvesOf(edge), measure);
  int code = ToQKApi::Vertex::AskFaces(vertex, faces);
  for (Tag face : faces) {
    Tag surf;
    code = ToQKApi::Face::AskSurf(face, surf);
    measure(surf);
  }
  return code;
}

bool OptimiseVertexPrecisionsFromReport(double tolerance, bool& still_above, bool optimise) {
  QK_REPORT_t report;
  FindKernelRepairReport(report);
  FeatureGroupRecords records;
  const bool read = ReadRepairReportRecordsOfType(report, QK_track_vertex_precision, records);
  still_above = read && std::ranges::any_of(records, [&](const FeatureGroupRecord& record) {
                  return std::ranges::any_of(VerticesIn(record), [&](Tag vertex) {
                    return StaysAbove(vertex, tolerance, optimise);
                  });
                });
  ClearReport(report);
  return read;
}

int OptimiseVertex(Tag vertex, double tolerance) {
  double precision = 0;
  if (int code = ToQKApi::Vertex::AskPrecision(vertex, precision)) return code;
  if (int code = ToQKApi::Vertex::CheckPrecisionChange(vertex, /*widen=*/true)) return code;
  double achieved;
  return RunVertexOptimiser(vertex, std::max(tolerance, precision), achieved);
}

int RunVertexOptimiser(Tag vertex, double tolerance, double& achieved) {
  QK_VERTEX_optimise_o_t options = QK_VERTEX_optimise_o_default();
  if (tolerance > 0) {
    options.max_precision = tolerance;
    options.ceiling = QK_VERTEX_optimise_within_given;
  }
  SetVersionedVertexOptimiseOptions(options);
  int status = QK_VERTEX_optimise_failure;
  achieved = 0;
  if (int code = QK_VERTEX_optimise(vertex, &options, &status, &achieved)) return code;
  return status == QK_VERTEX_optimise_success ? QK_ERROR_none : kVertexNotOptimised;
}

}  // namespace qmr
