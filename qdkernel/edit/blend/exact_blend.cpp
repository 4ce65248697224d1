/*
 * Builds the exact surface that a ball of the blend's radius leaves when it rests on the blend's
 * supports. For a corner the ball stands still and gives a sphere. Otherwise its centre runs along
 * the spine, where the supports' parallel surfaces meet: a straight spine gives a cylinder, a
 * circular one a torus, and any other a rolling-ball surface, together with the two contact
 * curves. If this fails with the supports as they are, MakeExactBlend extends the free-form ones
 * and tries once more.
 */
#include "qdkernel/edit/blend/exact_blend.h"

#include "qdkernel/edit/blend/rolling_ball.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fit/curve_fit.h"
#include "qdkernel/geom/fit/points/analytic_fit.h"
#include "qdkernel/geom/intersect/surface_surface.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/spline/extend.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/blend.h"
#include "qdkernel/geom/surfaces/parallel_surface.h"
#include "qdkernel/query/domain/face_domain.h"

namespace qk {
namespace {

// In radii: how closely the guide follows the ball's centre, and how far off the spine may be.
constexpr double kGuideFit = 1e-3;
constexpr double kSpineReach = 1e-2;
// A spine that could go on for ever is cut off this part of its length beyond the face.
constexpr double kSpineOverrun = 0.05;

// A share of the length of the support's range in each parameter.
constexpr double kSupportExtension = 0.05;

// Finer than the linear resolution, so that the error of the fit uses up only a fifth of it.
constexpr double kContactFit = kLinearResolution / 5;
constexpr int kContactDegree = 5;
constexpr int kProbesPerPiece = 4;

// TakeSupport must be called for each side before Make. The shape is held by reference and must
// outlive the maker, as must the surfaces of the supports.
class BlendMaker {
 public:
  BlendMaker(Face face, const BlendShape& shape, Vec2 inside)
      : face_(face), shape_(shape), inside_(inside), point_(SurfaceOf(face).Position(inside)) {}

  bool TakeSupport(const BlendSide& side, const std::map<Face, ExactBlend>& coming) {
    // A support that is itself being replaced is taken in its new form, so that the two blends
    // will fit each other.
    const auto seat_of = [&](Face under) {
      const auto found = coming.find(under);
      return found != coming.end() ? found->second
                                   : ExactBlend{under.surface().shared(), under.sense()};
    };
    const ExactBlend seat = seat_of(side.touched);
    const Vec3 contact = SurfaceOf(side.touched).Position(side.uv);
    // The sign leads from the support along its own normal to the ball's centre. For a convex
    // blend of radius 2 the centre lies 2 beneath the face: offset -2 if the surface's normal
    // agrees with the face's, +2 if it is reversed. The parameters are found anew, since a coming
    // surface need not share those of the old one.
    supports_.push_back({seat.surface.get(), seat.sense == shape_.convex ? -1.0 : 1.0,
                         Nearest(*seat.surface, contact).uv});
    // The spine is made from one surface a side, so all the faces under that side must lie on it.
    // A corner is not held to this.
    return shape_.is_corner() || std::ranges::all_of(side.unders, [&](Face under) {
             const SurfacePtr other = seat_of(under).surface;
             return other == seat.surface || AreCoincident(*other, *seat.surface);
           });
  }

  // A free-form support often ends at the very edge of the blend, which the exact ball may
  // overstep.
  void ExtendSupports() {
    for (Support& support : supports_) {
      UvBox box = support.surface->uv_box();
      for (const int direction : {kU, kV}) {
        box[direction] = box[direction].Grown(kSupportExtension * box[direction].length());
      }
      // Analytic surfaces are left as they are.
      if (IsAnalytic(*support.surface)) continue;
      if (const SurfacePtr longer = ExtendedTowards(*support.surface, box, Extension::kSmooth)) {
        // The support holds only a raw pointer; extended_ keeps the longer surface alive.
        support.surface = extended_.emplace_back(longer).get();
      }
    }
  }

  std::optional<ExactBlend> Make() const {
    ExactBlend blend{};
    if (shape_.is_corner()) {
      blend.surface = CornerBall();
    } else if (const std::optional<Branch> spine = FindSpine()) {
      blend.surface = SweptAlong(*spine);
      blend.contacts = {Contact(*spine, supports_[0]), Contact(*spine, supports_[1])};
    }
    if (!blend.surface) return std::nullopt;
    // Handing back the face's own surface tells the caller that there is nothing to replace.
    if (IsPresent(*blend.surface)) blend.surface = face_.surface().shared();
    const Vec3 normal = blend.surface->Normal(Nearest(*blend.surface, point_).uv);
    // The new surface may be oriented either way, so the sense is chosen to keep the face's normal
    // at the inner point.
    blend.sense = Dot(normal, FaceNormal(face_, inside_)) > 0;
    return blend;
  }

 private:
  double radius() const { return shape_.radius; }

  Vec3 CentreUnder(Vec2 uv) const {
    return SurfaceOf(face_).Position(uv) +
           FaceNormal(face_, uv) * (shape_.convex ? -radius() : radius());
  }

  // Its seam is on the far side from the face.
  Frame FrameAbout(const Vec3& location, const Vec3& axis) const {
    const Vec3 away = Normalised(Rejection(location - point_, axis));
    // The second rejection removes what roundoff leaves along the axis. If the face's point is on
    // the axis, no direction leads away from it and any frame will do.
    return NormSquared(away) > 0 ? Frame{location, axis, Normalised(Rejection(away, axis))}
                                 : Frame::About(location, axis);
  }

  SurfacePtr CornerBall() const {
    const auto ball = RestBall(supports_, radius(), CentreUnder(inside_));
    if (!ball) return nullptr;
    const Vec3 middle = ball->spokes[0] + ball->spokes[1] + ball->spokes[2];
    // The spokes add up to the middle of the corner. An axis at right angles to it puts the middle
    // on the equator, away from the poles.
    return std::make_shared<Sphere>(FrameAbout(ball->centre, AnyPerpendicular(middle)), radius());
  }

  // The direction of the face's parameters in which the ball travels.
  int Lengthwise(const UvBox& box) const {
    const auto travel = [&](int direction) {
      const auto centre = [&](double fraction) {
        return CentreUnder(UvWith(direction, box[direction].At(fraction), inside_[1 - direction]));
      };
      // Two chords are added because the path may close: round a circle of radius 10 they give 20
      // + 20, where the distance from start to end would be 0.
      return Distance(centre(0), centre(0.5)) + Distance(centre(0.5), centre(1));
    };
    return travel(kU) > travel(kV) ? kU : kV;
  }

  std::optional<Branch> FindSpine() const {
    const auto parallel = [&](const Support& support) {
      // The points one radius from a support form its parallel surface, so the centre of a ball
      // that touches both supports lies on both parallels.
      return ParallelSurface(Share(*support.surface), support.side * radius());
    };
    const SurfacePtr first = parallel(supports_[0]), second = parallel(supports_[1]);
    if (!first || !second) return std::nullopt;

    const UvBox box = DomainOf(face_)->box();
    const int along = Lengthwise(box);
    // The face gives only a rough centre; moving it to a common point of the parallels corrects
    // the errors of the old surface.
    const auto centre = [&](double t) {
      const Vec2 uv = UvWith(along, t, inside_[1 - along]);
      const Vec3 rough = CentreUnder(uv);
      return FindCommonPoint(std::array{first.get(), second.get()}, rough).point;
    };
    const auto guide = std::make_shared<BCurve>(
        FitFunction(centre, ProbeParameters(SurfaceOf(face_), along, box, 1),
                    {kGuideFit * radius()})
            .data);
    // The guide picks the right branch where the parallels meet in several. For a radius of 5 it
    // is fitted to 0.005, and the spine may stray 0.05 from it.
    const GuidedBranch found = IntersectAlong(
        *first, *second,
        {*guide, guide->interval(), kSpineReach * radius(), DomainOf(face_)->Wraps(along)});
    if (!found) return std::nullopt;

    Branch spine = found.branch;
    const Curve& curve = *spine.curve;
    const Interval longer = spine.interval.Grown(kSpineOverrun * spine.interval.length());
    // Lines, and arcs that stay short of a full turn when lengthened, get the overrun. An arc of
    // 6.2 radians would pass 2 pi, so the whole circle is used; a curve with ends of its own is
    // used to those ends.
    const bool endless =
        curve.periodic() ? longer.length() < curve.period() : curve.As<Line>() != nullptr;
    spine.interval = endless ? longer : curve.interval();
    return spine;
  }

  SurfacePtr SweptAlong(const Branch& spine) const {
    if (const auto* line = spine.curve->As<Line>()) {
      const Vec3 location = line->Position(spine.interval.mid());
      return std::make_shared<Cylinder>(FrameAbout(location, line->direction()), radius());
    }
    if (const auto* circle = spine.curve->As<Circle>()) return TorusRound(*circle);
    // The whole curve is passed on untrimmed, which keeps a closed spine periodic.
    const CurvePtr path = spine.interval == spine.curve->interval()
                              ? spine.curve
                              : std::make_shared<TrimmedCurve>(spine.curve, spine.interval);
    const auto blend = std::make_shared<Blend>(
        std::array{Share(*supports_[0].surface), Share(*supports_[1].surface)},
        std::array{supports_[0].side * radius(), supports_[1].side * radius()}, path);
    // A null surface makes Make fail, which leads to the try with extended supports.
    return blend->TouchesSupports() ? blend : nullptr;
  }

  // A face that lies across the axis from its ball is on the inner sheet of the torus.
  SurfacePtr TorusRound(const Circle& spine) const {
    const Frame frame = FrameAbout(spine.frame().location, spine.frame().axis);
    // The frame's reference points away from the face. With a spine radius of 1 and a ball of 3, a
    // ball centred at x = 1 can touch at x = -2: the reference is then +x, the centre lies on its
    // side, and the major radius becomes -1.
    const bool across = Dot(CentreUnder(inside_) - frame.location, frame.ref) > 0;
    return std::make_shared<Torus>(frame, across ? -spine.radius() : spine.radius(), radius());
  }

  // Past the end of a support the curve carries on in its tangent plane.
  CurvePtr Contact(const Branch& spine, const Support& support) const {
    const auto contact = [&](double t) {
      const Vec3 centre = spine.curve->Position(t);
      const Vec3 normal = support.surface->Normal(Nearest(*support.surface, centre).uv);
      // Stepping back from the centre along the normal keeps the point exactly one radius away,
      // even where the nearest point of the support is not.
      return centre - normal * (support.side * radius());
    };
    const std::vector<double> probes =
        ProbeParameters(*spine.curve, spine.interval, 2 * kProbesPerPiece);
    std::vector<Vec3> points;
    std::ranges::transform(probes, std::back_inserter(points), contact);
    // A line or another simple curve is preferred to a spline if it passes through all the probes
    // within the tolerance.
    if (CurvePtr simple = FitAnalyticCurve(points, kContactFit)) return simple;

    // A trimmed part of a closed spine has two separate ends, so its contact must not be closed.
    const bool periodic = spine.curve->periodic() && spine.interval == spine.curve->interval();
    return std::make_shared<BCurve>(
        FitFunction(contact, probes, {kContactFit, kContactDegree, periodic}).data);
  }

  bool IsPresent(const Surface& surface) const {
    const Surface& present = SurfaceOf(face_);
    if (present.kind() != surface.kind()) return false;
    const auto *old = present.As<Blend>(), *blend = surface.As<Blend>();
    if (!blend) return LiesOn(present, DomainOf(face_)->box(), surface, kLinearResolution);
    // Rolling-ball surfaces are compared by what defines them, and the order of the two supports
    // does not matter. The kinds are equal by now, so the old one is a Blend as well.
    return std::abs(old->radius() - radius()) <= kLinearResolution &&
           std::ranges::is_permutation(old->supports(), blend->supports());
  }

  Face face_;
  const BlendShape& shape_;
  Vec2 inside_;
  Vec3 point_;
  // In the order of the shape's sides, so contacts[0] and contacts[1] belong to sides[0] and
  // sides[1], as ChangeFaces expects.
  std::vector<Support> supports_;
  std::vector<SurfacePtr> extended_;
};

}  // namespace

std::optional<ExactBlend> MakeExactBlend(Face face, const BlendShape& shape,
                                         const std::map<Face, ExactBlend>& coming) {
  // Without a point inside the face there is nothing to orient the blend by.
  const std::optional<Vec2> inside = DomainOf(face)->InteriorPoint();
  if (!inside) return std::nullopt;
  BlendMaker maker(face, shape, *inside);
  for (const BlendSide& side : shape.sides) {
    if (!maker.TakeSupport(side, coming)) return std::nullopt;
  }
  if (std::optional<ExactBlend> blend = maker.Make()) return blend;
  maker.ExtendSupports();
  return maker.Make();
}

}  // namespace qk
