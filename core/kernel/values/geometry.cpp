// The value-returning wrappers for geometry.
#include <algorithm>
#include <cmath>

#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/values.h"
#include "core/kernel/values/returned.h"
#include "qk/attachment.h"
#include "qk/entity.h"

namespace qmr {
namespace {

// By which a knot span may pass an end of the interval without being cut.
constexpr double kSpanSlack = 1e-16;
// Clipped spans shorter than this are skipped, which also drops those that lie outside the
// interval and come out with a negative length.
constexpr double kShortestSpan = 1e-8;

// Runs a wrapper that yields a tag and puts the tag under a guard. A failure throws before any
// guard exists.
GeomTagGuard Made(const auto& wrapper, const auto&... arguments) {
  return GeomTagGuard(OrThrow<Tag>(wrapper, arguments...));
}

// Clips a knot span to the interval. The span 2 to 5 in the interval 3 to 4 gives 3 to 4. The span
// 0 to 1 lies outside and gives 3 to 1, whose ends are the wrong way round, so the caller must
// check the length.
Interval PartOfSpanIn(const Interval& span, const Interval& interval) {
  return {span.low < interval.low - kSpanSlack ? interval.low : span.low,
          span.high > interval.high + kSpanSlack ? interval.high : span.high};
}

// An inquiry that fails counts as a use: geometry that may still carry topology is never deleted.
bool HasNoUsers(int (*count_users)(Tag, int&), Tag geom) {
  int count;
  return count_users(geom, count) == QK_ERROR_none && count == 0;
}

// A curve can be in use by a fin or by edges of two kinds, and all three inquiries must succeed
// and find nothing.
bool IsUnusedCurve(Tag curve) {
  Tag fin;
  return ToQKApi::Curve::AskFin(curve, fin) == QK_ERROR_none && fin == kNullTag &&
         HasNoUsers(ToQKApi::Curve::CountEdges, curve) &&
         HasNoUsers(ToQKApi::Curve::CountEdgesNmnl, curve);
}

}  // namespace

void GeomTagGuard::Reset(Tag geom) noexcept {
  // The new tag is in place before the old one is dealt with. Resetting to the tag already held
  // deletes nothing.
  const Tag former = std::exchange(geom_, geom);
  if (former != kNullTag && former != geom)
    DropExceptions([&] { QKOrDefault::Geom::DeleteIfUnused(former); });
}

void CheckKernelLastError() {
  // Starts as false, so that an error is reported only if the kernel says there is one.
  QK_LOGICAL_t pending = QK_LOGICAL_false;
  QK_ERROR_sf_t error;
  QK_THREAD_ask_last_error(&pending, &error);
  if (pending) throw qmr_unexpected{};
}

namespace QKOrThrow {

QK_CLASS_t AskClass(Tag entity) {
  return entity == kNullTag ? 0 : OrThrow<QK_CLASS_t>(ToQKApi::AskClass, entity);
}

GeomTagGuard CopyEntity(Tag geom) { return Made(ToQKApi::CopyEntity, geom); }

GeomTagGuard CreateLine(const Vector3& direction, const Vector3& location) {
  // The wrapper takes the location first, the reverse of this function. The direction is brought
  // to unit length here, which is why callers may pass any length.
  return Made(ToQKApi::CreateLine, location, VectorUnit(direction));
}

GeomTagGuard CreatePlaneFromNormal(const Vector3& normal, const Vector3& location) {
  return Made(ToQKApi::CreatePlaneFromNormal, location, normal);
}

GeomTagGuard BSurf::MakeUIsoparamBCurve(Tag bsurf, double u) {
  return Made(ToQKApi::MakeUIsoparamBCurve, bsurf, u);
}

GeomTagGuard BSurf::MakeVIsoparamBCurve(Tag bsurf, double v) {
  return Made(ToQKApi::MakeVIsoparamBCurve, bsurf, v);
}

Interval Curve::AskInterval(Tag curve) {
  return OrThrow<Interval>(ToQKApi::Curve::AskInterval, curve);
}

Vector3 Curve::Eval(Tag curve, double t) { return AskOrThrow<Vector3>(QK_CURVE_eval, curve, t, 0); }

double Curve::FindMinRadius(Tag curve, const Interval& interval, int& count, double& t) {
  double radius;
  ThrowIfError(ToQKApi::Curve::FindMinRadiusInInterval(curve, interval, count, radius, t));
  if (count == 0) radius = t = kHugeValue;
  return radius;
}

// With the knots 0, 1 and 3 and the interval 0.5 to 2, the parts searched are 0.5 to 1 and 1 to 2.
// If no part is curved, both the radius and the parameter stay at kHugeValue.
double Curve::FindMinRadiusOverKnotSpans(Tag bcurve, const Interval& interval, double* t) {
  QKBCurveFormHolder form;
  // Outside the try block, so failing to read the curve throws, while a failing span does not.
  ThrowIfError(ToQKApi::AskBCurveForm(bcurve, form));
  double least = kHugeValue, t_of_least = kHugeValue;
  try {
    for (int i = 0; i + 1 < form.n_knots; ++i) {
      const Interval part = PartOfSpanIn({form.knots[i], form.knots[i + 1]}, interval);
      if (part.Length() < kShortestSpan) continue;
      int count;
      double place;
      const double radius = std::abs(FindMinRadius(bcurve, part, count, place));
      // Straight parts have a count of 0 and are passed over. Radii are compared by size without
      // their sign, and the first of two equal ones is kept.
      if (count > 0 && radius < least) {
        least = radius;
        t_of_least = place;
      }
    }
  } catch (...) {
    // Jumps and client exceptions must go on to the caller. Anything else ends the loop here, and
    // the least radius found so far is returned.
    RethrowIfJumpOrClientException();
  }
  if (t) *t = t_of_least;
  return least;
}

void Curve::FindRange(Tag curve_1, const Interval& interval_1, Tag curve_2,
                      const Interval& interval_2, QKRangeResult& result) {
  // The search runs on trimmed copies, so the given curves are not changed. The guards look after
  // the trimmed parts when the function ends, by a throw as well.
  const GeomTagGuard part_1 = MakeTrimmedCopy(curve_1, interval_1),
                     part_2 = MakeTrimmedCopy(curve_2, interval_2);
  const QK_GEOM_range_o_t options = QK_GEOM_range_o_default();
  int status;
  ThrowIfError(AskRangeAndStatus<QK_range_2_r_t>(status, result, QK_GEOM_range, part_1.tag(),
                                                 part_2.tag(), &options));
  // The parameters are worked out again from the positions, because callers expect them on the
  // given curves and the search ran on the trimmed parts.
  result.parameters.u = AskOrThrow<double>(QK_CURVE_parameterise_vector, curve_1, result.position);
  result.second.parameters.u =
      AskOrThrow<double>(QK_CURVE_parameterise_vector, curve_2, result.second.position);
}

GeomTagGuard Curve::MakeBCurve(Tag curve, const Interval& interval, double tolerance) {
  return Made(ToQKApi::Curve::MakeBCurve, curve, interval, tolerance);
}

GeomTagGuard Curve::MakeReversed(Tag curve) { return Made(ToQKApi::Curve::MakeReversed, curve); }

GeomTagGuard Curve::MakeTrimmed(Tag curve, const Interval& interval) {
  // CRTRCU is an older KI call, so the ends are converted to its parameters first.
  double low = AskOrThrow<double>(QK_CURVE_convert_parm_to_ki, curve, interval.low);
  double high = AskOrThrow<double>(QK_CURVE_convert_parm_to_ki, curve, interval.high);
  // The swap follows the conversion, so it is the converted ends that are put in order, whichever
  // way round the interval was given.
  if (low > high) std::swap(low, high);
  GeomTagGuard trimmed;
  int failure = QK_ERROR_none;
  // The result and the error both come back through arguments. The tag is written straight into
  // the guard, which already holds it when a failure is thrown.
  CRTRCU(&curve, &low, &high, &trimmed.out(), &failure);
  ThrowIfError(failure);
  return trimmed;
}

GeomTagGuard Curve::MakeTrimmedCopy(Tag curve, const Interval& interval) {
  // Guarded until the trimming has worked, so that a throw from MakeTrimmed does not leave the
  // copy behind.
  GeomTagGuard basis = CopyEntity(curve);
  GeomTagGuard trimmed = MakeTrimmed(basis.tag(), interval);
  // The trimmed curve rests on the copy, which must therefore outlive this function. The caller's
  // guard holds only the trimmed curve.
  basis.Release();
  return trimmed;
}

bool Geom::IsCoincident(Tag geom_1, Tag geom_2) {
  return OrThrow<bool>(ToQKApi::Geom::IsCoincident, geom_1, geom_2);
}

void Geom::FindRangeToVector(Tag geom, const Vector3& position, QKRangeResult& result) {
  const QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
  // The status is received apart from the code, and only the code can throw.
  int status;
  ThrowIfError(AskRangeAndStatus(status, result, QK_GEOM_range_vector, geom, position, &options));
}

bool Point::AreWithin(Tag point_1, Tag point_2, double distance) {
  const auto position_of = [](Tag point) {
    return AskOrThrow<QK_POINT_sf_t>(QK_POINT_ask, point).position;
  };
  // Squares are compared, which saves a root. The test is strict, so points exactly 3 apart are
  // not within 3, as 9 is not less than 9.
  return VectorDistanceSquared(position_of(point_1), position_of(point_2)) < Square(distance);
}

QKArray<Tag> Surf::AskFaces(Tag surf) { return ArrayOrThrow(QK_SURF_ask_faces, surf); }

Vector3 Surf::Eval(Tag surf, const Vector2& uv) {
  return OrThrow<Vector3>(ToQKApi::Surf::Eval, surf, uv);
}

Vector3 Vector::Normalise(const Vector3& vector) {
  return OrThrow<Vector3>(ToQKApi::NormaliseVector, vector);
}

}  // namespace QKOrThrow

namespace QKOrDefault {

void Geom::DeleteIfUnused(Tag geom) {
  // A tag that is no longer alive is left alone, so a guard may outlast its geometry.
  if (!OrDefault<QK_LOGICAL_t>(ToQKApi::IsEntity, geom)) return;
  const bool unused = OrDefault<bool>(ToQKApi::IsSurf, geom)
                          ? HasNoUsers(ToQKApi::Surf::CountFaces, geom)
                          : OrDefault<bool>(ToQKApi::IsCurve, geom) && IsUnusedCurve(geom);
  if (unused) ToQKApi::DeleteEntity(geom);
}

void Geom::DeleteSingle(Tag geom) {
  if (geom != kNullTag) ToQKApi::Geom::DeleteSingle(geom);
}

bool Surf::AskUVBox(Tag surf, UVBox& box) {
  return AskValue(box, QK_SURF_ask_uvbox, surf) == QK_ERROR_none;
}

}  // namespace QKOrDefault
}  // namespace qmr
