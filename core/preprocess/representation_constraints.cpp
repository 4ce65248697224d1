// The representation constraints that preprocessing imposes on the B-geometry of a body.
#include <vector>

#include "core/algo/convert/rep_constraints.h"
#include "core/algo/convert/spline_conversion.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/surface/surface_queries.h"
#include "core/kernel/body.h"
#include "core/kernel/bspline.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/math/interval.h"
#include "core/math/model/entities.h"
#include "core/preprocess/preprocess_operations.h"
#include "core/preprocess/preprocess_options.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Parameter ranges that agree within this need no conversion to be explicit.
constexpr double kSameRange = 1e-8;

// A surface or curve with its sense relative to the face or edge that uses it. The sense has to
// travel along: a replacement surface is put in with the same sense, while a replacement curve
// must first be made to run with the edge.
struct OrientedGeom {
  Tag geom = kNullTag;
  bool sense = true;
};

// The faces with a B-surface, each with its surface and sense.
std::vector<std::pair<Tag, OrientedGeom>> BSurfFaces(Tag body) {
  // The list is complete before the caller changes anything, so putting a new surface on a face
  // does not disturb the walk over the faces.
  std::vector<std::pair<Tag, OrientedGeom>> found;
  std::vector<Tag> faces;
  Body::AskFaces(body, faces);
  for (Tag face : faces) {
    Tag surf = kNullTag;
    QK_LOGICAL_t sense = QK_LOGICAL_true;
    if (Face::AskOrientedSurf(face, surf, sense) || !surf || !IsBSurf(surf)) continue;
    found.push_back({face, {surf, IsTrue(sense)}});
  }
  return found;
}

// The edges with a B-curve, each with the curve it follows and its sense along it. That is the
// nominal curve of a tolerant edge and the edge's own curve otherwise: the nominal inquiry leaves
// out an exact edge's own curve, and without it no exact edge would be constrained.
std::vector<std::pair<Tag, OrientedGeom>> BCurveEdges(Tag body) {
  std::vector<std::pair<Tag, OrientedGeom>> found;
  std::vector<Tag> edges;
  Body::AskEdges(body, edges);
  for (Tag edge : edges) {
    OrientedGeom curve;
    if (Edge::AskNmnlCurveAndSense(edge, curve.geom, curve.sense)) continue;
    // Reached only when the nominal inquiry succeeded without giving a curve. An edge that has no
    // curve of its own either is left out of the list.
    if (!curve.geom && Edge::AskOrientedCurve(edge, curve.geom, curve.sense)) continue;
    if (!curve.geom || !IsOfClass(curve.geom, QK_CLASS_bcurve)) continue;
    found.push_back({edge, curve});
  }
  return found;
}

QK_LOGICAL_t Logical(bool flag) { return flag ? QK_LOGICAL_true : QK_LOGICAL_false; }

// Callers drop `surf` after this call, whatever came of it, because delete_on_failure asks for its
// deletion when the replacement fails.
void PutSurf(Tag face, Tag surf, bool sense, double tolerance) {
  Face::ReplaceSurfInBox(face, surf, Logical(sense), tolerance, {.delete_on_failure = true});
}

// Takes no sense, so `curve` must already run in the direction of the edge.
void PutCurve(Tag edge, Tag curve, double tolerance) {
  AttachEdgeCurveUnchecked(edge, curve, tolerance, true);
}

// The curve made to run with the edge: itself, or its reversed copy, which replaces it.
Tag RunningWithEdge(Tag curve, bool sense) {
  // With a false sense the curve passed in is deleted even when the reversal fails, so the caller
  // may use only the tag returned, and must leave the edge alone when that is null.
  if (sense) return curve;
  Tag reversed = kNullTag;
  const int code = Curve::MakeReversed(curve, reversed);
  DeleteEntity(curve);
  return code ? kNullTag : reversed;
}

ParamInterval Marked(const Interval& range, Periodicity periodic) {
  return {range.low, range.high, periodic};
}

}  // namespace

// Each step reads its own flag and does nothing when that is unset. Each also gathers the
// B-geometry of the body anew, so a later step works on the surfaces and curves that an earlier
// one put in place. The results are dropped, and the answer is true in every case.
bool QIM_PreProcessOperations::ApplyRepresentationConstraints() {
  ApplyDegreeBounds();
  ApplyWeightBounds();
  MakeBSurfsFullyExplicit();
  ClampKnots();
  return true;
}

// Raising is done in place, while lowering may alter the shape and so is tried on a copy, which
// goes onto the face or edge only when it succeeds. With bounds of 3 and 5, a surface of degrees 2
// in u and 7 in v has u raised by 1, and then v lowered by 2 on a copy of the raised surface.
bool QIM_PreProcessOperations::ApplyDegreeBounds() {
  const QMR_GEOM_rep_constraints_o_t* constraints = options_->representation_constraints;
  if (!constraints || !IsTrue(constraints->degree_bounded)) return true;
  const int least = constraints->degree_bounds[0], greatest = constraints->degree_bounds[1];
  const double tolerance = constraints->constraint_tolerance;

  for (const auto& [face, surf] : BSurfFaces(body_)) {
    int du = 0, dv = 0;
    // Asked here and not while gathering, so that a surface shared by two faces and raised for the
    // first shows its new degrees at the second and is not raised twice.
    if (AskBSurfDegrees(surf.geom, du, dv)) continue;
    if (du < least || dv < least) {
      // Raising keeps the shape, so it is done on the surface itself.
      const int raised_u = du < least ? RaiseBSurfDegrees(surf.geom, least - du, 0) : 0;
      // v is raised in a call of its own, made only when u needed no raise or its raise succeeded.
      if (raised_u == 0 && dv < least) RaiseBSurfDegrees(surf.geom, 0, least - dv);
    }
    if (du > greatest || dv > greatest) {
      Tag lowered = kNullTag;
      if (CopyEntity(surf.geom, lowered)) continue;
      // The degrees were asked before any raise, but a direction below the lower bound gives 0
      // here as long as the bounds are in order.
      if (LowerBSurfDegrees(lowered, std::max(du - greatest, 0), std::max(dv - greatest, 0))) {
        DeleteEntity(lowered);
        continue;
      }
      PutSurf(face, lowered, surf.sense, tolerance);
    }
  }

  for (const auto& [edge, curve] : BCurveEdges(body_)) {
    int degree = 0;
    if (AskBCurveDegree(curve.geom, degree)) continue;
    if (degree > greatest) {
      Tag lowered = kNullTag;
      // The reversed copy makes up for PutCurve taking no sense.
      if (curve.sense ? CopyEntity(curve.geom, lowered) : Curve::MakeReversed(curve.geom, lowered))
        continue;
      if (LowerBCurveDegree(lowered, degree - greatest)) {
        DeleteEntity(lowered);
        continue;
      }
      PutCurve(edge, lowered, tolerance);
    } else if (degree < least) {
      // The edge keeps this same curve, so its sense needs no care here.
      RaiseBCurveDegree(curve.geom, least - degree);
    }
  }
  return true;
}

// Swaps in rescaled geometry where the weights call for it. Under strict continuity a new surface
// has its sides extended before it goes onto the face.
bool QIM_PreProcessOperations::ApplyWeightBounds() {
  const QMR_GEOM_rep_constraints_o_t* constraints = options_->representation_constraints;
  if (!constraints || !IsTrue(constraints->weights_bounded)) return true;
  const Interval limits{constraints->weights_bounds[0], constraints->weights_bounds[1]};
  const double tolerance = constraints->constraint_tolerance;
  const bool extend = AsksStrictContinuity(*options_);

  for (const auto& [face, surf] : BSurfFaces(body_)) {
    Tag rescaled = kNullTag;
    // An error, a null result and the very surface that was passed in all mean that there is
    // nothing to put on the face.
    if (RescaleBSurfWeights(surf.geom, limits, rescaled) || !rescaled || rescaled == surf.geom)
      continue;
    if (extend) ExtendSurfaceSides(rescaled);
    PutSurf(face, rescaled, surf.sense, tolerance);
  }
  for (const auto& [edge, curve] : BCurveEdges(body_)) {
    Tag rescaled = kNullTag;
    if (RescaleBCurveWeights(curve.geom, limits, rescaled) || !rescaled || rescaled == curve.geom)
      continue;
    // When the reversal fails, the rescaled curve is already deleted and the edge keeps the curve
    // it had.
    if (const Tag running = RunningWithEdge(rescaled, curve.sense))
      PutCurve(edge, running, tolerance);
  }
  return true;
}

// Converts a B-surface over the parameter box of its face, but only where that box is not within
// the surface's own. On a surface that runs from 0 to 1 both ways, a face over 0.2 to 0.8 in u and
// 0 to 1 in v is passed over.
bool QIM_PreProcessOperations::MakeBSurfsFullyExplicit() {
  const QMR_GEOM_rep_constraints_o_t* constraints = options_->representation_constraints;
  if (!constraints || !IsTrue(constraints->fully_explicit)) return true;
  const bool strict = AsksStrictContinuity(*options_);
  const RepConstraints record = MakeRepConstraints(
      constraints, strict ? RepConstraints::kEnsureContinuity : RepConstraints::kKeepContinuity);
  const double tolerance = constraints->constraint_tolerance;

  for (const auto& [face, surf] : BSurfFaces(body_)) {
    UVBox surf_box(0, 0, 0, 0);
    Surf::AskUVBox(surf.geom, surf_box);
    // Stays undetermined when the surface cannot be asked, so that the comparison below is not
    // told of a periodicity that nobody confirmed.
    Periodicity u_periodic = Periodicity::kUndetermined, v_periodic = Periodicity::kUndetermined;
    bool u_flag = false, v_flag = false;
    if (Surf::AskPeriodicity(surf.geom, u_flag, v_flag) == 0) {
      u_periodic = u_flag ? Periodicity::kPeriodic : Periodicity::kNotPeriodic;
      v_periodic = v_flag ? Periodicity::kPeriodic : Periodicity::kNotPeriodic;
    }
    UVBox face_box(0, 0, -1, -1);
    Face::FindUvBox(face, face_box);

    const auto inside = [](IntervalRelation relation) {
      return relation == IntervalRelation::kEqual || relation == IntervalRelation::kFirstInside;
    };
    const IntervalRelation in_u =
        CompareParamIntervals(Marked(face_box.URange(), Periodicity::kUndetermined),
                              Marked(surf_box.URange(), u_periodic), kSameRange);
    const IntervalRelation in_v =
        CompareParamIntervals(Marked(face_box.VRange(), Periodicity::kUndetermined),
                              Marked(surf_box.VRange(), v_periodic), kSameRange);
    // Both directions must fit; a face that leaves the range in u alone still has its surface
    // converted.
    if (inside(in_u) && inside(in_v)) continue;

    Tag converted = kNullTag;
    // Unlike the calls that return an error code, this one returns true on success, hence the
    // negation.
    if (!SplineConvertSurfaceGeometryOverBox(surf.geom, face_box, tolerance, record, converted) ||
        !converted)
      continue;
    if (strict) ExtendSurfaceSides(converted);
    PutSurf(face, converted, surf.sense, tolerance);
  }
  return true;
}

// Clamps knots on the geometry itself, so nothing is put back onto faces or edges and no tolerance
// or sense comes into it.
bool QIM_PreProcessOperations::ClampKnots() {
  const QMR_GEOM_rep_constraints_o_t* constraints = options_->representation_constraints;
  if (!constraints || !IsTrue(constraints->impose_clamping)) return true;

  for (const auto& [face, surf] : BSurfFaces(body_)) {
    bool u_clamped = true, v_clamped = true;
    // One unclamped direction is enough. A surface that cannot be asked is left alone.
    if (IsBSurfClamped(surf.geom, u_clamped, v_clamped) == 0 && !(u_clamped && v_clamped))
      ClampBSurfKnots(surf.geom);
  }

  // The B-curve that a curve stands for: itself, or the 2-D curve under an SP-curve.
  const auto clamp_curve = [](Tag curve) {
    if (IsOfClass(curve, QK_CLASS_spcurve)) {
      QK_SPCURVE_sf_t form{};
      if (AskSPCurveForm(curve, form)) return;
      curve = form.curve;
    }
    if (!IsOfClass(curve, QK_CLASS_bcurve)) return;
    bool clamped = true;
    if (IsBCurveClamped(curve, clamped) == 0 && !clamped) ClampBCurveKnots(curve);
  };
  std::vector<Tag> edges;
  Body::AskEdges(body_, edges);
  for (Tag edge : edges) {
    Tag curve = kNullTag;
    if (Edge::AskCurve(edge, curve)) continue;
    // An edge with a curve of its own is done once that is clamped. Only an edge without one has
    // its fins visited, since its geometry then lies in their SP-curves.
    if (curve) {
      clamp_curve(curve);
      continue;
    }
    std::vector<Tag> fins;
    if (Edge::AskFins(edge, fins)) continue;
    for (Tag fin : fins) {
      Tag fin_curve = kNullTag;
      if (Fin::AskCurve(fin, fin_curve) == 0 && IsOfClass(fin_curve, QK_CLASS_spcurve))
        clamp_curve(fin_curve);
    }
  }
  return true;
}

}  // namespace qmr
