// The branch of an intersection along a guide curve.
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/intersect/analytic_pairs.h"
#include "qdkernel/geom/intersect/chart.h"
#include "qdkernel/geom/intersect/intersection_curve.h"
#include "qdkernel/geom/intersect/surface_surface.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"

namespace qk {
namespace {

using Outcome = GuidedBranch::Outcome;

constexpr int kSamplesPerPiece = 2;
// When a guide yields this many parameters or fewer, SampleGuide probes it again with this number
// for each piece instead of kSamplesPerPiece.
constexpr int kLeastSamples = 8;

// How far a chart runs on past the ends of its guide, in reaches and at most in last steps.
constexpr double kOverrunInReaches = 4;
constexpr double kOverrunInSteps = 0.25;

// The part of the reach that a curve may use up where the surfaces do not fix its course.
constexpr double kStrayShare = 0.1;

// A guide tangent that is farther than this from the way through its neighbours is a flaw.
constexpr double kHeadingCosine = 0.9;

// Ends that turn less than this against one another are a smooth seam.
constexpr double kSmoothSeamAngle = 1e-3;

// The two lists run in step: StationsAlong pairs tangent i with the meeting made from point i, so
// neither list may be filtered alone.
struct GuidePoints {
  std::vector<Vec3> points, tangents;
  bool closed = false;  // the last point then is the first
};

GuidePoints SampleGuide(const Guide& guide) {
  std::vector<double> parameters = ProbeParameters(guide.curve, guide.interval, kSamplesPerPiece);
  if (parameters.size() <= kLeastSamples) {
    parameters = ProbeParameters(guide.curve, guide.interval, kLeastSamples);
  }
  GuidePoints samples;
  Box3 extent;
  for (const double t : parameters) {
    samples.points.push_back(guide.curve.Position(t));
    // At the upper end the tangent is taken from below, so that it belongs to the guide's own
    // interval even if the curve has a corner there.
    samples.tangents.push_back(
        guide.curve.Tangent(t, t == guide.interval.high ? Side::kBelow : Side::kAny));
    extent.Include(samples.points.back());
  }
  const double opening = Distance(samples.points.front(), samples.points.back());
  // The opening must be small against both the reach and the guide's own extent, whatever
  // guide.closed says. With a reach of 0.5 and a diagonal of 2 the limit is min(0.5, 2 / 8) =
  // 0.25, so a guide flagged closed with an opening of 0.3 is still treated as open. Without the
  // flag, only an opening within the linear resolution counts.
  samples.closed = opening <= std::min(guide.reach, extent.diagonal() / kLeastSamples) &&
                   (guide.closed || opening <= kLinearResolution);
  if (samples.closed) samples.points.back() = samples.points.front();
  return samples;
}

// Of the lines and conics known in closed form, the one nearest the guide.
std::optional<Branch> FollowClosedForm(const SurfacePair& pair, std::span<const Vec3> points,
                                       double reach) {
  std::optional<Branch> best;
  double least_distance = kInfinity;
  for (const Branch& known : IntersectInClosedForm(pair[0], pair[1]).found.branches) {
    const Conic* conic = AsConic(*known.curve);
    if (conic && conic->major_radius() > kSizeLimit) continue;
    // The distance is measured from the middle sample alone, which spares FollowPoints on
    // candidates that cannot win. A candidate that FollowPoints rejects leaves least_distance as
    // it was, so a farther one may still be chosen.
    const double distance = Nearest(*known.curve, points[points.size() / 2]).distance;
    if (distance >= least_distance) continue;
    if (const std::optional<Branch> branch = FollowPoints(pair, known.curve, points, reach)) {
      best = {branch->curve, branch->interval, known.tangent};
      least_distance = distance;
    }
  }
  return best;
}

// The guide's points, as they are.
std::vector<Meeting> MeasureAll(const SurfacePair& pair, std::span<const Vec3> points,
                                double reach) {
  std::vector<Meeting> meetings;
  for (const Vec3& point : points) {
    Meeting meeting = meetings.empty() ? pair.Measure(point) : pair.Measure(point, meetings.back());
    // The previous meeting is only a hint and can lead to a foot on the wrong part of a surface. A
    // gap beyond the reach is therefore measured again without it; the first point had no hint, so
    // repeating it would gain nothing.
    if (meeting.gap() > reach && !meetings.empty()) meeting = pair.Measure(point);
    meetings.push_back(meeting);
  }
  return meetings;
}

std::vector<Vec3> PointsOf(std::span<const Meeting> meetings) {
  std::vector<Vec3> points;
  for (const Meeting& meeting : meetings) points.push_back(meeting.point);
  return points;
}

// Leaves out the points at which the guide stands still or steps back.
std::vector<Station> StationsAlong(const GuidePoints& guide, std::span<const Meeting> meetings) {
  std::vector<Station> stations;
  const size_t last = meetings.size() - 1;
  for (size_t i = 0; i <= last; ++i) {
    // The way runs from the previous meeting to the next, and at either end of the list from or to
    // the end meeting itself.
    const Vec3 way =
        Normalised(meetings[std::min(i + 1, last)].point - meetings[i == 0 ? 0 : i - 1].point);
    const Vec3& tangent = guide.tangents[i];
    const Station station{
        meetings[i], DirectionAt(meetings[i], Dot(tangent, way) > kHeadingCosine ? tangent : way)};
    // A station must lie ahead of the earlier one as seen along both tangents, by more than the
    // linear resolution.
    const auto follows = [&](const Station& earlier) {
      const Vec3 step = station.point() - earlier.point();
      return std::min(Dot(step, earlier.tangent), Dot(step, station.tangent)) > kLinearResolution;
    };
    while (i == last && stations.size() > 1 && !follows(stations.back())) stations.pop_back();
    // Both ends are kept whatever happens: the last station displaces inner ones that it does not
    // follow, but never the first.
    if (i == 0 || i == last || follows(stations.back())) stations.push_back(station);
  }
  // Copying the first station gives the seam one common tangent. If the ends meet at a larger
  // angle, both tangents stay and the corner survives.
  if (guide.closed &&
      AngleBetween(stations.front().tangent, stations.back().tangent) < kSmoothSeamAngle) {
    stations.back() = stations.front();
  }
  return stations;
}

// Moves an end station outwards, so that the vertex there can later shift without leaving the
// curve.
void RunOn(const SurfacePair& pair, Station& end, const Station& inner, double reach) {
  const Vec3 outwards = end.point() - inner.point();
  // With a reach of 0.01 and a last step of 0.1 this is min(0.04, 0.025) = 0.025.
  const double distance = std::min(kOverrunInReaches * reach, kOverrunInSteps * Norm(outwards));
  // The first station's tangent normally points into the curve and the last one's out of it; the
  // sign of the dot product turns both outwards.
  const Vec3 target =
      end.point() + end.tangent * std::copysign(distance, Dot(outwards, end.tangent));
  const Meeting beyond = pair.Settle(pair.Measure(target, end.meeting), distance / 4);
  // If the surfaces do not both continue squarely to there, the end stays where it was.
  if (beyond.on_both() && beyond.feet[0].square() && beyond.feet[1].square()) {
    end = {beyond, DirectionAt(beyond, end.tangent)};
  }
}

std::optional<Branch> ChartAlong(const SurfacePair& pair, const GuidePoints& guide,
                                 std::span<const Meeting> meetings, double reach, double stray) {
  std::vector<Station> stations = StationsAlong(guide, meetings);
  const double opening = Distance(stations.front().point(), stations.back().point());
  // Closed and nearly closed guides are not run on, since their ends would overlap. An opening
  // above zero also means at least two stations, which the neighbour indices below rely on.
  const bool runs_on = opening > 4 * kOverrunInReaches * reach;
  if (runs_on) {
    RunOn(pair, stations.front(), stations[1], reach);
    RunOn(pair, stations.back(), stations[stations.size() - 2], reach);
  }
  const BCurvePtr chart = FitChart(pair, stations, stray);
  if (!chart) return std::nullopt;
  const Interval whole = chart->interval();
  if (!runs_on) return Branch{chart, whole};
  // The interval is cut back to the ends before the overrun, each sought from its own end of the
  // chart.
  return Branch{chart,
                {NearestFrom(*chart, meetings.front().point, whole.low).t,
                 NearestFrom(*chart, meetings.back().point, whole.high).t}};
}

// Moves each meeting onto both surfaces; false if one cannot get there within the reach.
bool SettleAll(const SurfacePair& pair, std::vector<Meeting>& meetings, bool closed, double reach) {
  // On failure the meetings before the failing one have already moved, so callers must give the
  // list up.
  for (Meeting& meeting : meetings) {
    const Meeting settled = pair.Settle(meeting, reach);
    if (!settled.on_both() || Distance(settled.point, meeting.point) > reach) return false;
    meeting = settled;
  }
  if (closed) meetings.back() = meetings.front();
  return true;
}

GuidedBranch Found(Branch branch, bool tangent) {
  branch.tangent = tangent;
  return {Outcome::kFound, std::move(branch)};
}

}  // namespace

GuidedBranch IntersectAlong(const Surface& a, const Surface& b, const Guide& guide) {
  const SurfacePair pair(a, b);
  const GuidePoints samples = SampleGuide(guide);
  if (const std::optional<Branch> branch = FollowClosedForm(pair, samples.points, guide.reach)) {
    return {Outcome::kFound, *branch};
  }

  std::vector<Meeting> meetings = MeasureAll(pair, samples.points, guide.reach);
  // This is judged on the guide's points before SettleAll moves them, and only decides which
  // failure is reported.
  const bool grazing = std::ranges::all_of(meetings, &Meeting::grazing);
  GuidedBranch failure{grazing ? Outcome::kTangent : Outcome::kOutOfReach};
  if (!SettleAll(pair, meetings, samples.closed, guide.reach)) return failure;

  const bool tangent = std::ranges::all_of(meetings, &Meeting::touching);
  // A simple curve is returned even if it is tangent and the guide does not accept tangency,
  // because that test comes after.
  if (const auto simple = RecogniseSimpleCurve(pair, PointsOf(meetings), guide.reach)) {
    return Found(*simple, tangent);
  }
  if (tangent && !guide.accept_tangent) return {Outcome::kTangent};

  std::optional<Branch> branch = ChartAlong(pair, samples, meetings, guide.reach, guide.reach);
  if (!branch) return failure;
  // The cast holds because ChartAlong puts nothing but a fitted B-curve here; recognised simple
  // curves have already returned. The branch's interval stays valid, as the new curve takes its
  // range from the chart.
  branch->curve = std::make_shared<IntersectionCurve>(
      Share(a), Share(b), std::static_pointer_cast<const BCurve>(branch->curve));
  return Found(*branch, tangent);
}

// Pairing the surface with itself lets the same steps serve for a single surface. The two normals
// then agree and give no crossing direction, so the curve is held closer to the guide: a reach of
// 0.01 allows a stray of 0.001, unless kExactPrecision is larger.
GuidedBranch CurveInSurfaceAlong(const Surface& surface, const Guide& guide) {
  const SurfacePair pair(surface, surface);
  const GuidePoints samples = SampleGuide(guide);
  std::vector<Meeting> meetings = MeasureAll(pair, samples.points, guide.reach);
  if (!SettleAll(pair, meetings, samples.closed, guide.reach)) return {};

  const double stray = std::max(kStrayShare * guide.reach, kExactPrecision);
  std::optional<Branch> branch = RecogniseSimpleCurve(pair, PointsOf(meetings), stray);
  if (!branch) branch = ChartAlong(pair, samples, meetings, guide.reach, stray);
  return branch ? Found(*branch, false) : GuidedBranch{};
}

}  // namespace qk
