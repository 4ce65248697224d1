/*
 * Carries surfaces between the kernel and AnalyticSurface values. Ask reads the class first, then
 * fills the value through the matching kernel query, and CreateSurface does the reverse.
 * CreateAnalyticSurface joins them: it asks, moves the value by the frame and creates the result,
 * or lets the kernel transform a surface that has no such form. Failures travel as an empty
 * optional or a null tag.
 */
#include "core/solver/relations/analytic_surface.h"

#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/math/geometry/circle.h"
#include "core/math/geometry/linear.h"
#include "qk/surf_forms.h"

namespace qmr {
namespace {

// One reader for all five standard forms. The `requires` tests pick up whichever members a form
// has, and the rest keep their zero defaults. The torus form's major radius lands in `radius`.
template <class Form>
std::optional<AnalyticSurface> AskWith(QK_ERROR_code_t (*ask)(Tag, Form*), Tag tag,
                                       QK_CLASS_t kind) {
  Form form{};
  if (ask(tag, &form) != 0) return std::nullopt;
  AnalyticSurface surface{kind, form.frame.location, form.frame.axis, form.frame.ref_direction};
  if constexpr (requires { form.radius; }) surface.radius = form.radius;
  if constexpr (requires { form.half_angle; }) surface.half_angle = form.half_angle;
  if constexpr (requires { form.major_radius; }) {
    surface.radius = form.major_radius;
    surface.minor_radius = form.minor_radius;
  }
  return surface;
}

// The form type is deduced from the kernel function alone, which lets callers pass a bare braced
// list.
template <class Form>
Tag CreateWith(QK_ERROR_code_t (*create)(const Form*, Tag*), const Form& form) {
  Tag surface = kNullTag;
  return create(&form, &surface) == 0 ? surface : kNullTag;
}

Tag TransformByKernel(const SurfaceFrame& frame, Tag surface) {
  const Tag transform = frame.MakeKernelTransform();
  if (transform == kNullTag) return kNullTag;
  Tag image = kNullTag;
  const int error = ToQKApi::Geom::Transform(surface, transform, image);
  // The transform is only a helper entity, so it is deleted whether or not the call succeeded.
  ToQKApi::DeleteEntity(transform);
  return error == 0 ? image : kNullTag;
}

Tag CreateImage(const SurfaceFrame& frame, Tag tag) {
  const std::optional<AnalyticSurface> original = AnalyticSurface::Ask(tag);
  if (!original) return kNullTag;
  // Relies on the five class codes being contiguous from plane to torus. A code of another class
  // inside that range would reach CreateSurface and come back null instead of going to the kernel
  // transform.
  if (original->kind < QK_CLASS_plane || original->kind > QK_CLASS_torus)
    return TransformByKernel(frame, tag);
  return CreateSurface(original->Moved(frame));
}

}  // namespace

Tag CreateSurface(const AnalyticSurface& s) {
  const QK_FRAME_t axes{s.location, s.axis, s.ref_direction};
  switch (s.kind) {
    case QK_CLASS_plane:
      return CreateWith(QK_PLANE_create, {axes});
    case QK_CLASS_cyl:
      return CreateWith(QK_CYL_create, {axes, s.radius});
    case QK_CLASS_cone:
      return CreateWith(QK_CONE_create, {axes, s.radius, s.half_angle});
    case QK_CLASS_sphere:
      return CreateWith(QK_SPHERE_create, {axes, s.radius});
    case QK_CLASS_torus:
      return CreateWith(QK_TORUS_create, {axes, s.radius, s.minor_radius});
    default:
      return kNullTag;
  }
}

std::optional<AnalyticSurface> AnalyticSurface::Ask(Tag surface) {
  QK_CLASS_t kind = QK_CLASS_null;
  if (ToQKApi::AskClass(surface, kind) != 0) return std::nullopt;
  switch (kind) {
    case QK_CLASS_plane:
      return AskWith(QK_PLANE_ask, surface, kind);
    case QK_CLASS_cyl:
      return AskWith(QK_CYL_ask, surface, kind);
    case QK_CLASS_cone:
      return AskWith(QK_CONE_ask, surface, kind);
    case QK_CLASS_sphere:
      return AskWith(QK_SPHERE_ask, surface, kind);
    case QK_CLASS_torus:
      return AskWith(QK_TORUS_ask, surface, kind);
    default:
      // Another class is still an answer, not a failure. CreateImage depends on this to tell a
      // surface it must hand to the kernel from one that could not be asked.
      return AnalyticSurface{kind};
  }
}

// Lengths take the frame's scale and directions only its turn; the half angle is left alone
// because uniform scaling keeps angles. At scale 2 a torus of radii 5 and 1 becomes one of 10 and
// 2.
AnalyticSurface AnalyticSurface::Moved(const SurfaceFrame& frame) const {
  AnalyticSurface image = *this;
  image.location = frame.TransformPoint(location);
  image.axis = frame.Turn(axis);
  image.ref_direction = frame.Turn(ref_direction);
  image.radius *= frame.scale();
  image.minor_radius *= frame.scale();
  if (kind == QK_CLASS_plane) {
    image.ref_direction = VectorUnit(image.ref_direction);
    // Rebuilds the normal from the two turned in-plane directions, which makes it square to the
    // reference direction. With axis z and reference x, z cross x is y, and x cross y gives z
    // again.
    image.axis =
        VectorUnit(VectorCross(image.ref_direction, frame.Turn(VectorCross(axis, ref_direction))));
  }
  return image;
}

Vector3 AnalyticSurface::FootOnAxis(const Vector3& p) const {
  return ProjectPointToLine(p, location, axis);
}

Vector3 AnalyticSurface::FootOnPlane(const Vector3& p) const {
  return ProjectPointToPlane(p, location, axis);
}

std::optional<Vector3> AnalyticSurface::FootOnCore(const Vector3& p) const {
  Vector3 foot;
  return ClosestPointOnCircle(p, location, axis, radius, foot) ? std::optional(foot) : std::nullopt;
}

bool CreateAnalyticSurface(const SurfaceFrame& frame, Tag surface, Tag& image) {
  image = CreateImage(frame, surface);
  return image != kNullTag;
}

// Comparing sines makes the sense of either vector irrelevant: 30 and 150 degrees both match.
// Vectors of length 2 and 3 at right angles have a cross product of length 6, and 6 / 6 = 1
// matches the sine of a right angle. The length test comes first to keep the division from a zero.
bool SineMatchesVectorAngle(const Vector3& a, const Vector3& b, double angle, double tolerance) {
  const double lengths = VectorLength(a) * VectorLength(b);
  return lengths > kLinearResolutionSquared &&
         std::abs(std::abs(std::sin(angle)) - VectorLength(VectorCross(a, b)) / lengths) <
             tolerance;
}

}  // namespace qmr
