// Last resorts for an edge whose curve misses its vertices: a refit through them, and a new curve
// between tangent faces along a straight line in the parameters of the first face.
#include <algorithm>
#include <cmath>

#include "core/algo/curve/curve_fitting.h"
#include "core/algo/edge/edge_precision.h"
#include "core/algo/replace/curve_set.h"
#include "core/algo/replace/fin_spcurve.h"
#include "core/algo/sampling/deviation.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/protected_frame.h"
#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/resolution.h"
#include "qk/fitting.h"
#include "qk/imprint.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

// Gives an edge a new curve that meets its vertices, in two independent ways. The refit
// approximates the present curve while passing through the vertices it misses, and a rollback mark
// covers its changes to the edge. The rebuild draws a straight line in the parameters of the first
// face's surface and uses it either as the new curve itself or as the guide for extending the old
// curve, one missed vertex at a time. Each extension goes through a spline in space that is
// imprinted on a temporary sheet of the surface.
inline constexpr double kMinFitTolerance = 5e-8;
// The fit is held to a tenth of the allowed distance until the floor above takes over: a distance
// of 1e-5 gives 1e-6, while 1e-7 would give 1e-8 and is raised to 5e-8.
inline constexpr double kFitToleranceFraction = 0.1;
// An extension may turn from its guide by less than 45 degrees.
inline constexpr double kMinExtensionCosine = 0.70710678118654;

}  // namespace

// Succeeds only if the edge can take `distance` as its precision afterwards; on any failure the
// edge is left as it was. An edge without vertices, or with both curve ends within `distance` of
// them, is refused.
bool RemoveEdgeErrors::RefitEdgeCurveThroughVertices(Tag edge, double distance) {
  Vector3 positions[2], ends[2];
  bool no_vertices = true, same_sense = true;
  Tag curve = kNullTag;
  Interval range;
  if (ToQKApi::Edge::AskVertexPositions(edge, positions, no_vertices) != 0 || no_vertices ||
      ToQKApi::Edge::AskGeometry(edge, curve, range, ends, same_sense) != 0 || !curve)
    return false;
  // The ends come in the curve's direction and the positions in the edge's, so they must be paired
  // up before the comparison below.
  if (!same_sense) std::swap(ends[0], ends[1]);

  std::vector<Vector3> missed;
  for (int i = 0; i < 2; ++i) {
    if (VectorDistanceSquared(positions[i], ends[i]) > distance * distance)
      missed.push_back(positions[i]);
  }
  if (missed.empty()) return false;

  Tag fitted = kNullTag;
  if (!FitBCurveToCurve(curve, range, std::max(kFitToleranceFraction * distance, kMinFitTolerance),
                        fitted, version_, missed))
    return false;
  GeomTagGuard refit(fitted);
  // Both attachments below pass the sense as true, so the refit has to run with the edge.
  if (!same_sense) {
    GeomTagGuard reversed;
    if (ToQKApi::Curve::MakeReversed(refit.tag(), reversed.out()) != 0 || !reversed) return false;
    refit = std::move(reversed);
  }

  // Declared after the refit's guard, the mark is destroyed before it: the edge is rolled back and
  // lets go of the refit before the guard disposes of it.
  ScopedMark mark;
  if (!mark.made()) return false;
  double precision = 0;
  bool ok = ToQKApi::Edge::AskPrecision(edge, precision) == 0;
  // An exact edge has its geometry replaced outright. A tolerant one takes the refit as its
  // nominal curve and loses its fin curves, which followed the old shape.
  if (ok && precision <= edgefix::kExactPrecision) {
    ok = ToQKApi::Topol::DetachGeom(edge, true) == 0 &&
         ToQKApi::Edge::AttachCurveWithSense(edge, refit.tag(), true) == 0;
  } else if (ok) {
    ok = ToQKApi::Edge::AttachNmnlCurve(edge, refit.tag(), true) == 0;
    std::vector<Tag> fins;
    ok = ok && ToQKApi::Edge::AskFins(edge, fins) == 0;
    for (const Tag fin : fins) ok = ok && ToQKApi::Topol::DetachGeom(fin, true) == 0;
  }
  bool fins_touch = true;
  // The order matters: the precision is set first, because the two tests that follow judge the
  // edge with its new curve and new precision together.
  ok = ok && ToQKApi::Edge::SetPrecision(edge, distance, false) == 0 &&
       EdgePrecisionCanBeReduced(edge, version_) &&
       ToQKApi::Edge::AnyFaceHasFault13804(edge, fins_touch) == 0 && !fins_touch;
  if (!ok) return false;  // The mark undoes it all, and the refit goes with its guard.
  // The edge owns the curve from here on, so the guard must give it up before the change is kept.
  refit.Release();
  mark.Keep();
  return true;
}

// Answers true once the new curve is on the edge or on all its fins. No rollback mark is set here,
// so with a tolerant edge a false answer can leave some fins already changed.
bool RemoveEdgeErrors::RebuildSmoothEdgeCurve(Tag& edge) {
  std::vector<Tag> vertices;
  Tag curve = kNullTag;
  Interval range;
  ToQKApi::Edge::AskVertexList(edge, vertices);
  if (ToQKApi::Edge::AskCurveOrFinCurve(edge, curve) != 0 || !curve ||
      ToQKApi::Curve::AskInterval(curve, range) != 0)
    return false;

  Tag straight_tag = kNullTag;
  if (MakeSPCurveBetweenVertices(edge, straight_tag) != 0 || !straight_tag) return false;
  GeomTagGuard straight(straight_tag);

  Tag built = kNullTag;
  // If the old curve stays within tolerance of the straight line, that line replaces it directly.
  // Otherwise the old shape is worth keeping and is only lengthened.
  if (SampledDeviationFromGeom(curve, range, straight.tag(), edgefix::kManySamples) > tolerance_) {
    // The straight line only guides: the old curve is extended to the vertices it misses.
    int end = -1;
    for (const Tag vertex : vertices) {
      Vector3 position, foot;
      double t = 0;
      // A vertex already within tolerance of the curve needs no extension.
      if (ToQKApi::Vertex::AskPosition(vertex, position) != 0 ||
          ToQKApi::Curve::RangeVector(curve, position, t, foot) != 0 ||
          VectorDistance(position, foot) - tolerance_ <= kLinearResolution)
        continue;
      // The first missed vertex picks the nearer end by parameter, a tie going to the high end: on
      // the range 0 to 1, t = 0.9 gives end 1 and t = 0.2 gives end 0. The next missed vertex
      // takes the opposite end.
      end = end < 0
                ? (std::abs(range.high - t) - std::abs(range.low - t) <= kLinearResolution ? 1 : 0)
                : 1 - end;
      Tag extended = kNullTag;
      // A second extension builds on the first, so the result reaches both vertices.
      const Tag base = built ? built : curve;
      if (ExtendSPCurveToPoint(base, end, range[end], position, straight.tag(), extended) == 0 &&
          extended) {
        if (built) ToQKApi::Geom::DeleteIfOrphan(built);
        built = extended;
      } else if (built) {
        // A half-extended curve is not kept when the second extension fails; the null then ends
        // the rebuild below.
        ToQKApi::Geom::DeleteIfOrphan(built);
        built = kNullTag;
      }
    }
  } else {
    // From here `built` is a bare tag with no guard, so each path below must attach it, delete it
    // or guard it anew.
    built = straight.Release();
  }
  if (!built) return false;

  bool tolerant = false;
  ToQKApi::Edge::IsTolerant(edge, tolerant);
  if (!tolerant) {
    if (ReplaceEdgeAndFinCurves(edge, {.curve = built}, tolerance_, true) == 0) return true;
    ToQKApi::Geom::DeleteIfOrphan(built);
    return false;
  }

  // On a tolerant edge the curve serves as the source from which each fin gets its own SP-curve,
  // and the guard holds it until the function ends.
  GeomTagGuard nominal(built);
  Interval built_range;
  std::set<Tag> fins;
  ToQKApi::Curve::AskInterval(built, built_range);
  ToQKApi::Edge::AskFinSet(edge, fins);
  bool all = true;
  for (const Tag fin : fins) {
    bool positive = true;
    ToQKApi::Fin::IsPositive(fin, positive);
    // The call stands before `&& all` so that every fin is tried even after one has failed.
    all = MakeAndAttachFinSPCurve(fin, built, built_range, positive, tolerance_, true) && all;
  }
  for (const Tag vertex : vertices) ToQKApi::Vertex::OptimisePrecision(vertex, false, true);
  return all;
}

int RemoveEdgeErrors::MakeSPCurveBetweenVertices(Tag edge, Tag& curve) {
  std::vector<Tag> vertices, faces;
  int code = ToQKApi::Edge::AskVertexList(edge, vertices);
  if (code != 0) return code;
  // A ring edge, with fewer than two vertices, has no pair of points to join.
  if (vertices.size() != 2) return QK_ERROR_not_applicable;
  Vector3 ends[2];
  for (int i = 0; i < 2; ++i) {
    if ((code = ToQKApi::Vertex::AskPosition(vertices[i], ends[i])) != 0) return code;
  }
  Tag surf = kNullTag;
  if ((code = ToQKApi::Edge::AskFaces(edge, faces)) != 0) return code;
  if (faces.empty()) return QK_ERROR_not_applicable;
  if ((code = ToQKApi::Face::AskSurf(faces.front(), surf)) != 0) return code;
  return MakeStraightSPCurve(ends[0], ends[1], surf, curve);
}

int RemoveEdgeErrors::MakeStraightSPCurve(const Vector3& start, const Vector3& end, Tag surf,
                                          Tag& curve) {
  // Laid out as two consecutive control points: u and v of the start, then u and v of the end.
  double uv[4];
  int code = ToQKApi::Surf::ParameteriseVectorUV(surf, start, uv[0], uv[1]);
  if (code == 0) code = ToQKApi::Surf::ParameteriseVectorUV(surf, end, uv[2], uv[3]);
  if (code != 0) return code;

  // Double knots at 0 and 1 give the knot vector 0, 0, 1, 1, the four knots that two control
  // points of degree 1 need, and make the line start and finish exactly on its control points.
  int multiplicities[] = {2, 2};
  double knots[] = {0, 1};
  // One straight span: degree 1, two control points in the plane of the parameters.
  QKBCurveForm form = QK_BCURVE_sf_default();
  form.degree = 1;
  form.n_vertices = 2;
  form.vertex_dim = 2;
  form.vertices = uv;
  form.n_knots = 2;
  form.multiplicities = multiplicities;
  form.knots = knots;
  form.knot_type = QK_knots_single_span;
  form.self_intersecting = QK_self_intersecting_no;
  Tag uv_curve = kNullTag;
  if ((code = ToQKApi::CreateBCurve(form, uv_curve)) != 0) return code;
  // Straight in the parameters need not mean straight in space: on a cylinder such a line is in
  // general a helix.
  code = ToQKApi::CreateSpcurveOnSurf(uv_curve, surf, curve, /*allow_kinks=*/true);
  if (code != 0) ToQKApi::Geom::DeleteIfOrphan(uv_curve);
  return code;
}

// Samples the SP-curve, adds the position at the chosen end (0 low, 1 high), and splines and
// imprints the points. `curve` stays null unless the result passes through all the points and
// leaves in roughly the guide's direction.
int RemoveEdgeErrors::ExtendSPCurveToPoint(Tag spcurve, int end, double reference_t,
                                           const Vector3& position, Tag reference_curve,
                                           Tag& curve) {
  curve = kNullTag;
  Tag surf = kNullTag;
  Interval range;
  if (edgefix::ClassOr(spcurve) != QK_CLASS_spcurve) return QK_ERROR_wrong_class;
  int code = ToQKApi::AskSPCurveSurf(spcurve, surf);
  if (code == 0) code = ToQKApi::Curve::AskInterval(spcurve, range);
  std::vector<Vector3> points;
  if (code == 0) code = ToQKApi::Curve::OutputVectors(spcurve, range, points);
  if (code != 0) return code;
  // The points must stay in order along the curve, or the spline would double back on itself.
  if (end == 0) {
    points.insert(points.begin(), position);
  } else {
    points.push_back(position);
  }

  QK_BCURVE_create_spline_2_o_t options = QK_BCURVE_create_spline_2_o_default();
  options.have_tolerance = QK_LOGICAL_true;
  options.tolerance = tolerance_;
  std::vector<QK_VECTOR_t> positions(points.begin(), points.end());
  QK_BCURVE_spline_r_t splines{};
  code = QK_BCURVE_create_spline_2(static_cast<int>(positions.size()), positions.data(), &options,
                                   &splines);
  if (code != 0) return code;
  // The curves are deleted before the result structure is freed, because their tags are read from
  // its array.
  const Cleanup free_splines([&] {
    for (int i = 0; i < splines.n_splines; ++i)
      ToQKApi::Geom::DeleteIfOrphan(splines.splines[i].bcurve);
    QK_BCURVE_spline_r_f(&splines);
  });
  if (splines.n_splines < 1) return QK_ERROR_failed;

  // The spline lies off the surface; imprinting it along the normals puts it on.
  Tag sheet_tag = kNullTag;
  if ((code = ToQKApi::Surf::MakeSheetBody(surf, sheet_tag)) != 0) return code;
  const Cleanup delete_sheet([&] { ToQKApi::DeleteEntities(std::span(&sheet_tag, 1)); });
  const QK_CURVE_t spline = splines.splines[0].bcurve;
  const QK_INTERVAL_t whole = {0.0, 1.0};
  KernelArray<Tag> new_edges, new_faces;
  if ((code = QK_BODY_imprint_curves_normal(sheet_tag, 1, &spline, &whole, tolerance_,
                                            new_edges.count_out(), new_edges.out(),
                                            new_faces.count_out(), new_faces.out())) != 0)
    return code;
  if (new_edges.empty()) return QK_ERROR_failed;
  Tag imprinted = kNullTag;
  if ((code = ToQKApi::Edge::AskCurveOrFinCurve(new_edges[0], imprinted)) != 0) return code;

  // Only the first new edge is used, so this also rejects an imprint that broke into several
  // pieces: points on the other pieces would lie too far from it.
  for (const Vector3& point : points) {
    double distance = 0;
    if (ToQKApi::Geom::RangeVectorDistance(imprinted, point, distance) != 0 ||
        distance > tolerance_)
      return QK_ERROR_failed;
  }
  Interval imprinted_range;
  Vector3 tangent, guide;
  if (ToQKApi::Curve::AskInterval(imprinted, imprinted_range) != 0 ||
      ToQKApi::Curve::EvalTangent(imprinted, imprinted_range[end], tangent) != 0 ||
      ToQKApi::Curve::EvalTangent(reference_curve, reference_t, guide) != 0)
    return QK_ERROR_failed;
  // The sign counts too: a turn of 30 degrees gives about 0.87 and passes, 60 degrees gives 0.5
  // and fails, and a curve running backwards gives a negative value and fails.
  if (VectorDot(Vec3Normalised(tangent), Vec3Normalised(guide)) <= kMinExtensionCosine)
    return QK_ERROR_failed;
  // The imprinted curve belongs to the sheet, which is deleted on return, so the caller gets a
  // copy.
  return ToQKApi::CopyEntity(imprinted, curve);
}

}  // namespace qmr
