// From points along an intersection to a curve through them.
#pragma once

#include <span>

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/intersect/meeting.h"
#include "qdkernel/geom/intersect/surface_surface.h"

namespace qk {

// A point of an intersection and the unit direction of travel there.
struct Station {
  Meeting meeting;
  Vec3 tangent;

  const Vec3& point() const { return meeting.point; }
};

// The point a fraction of the way along the arc-like cubic that joins two stations.
Vec3 BetweenStations(const Station& from, const Station& to, double fraction);

// The direction of the intersection at a meeting, taken the way of the unit vector `heading`. Where
// the surfaces graze too closely to give one, it is the heading itself, laid into them.
Vec3 DirectionAt(const Meeting& meeting, const Vec3& heading);

// A smooth B-curve on both surfaces, from the first station to the last, that passes within `stray`
// of the others. It is periodic if those two are the same. Null when it cannot be kept on both.
BCurvePtr FitChart(const SurfacePair& pair, std::span<const Station> stations, double stray);

// `curve`, a line or conic, turned to run through `points` in their order and with the interval
// that they span; nothing if one lies more than `stray` off it, or it leaves the surfaces there.
// The points go once round if the last is the first.
std::optional<Branch> FollowPoints(const SurfacePair& pair, const CurvePtr& curve,
                                   std::span<const Vec3> points, double stray);

// The same for whichever line, circle or ellipse the points themselves suggest.
std::optional<Branch> RecogniseSimpleCurve(const SurfacePair& pair, std::span<const Vec3> points,
                                           double stray);

}  // namespace qk
