#include "qdkernel/geom/intersect/chart.h"

#include "qdkernel/store/error.h"

namespace qk {
namespace {

constexpr int kChartDegree = 5;

// What a span may add to the gap of the points that it was made from.
constexpr double kChartAccuracy = kLinearResolution / 10;

// The most that one span may turn.
constexpr double kMaxSpanTurn = 0.6;

constexpr int kMaxHalvings = 24;
constexpr size_t kMaxSpans = 20000;

// Where surfaces graze, their crossing is believed only if it is this near the heading.
constexpr double kHeadingSine = 0.02;

// The speed that makes the cubic between two stations most like a circular arc.
double ArcSpeed(const Station& from, const Station& to) {
  return Distance(from.point(), to.point()) /
         Square(std::cos(AngleBetween(from.tangent, to.tangent) / 4));
}

// One Bezier piece of a chart.
struct Span {
  std::array<Vec3, kChartDegree + 1> vertices;
  double length;

  // The cubic between two stations, raised in degree.
  static Span Joining(const Station& from, const Station& to) {
    const double length = ArcSpeed(from, to);
    const Vec3 &p = from.point(), &q = to.point();
    const Vec3 leave = from.tangent * length, arrive = to.tangent * length;
    return {{p, p + leave * 0.2, Lerp(p, q, 0.3) + leave * 0.2 - arrive * 0.1,
             Lerp(p, q, 0.7) + leave * 0.1 - arrive * 0.2, q - arrive * 0.2, q},
            length};
  }

  Vec3 At(double fraction) const {
    auto work = vertices;
    for (int count = kChartDegree; count > 0; --count) {
      for (int i = 0; i < count; ++i) work[i] = Lerp(work[i], work[i + 1], fraction);
    }
    return work[0];
  }

  // Moves the points at one and two thirds, and neither the ends nor their derivatives.
  void Displace(const Vec3& first, const Vec3& second) {
    constexpr double kInverseBasis = 243.0 / 120;
    vertices[2] += (first * 2 - second) * kInverseBasis;
    vertices[3] += (second * 2 - first) * kInverseBasis;
  }

  double DistanceTo(const Vec3& point) const {
    constexpr int kIterations = 6;
    constexpr double kNudge = 1e-4;
    const Vec3 chord = vertices.back() - vertices.front();
    double fraction = Dot(point - vertices.front(), chord) / NormSquared(chord);
    for (int i = 0; i < kIterations; ++i) {
      const Vec3 here = At(fraction);
      const Vec3 velocity = (At(fraction + kNudge) - here) / kNudge;
      fraction =
          std::clamp(fraction + Dot(point - here, velocity) / NormSquared(velocity), 0.0, 1.0);
    }
    return Distance(At(fraction), point);
  }
};

class ChartFitter {
 public:
  ChartFitter(const SurfacePair& pair, double stray) : pair_(pair), stray_(stray) {}

  // Covers the stations with as few spans as bisecting them gives.
  bool Cover(std::span<const Station> stations) {
    if (stations.size() == 2) return Bridge(stations.front(), stations.back(), 0);
    if (Turning(stations) <= kMaxSpanTurn && TrySpan(stations)) return true;
    const size_t middle = MiddleOf(stations);
    return Cover(stations.first(middle + 1)) && Cover(stations.subspan(middle));
  }

  // Each inner knot has one multiplicity less than the degree, since the spans join at unit speed.
  BCurvePtr Chart(bool periodic) const {
    BCurveData data;
    std::vector<double> breaks{0};
    data.vertices.push_back(Vec4::Weighted(spans_.front().vertices.front()));
    for (const Span& span : spans_) {
      breaks.push_back(breaks.back() + span.length);
      for (int i = 1; i < kChartDegree; ++i) {
        data.vertices.push_back(Vec4::Weighted(span.vertices[i]));
      }
    }
    data.vertices.push_back(Vec4::Weighted(spans_.back().vertices.back()));
    data.knots = KnotVector::Clamped(kChartDegree, breaks, kChartDegree - 1);
    data.DeriveClosure();
    data.knots.periodic = periodic;
    return std::make_shared<BCurve>(std::move(data));
  }

 private:
  static double Turning(std::span<const Station> stations) {
    double turning = 0;
    for (size_t i = 1; i < stations.size(); ++i) {
      turning += AngleBetween(stations[i - 1].tangent, stations[i].tangent);
    }
    return turning;
  }

  // The inner station nearest to halfway by length.
  static size_t MiddleOf(std::span<const Station> stations) {
    std::vector<double> along{0};
    for (size_t i = 1; i < stations.size(); ++i) {
      along.push_back(along.back() + Distance(stations[i - 1].point(), stations[i].point()));
    }
    const auto from_half = [&](double length) { return std::abs(length - along.back() / 2); };
    return std::ranges::min_element(along.begin() + 1, along.end() - 1, {}, from_half) -
           along.begin();
  }

  // Brings a point that lies between two stations onto the surfaces. Between two tangencies it is
  // kept to the line of contact, for any crossings beside that are only the surfaces' noise.
  Meeting Relax(const Vec3& point, const Station& near, const Station& far, double reach) const {
    const Meeting start = pair_.Measure(point, near.meeting);
    if (near.meeting.touching() && far.meeting.touching()) {
      const Meeting in_place = pair_.Settle(start, reach, kInfinity);
      if (in_place.gap() <= kGrazingSlack) return in_place;
      const std::optional<Tangency> contact = pair_.SettleTangent(start, reach);
      if (contact && contact->meeting.on_both()) return contact->meeting;
      if (in_place.on_both()) return in_place;
    }
    return pair_.Settle(start, reach);
  }

  bool Bridge(const Station& from, const Station& to, int halvings) {
    PollAbort();
    if (TrySpan(std::array{from, to})) return true;
    if (halvings == kMaxHalvings || spans_.size() > kMaxSpans) return false;
    const Vec3 chord = to.point() - from.point();
    const Meeting mid = Relax(BetweenStations(from, to, 0.5), from, to, Norm(chord) / 4);
    if (!mid.on_both()) return false;
    const Vec3 heading = chord * 6 - (from.tangent + to.tangent) * ArcSpeed(from, to);
    const Station station{mid, DirectionAt(mid, Normalised(heading))};
    return Bridge(from, station, halvings + 1) && Bridge(station, to, halvings + 1);
  }

  // Adds one span from the first station to the last, if that is good enough.
  bool TrySpan(std::span<const Station> stations) {
    const Station &from = stations.front(), &to = stations.back();
    Span span = Span::Joining(from, to);
    if (!(span.length > 0)) return false;

    const Vec3 first = span.At(1.0 / 3), second = span.At(2.0 / 3);
    const Meeting on_first = Relax(first, from, to, span.length / 8);
    const Meeting on_second = Relax(second, to, from, span.length / 8);
    const double gap =
        std::max({from.meeting.gap(), to.meeting.gap(), on_first.gap(), on_second.gap()});
    if (gap > kOnSurface) return false;
    span.Displace(on_first.point - first, on_second.point - second);

    const auto strays = [&](const Station& s) { return !(span.DistanceTo(s.point()) <= stray_); };
    if (!pair_.Holds([&](double fraction) { return span.At(fraction); }, from.meeting, to.meeting,
                     std::min(2 * gap + kChartAccuracy, kOnSurface)) ||
        std::any_of(stations.begin() + 1, stations.end() - 1, strays)) {
      return false;
    }
    spans_.push_back(span);
    return true;
  }

  const SurfacePair& pair_;
  double stray_;
  std::vector<Span> spans_;
};

}  // namespace

Vec3 BetweenStations(const Station& from, const Station& to, double fraction) {
  return Span::Joining(from, to).At(fraction);
}

Vec3 DirectionAt(const Meeting& meeting, const Vec3& heading) {
  const Vec3 crossing = meeting.crossing();
  const Vec3 direction = Normalised(Dot(crossing, heading) < 0 ? -crossing : crossing);
  const bool believable =
      !meeting.grazing() || (!meeting.touching() && Norm(Cross(direction, heading)) < kHeadingSine);
  return believable ? direction : Normalised(Rejection(heading, meeting.feet[0].normal));
}

BCurvePtr FitChart(const SurfacePair& pair, std::span<const Station> stations, double stray) {
  ChartFitter fitter(pair, stray);
  if (stations.size() < 2 || !fitter.Cover(stations)) return nullptr;
  return fitter.Chart(stations.front().point() == stations.back().point() &&
                      stations.front().tangent == stations.back().tangent);
}

}  // namespace qk
