// The ellipse through five points, from the pencil of the conics through four of them.
#include <algorithm>
#include <bit>
#include <optional>

#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/recognise/matrix4.h"
#include "core/simplify/recognise/point_shapes.h"
#include "core/simplify/tolerances.h"
#include "qk/transf.h"

namespace qmr {
namespace {

constexpr double kNegligible = 1e-8;

// The rotation about the origin that lays a plane level, and the way back.
class Levelling {
 public:
  explicit Levelling(const Vector3& normal) {
    constexpr Vector3 kUp{0, 0, 1};
    const Vector3 axis = Vec3Normalised(VectorCross(normal, kUp));
    if (axis == Vector3{}) return;
    QK_TRANSF_sf_t form;
    failed_ = QK_TRANSF_create_rotation(Vector3{}, axis, VectorAngle(normal, kUp), &there_) ||
              QK_TRANSF_ask(there_, &form);
    if (failed_) return;
    form = std::bit_cast<QK_TRANSF_sf_t>(Matrix4Inverse(std::bit_cast<Matrix4>(form)));
    failed_ = QK_TRANSF_create(&form, &back_);
  }
  Levelling(const Levelling&) = delete;
  Levelling& operator=(const Levelling&) = delete;
  ~Levelling() {
    DropExceptions([&] { ToQKApi::DeleteEntities(std::array{there_, back_}); });
  }

  bool failed() const { return failed_; }
  Vector3 There(const Vector3& v) const { return Transformed(v, there_); }
  Vector3 Back(const Vector3& v) const { return Transformed(v, back_); }

 private:
  static Vector3 Transformed(Vector3 v, Tag transform) {
    if (transform != kNullTag) AskValueUnset(v, QK_VECTOR_transform, Vector3(v), transform);
    return v;
  }

  Tag there_ = kNullTag, back_ = kNullTag;  // Null for a plane that is level already.
  bool failed_ = false;
};

// a x + b y + c = 0
struct Line2 {
  double At(const Vector3& p) const { return a * p.x + b * p.y + c; }

  double a, b, c;
};

std::optional<Line2> LineThrough(const Vector3& p, const Vector3& q) {
  const Vector3 d = q - p;
  if (std::abs(d.x) > kNegligible) return Line2{-d.y / d.x, 1, d.y / d.x * p.x - p.y};
  if (std::abs(d.y) > kNegligible) return Line2{1, -d.x / d.y, d.x / d.y * p.y - p.x};
  return {};
}

// a x^2 + 2 b x y + c y^2 + 2 d x + 2 e y + f = 0
struct Conic {
  void AddLinePair(double weight, const Line2& l, const Line2& m) {
    a += weight * l.a * m.a;
    b += weight * (l.a * m.b + l.b * m.a) / 2;
    c += weight * l.b * m.b;
    d += weight * (l.a * m.c + l.c * m.a) / 2;
    e += weight * (l.b * m.c + l.c * m.b) / 2;
    f += weight * l.c * m.c;
  }

  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

// Each pair of opposite sides of the quadrilateral is a conic through its corners, and one mixture
// of the two passes through the fifth point as well.
std::optional<Conic> ConicThrough(const std::array<Vector3, 5>& p) {
  std::array<Line2, 4> sides;
  for (int i = 0; i < 4; ++i) {
    const auto side = LineThrough(p[i], p[(i + 1) % 4]);
    if (!side) return {};
    sides[i] = *side;
  }
  const double denominator = sides[1].At(p[4]) * sides[3].At(p[4]);
  if (std::abs(denominator) < kNegligible) return {};
  Conic conic;
  conic.AddLinePair(sides[0].At(p[4]) * sides[2].At(p[4]) / denominator, sides[1], sides[3]);
  conic.AddLinePair(-1, sides[0], sides[2]);
  return conic;
}

// By its principal axes, in the plane at height z.
std::optional<PointEllipse> EllipseOf(const Conic& conic, double z) {
  const auto& [a, b, c, d, e, f] = conic;
  if (!(b * b < a * c)) return {};
  const double theta = b == 0 ? 0 : std::atan(2 * b / (a - c)) / 2;
  const double cosine = std::cos(theta), sine = std::sin(theta);
  const Vector3 x_axis{cosine, sine, 0}, y_axis{-sine, cosine, 0};
  const double xx = Square(cosine) * a + 2 * b * cosine * sine + Square(sine) * c;
  const double yy = Square(cosine) * c - 2 * b * cosine * sine + Square(sine) * a;
  if (std::abs(xx) < kNegligible || std::abs(yy) < kNegligible) return {};

  const double x = cosine * d + sine * e, y = cosine * e - sine * d;
  const double level = x * x / xx + y * y / yy - f;
  if (!(level / xx > 0 && level / yy > 0)) return {};
  const double x_radius = std::sqrt(level / xx), y_radius = std::sqrt(level / yy);
  return PointEllipse{.centre = Vector3{0, 0, z} - x / xx * x_axis - y / yy * y_axis,
                      .major_axis = y_radius > x_radius ? -y_radius * y_axis : x_radius * x_axis,
                      .normal = {0, 0, 1},
                      .ratio = std::min(x_radius, y_radius) / std::max(x_radius, y_radius)};
}

bool AreOnEllipse(std::span<const Vector3> points, const PointEllipse& ellipse) {
  const Vector3 to_focus = ellipse.major_axis * std::sqrt(1 - Square(ellipse.ratio));
  return std::ranges::all_of(points, [&](const Vector3& p) {
    const double via_foci =
        VectorDistance(p, ellipse.centre + to_focus) + VectorDistance(p, ellipse.centre - to_focus);
    return std::abs(via_foci - 2 * VectorLength(ellipse.major_axis)) <= SimplifyTolerance();
  });
}

}  // namespace

bool FitEllipseToPoints(const QIM_GeomSimplifier& simplifier, std::span<const Vector3> points,
                        PointEllipse& ellipse) {
  constexpr double kFlattestRatio = 0.0002;
  Vector3 centroid, normal;
  std::array<Vector3, 5> spread;
  if (!FitPlaneToPoints(points, centroid, normal) || !SelectSpreadPoints(points, spread))
    return false;
  const Levelling levelling(normal);
  if (levelling.failed()) return false;
  for (Vector3& p : spread) p = levelling.There(p);

  const auto conic = ConicThrough(spread);
  const auto level = conic ? EllipseOf(*conic, spread[0].z) : std::nullopt;
  if (!level || (level->ratio < kFlattestRatio && simplifier.BehavesFrom(27, 1))) return false;
  ellipse = {levelling.Back(level->centre), levelling.Back(level->major_axis), normal,
             level->ratio};
  return VectorLength(ellipse.major_axis) <= kMaxConicRadius && AreOnEllipse(points, ellipse);
}

}  // namespace qmr
