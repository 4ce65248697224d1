/*
 * Fits lines and circular arcs to samples of a curve on a plane, cylinder, cone, sphere or torus.
 * The factory asks the kernel for the surface's class and form and builds the matching fitter. A
 * caller maps the samples first and hands the mapped ones to the line fit, to the rough circle and
 * to the arc fit that starts from it. The plane and the cylinder work in flattened coordinates;
 * the other three stay in space and share the steps that go through the samples' plane. Whatever
 * the surface, OrientAndJudge sets the sense and length of a fit and decides whether it is
 * accepted.
 */
#include "core/simplify/edge_curves/curve_simplificator.h"

#include <array>

#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/math/geometry/linear.h"
#include "core/math/sorting.h"
#include "core/simplify/edge_curves/arc_sweep.h"
#include "core/simplify/fit/circle_fit.h"
#include "core/simplify/fit/plane_fit.h"

namespace qmr {
namespace {

using Samples = CurveSuSimplificator::Samples;

// An error of 0.004 needs a length above 0.08, whatever the tolerance, so a very short curve does
// not pass just because its samples are close together.
constexpr double kMaxErrorPerLength = 0.05;

// Samples whose scatter across their plane, taken this many times, exceeds the smaller scatter
// within it are in a row.
constexpr double kRowScatterFactor = 5;
// The square of how far from the centre, in radii, a section of a sphere may be to start from.
constexpr double kMaxSectionOffsetSquared = 0.95;

// Coordinates in a plane.
struct PlaneFrame {
  // Only y is made a unit vector here. Both normal and x must come in as perpendicular unit
  // vectors, or Point no longer undoes Flatten.
  PlaneFrame(const Vector3& location, const Vector3& normal, const Vector3& x)
      : location(location), normal(normal), x(x), y(VectorUnit(VectorCross(normal, x))) {}
  explicit PlaneFrame(const QK_FRAME_t& frame)
      : PlaneFrame(frame.location, frame.axis, frame.ref_direction) {}

  // The height above the plane is dropped, so Point(Flatten(p)) is the foot of p on the plane.
  // With the location at (1, 0, 0) and the axes of space, (4, 2, 7) becomes (3, 2, 0).
  Vector3 Flatten(const Vector3& p) const {
    return {VectorDot(p - location, x), VectorDot(p - location, y), 0};
  }
  std::vector<Vector3> Flatten(Samples samples) const {
    std::vector<Vector3> flat;
    for (const Vector3& p : samples) flat.push_back(Flatten(p));
    return flat;
  }
  // The location is left out because a direction must not be shifted; Point adds it.
  Vector3 Direction(const Vector3& flat) const { return flat.x * x + flat.y * y; }
  Vector3 Point(const Vector3& flat) const { return location + Direction(flat); }

  Vector3 location, normal, x, y;
};

// The angle about a cylinder's axis in [0, 2 pi). One that is within the angular resolution of the
// seam, on either side, is on it: the test is made on the signed angle, before it is wrapped.
double DevelopedAngle(double x, double y) {
  const bool on_axis = std::abs(x) < kAngularResolution && std::abs(y) < kAngularResolution;
  const double angle = on_axis ? 0 : std::atan2(y, x);
  // Without this, an angle a hair below 0 would wrap to almost 2 pi and land a whole turn from its
  // neighbours on the seam. An angle of -0.5 does wrap, to about 5.78.
  if (std::abs(angle) < kAngularResolution) return 0;
  return angle < 0 ? angle + kTwoPi : angle;
}

// `advance` is how far the last sample lies beyond the first in the line's direction.
void OrientAndJudge(LineFit& line, double advance, double tolerance) {
  // Written as a negation so that an error that is not a number is turned away too. The fit then
  // keeps the zero length and the refusal that its caller reset it to.
  if (!(line.max_error <= tolerance)) return;
  if (advance < 0) line.direction = -line.direction;
  line.length = std::abs(advance);
  line.accepted = line.max_error < kMaxErrorPerLength * line.length;
}

// The sweep must be measured about arc.axis as it is on entry, since a clockwise one turns that
// axis round. A quarter turn at radius 2 has length 3.14, so its error must stay below 0.157.
void OrientAndJudge(ArcFit& arc, const ArcSweep& sweep, double tolerance) {
  if (!(arc.max_error <= tolerance)) return;
  if (!sweep.counter_clockwise) arc.axis = -arc.axis;
  arc.length = sweep.angle * arc.radius;
  arc.accepted = arc.max_error < kMaxErrorPerLength * arc.length;
}

// The positions of the last and first samples along the line, taken apart.
double AdvanceAlong(Samples samples, const FittedLine& line) {
  return VectorDot(samples.back() - line.point, line.direction) -
         VectorDot(samples.front() - line.point, line.direction);
}

class CurvePlaneSimplificator : public CurveSuSimplificator {
 public:
  CurvePlaneSimplificator(const QK_PLANE_sf_t& form, double tolerance)
      : CurveSuSimplificator(tolerance), frame_(form.frame) {}

  std::vector<Vector3> MapToPlane(Samples samples) const override {
    return frame_.Flatten(samples);
  }

  bool FitLine(Samples mapped, LineFit& line) const override {
    line = {};
    if (!FitLineToPoints(mapped, line.point, line.direction, line.max_error, true)) return false;
    // Samples and line are both still in plane coordinates here. The line is moved into space only
    // afterwards, as the advance would be wrong between the two systems.
    OrientAndJudge(line, AdvanceAlong(mapped, line), tolerance_);
    line.point = frame_.Point(line.point);
    line.direction = frame_.Direction(line.direction);
    return true;
  }

  bool FitCircle(Samples mapped, std::optional<FittedCircle>& candidate) const override {
    candidate = EstimateCircleFromPoints(mapped);
    // FitArc expects a candidate in space, so the flat centre is lifted and the plane's own normal
    // serves as the axis.
    if (candidate) candidate = {frame_.Point(candidate->centre), frame_.normal, candidate->radius};
    return true;
  }

  bool FitArc(Samples mapped, const FittedCircle& candidate, ArcFit& arc) const override {
    arc = {};
    // The candidate may also be a mean of two earlier arcs, made during a merge. It is in space in
    // either case and has to be flattened to match the samples.
    const Vector3 start = frame_.Flatten(candidate.centre);
    Vector3 centre;
    if (!FitCircleInPlane(mapped, {start.x, start.y}, candidate.radius, centre, arc.radius,
                          arc.max_error))
      return false;
    arc.centre = frame_.Point(centre);
    arc.axis = frame_.normal;
    std::vector<Vector3> spokes;
    // The sweep is taken about the origin, so the centre is subtracted. The frame is right-handed,
    // which makes counter-clockwise here the same as counter-clockwise about the normal.
    for (const Vector3& p : mapped) spokes.push_back(p - centre);
    OrientAndJudge(arc, ArcSweepFromPoints(spokes), tolerance_);
    return true;
  }

 private:
  PlaneFrame frame_;
};

class CurveCylSimplificator : public CurveSuSimplificator {
 public:
  CurveCylSimplificator(const QK_CYL_sf_t& form, double tolerance)
      : CurveSuSimplificator(tolerance),
        cylinder_{form.frame.location, form.frame.axis, form.frame.ref_direction, form.radius} {}

  std::vector<Vector3> MapToPlane(Samples samples) const override {
    const PlaneFrame section(cylinder_.location, cylinder_.axis, cylinder_.ref_direction);
    std::vector<Vector3> developed;
    for (const Vector3& p : samples) {
      const Vector3 flat = section.Flatten(p);
      // On a cylinder of radius 2 about the z axis, with x as its reference direction, the point
      // (0, 2, 5) becomes (1.571, 5, 0). The first coordinate is in radians and the second is a
      // length, so distances between mapped samples mean nothing.
      developed.emplace_back(DevelopedAngle(flat.x, flat.y),
                             VectorDot(p - cylinder_.location, cylinder_.axis), 0);
    }
    return developed;
  }

  bool FitLine(Samples mapped, LineFit& line) const override {
    line = {};
    if (!FitLineOnCylinder(mapped, cylinder_, line)) return false;
    // The gain in height stands for the advance, which takes the fitted direction to be that of
    // the cylinder's axis.
    OrientAndJudge(line, mapped.back().y - mapped.front().y, tolerance_);
    return true;
  }

  // The circles about the axis share its direction and the cylinder's radius, so no samples are
  // needed. The height is left to FitArc, which ignores this candidate.
  bool FitCircle(Samples, std::optional<FittedCircle>& candidate) const override {
    candidate = {cylinder_.location, cylinder_.axis, cylinder_.radius};
    return true;
  }

  bool FitArc(Samples mapped, const FittedCircle&, ArcFit& arc) const override {
    arc = {};
    if (!FitCircleOnCylinder(mapped, cylinder_, arc)) return false;
    std::vector<double> angles;
    for (const Vector3& p : mapped) angles.push_back(p.x);
    // This works at the seam because DevelopedAngle puts samples on either side of it at 0;
    // otherwise the ends of a closed curve could differ by almost 2 pi.
    const bool closed = std::abs(angles.front() - angles.back()) < kAngularResolution;
    OrientAndJudge(arc, ArcSweepOfSamples(angles, closed), tolerance_);
    return true;
  }

 private:
  HostCylinder cylinder_;
};

// The plane that the samples lie in.
struct SamplePlane {
  Vector3 centroid, normal;
  std::array<double, 3> scatter;  // Largest first.
};

// A surface whose samples stay in space, and whose circles are plane sections.
class SpatialSimplificator : public CurveSuSimplificator {
 public:
  using CurveSuSimplificator::CurveSuSimplificator;

  bool FitCircle(Samples samples, std::optional<FittedCircle>& candidate) const override {
    candidate.reset();
    SamplePlane plane;
    FitError error;
    if (!FitPlane(samples, plane.centroid, plane.normal, error, &plane.scatter)) return false;
    // Samples too far from a common plane cannot be on one circle. That leaves the candidate empty
    // but still returns true, as the fit itself did run.
    if (error.max_error <= tolerance_) candidate = CircleNear(samples, plane);
    return true;
  }

  bool FitArc(Samples samples, const FittedCircle& candidate, ArcFit& arc) const override {
    arc = {};
    // Only the circle part of the arc is filled in here; its length and acceptance stay reset
    // until it is judged.
    if (!FitOnSurface(samples, candidate, arc)) return false;
    // Any x direction perpendicular to the axis will do, since a sweep depends on differences
    // between angles and not on where they start.
    const PlaneFrame frame(arc.centre, arc.axis, VectorPerpendicular(arc.axis));
    OrientAndJudge(arc, ArcSweepFromPoints(frame.Flatten(samples)), tolerance_);
    return true;
  }

 private:
  virtual std::optional<FittedCircle> CircleNear(Samples samples,
                                                 const SamplePlane& plane) const = 0;
  virtual bool FitOnSurface(Samples samples, const FittedCircle& candidate,
                            FittedCircle& circle) const = 0;
};

class CurveConeSimplificator : public SpatialSimplificator {
 public:
  CurveConeSimplificator(const QK_CONE_sf_t& form, double tolerance)
      : SpatialSimplificator(tolerance),
        cone_{form.frame.location, form.frame.axis, form.radius, form.half_angle} {}

  bool FitLine(Samples samples, LineFit& line) const override {
    line = {};
    FittedLine free;
    if (!FitPrincipalLine(samples, free.point, free.direction, &free.max_error, true)) return false;
    // The rulings of a cone are straight, so samples that stray from a free line are not tried
    // against the cone. That is a poor fit and not a failure, hence true with the line unaccepted.
    if (free.max_error > tolerance_) return true;
    if (!FitLineOnCone(samples, cone_, free.point, line)) return false;
    OrientAndJudge(line, AdvanceAlong(samples, line), tolerance_);
    return true;
  }

  bool FitCircle(Samples samples, std::optional<FittedCircle>& candidate) const override {
    candidate.reset();
    // Fewer than three samples fix no plane, so they give no candidate and no failure.
    return samples.size() < 3 || SpatialSimplificator::FitCircle(samples, candidate);
  }

 private:
  // The circle is square to the cone's axis, at the height of the centroid. With radius 2 at the
  // location and a half angle of 45 degrees, a centre 3 along the axis gives 2 + 3 * 1 = 5.
  std::optional<FittedCircle> CircleNear(Samples, const SamplePlane& plane) const override {
    const Vector3 centre = ProjectPointToLine(plane.centroid, cone_.location, cone_.axis);
    return {{centre, cone_.axis,
             cone_.radius +
                 VectorDot(centre - cone_.location, cone_.axis) * std::tan(cone_.half_angle)}};
  }

  bool FitOnSurface(Samples samples, const FittedCircle&, FittedCircle& circle) const override {
    return FitCircleOnCone(samples, cone_, circle);
  }

  HostCone cone_;
};

class CurveSphereSimplificator : public SpatialSimplificator {
 public:
  CurveSphereSimplificator(const QK_SPHERE_sf_t& form, double tolerance)
      : SpatialSimplificator(tolerance), sphere_{form.frame.location, form.radius} {}

 private:
  std::optional<FittedCircle> CircleNear(Samples samples, const SamplePlane& plane) const override {
    // Samples in a row leave the plane free to turn about them, so its normal is not to be relied
    // on. Scatters of 10, 1 and 0.3 count as a row, since 1.5 > 1; with 0.1 in place of 0.3 they
    // do not.
    if (kRowScatterFactor * plane.scatter[2] > plane.scatter[1]) return GreatCircleAlong(samples);
    Vector3 centre = ProjectPointToPlane(sphere_.centre, plane.centroid, plane.normal);
    const Vector3 offset = centre - sphere_.centre;
    // The axis points from the sphere's centre to the section, so that the clamp below stays on
    // the same side. Its sense about the samples is settled later, by OrientAndJudge.
    const Vector3 axis = VectorDot(offset, plane.normal) > 0 ? plane.normal : -plane.normal;
    double offset_squared = VectorLengthSquared(offset);
    const double max_offset_squared = kMaxSectionOffsetSquared * Square(sphere_.radius);
    // A plane that misses the sphere would give the root of a negative number below. On a sphere
    // of radius 10 the offset is held to about 9.75, which leaves a circle of radius 2.24 or more.
    if (offset_squared > max_offset_squared) {
      offset_squared = max_offset_squared;
      centre = sphere_.centre + std::sqrt(max_offset_squared) * axis;
    }
    return {{centre, axis, std::sqrt(Square(sphere_.radius) - offset_squared)}};
  }

  // None too when the samples' line passes through the centre, and so picks out no plane.
  std::optional<FittedCircle> GreatCircleAlong(Samples samples) const {
    Vector3 point, direction;
    if (!FitPrincipalLine(samples, point, direction, nullptr, true)) return std::nullopt;
    // The spoke to the row and the row's direction span a plane through the centre, and its normal
    // is the axis of the great circle.
    const Vector3 axis = VectorUnit(VectorCross(VectorUnit(point - sphere_.centre), direction));
    if (axis == Vector3{}) return std::nullopt;
    return {{sphere_.centre, axis, sphere_.radius}};
  }

  bool FitOnSurface(Samples samples, const FittedCircle& candidate,
                    FittedCircle& circle) const override {
    return FitCircleOnSphere(samples, sphere_, candidate, circle);
  }

  HostSphere sphere_;
};

class CurveTorusSimplificator : public SpatialSimplificator {
 public:
  CurveTorusSimplificator(const QK_TORUS_sf_t& form, double tolerance)
      : SpatialSimplificator(tolerance),
        torus_{form.frame.location, form.frame.axis, form.major_radius, form.minor_radius} {}

 private:
  // A torus has circles about its axis and others round its tube, so the form alone does not say
  // which one is meant and the samples have to.
  std::optional<FittedCircle> CircleNear(Samples samples, const SamplePlane&) const override {
    return EstimateCircleFromPoints(samples);
  }

  bool FitOnSurface(Samples samples, const FittedCircle& candidate,
                    FittedCircle& circle) const override {
    return FitCircleOnTorus(samples, torus_, candidate, circle);
  }

  HostTorus torus_;
};

template <class Simplificator, class Form>
std::unique_ptr<CurveSuSimplificator> Create(int (*ask)(Tag, Form&), Tag surface,
                                             double tolerance) {
  // The form's type is deduced from the query passed in. A query that fails gives null, just as an
  // unsupported class does.
  Form form;
  return ask(surface, form) == QK_ERROR_none ? std::make_unique<Simplificator>(form, tolerance)
                                             : nullptr;
}

// From the first sample to the last; on a closed curve, to the middle one.
std::optional<Segment> ChordOf(Samples samples) {
  const Vector3 &first = samples.front(), &middle = samples[samples.size() / 2],
                &last = samples.back();
  for (const Segment& chord :
       {Segment{first, last}, Segment{first, middle}, Segment{middle, last}}) {
    if (!PointsCoincide(chord.start, chord.end)) return chord;
  }
  return std::nullopt;
}

}  // namespace

// Having no lines is not a failure, so this returns true with the line unaccepted.
bool CurveSuSimplificator::FitLine(Samples, LineFit& line) const {
  line = {};
  return true;
}

std::unique_ptr<CurveSuSimplificator> CreateCurveSuSimplificator(Tag surface, double tolerance) {
  QK_CLASS_t surf_class = QK_CLASS_null;
  if (ToQKApi::AskClass(surface, surf_class) != QK_ERROR_none) return nullptr;
  switch (surf_class) {
    case QK_CLASS_plane:
      return Create<CurvePlaneSimplificator>(ToQKApi::AskPlaneForm, surface, tolerance);
    case QK_CLASS_cyl:
      return Create<CurveCylSimplificator>(ToQKApi::AskCylForm, surface, tolerance);
    case QK_CLASS_cone:
      return Create<CurveConeSimplificator>(ToQKApi::AskConeForm, surface, tolerance);
    case QK_CLASS_sphere:
      return Create<CurveSphereSimplificator>(ToQKApi::AskSphereForm, surface, tolerance);
    case QK_CLASS_torus:
      return Create<CurveTorusSimplificator>(ToQKApi::AskTorusForm, surface, tolerance);
    default:
      return nullptr;
  }
}

std::optional<FittedCircle> EstimateCircleFromPoints(std::span<const Vector3> samples) {
  CircleStations stations;
  // The count is checked first because ChordOf reads the first and last samples and needs at least
  // one.
  const std::optional<Segment> chord =
      samples.size() < stations.size() ? std::nullopt : ChordOf(samples);
  if (!chord) return std::nullopt;
  const Vector3 middle = PointMidpoint(chord->start, chord->end),
                direction = VectorUnit(chord->end - chord->start);
  std::vector<double> along;
  for (const Vector3& p : samples) along.push_back(VectorDot(p - middle, direction));
  std::vector<int> order = IndexRange(samples.size());
  // The indices are sorted along with the positions, so the samples stay where they are and the
  // stations are picked through order.
  HeapSortWithIndices(along, order, true);

  for (size_t i = 0; i < stations.size(); ++i) stations[i] = samples[order[i]];
  FittedCircle circle;
  if (!EstimateCircleFromStations(stations, circle.centre, circle.axis, circle.radius))
    return std::nullopt;
  return circle;
}

}  // namespace qmr
