/*
 * Decides how a closed chain of fins runs in the parameters of its surface. LoopOrientationInUV
 * samples the fins, and ParameteriseLoopSamples turns the samples into continuous parameters and
 * finds the directions in which they go round. A wrap settles the answer; only without one is the
 * orientation of the polyline asked for. Parameters beside a pole are dropped first, by means of a
 * box whose degenerate sides are moved inwards, in a way that depends on the version.
 */
#include "core/algo/query/loop_orientation.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/algo/sampling/loop_samples.h"
#include "core/frame/version.h"
#include "core/kernel/fin.h"
#include "core/kernel/surf.h"
#include "core/math/geometry/uv_polyline.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Sides are numbered low u, high u, low v, high v.
constexpr int kSides = 4;
// Side 3, high v, gives direction 1 and IsHigh; side 0, low u, gives direction 0 and not IsHigh.
// Arrays of degenerate flags must keep this order.
constexpr int DirectionOf(int side) { return side / 2; }
constexpr bool IsHigh(int side) { return side % 2 == 1; }
double& SideOf(UVBox& box, int side) {
  return (IsHigh(side) ? box.high : box.low)[DirectionOf(side)];
}

// Bisects along one line across a degenerate side, from that side to the middle of the box, for
// where the other parameter begins to move the point.
std::optional<double> FindEndOfDegeneracy(Tag surf, int direction, double side, double middle,
                                          double line, double tolerance) {
  constexpr int kMaxBisections = 50;
  double collapsed = side, regular = middle;
  for (int i = 0; i < kMaxBisections; ++i) {
    // Both slots start with the line's parameter and the bisected one is then overwritten, which
    // serves u and v alike.
    Vector2 uv(line, line);
    uv[direction] = (collapsed + regular) / 2;
    Vector3 jet[3];
    if (Surf::EvalDerivs(surf, uv, 1, jet) != 0) return std::nullopt;
    // The jet holds the position, the u derivative and the v derivative. For direction 0 `across`
    // is jet[1] and `along` is jet[2]; for direction 1 they change places.
    const Vector3 &across = jet[1 + direction], &along = jet[2 - direction];
    (VectorLengthSquared(along) < Square(tolerance) ? collapsed : regular) = uv[direction];
    // The parameter stretch still in doubt, times the speed across it, is a length in space; once
    // that is below the tolerance, further halving gains nothing.
    if (Square(collapsed - regular) * VectorLengthSquared(across) < Square(tolerance)) break;
  }
  // The regular end of the bracket is returned, not the collapsed one. It is still the middle of
  // the box if no tested place was regular.
  return regular;
}

// The part of the box in which parameters mean something.
UVBox RegularPart(Tag surf, const UVBox& box, const bool degenerate[kSides], int version) {
  constexpr double kPoleRadius = 5e-8, kInsetFraction = 1e-5;
  UVBox inset = box;
  if (VersionAtLeast(version, Release(28, 0))) {
    FindDegenerateSideInset(surf, box, kPoleRadius, degenerate, inset);
    return inset;
  }
  for (int side = 0; side < kSides; ++side) {
    if (!degenerate[side]) continue;
    // A width of 2 moves the side by 2e-5, unless the parameter resolution is larger. High sides
    // move down and low sides up.
    const double width = box.Range(DirectionOf(side)).Length();
    SideOf(inset, side) +=
        (IsHigh(side) ? -1 : 1) * std::max(kParamResolution, kInsetFraction * width);
  }
  return inset;
}

void DropNearPoles(Tag surf, const UVBox& box, const bool degenerate[kSides], int version,
                   std::vector<Vector2>& uvs) {
  const UVBox regular = RegularPart(surf, box, degenerate, version);
  for (int side = 0; side < kSides; ++side) {
    if (!degenerate[side]) continue;
    const int direction = DirectionOf(side);
    const Interval kept = regular.Range(direction);
    // Only the direction of the degenerate side is tested: unwrapping may have carried the other
    // parameter beyond the box, and that is no reason to drop a point.
    std::erase_if(uvs, [&](const Vector2& uv) {
      return kept.low - uv[direction] >= kParamResolution ||
             uv[direction] - kept.high >= kParamResolution;
    });
  }
}

}  // namespace

bool LoopOrientationInUV(std::span<const Tag> fins, int version, int& orientation, UVBox* box) {
  constexpr int kSpansPerFin = 25;
  orientation = kLoopUndecided;
  std::vector<Vector3> samples;
  std::vector<Vector2> uvs;
  Tag surf;
  bool face_sense;
  int wraps[2];
  // The surface of the first fin serves for the whole chain, so the fins must belong to one face.
  // The box can be taken only after the parameters have been filled in.
  if (fins.empty() || !SampleFinsUniform(fins, kSpansPerFin, samples) ||
      Fin::AskOrientedSurf(fins.front(), surf, face_sense) != 0 ||
      !ParameteriseLoopSamples(surf, samples, uvs, wraps, version) ||
      (box && !UVBoxOfPoints(uvs, *box)))
    return false;

  if (wraps[0] != 0 && wraps[1] != 0) {
    orientation = kLoopWrapsBothDirections;
  } else if (wraps[0] != 0 || wraps[1] != 0) {
    // Just one of the two is not zero here, so the sum is that one: wraps of 0 and -1 give
    // kLoopWrapsBackwards.
    orientation = wraps[0] + wraps[1] > 0 ? kLoopWrapsForwards : kLoopWrapsBackwards;
  } else if (UvPolylineOrientation(uvs, version, orientation) && !face_sense) {
    // The polyline was judged in the surface's parameters; a face of opposite sense sees it the
    // other way round.
    orientation = -orientation;
  }
  return true;
}

bool ParameteriseLoopSamples(Tag surf, std::vector<Vector3>& samples, std::vector<Vector2>& uvs,
                             int wraps[2], int version) {
  // With a period of 2, a travel above 1 earns a second look and only one above 1.32 counts as a
  // wrap. The last sample need not repeat the first, so a full turn can measure less than a
  // period.
  constexpr double kSuspectedWrap = 0.5, kCertainWrap = 0.66;
  constexpr int kExtraPointsPerSegment = 2;
  uvs.clear();
  wraps[0] = wraps[1] = 0;
  bool periodic[2], degenerate[kSides] = {};
  UVBox box;
  if (Surf::ParameterisePoints(surf, samples, uvs, /*unwrap=*/true) != 0 ||
      Surf::AskParamInfo(surf, periodic[0], periodic[1], degenerate, degenerate + 2, &box) != 0)
    return false;

  // Has to come before the travel is measured: at a pole the parameter along the collapsed side is
  // arbitrary and could feign or hide a wrap.
  if (std::ranges::count(degenerate, true) > 0) {
    DropNearPoles(surf, box, degenerate, version, uvs);
    if (uvs.empty()) return false;
  }

  // The way in which the polyline travels more than that fraction of the period.
  const auto wrap = [&](int direction, double fraction) {
    if (!periodic[direction] || uvs.empty()) return 0;
    const double travel = uvs.back()[direction] - uvs.front()[direction];
    if (std::abs(travel) <= fraction * box.Range(direction).Length()) return 0;
    return travel > 0 ? 1 : -1;
  };
  if (wrap(0, kSuspectedWrap) == 0 && wrap(1, kSuspectedWrap) == 0) return true;

  // A long step may have been unwrapped the wrong way, so look again with shorter ones.
  DensifyClosedPolyline(samples, kExtraPointsPerSegment);
  if (Surf::ParameterisePoints(surf, samples, uvs, /*unwrap=*/true) != 0) return false;
  // The lambda holds uvs by reference, so it now measures the denser polyline.
  for (int direction : {0, 1}) wraps[direction] = wrap(direction, kCertainWrap);
  return true;
}

bool DensifyClosedPolyline(std::vector<Vector3>& points, int k) {
  // The corners are moved out so that the caller's vector can be refilled. With k = 2 each segment
  // gives its start and the points at 1/3 and 2/3, so n points become 3n and no corner is doubled.
  // The new points lie on the chords, not on the curve.
  const std::vector<Vector3> corners = std::exchange(points, {});
  for (size_t i = 0; i < corners.size(); ++i) {
    const Vector3& next = corners[(i + 1) % corners.size()];
    for (int step = 0; step <= k; ++step)
      points.push_back(Lerp(corners[i], next, step / (k + 1.0)));
  }
  return true;
}

bool FindDegenerateSideInset(Tag surf, const UVBox& box, double tolerance, const bool degenerate[4],
                             UVBox& inset) {
  inset = box;
  for (int side = 0; side < kSides; ++side) {
    if (!degenerate[side]) continue;
    const int direction = DirectionOf(side);
    const Interval range = box.Range(direction);
    double& moved = SideOf(inset, side);
    // The collapse may reach further in at some places along the side than at others, so five
    // lines are tried and the end nearest the middle of the box is kept.
    for (double fraction : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      const std::optional<double> end =
          FindEndOfDegeneracy(surf, direction, range[IsHigh(side)], range.Middle(),
                              box.Range(1 - direction).At(fraction), tolerance);
      if (!end) return false;
      if (std::abs(*end - range.Middle()) < std::abs(moved - range.Middle())) moved = *end;
    }
  }
  return true;
}

}  // namespace qmr
