/*
 * Evaluates the surface swept by a ball that rolls along a spine between two supports. Jet takes
 * one section for a position and five for derivatives, and each Section draws the arc between the
 * two spokes from SpokesAt. SpokesAt looks in its store first; failing that, it searches both
 * supports from the contacts of the station that StationNear picks. The stations are made on first
 * need and kept with the blend.
 */
#include "qdkernel/geom/surfaces/blend.h"

#include <atomic>
#include <bit>
#include <vector>

#include "qdkernel/geom/intersect/foot.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"

namespace qk {
namespace {

// Starts at 1 because an unused slot in SpokesAt has serial 0, which must match no blend.
std::atomic<std::uint64_t> next_blend_serial{1};

}  // namespace

Blend::Blend(std::array<SurfacePtr, 2> supports, std::array<double, 2> offsets, CurvePtr spine)
    : Surface(spine->range(), ParameterRange{{0, 1}}),
      supports_(std::move(supports)),
      offsets_(offsets),
      spine_(std::move(spine)),
      serial_(next_blend_serial.fetch_add(1, std::memory_order_relaxed)) {}

GeometryPtr Blend::With(std::span<const GeometryPtr> dependents) const {
  return std::make_shared<Blend>(std::array{AsSurface(dependents[0]), AsSurface(dependents[1])},
                                 offsets_, AsCurve(dependents[2]));
}

GeometryPtr Blend::Transformed(const Transform& transform) const {
  const auto support = [&](int i) { return AsSurface(supports_[i]->Transformed(transform)); };
  return std::make_shared<Blend>(
      std::array{support(0), support(1)},
      std::array{offsets_[0] * transform.scale, offsets_[1] * transform.scale},
      AsCurve(spine_->Transformed(transform)));
}

bool Blend::TouchesSupports() const {
  constexpr int kProbesPerPiece = 4;
  const auto touches = [&](double u) {
    return NearestWithin(*supports_[0], Position({u, 0}), kLinearResolution) &&
           NearestWithin(*supports_[1], Position({u, 1}), kLinearResolution);
  };
  return radius() > 0 && radius() == std::abs(offsets_[1]) &&
         std::ranges::all_of(ProbeParameters(*spine_, spine_->interval(), kProbesPerPiece),
                             touches);
}

const Blend::Station& Blend::StationNear(double u) const {
  constexpr int kStationsPerPiece = 16;
  if (stations_.empty()) {
    for (const double t : ProbeParameters(*spine_, spine_->interval(), kStationsPerPiece)) {
      const Vec3 centre = spine_->Position(t);
      stations_.push_back(
          {t, {Nearest(*supports_[0], centre).uv, Nearest(*supports_[1], centre).uv}});
    }
  }
  u = spine_->range().Wrap(u);
  // Leaving out both end stations keeps `above` and its predecessor inside the set, which needs at
  // least two stations. With stations at 0, 1, 2 and 3, u = 1.4 finds 2, and 0.6 is not less than
  // 0.4, so station 1 is returned.
  const auto above =
      std::ranges::lower_bound(stations_.begin() + 1, stations_.end() - 1, u, {}, &Station::u);
  return above->u - u < u - above[-1].u ? *above : above[-1];
}

// The spokes at one parameter of the spine are asked for again and again: at every place across the
// ball, and by each difference that Jet takes along it. Each costs a search on both supports, so the
// latest are kept, for each thread, under the blend's serial number and the exact parameter.
Blend::Spokes Blend::SpokesAt(double u) const {
  constexpr size_t kKept = 4096;
  struct Kept {
    std::uint64_t serial = 0, u_bits = 0;
    Spokes spokes;
  };
  // The vector never changes size, so `slot` stays valid through the searches below, even if a
  // support is itself a blend and fills slots meanwhile.
  thread_local std::vector<Kept> kept(kKept);
  const std::uint64_t u_bits = std::bit_cast<std::uint64_t>(u);
  Kept& slot = kept[(u_bits ^ (u_bits >> 29) ^ serial_ * 0x9E3779B97F4A7C15ull) % kKept];
  if (slot.serial == serial_ && slot.u_bits == u_bits) return slot.spokes;

  const Vec3 centre = spine_->Position(u);
  const Station& station = StationNear(u);
  const auto towards_contact = [&](int i) {
    const Vec3 normal = FootOn(*supports_[i], centre, station.contacts[i]).normal;
    // A positive offset puts the centre on the side the normal points to, so the contact lies
    // against the normal.
    return offsets_[i] > 0 ? -normal : normal;
  };
  const Spokes spokes{centre, towards_contact(0), towards_contact(1)};
  slot = {serial_, u_bits, spokes};
  return spokes;
}

CurveJet Blend::Section(Vec2 uv) const {
  const auto [centre, first, second] = SpokesAt(uv.u);
  const double angle = AngleBetween(first, second);
  // y is square to x in the plane of the spokes, so v = 0 gives the first spoke and v = 1 the
  // second. Each derivative in v brings a factor of the angle: radius 2 and a right angle give a
  // velocity of length pi.
  const Vec3 x = first * radius(), y = Normalised(Rejection(second, first)) * radius();
  const double cos = std::cos(angle * uv.v), sin = std::sin(angle * uv.v);
  const Vec3 spoke = x * cos + y * sin, velocity = (y * cos - x * sin) * angle;
  return {centre + spoke, velocity, spoke * -Square(angle), velocity * -Square(angle)};
}

// Along the spine the contacts are only known by search, so those derivatives are differences over
// five sections.
SurfaceJet Blend::Jet(Vec2 uv, int order, Sides) const {
  constexpr double kStepInRadii = 2e-3;
  const CurveJet here = Section(uv);
  SurfaceJet jet;
  jet.p = here.p;
  const double speed = order > 0 ? Norm(spine_->Evaluate(uv.u, 1).d1) : 0;
  // The step below divides by the speed, so a centre at rest gets a position alone, as order 0
  // does.
  if (speed == 0) return jet;

  // Moves the centre by about 0.002 radii, but u by no more than 0.002 of the interval: radius 5
  // at speed 10, on an interval of length 1, gives a step of 0.001.
  const double step = kStepInRadii * std::min(radius() / speed, spine_->interval().length());
  const auto section = [&](int k) { return Section({uv.u + k * step, uv.v}); };
  const std::array s{section(-2), section(-1), here, section(1), section(2)};
  const auto first = [&](Vec3 CurveJet::*d) {
    return ((s[3].*d - s[1].*d) * 8 - (s[4].*d - s[0].*d)) / (12 * step);
  };
  const auto second = [&](Vec3 CurveJet::*d) {
    return ((s[3].*d + s[1].*d) * 16 - (s[4].*d + s[0].*d) - s[2].*d * 30) / (12 * Square(step));
  };
  jet.du = first(&CurveJet::p);
  jet.dv = here.d1;
  jet.duu = second(&CurveJet::p);
  jet.duv = first(&CurveJet::d1);
  jet.dvv = here.d2;
  jet.duuu = ((s[4].p - s[0].p) - (s[3].p - s[1].p) * 2) / (2 * step * Square(step));
  jet.duuv = second(&CurveJet::d1);
  jet.duvv = first(&CurveJet::d2);
  jet.dvvv = here.d3;
  return jet;
}

std::vector<double> Blend::FindBreaks(int direction) const {
  // Across the ball the section is one arc, so v has no breaks.
  return direction == kU ? spine_->breaks() : std::vector<double>{};
}

}  // namespace qk
