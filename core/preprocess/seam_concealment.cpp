// Turning a surface of revolution about its axis, so that its seam leaves the face.
#include <cmath>
#include <vector>

#include "core/algo/replace/face_surface.h"
#include "core/algo/replace/fin_curve.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/math/resolution.h"
#include "core/math/vector.h"
#include "core/preprocess/periodic_face_splitter.h"
#include "qk/surf_forms.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A turn smaller than this part of the period is not worth making.
constexpr double kLeastTurnParts = 100;
// Before this release the fins of non-laminar edges had their precisions reset after the shift.
constexpr int kLastPrecisionReset = Release(26, 0);

Vector3 FromKernel(const QK_VECTOR_t& v) { return {v.x, v.y, v.z}; }
QK_VECTOR_t ToKernel(const Vector3& v) { return {v.x, v.y, v.z}; }

// The frame turned by `angle` about its own axis.
void Turn(QK_FRAME_t& frame, double angle) {
  frame.ref_direction = ToKernel(
      VectorRotateAboutAxis(FromKernel(frame.ref_direction), FromKernel(frame.axis), angle));
}

// A copy of the surface of revolution, turned about its axis. Null when it cannot be made.
Tag TurnedCopy(Tag surf, QK_CLASS_t surf_class, double angle) {
  Tag turned = kNullTag;
  const auto remake = [&](auto ask, auto create, auto form) {
    if (ask(surf, &form) != 0) return;
    Turn(form.frame, angle);
    if (create(&form, &turned) != 0) turned = kNullTag;
  };
  switch (surf_class) {
    case QK_CLASS_cyl:
      remake(QK_CYL_ask, QK_CYL_create, QK_CYL_sf_t{});
      break;
    case QK_CLASS_cone:
      remake(QK_CONE_ask, QK_CONE_create, QK_CONE_sf_t{});
      break;
    case QK_CLASS_sphere:
      remake(QK_SPHERE_ask, QK_SPHERE_create, QK_SPHERE_sf_t{});
      break;
    case QK_CLASS_torus:
      remake(QK_TORUS_ask, QK_TORUS_create, QK_TORUS_sf_t{});
      break;
  }
  return turned;
}

bool IsRevolved(QK_CLASS_t surf_class) {
  return surf_class == QK_CLASS_cyl || surf_class == QK_CLASS_cone ||
         surf_class == QK_CLASS_sphere || surf_class == QK_CLASS_torus;
}

}  // namespace

bool PeriodicFaceSplitter::CanMoveSurface(Tag face, double tolerance, bool& allowed) {
  allowed = true;
  std::vector<Tag> edges;
  if (Face::AskEdges(face, edges)) return false;
  for (Tag edge : edges) {
    Tag curve = kNullTag;
    QK_CLASS_t curve_class = 0;
    if (Edge::AskCurve(edge, curve)) return false;
    if (!curve) continue;
    if (AskClass(curve, curve_class)) return false;
    if (curve_class == QK_CLASS_icurve || curve_class == QK_CLASS_spcurve) {
      allowed = std::abs(tolerance) >= kLinearResolution;
      if (!allowed) return true;
    }
  }
  return true;
}

bool PeriodicFaceSplitter::ConcealSeam(Tag face, double tolerance, bool only_mid, bool near_mid,
                                       bool& changed) {
  changed = false;
  Tag surf = kNullTag;
  QK_CLASS_t surf_class = 0;
  if (Face::AskSurf(face, surf) || !surf || AskClass(surf, surf_class)) return false;
  if (!IsRevolved(surf_class)) return true;
  bool allowed = false;
  if (!CanMoveSurface(face, tolerance, allowed) || !allowed) return true;

  UVBox surf_box, face_box;
  if (Surf::AskUVBox(surf, surf_box) || Face::FindUvBox(face, face_box)) return false;
  const double period = surf_box.high.u - surf_box.low.u;
  const double extent = face_box.high.u - face_box.low.u;
  if (extent >= factor() * period) return true;

  // A face of half the period or more is centred on the half period, a smaller one on the quarter.
  double target = 0.25 * period;
  if (extent >= factor() * 0.5 * period) {
    if (only_mid && !near_mid) return true;
    target = 0.5 * period;
  }
  const double shift = surf_box.low.u + target - (face_box.low.u + face_box.high.u) * 0.5;
  if (std::abs(shift) < period / kLeastTurnParts) return true;

  ScopedMark mark;
  if (!mark.made()) return false;
  // The new surface's parameter u is the old one's plus the shift.
  const Tag turned = TurnedCopy(surf, surf_class, -shift);
  const double u_range[2] = {surf_box.low.u, surf_box.high.u};
  if (!turned || ReplaceFaceSurfaces({&face, 1}, {&turned, 1}, {}, true) ||
      !ShiftFinCurves(face, turned, u_range, shift)) {
    mark.RollBack();
    return false;
  }
  mark.Keep();
  changed = true;
  return true;
}

bool PeriodicFaceSplitter::ShiftFinCurves(Tag face, Tag new_surface, const double u_range[2],
                                          double shift) {
  std::vector<Tag> fins;
  if (Face::AskFins(face, fins)) return false;
  const bool reset_versions = version_ != kLatestVersion && version_ < kLastPrecisionReset;
  for (Tag fin : fins) {
    bool reset = false;
    if (reset_versions) {
      Tag edge = kNullTag;
      QK_EDGE_type_t type{};
      reset = Fin::AskEdge(fin, edge) == 0 && Edge::AskType(edge, type) == 0 &&
              type.fins_type != QK_EDGE_type_laminar;
    }
    Tag curve = kNullTag;
    bool sense = true;
    if (Fin::AskOrientedCurve(fin, curve, sense)) return false;
    if (!curve) continue;
    Tag shifted = kNullTag;
    double precision = 0;
    if (!ShiftSpcurve(curve, new_surface, shift, u_range, !sense, shifted) ||
        Fin::AskEdgePrecision(fin, precision) ||
        !ReplaceFinCurve(fin, shifted, precision, {.optimise_edge = reset})) {
      if (shifted) DeleteEntity(shifted);
      return false;
    }
  }
  return true;
}

bool PeriodicFaceSplitter::ShiftSpcurve(Tag spcurve, Tag new_surface, double shift,
                                        const double u_range[2], bool reversed, Tag& result) {
  result = kNullTag;
  QK_SPCURVE_sf_t spcurve_form{};
  QKBCurveFormHolder form;
  if (AskSPCurveForm(spcurve, spcurve_form) || AskBCurveForm(spcurve_form.curve, form))
    return false;
  const int dim = form.vertex_dim;
  const auto weight = [&](int i) {
    return form.is_rational ? form.vertices[i * dim + dim - 1] : 1.0;
  };
  if (form.n_vertices > 0) {
    // The first control point stays within the period, so the curve keeps near the range. It is
    // judged by its own u, not by the coordinate that a weight scales: a weighted coordinate
    // would be compared with a range of unweighted ones.
    const double width = u_range[1] - u_range[0];
    const double first = form.vertices[0] / weight(0) + shift;
    if (first < u_range[0] - kParamResolution) shift += width;
    if (first > u_range[1] + kParamResolution) shift -= width;
  }
  for (int i = 0; i < form.n_vertices; ++i) form.vertices[i * dim] += weight(i) * shift;

  Tag bcurve = kNullTag, made = kNullTag;
  if (CreateBCurve(form, bcurve)) return false;
  if (CreateSpcurve({new_surface, bcurve}, made)) {
    DeleteEntity(bcurve);
    return false;
  }
  if (reversed) {
    Tag flipped = kNullTag;
    const int code = Curve::MakeReversed(made, flipped);
    DeleteEntity(made);
    if (code) return false;
    made = flipped;
  }
  result = made;
  return true;
}

}  // namespace qmr
