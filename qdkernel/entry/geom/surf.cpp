/*
 * Answers questions about one surface: its parameter ranges, points and derivatives, the
 * parameters of a position and a close oriented box. An entry point runs its body as a lambda
 * inside Entry, which yields the error code, and turns tags and caller's values into kernel
 * objects with the argument helpers. The three evaluators share Layout, which checks the
 * derivative counts and fixes the order of the output, so their derivative vectors have the same
 * arrangement.
 */
#include "qk/surf.h"

#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/geom/measure/close_box.h"
#include "qdkernel/geom/measure/nearest.h"

using namespace qk;

namespace {

// The derivatives that a caller asks for, and their order in the output.
class Layout {
 public:
  // order_ is the highest total derivative. In a triangle it limits i + j; in a rectangle it is
  // n_u + n_v, which i + j cannot exceed, so 2 and 1 need order 3.
  Layout(int n_u, int n_v, bool triangular)
      : n_u_(n_u), n_v_(n_v), order_(triangular ? n_u : n_u + n_v) {
    constexpr Interval kCounts{0, kMaxDerivative};
    // The total is checked as well as the two counts, because Write may only reach the filled
    // triangle of kPartials; the places beyond it are null member pointers.
    Require(kCounts.Contains(n_u) && kCounts.Contains(n_v) && kCounts.Contains(order_) &&
                (!triangular || n_u == n_v),
            QK_ERROR_bad_value);
  }

  // Returns the place after the last value written.
  QK_VECTOR_t* Write(const Surface& surface, Vec2 uv, QK_VECTOR_t* out) const {
    using J = SurfaceJet;
    // The first index counts v derivatives and the second u derivatives, so kPartials[1][2] is
    // duuv.
    static constexpr Vec3 J::*kPartials[kMaxDerivative + 1][kMaxDerivative + 1] = {
        {&J::p, &J::du, &J::duu, &J::duuu},
        {&J::dv, &J::duv, &J::duuv},
        {&J::dvv, &J::duvv},
        {&J::dvvv}};
    const SurfaceJet jet = surface.Evaluate(uv, order_);
    // The u derivatives run fastest. A triangle of 2 and 2 writes p, du, duu, dv, duv, dvv; a
    // rectangle of 1 and 1 writes p, du, dv, duv.
    for (int j = 0; j <= n_v_; ++j) {
      for (int i = 0; i <= n_u_ && i + j <= order_; ++i) *out++ = ToApi(jet.*kPartials[j][i]);
    }
    return out;
  }

 private:
  int n_u_, n_v_, order_;
};

}  // namespace

QK_ERROR_code_t QK_SURF_ask_params(QK_SURF_t surf, QK_SURF_params_t* params) {
  return Entry(__func__, [&] {
    const Surface& surface = SurfaceArg(surf);
    Pointee(params) = {FormOf(surface.range(kU)), FormOf(surface.range(kV))};
  });
}

QK_ERROR_code_t QK_SURF_ask_uvbox(QK_SURF_t surf, QK_UVBOX_t* uvbox) {
  return Entry(__func__, [&] { HandBack(SurfaceArg(surf).uv_box(), uvbox); });
}

QK_ERROR_code_t QK_SURF_eval(QK_SURF_t surf, QK_UV_t uv, int n_u_derivs, int n_v_derivs,
                             QK_LOGICAL_t triangular, QK_VECTOR_t* values) {
  return Entry(__func__, [&] {
    RequirePointers(values);
    const Surface& surface = SurfaceArg(surf);
    Layout(n_u_derivs, n_v_derivs, triangular).Write(surface, UvArg(surface, uv), values);
  });
}

QK_ERROR_code_t QK_SURF_eval_with_normal(QK_SURF_t surf, QK_UV_t uv, int n_u_derivs, int n_v_derivs,
                                         QK_LOGICAL_t triangular, QK_VECTOR_t* values,
                                         QK_VECTOR_t* normal) {
  return Entry(__func__, [&] {
    RequirePointers(values, normal);
    const Surface& surface = SurfaceArg(surf);
    const Vec2 place = UvArg(surface, uv);
    Layout(n_u_derivs, n_v_derivs, triangular).Write(surface, place, values);
    *normal = ToApi(surface.Normal(place));
  });
}

QK_ERROR_code_t QK_SURF_eval_grid(QK_SURF_t surf, int n_u, const double* u, int n_v,
                                  const double* v, int n_u_derivs, int n_v_derivs,
                                  QK_LOGICAL_t triangular, QK_VECTOR_t* values) {
  return Entry(__func__, [&] {
    RequirePointers(values);
    const Surface& surface = SurfaceArg(surf);
    const Layout layout(n_u_derivs, n_v_derivs, triangular);
    const std::array lines{ArrayArg(n_u, u), ArrayArg(n_v, v)};
    // The whole grid is checked before the first point is evaluated, so a bad value late in the
    // list leaves the output unwritten.
    for (int direction : {kU, kV}) {
      for (double value : lines[direction]) ParameterArg(surface.range(direction), value);
    }
    for (double row : lines[kV]) {
      // Write returns the next free place, which packs the points end to end with u fastest: 3 by
      // 2 values without derivatives fill 6 vectors.
      for (double column : lines[kU]) values = layout.Write(surface, {column, row}, values);
    }
  });
}

QK_ERROR_code_t QK_SURF_parameterise_vector(QK_SURF_t surf, QK_VECTOR_t position, QK_UV_t* uv) {
  return Entry(__func__, [&] {
    const std::optional<SurfacePoint> found =
        NearestWithin(SurfaceArg(surf), FromApi(position), kParameteriseReach);
    // Nothing within kParameteriseReach means that the position is not on the surface; otherwise
    // the parameters of the point found are handed back.
    Require(found.has_value(), QK_ERROR_not_on_surface, surf);
    HandBack(found->uv, uv);
  });
}

QK_ERROR_code_t QK_SURF_find_non_aligned_box(QK_SURF_t surf, QK_UVBOX_t uvbox, QK_VECTOR_t* centre,
                                             QK_VECTOR_t axes[3], double half_extents[3]) {
  return Entry(__func__, [&] {
    RequirePointers(centre, axes, half_extents);
    const Surface& surface = SurfaceArg(surf);
    const bool mesh = surface.kind() == QK_CLASS_mesh;
    // A mesh is boxed whole, and the caller's uvbox is then neither read nor checked.
    const OrientedBox box = CloseBox(surface, mesh ? surface.uv_box() : UvBoxArg(surface, uvbox));
    *centre = ToApi(box.centre);
    for (int i = 0; i < 3; ++i) {
      axes[i] = ToApi(box.axes[i]);
      half_extents[i] = box.half[i];
    }
  });
}
