/*
 * Measures how far a curve or surface lies from other geometry by sampling points on it and asking
 * the kernel for their distances. The results speak for the sampled points alone and in one
 * direction, from the sampled geometry to the other. Functions that return a distance report
 * failure as kDeviationUnknown, and the yes-or-no checks as false. Those for faces and fins return
 * a kernel code, and an unknown deviation can still come with a code of success.
 */
#include "core/algo/sampling/deviation.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/algo/sampling/curve_samples.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/math/model/entities.h"
#include "qk/curve.h"

namespace qmr {
namespace {

using namespace ToQKApi;

double MaxDistance(std::span<const Vector3> points, Tag geom) {
  double distance;
  return Geom::FindMaxDistanceToPoints(geom, points, distance) == 0 ? distance : kDeviationUnknown;
}

// The corners of a polyline that is within the tolerance of the curve.
struct ChordPoints {
  KernelArray<QK_VECTOR_t> points;
  KernelArray<double> parameters;
};

bool OutputChordPoints(Tag curve, const Interval& range, double tolerance, ChordPoints& chords) {
  constexpr double kAnyAngle = 10.0, kLongestChord = 100.0;
  return QK_CURVE_output_vectors(curve, range, QK_LOGICAL_false, tolerance, kAnyAngle,
                                 kLongestChord, chords.points.count_out(), chords.points.out(),
                                 chords.parameters.out()) == 0;
}

// A wire along a stretch of a curve, for as long as it lives.
class ScratchWire {
 public:
  // The wire is built on a copy, so the caller's own curve is not put into the body. If the copy
  // fails no wire is made and the body stays null, which the user has to test.
  ScratchWire(Tag curve, const Interval& range) {
    if (CopyEntity(curve, copy_) == 0) Curve::MakeWireBody(copy_, range, body_);
  }
  // Two owners would delete the same body twice.
  ScratchWire(const ScratchWire&) = delete;
  ScratchWire& operator=(const ScratchWire&) = delete;
  ~ScratchWire() {
    // The body goes first, since the copy is no orphan while the wire uses it. An exception that
    // left the destructor would end the program.
    DropExceptions([&] {
      DeleteEntity(body_);
      Geom::DeleteIfOrphan(copy_);
    });
  }

  Tag body() const { return body_; }

 private:
  Tag copy_ = kNullTag, body_ = kNullTag;
};

std::optional<UVBox> GivenOrWholeBox(Tag surf, const UVBox* given) {
  if (given) return *given;
  UVBox whole;
  return Surf::AskUVBox(surf, whole) == 0 ? std::optional(whole) : std::nullopt;
}

double GridDeviation(Tag surf, Tag geom, int nu, int nv, const UVBox* given_box,
                     const Vector3* centre, double min_distance) {
  const std::optional<UVBox> box = GivenOrWholeBox(surf, given_box);
  std::vector<Vector3> grid;
  if (!box || Surf::EvalGrid(surf, nu, nv, *box, grid, false, centre, min_distance) != 0)
    return kDeviationUnknown;
  return MaxDistance(grid, geom);
}

double GridLine(const Interval& range, int index, int count) {
  // A single line has no spacing to divide by, so it takes the middle. Of 5 lines over 0 to 10,
  // index 3 lies at 7.5.
  return count == 1 ? range.Middle() : range.low + index * range.Length() / (count - 1);
}

std::array<int, 2> ControlNetSize(Tag surf, Tag other, int version) {
  constexpr int kDefaultCount = 50;
  const bool may_ask_surf = other != kNullTag || VersionAtLeast(version, Release(31, 0, 4));
  // The net of `other` is preferred. That of `surf` serves when `other` is given but is no
  // B-surface or, from 31.0.4, when there is no `other`.
  const Tag spline = IsBSurf(other) ? other : may_ask_surf && IsBSurf(surf) ? surf : kNullTag;
  QKBSurfFormHolder form;
  if (spline == kNullTag || AskBSurfForm(spline, form) != 0) return {kDefaultCount, kDefaultCount};
  return {form.n_u_vertices, form.n_v_vertices};
}

}  // namespace

double SampledDeviationFromGeom(Tag curve, const Interval& range, Tag geom, int n, bool refine,
                                int min_points) {
  std::vector<Vector3> points;
  if (!SampleCurvePoints(curve, range, points, n, refine, min_points)) return kDeviationUnknown;
  return MaxDistance(points, geom);
}

double SampledDeviationFromList(Tag curve, const Interval& range, std::span<const Tag> geoms, int n,
                                bool refine) {
  std::vector<Vector3> points;
  if (!SampleCurvePoints(curve, range, points, n, refine)) return kDeviationUnknown;
  double deviation = 0;
  // The same points serve for every geometry, and an empty list gives 0. One failed measurement
  // makes the whole result unknown.
  for (Tag geom : geoms) {
    double distance;
    if (Geom::FindMaxDistanceToPoints(geom, points, distance) != 0) return kDeviationUnknown;
    deviation = std::max(deviation, distance);
  }
  return deviation;
}

double SampledDeviationFromOthers(Tag curve, const Interval& range, std::span<const Tag> geoms,
                                  int n, bool refine) {
  std::vector<Tag> others(geoms.begin(), geoms.end());
  // The curve's distance from itself would say nothing about the others. If it was alone in the
  // list, nothing is left to measure and sampled points give 0.
  std::erase(others, curve);
  return SampledDeviationFromList(curve, range, others, n, refine);
}

double SampledDeviationWithDistances(Tag curve, const Interval& range, Tag geom, int n, bool refine,
                                     std::vector<Vector2>* nearest_params) {
  if (!nearest_params) return SampledDeviationFromGeom(curve, range, geom, n, refine);
  std::vector<Vector3> points;
  double deviation;
  const bool measured = SampleCurvePoints(curve, range, points, n, refine) &&
                        Geom::ParamsAndMaxDistance(geom, points, deviation, *nearest_params) == 0;
  return measured ? deviation : kDeviationUnknown;
}

double SampledDeviationBestOfList(Tag curve, const Interval& range, std::span<const Tag> candidates,
                                  double max_allowed, Tag& best, int n, bool refine) {
  best = kNullTag;
  std::vector<Vector3> points;
  if (!SampleCurvePoints(curve, range, points, n, refine)) return kDeviationUnknown;
  double deviation = 0, best_mean = kDeviationUnknown;
  for (Tag candidate : candidates) {
    double largest, mean = kDeviationUnknown;
    if (Geom::FindMaxDistanceToPoints(candidate, points, largest, &mean) != 0) {
      best = kNullTag;
      return kDeviationUnknown;
    }
    // The limit applies to the largest distance, but the choice goes by the mean. With a limit of
    // 0.1, a candidate with largest 0.05 and mean 0.03 loses to one with 0.08 and 0.01, and 0.08
    // is returned. On equal means the earlier one stays.
    if (largest >= max_allowed || mean >= best_mean) continue;
    deviation = largest;
    best_mean = mean;
    best = candidate;
  }
  // When no candidate qualifies this is 0, so `best` has to be checked before the value is used.
  return deviation;
}

int CurveDeviationFromFace(Tag curve, const Interval& range, Tag face, int n, double& deviation) {
  Tag surf;
  if (int code = Face::AskSurf(face, surf)) return code;
  // Without a surface the deviation keeps the value that the caller gave it.
  if (surf != kNullTag) deviation = SampledDeviationWithDistances(curve, range, surf, n);
  return QK_ERROR_none;
}

int FinDeviationFromOtherFaceSurfs(Tag fin, int n, double& deviation) {
  deviation = 0;
  Tag curve, own_surf, edge;
  Interval range;
  std::set<Tag> surfs;
  if (int code = Fin::AskCurveInterval(fin, curve, range)) return code;
  if (int code = Fin::AskSurf(fin, own_surf)) return code;
  if (int code = Fin::AskEdge(fin, edge)) return code;
  if (int code = Edge::AskFaceSurfs(edge, surfs)) return code;
  // The set holds each surface once, so faces that share the fin's own surface drop out together.
  // If no other surface is left, a curve that can be sampled gives 0.
  surfs.erase(own_surf);
  deviation = SampledDeviationFromList(curve, range, std::vector(surfs.begin(), surfs.end()), n,
                                       /*refine=*/true);
  return QK_ERROR_none;
}

bool IsCurveWithinGeom(Tag curve, Tag geom, double tolerance) {
  Interval range;
  ChordPoints chords;
  return Curve::AskInterval(curve, range) == 0 &&
         OutputChordPoints(curve, range, tolerance, chords) &&
         std::ranges::all_of(chords.points, [&](const Vector3& point) {
           double distance;
           // The resolution is allowed on top of the tolerance, unlike in IsCurveWithinCurvePiece.
           // A distance that cannot be measured counts as outside.
           return Geom::RangeVectorDistance(geom, point, distance) == 0 &&
                  distance - tolerance <= kLinearResolution;
         });
}

bool IsCurveWithinCurvePiece(Tag curve, const Interval& range, Tag other,
                             const Interval& other_range, double tolerance) {
  // The points come first: a curve that gives none needs no scratch wire.
  ChordPoints chords;
  if (!OutputChordPoints(curve, range, tolerance, chords)) return false;
  // Distances to the wire respect the ends of `other_range`, where those to the bare curve could
  // be taken to points beyond them.
  const ScratchWire piece(other, other_range);
  return piece.body() != kNullTag &&
         std::ranges::all_of(chords.points, [&](const Vector3& point) {
           double distance;
           return Topol::RangeVectorDistance(piece.body(), point, distance) == 0 &&
                  distance <= tolerance;
         });
}

double SurfaceGridDeviation(Tag surf, Tag geom, int nu, int nv, const UVBox* box) {
  return GridDeviation(surf, geom, nu, nv, box, nullptr, 0);
}

double SurfaceGridDeviationPeak(Tag surf, Tag geom, int nu, int nv, const UVBox* given_box,
                                double& u, double& v) {
  const std::optional<UVBox> box = GivenOrWholeBox(surf, given_box);
  std::vector<Vector3> grid;
  std::vector<double> distances;
  if (!box || Surf::EvalGrid(surf, nu, nv, *box, grid) != 0 ||
      Geom::DistancesToPoints(geom, grid, distances) != 0 || distances.empty())
    return kDeviationUnknown;
  const int peak = static_cast<int>(std::ranges::max_element(distances) - distances.begin());
  u = GridLine(box->URange(), peak % nu, nu);
  v = GridLine(box->VRange(), peak / nu, nv);
  return distances[peak];
}

double SurfaceToSurfaceDeviation(Tag surf, Tag other, int version, const UVBox* box,
                                 const Vector3* centre, double min_distance) {
  // The grid gets as many lines as the spline has control points, but no fewer than this. A net of
  // 8 by 40 gives 30 by 40 from 34.0, and 8 by 40 before.
  const int fewest = VersionAtLeast(version, Release(34, 0)) ? 30 : 5;
  const auto [nu, nv] = ControlNetSize(surf, other, version);
  return GridDeviation(surf, other, std::max(nu, fewest), std::max(nv, fewest), box, centre,
                       min_distance);
}

}  // namespace qmr
