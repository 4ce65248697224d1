// Missing geometry of an edge or of a vertex: a cascade of repairs, cheapest first.
#include <algorithm>
#include <cmath>

#include "core/algo/edge/small_faces.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"
#include "core/math/resolution.h"
#include "qk/derived_geom.h"
#include "qk/precision.h"

namespace qmr {
namespace {

// The steps by which older releases raised a precision towards the tolerance.
inline constexpr double kPrecisionStep = 5.0;
// Multiplies an exact edge's own precision to give the first value tried for it.
inline constexpr double kExactEdgeStart = 10.0;

// True also for a vertex that already has a point, which is left alone; false if the point cannot
// be asked for or the recentring fails.
bool PointlessVertexRecentred(Tag vertex) {
  Tag point = kNullTag;
  if (ToQKApi::Vertex::AskPoint(vertex, point) != 0) return false;
  return point || RecentreVertexOnEdgeEnds(vertex, true);
}

bool ResetToExact(Tag edge) {
  int status = QK_reset_done;
  return ToQKApi::Edge::ResetPrecisionWithMethod(edge, status, QK_reset_method_ordinary, false) ==
             0 &&
         status == QK_reset_done;
}

}  // namespace

// A vertex fault goes straight to the vertex repair. For an edge, both vertices must have points
// before the cascade starts, because later steps such as MergeEdgeVertices measure from their
// positions.
bool RemoveEdgeErrors::FixEdgeVertexFault() {
  Tag entity = fault_.entity_1;
  const QK_CLASS_t entity_class = edgefix::ClassOr(entity);
  if (entity_class == QK_CLASS_vertex) {
    if (!VersionFrom(28, 0)) return RecentreVertexOnEdgeEnds(entity, true);
    return FixVertexFault();
  }
  if (entity_class != QK_CLASS_edge) return false;

  Tag vertices[2] = {kNullTag, kNullTag};
  if (ToQKApi::Edge::AskVertices(entity, vertices) != 0) return false;
  for (const Tag vertex : vertices) {
    if (vertex && !PointlessVertexRecentred(vertex)) return false;
  }
  // The first step that succeeds ends the cascade. RaiseEdgePrecision takes `entity` by reference,
  // so the steps after it work on whatever tag it leaves there.
  return RaiseEdgePrecision(entity) || RebuildEdgeCurve(entity, tolerance_, -1) ||
         ResetToExact(entity) || RemoveRedundantEdgeChain(entity) || MergeEdgeVertices(entity) ||
         (VersionFrom(30, 1, 2) && RemoveDegenerateRingEdge(entity));
}

// A vertex with edges is recentred on their ends. One without edges is deleted, provided it is
// isolated and lies in exactly one face; in other cases it stays and the answer is false.
bool RemoveEdgeErrors::FixVertexFault() {
  const Tag vertex = fault_.entity_1;
  int edges = 0;
  if (ToQKApi::Vertex::CountEdges(vertex, edges) != 0) return false;
  if (edges > 0) return RecentreVertexOnEdgeEnds(vertex, true);
  // A vertex by itself in one face serves nothing.
  bool isolated = false;
  int faces = 0;
  if (ToQKApi::Vertex::IsIsolated(vertex, isolated) != 0 || !isolated ||
      ToQKApi::Vertex::CountFaces(vertex, faces) != 0 || faces != 1)
    return false;
  return ToQKApi::Topol::DeleteRedundant(std::span(&vertex, 1)) == 0;
}

// Serves an edge that lacks a curve: an exact one without its own, or a tolerant one with a bare
// fin. Some other curve must exist to work from. A complete edge returns false untouched, which
// callers read as "not this repair".
bool RemoveEdgeErrors::RaiseEdgePrecision(Tag& edge) {
  double precision = 0;
  if (ToQKApi::Edge::AskPrecision(edge, precision) != 0) return false;
  const bool tolerant = precision > edgefix::kExactPrecision;

  Tag curve = kNullTag;
  std::vector<Tag> fins;
  if (ToQKApi::Edge::AskNmnlCurveRaw(edge, curve) != 0 || ToQKApi::Edge::AskFins(edge, fins) != 0)
    return false;
  bool incomplete = !tolerant && !curve, something_to_copy = curve != kNullTag;
  for (const Tag fin : fins) {
    if (incomplete && something_to_copy) break;
    Tag fin_curve = kNullTag;
    if (ToQKApi::Fin::AskCurve(fin, fin_curve) != 0) return false;
    if (fin_curve) something_to_copy = true;
    if (!fin_curve && tolerant) incomplete = true;
  }
  if (!incomplete || !something_to_copy) return false;
  // An exact edge has to have a curve of its own before its precision is raised, so one is copied
  // from a fin first.
  if (!tolerant && !CopyFinCurveToEdge(edge)) return false;

  const double target = options_->use_repair_tolerance
                            ? std::max(options_->repair_tolerance, options_->tolerance)
                            : options_->tolerance;
  bool raised = false;
  if (VersionFrom(33, 1, 1)) {
    raised = SetEdgePrecisionWithSmallFaceRemoval(edge, 0.0, target, version_, false);
  } else {
    // Tries precisions in rising order and stops at the first the kernel takes, so the edge gets
    // no looser than it must. A tolerant edge starts at its present value and then twice that.
    const auto set = [&](double p) { return ToQKApi::Edge::SetPrecision(edge, p, false) == 0; };
    double p = precision;
    if (tolerant) {
      raised = set(p);
      p *= 2;
    } else {
      p *= kExactEdgeStart;
    }
    raised = raised || set(p);
    if (!raised && target > p) {
      if (p > 0) {
        // A tolerant edge at 0.001 with a target of 0.1 has tried 0.001 and 0.002. The ratio 50
        // gives log 50 / log 5 = 2.4, so two steps: 0.01 and 0.05. Then come the midpoint 0.075
        // and the target itself. With fewer than two steps the loop is skipped. The check on `p`
        // above keeps zero out of the division.
        const int steps = static_cast<int>(std::log(target / p) / std::log(kPrecisionStep));
        for (int i = 0; steps > 1 && i < steps && !raised; ++i) raised = set(p *= kPrecisionStep);
      }
      raised = raised || set((p + target) / 2) || set(target);
    }
  }
  // A tolerant edge has one more chance, a fin curve rebuilt from its nominal SP-curve; an exact
  // edge has none.
  if (!raised && (!tolerant || !RebuildFinSPCurve(edge))) return false;

  // The fins now carry the edge; a nominal curve left over would disagree with them.
  Tag nominal = kNullTag;
  ToQKApi::Edge::AskNmnlCurve(edge, nominal);
  if (nominal) {
    ScopedGeometryChecksOff checks_off;
    // The curve becomes an orphan once the edge lets go of it, so the deletion waits for the
    // detachment to succeed.
    if (ToQKApi::Edge::DetachNmnlCurve(edge, false) == 0) ToQKApi::Geom::DeleteIfOrphan(nominal);
  }
  return true;
}

// Takes the first fin if its curve is usable, else the first usable one in the list. The edge gets
// a copy, so the fin keeps its own curve.
bool RemoveEdgeErrors::CopyFinCurveToEdge(Tag edge) {
  const auto usable = [](Tag fin, Tag& curve, bool& same_sense, bool& positive) {
    same_sense = true;
    return fin && ToQKApi::Fin::AskOrientedCurve(fin, curve, same_sense) == 0 && curve &&
           ToQKApi::Fin::IsPositive(fin, positive) == 0;
  };
  Tag fin = kNullTag, curve = kNullTag;
  bool same_sense = true, positive = true;
  ToQKApi::Edge::AskFirstFin(edge, fin);
  if (!usable(fin, curve, same_sense, positive)) {
    std::vector<Tag> fins;
    ToQKApi::Edge::AskFins(edge, fins);
    // The lambda fills `curve`, `same_sense` and `positive` by reference, and the search stops at
    // the first hit, so they describe the fin that was found.
    const auto found = std::ranges::find_if(
        fins, [&](Tag each) { return usable(each, curve, same_sense, positive); });
    if (found == fins.end()) return false;
  }
  Tag copy = kNullTag;
  // The copy must run with the edge, as it is attached with sense true. Two reversals cancel: a
  // curve against its fin, on a fin against the edge, is copied as it stands.
  const int code = same_sense == positive ? ToQKApi::CopyEntity(curve, copy)
                                          : ToQKApi::Curve::MakeReversed(curve, copy);
  if (code != 0 || !copy) return false;
  if (ToQKApi::Edge::AttachCurveWithSense(edge, copy, true) == 0) return true;
  ToQKApi::Geom::DeleteIfOrphan(copy);
  return false;
}

// Gives the edge's first fin an SP-curve on the first face's surface, made from the nominal one.
// Moving the control points is tried before the kernel's projection.
bool RemoveEdgeErrors::RebuildFinSPCurve(Tag& edge) {
  bool laminar = false;
  if (ToQKApi::Edge::HasTypeToken(edge, laminar) != 0 || !laminar) return false;
  Tag nominal = kNullTag;
  Interval range;
  bool nominal_sense = true;
  if (ToQKApi::Edge::AskNmnlGeometry(edge, nominal, range, nominal_sense) != 0 || !nominal ||
      edgefix::ClassOr(nominal) != QK_CLASS_spcurve)
    return false;
  std::vector<Tag> faces;
  Tag surf = kNullTag, nominal_surf = kNullTag;
  if (ToQKApi::Edge::AskFaces(edge, faces) != 0 || faces.empty() ||
      ToQKApi::Face::AskSurf(faces.front(), surf) != 0 ||
      ToQKApi::AskSPCurveSurf(nominal, nominal_surf) != 0)
    return false;

  Tag rebuilt = kNullTag;
  if (!MoveSPCurveToSurface(nominal, surf, PlainTolerance(), rebuilt) &&
      !ProjectSPCurveToSurface(nominal, surf, PlainTolerance(), rebuilt))
    return false;

  Tag fin = kNullTag;
  bool positive = true;
  ToQKApi::Edge::AskFirstFin(edge, fin);
  ToQKApi::Fin::IsPositive(fin, positive);
  if (positive != nominal_sense) {
    Tag reversed = kNullTag;
    Interval reversed_range;
    if (ToQKApi::Curve::MakeReversed(rebuilt, reversed) != 0 || !reversed ||
        ToQKApi::Curve::AskInterval(reversed, reversed_range) != 0) {
      ToQKApi::Geom::DeleteIfOrphan(rebuilt);
      if (reversed) ToQKApi::Geom::DeleteIfOrphan(reversed);
      return false;
    }
    // Reversal maps a parameter t to sum - t, which also swaps the ends. On a reversed curve over
    // [0, 10], the range [2, 5] becomes [5, 8].
    const double sum = reversed_range.low + reversed_range.high;
    range = {sum - range.high, sum - range.low};
    ToQKApi::Geom::DeleteIfOrphan(rebuilt);
    rebuilt = reversed;
  }
  if (ToQKApi::Fin::AttachCurve(fin, rebuilt, range, true) == 0) return true;
  ToQKApi::Geom::DeleteIfOrphan(rebuilt);
  return false;
}

// Carries the curve across by its control points: each is evaluated on the old surface, located on
// the new one, and written back as a parameter pair. Degree, knots and weights stay as they were.
// On success the caller owns `out`.
bool RemoveEdgeErrors::MoveSPCurveToSurface(Tag spcurve, Tag surf, double tolerance, Tag& out) {
  out = kNullTag;
  Tag uv_curve = kNullTag, old_surf = kNullTag;
  if (ToQKApi::AskSPCurve(spcurve, uv_curve, old_surf) != 0) return false;
  QKBCurveFormHolder form;
  if (ToQKApi::AskBCurveForm(uv_curve, form) != 0) return false;

  const int dim = form.vertex_dim;
  std::vector<Vector3> points(form.n_vertices);
  std::vector<Vector2> guesses(form.n_vertices);
  for (int i = 0; i < form.n_vertices; ++i) {
    const double* vertex = form.vertices + i * dim;
    // A rational vertex is stored multiplied by its weight, which comes last. (2, 4, 2) stands for
    // (1, 2); if that moves to (1.5, 2.5), it is written back as (3, 5) with the weight still 2.
    const double weight = form.is_rational ? vertex[dim - 1] : 1.0;
    guesses[i] = {vertex[0] / weight, vertex[1] / weight};
    if (ToQKApi::Surf::EvalAt(old_surf, guesses[i].u, guesses[i].v, points[i]) != 0) return false;
  }
  std::vector<double> distances;
  std::vector<Vector2> params;
  if (ToQKApi::Geom::ParameterisePointsFromGuesses(surf, points, guesses, distances, params) != 0)
    return false;
  for (size_t i = 0; i < params.size(); ++i) {
    // A coarse screen on the control points, which need not lie on the curve. The sampled
    // comparison of the two curves below holds them to the tolerance itself.
    if (distances[i] > 2 * tolerance) return false;
    double* vertex = form.vertices + i * dim;
    const double weight = form.is_rational ? vertex[dim - 1] : 1.0;
    vertex[0] = params[i].u * weight;
    vertex[1] = params[i].v * weight;
  }

  Tag moved = kNullTag, moved_spcurve = kNullTag;
  if (ToQKApi::CreateBCurve(form, moved) != 0 || !moved) return false;
  if (ToQKApi::CreateSpcurveOnSurf(moved, surf, moved_spcurve, true) != 0 || !moved_spcurve) {
    ToQKApi::Geom::DeleteIfOrphan(moved);
    return false;
  }
  Interval range;
  ToQKApi::Curve::AskInterval(spcurve, range);
  if (SampledDeviationFromGeom(spcurve, range, moved_spcurve, edgefix::kManySamples) > tolerance) {
    // The SP-curve goes first, because it is built on `moved`, which is no orphan until then.
    ToQKApi::Geom::DeleteIfOrphan(moved_spcurve);
    ToQKApi::Geom::DeleteIfOrphan(moved);
    return false;
  }
  out = moved_spcurve;
  return true;
}

bool RemoveEdgeErrors::ProjectSPCurveToSurface(Tag spcurve, Tag surf, double tolerance, Tag& out) {
  out = kNullTag;
  static constexpr QK_CLASS_t kWelcome[] = {QK_CLASS_line, QK_CLASS_ellipse, QK_CLASS_circle,
                                            QK_CLASS_bcurve};
  QKProjectOptions options = QK_CURVE_project_o_default();
  options.use_max_distance = QK_project_max_distance_whole;
  options.max_distance = tolerance;
  options.classes = kWelcome;
  options.n_classes = 4;
  options.reserved_3 = QK_project_reserved_3_other;
  options.have_tolerance = QK_LOGICAL_true;
  options.tolerance = 1e-6;

  Interval range;
  Tag projected = kNullTag;
  if (ToQKApi::Curve::AskInterval(spcurve, range) != 0 ||
      ToQKApi::Curve::ProjectWithOptions(spcurve, range, surf, options, projected) != 0 ||
      !projected)
    return false;
  // A projection may come back as another class of curve, or stray from the original. Both are
  // deleted, so `out` is null whenever the answer is false.
  if (edgefix::ClassOr(projected) != QK_CLASS_spcurve ||
      SampledDeviationFromGeom(spcurve, range, projected, edgefix::kManySamples) > tolerance) {
    ToQKApi::Geom::DeleteIfOrphan(projected);
    return false;
  }
  out = projected;
  return true;
}

// Removes the run of edges around `edge` where the faces on both sides share one surface. The
// other edges of those faces are listed to be kept, and the mark undoes a deletion that fails.
bool RemoveEdgeErrors::RemoveRedundantEdgeChain(Tag edge) {
  if (!VersionFrom(16, 0)) return false;
  bool same_surface = false;
  std::vector<Tag> faces;
  ToQKApi::Edge::AskFacesIfSameSurfaceBothSides(edge, same_surface, faces);
  if (!same_surface || faces.empty()) return false;

  std::vector<Tag> edges, chain, keep;
  if (ToQKApi::Face::AskEdgesOfFaceList(faces, edges) != 0 ||
      ToQKApi::Edge::AskRunWithSameLoops(edge, chain) != 0)
    return false;
  std::ranges::sort(edges);
  std::ranges::sort(chain);
  // set_difference needs both lists sorted. From edges {3, 5, 7, 9} and the chain {5, 7}, it keeps
  // {3, 9}.
  std::ranges::set_difference(edges, chain, std::back_inserter(keep));

  ScopedMark mark;
  return mark.KeepIf(ToQKApi::Topol::DeleteRedundantWithList(faces, keep) == 0);
}

// Joins the two ends of a short edge into its first vertex, which survives. An edge without a
// second vertex is turned down.
bool RemoveEdgeErrors::MergeEdgeVertices(Tag edge) {
  Tag vertices[2] = {kNullTag, kNullTag};
  double p1 = 0, p2 = 0;
  Vector3 c1, c2;
  if (ToQKApi::Edge::AskVertices(edge, vertices) != 0 || !vertices[1] ||
      ToQKApi::Vertex::AskPrecision(vertices[0], p1) != 0 ||
      ToQKApi::Vertex::AskPrecision(vertices[1], p2) != 0 || !VertexPosition(vertices[0], c1) ||
      !VertexPosition(vertices[1], c2))
    return false;
  const double d = VectorDistance(c1, c2);
  // The ends must be closer than the larger precision plus the tolerance. Precisions of 0.01 and
  // 0.02 with a tolerance of 0.01 allow a distance of 0.025, but not 0.035.
  if (d - (std::max(p1, p2) + PlainTolerance()) >= kLinearResolution) return false;
  if (ToQKApi::Edge::MergeVertices(edge, vertices[1], false, false, 0.0) != 0) return false;

  bool set = false;
  if (d >= kLinearResolution) {
    // The smallest ball that holds both old ones.
    const Vector3 u = (c2 - c1) / d;
    const Vector3 centre = ((c1 - u * p1) + (c2 + u * p2)) * 0.5;
    set = ToQKApi::Vertex::MovePoint(vertices[0], centre) == 0 &&
          ToQKApi::Vertex::SetPrecisionOnly(vertices[0], (p1 + p2 + d) / 2) == 0;
  } else {
    // The centres coincide within the resolution, so their difference gives no usable direction.
    // The vertex stays put and takes the larger precision.
    set = ToQKApi::Vertex::SetPrecisionOnly(vertices[0], std::max(p1, p2)) == 0;
  }
  // The vertices are merged by now whatever `set` says, so the edges at the remaining one are
  // reported either way.
  if (WantsCleanReport()) {
    std::vector<Tag> edges;
    ToQKApi::Vertex::AskOrientedEdges(vertices[0], edges);
    AddCleanReportEntities(edges);
  }
  return set;
}

}  // namespace qmr
