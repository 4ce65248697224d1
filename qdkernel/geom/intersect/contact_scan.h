// What the intersections of a curve with a curve and with a surface share. Both follow the offset
// from the other geometry along the curve, note where it is small, and then group those places.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qdkernel/geom/curve.h"
#include "qdkernel/geom/intersect/contact.h"
#include "qdkernel/geom/numeric/roots.h"

namespace qk {

// A point of the curve, seen from its nearest point on the other geometry.
template <class Other>
struct Probe {
  Touch<Other> touch;
  Vec3 offset;         // from that nearest point
  Vec3 velocity;       // the curve's derivative
  Vec3 drift;          // the part of the velocity square to the other geometry
  bool square = true;  // false beyond an end or a side of the other geometry

  // Has the sign of the distance's derivative.
  double slope() const { return Dot(offset, square ? drift : velocity); }
  bool tangent() const {
    constexpr double kTangentSine = 1e-4;
    return Norm(drift) <= kTangentSine * Norm(velocity);
  }
};

// A probe that came within the tolerance.
template <class Other>
struct Sighting {
  Touch<Other> touch;
  bool tangent = false;
  bool at_joint = false;  // an end or a break: the places where an exact overlap can stop
  bool inside_overlap = false;
};

// Calls `found` with each local minimum of the distance strictly between two probes. The stretch
// must be so short that the offset turns back at most once.
template <class Other, class ProbeAt, class Found>
void FindMinimaBetween(const Probe<Other>& low, const Probe<Other>& high, const ProbeAt& probe_at,
                       const Found& found) {
  constexpr double kRoundingNoise = 1e-13;
  if (std::max(low.touch.distance, high.touch.distance) < kRoundingNoise) return;

  // The search mostly ends where it probed last, so that probe is kept rather than made again.
  // It is made in its place: a copy of every probe would cost more than it saves on lines.
  struct Made {
    const ProbeAt& probe_at;
    double t;
    operator Probe<Other>() const { return probe_at(t); }
  };
  const auto root = [&](const Probe<Other>& from, const Probe<Other>& to, const auto& f) {
    std::optional<Probe<Other>> newest;
    double newest_at = 0;
    const auto keep = [&](double t) {
      newest_at = t;
      return f(newest.emplace(Made{probe_at, t}));
    };
    const double t = FindRoot(keep, {from.touch.t, to.touch.t}, f(from), f(to));
    const bool probed = newest && std::bit_cast<uint64_t>(newest_at) == std::bit_cast<uint64_t>(t);
    return probed ? *newest : probe_at(t);
  };
  const auto search = [&](const Probe<Other>& from, const Probe<Other>& to) {
    if (from.slope() < 0 && to.slope() > 0) {
      found(root(from, to, [](const Probe<Other>& p) { return p.slope(); }));
    } else if (const Vec3 across = to.offset - from.offset; Dot(from.offset, to.offset) < 0) {
      // The slope vanishes where the offset turns back, and then has no reliable sign.
      found(root(from, to, [&](const Probe<Other>& p) { return Dot(p.offset, across); }));
    }
  };

  // Where the offset turns back, the curve either touches or lies between two close crossings.
  const Vec3 side = low.touch.distance > high.touch.distance ? low.offset : high.offset;
  const auto approach = [&](const Probe<Other>& p) { return Dot(p.drift, side); };
  if (approach(low) * approach(high) < 0) {
    const Probe<Other> turn = root(low, high, approach);
    found(turn);
    search(low, turn);
    search(turn, high);
  } else {
    search(low, high);
  }
}

// One contact from connected sightings, which ascend in t.
template <class Other>
Contact<Other> ContactOf(std::span<const Sighting<Other>> run, double tolerance) {
  const auto apart = [&](const Sighting<Other>& a, const Sighting<Other>& b) {
    return Distance(a.touch.point, b.touch.point) > kLeastOverlapInTolerances * tolerance;
  };
  const auto first_joint = std::ranges::find_if(run, &Sighting<Other>::at_joint);
  // A tangency also keeps within the tolerance for a while, but seldom from joint to joint.
  const bool overlaps = std::ranges::any_of(run, [&](const Sighting<Other>& s) {
    return (s.at_joint && apart(s, *first_joint)) || (s.inside_overlap && apart(s, run.front()));
  });

  const auto distance = [](const Sighting<Other>& s) { return s.touch.distance; };
  const Sighting<Other>& closest = *std::ranges::min_element(run, {}, distance);
  if (overlaps) return {ContactKind::kOverlap, closest.touch, run.front().touch, run.back().touch};
  const bool tangent = std::ranges::any_of(run, &Sighting<Other>::tangent);
  return {tangent ? ContactKind::kTangent : ContactKind::kCrossing, closest.touch, closest.touch,
          closest.touch};
}

// Groups sightings into contacts. `stays_near(a, b)` says whether the curve keeps within the
// tolerance between two touches.
template <class Other, class StaysNear>
std::vector<Contact<Other>> GroupIntoContacts(std::vector<Sighting<Other>> sightings,
                                              double tolerance, const StaysNear& stays_near) {
  std::ranges::stable_sort(sightings, {}, [](const Sighting<Other>& s) { return s.touch.t; });
  std::vector<Contact<Other>> contacts;
  auto start = sightings.begin();
  for (auto next = start; next != sightings.end();) {
    const auto last = next++;
    if (next != sightings.end() && stays_near(last->touch, next->touch)) continue;
    contacts.push_back(ContactOf<Other>({start, next}, tolerance));
    start = next;
  }
  return contacts;
}

// Where a closed stretch has a contact at its seam, keeps only one of the two that it shows as.
template <class Other>
void DropSeamTwin(std::vector<Contact<Other>>& contacts, const Curve& curve, Interval part,
                  double tolerance) {
  if (contacts.size() < 2) return;
  const Vec3 seam = curve.Position(part.low);
  const auto at_seam = [&](const Touch<Other>& touch, double end) {
    return Distance(touch.point, seam) <= 2 * tolerance &&
           Distance(curve.Position((touch.t + end) / 2), seam) <= 2 * tolerance;
  };
  if (!at_seam(contacts.front().first, part.low) || !at_seam(contacts.back().last, part.high)) {
    return;
  }
  if (contacts.back().kind != ContactKind::kOverlap) {
    contacts.pop_back();
  } else if (contacts.front().kind != ContactKind::kOverlap) {
    contacts.erase(contacts.begin());
  }
}

// Whether `t` is an end of `part` or a break of the curve.
inline bool IsJoint(const Curve& curve, Interval part, double t) {
  if (t == part.low || t == part.high) return true;
  const double wrapped = curve.range().Wrap(t);
  const auto next = std::ranges::lower_bound(curve.breaks(), wrapped - kParameterResolution);
  return next != curve.breaks().end() && *next <= wrapped + kParameterResolution;
}

}  // namespace qk
