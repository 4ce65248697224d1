#include "qdkernel/query/mass.h"

#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/numeric/quadrature.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/store/derived.h"
#include "qdkernel/topol/course.h"
#include "qk/errors.h"

namespace qk {
namespace {

// The moments of a point mass.
Moments PointMoments(const Vec3& x, double weight) {
  const Vec3 first = x * weight;
  return {weight, first, {first * x.x, first * x.y, first * x.z}};
}

// What is integrated over a face, given the position and du x dv: moments, or an amount alone.
template <class Value>
using Density = Value (*)(const Vec3& x, const Vec3& normal);

Moments AreaDensity(const Vec3& x, const Vec3& normal) { return PointMoments(x, Norm(normal)); }

// The amount of AreaDensity, reckoned in just the same way.
double AreaAmount(const Vec3&, const Vec3& normal) { return Norm(normal); }

Moments ConeDensity(const Vec3& x, const Vec3& normal) {
  const Moments at_base = PointMoments(x, Dot(x, normal));
  Moments cone = at_base * (1.0 / 5);
  cone.amount = at_base.amount / 3;
  cone.first = at_base.first / 4;
  return cone;
}

// The amount of ConeDensity, reckoned in just the same way.
double ConeAmount(const Vec3& x, const Vec3& normal) { return Dot(x, normal) / 3; }

// Green's theorem turns an integral over the face into one round its boundary, of integrals along
// one parameter from a base line out to the boundary.
template <class Value>
class FaceIntegral {
 public:
  FaceIntegral(const FaceDomain& domain, const Vec3& origin, Density<Value> density)
      : domain_(domain), chart_(domain.chart()), origin_(origin), density_(density) {
    for (const int direction : {kU, kV}) stops_[direction] = FindStops(direction);
    const auto cost = [&](int direction) {
      return IsStraight(direction) ? 0 : stops_[direction].size();
    };
    inner_ = cost(kU) < cost(kV) ? kU : kV;
  }

  // Positive for a face that is on the left of its boundary.
  Value Evaluate() const {
    const InnerPlaces places = PlacesOfWholePieces();
    return Sum([&](Vec2 uv, double) { return OutTo(uv, places); });
  }

  // A lower bound of what Evaluate gives times `side`, where `density_over(cell)` bounds the
  // density over each cell between the stops and breaks, and none where it cannot;
  // `breaks_of(direction)` are the places, sorted, between which the surface is each one
  // polynomial, so that a cell within goes on as it is past a stop that is not one of them. The
  // bound follows Evaluate line by line and place by place: each integral out from the base line is
  // at least the lower bound of every cell that it crosses times the length it runs through it, and
  // at most the upper one, so each term is bounded as its sign in the sum requires. None where a
  // place on the boundary lies beyond the stops across.
  template <class DensityOver, class BreaksOf>
  std::optional<double> Least(const DensityOver& density_over, const BreaksOf& breaks_of,
                              int side) const {
    // For rounding, over the sizes of the terms.
    constexpr double kRoundingSlack = 1e-9;
    const std::vector<double>&inner = stops_[inner_], &outer = stops_[1 - inner_];
    if (inner.size() < 2 || outer.size() < 2) return std::nullopt;
    const std::size_t rows = outer.size() - 1;
    // The boundary may pass the first and last stops across a little between its samples. Beyond a
    // stop that is not a break the surface is the polynomial of the cell within, up to the next
    // break, so the end cells reach that far, or a little way; beyond a break it is another.
    const std::vector<double>& across_breaks = breaks_of(1 - inner_);
    const double grow = kGrowShare * RangeLength(1 - inner_);
    // How far past `stop`, the way `way` goes, the cell within stays one polynomial.
    const auto reach = [&](double stop, int way) {
      if (std::ranges::binary_search(across_breaks, stop)) return 0.0;
      double room = grow;
      for (const double knot : across_breaks) {
        if ((knot - stop) * way > 0) room = std::min(room, std::abs(knot - stop));
      }
      return room;
    };
    const double low_reach = reach(outer.front(), -1), high_reach = reach(outer.back(), 1);
    // The stops pass over a break within the resolution of an end of the face, so a cell across
    // one holds two polynomials, and is bounded by what bounds each part.
    const auto bound_over = [&](const UvBox& cell) -> std::optional<Interval> {
      const auto passes_over_break = [&](int direction) {
        const std::vector<double>& breaks = breaks_of(direction);
        const auto next = std::ranges::upper_bound(breaks, cell[direction].low);
        return next != breaks.end() && *next < cell[direction].high;
      };
      if (!passes_over_break(kU) && !passes_over_break(kV)) return density_over(cell);
      const auto parts = [&](int direction) {
        std::vector<double> ends{cell[direction].low};
        for (const double knot : breaks_of(direction)) {
          if (knot > cell[direction].low && knot < cell[direction].high) ends.push_back(knot);
        }
        ends.push_back(cell[direction].high);
        return ends;
      };
      const std::vector<double> us = parts(kU), vs = parts(kV);
      Interval bound = Interval::Empty();
      for (std::size_t i = 1; i < us.size(); ++i) {
        for (std::size_t j = 1; j < vs.size(); ++j) {
          const std::optional<Interval> part =
              density_over(UvBox{{us[i - 1], us[i]}, {vs[j - 1], vs[j]}});
          if (!part) return std::nullopt;
          bound.Include(*part);
        }
      }
      return bound;
    };
    std::vector<Interval> cells;
    for (std::size_t i = 0; i + 1 < inner.size(); ++i) {
      for (std::size_t j = 0; j < rows; ++j) {
        UvBox cell;
        cell[inner_] = {inner[i], inner[i + 1]};
        cell[1 - inner_] = {j == 0 ? outer[j] - low_reach : outer[j],
                            j + 1 == rows ? outer[j + 1] + high_reach : outer[j + 1]};
        const std::optional<Interval> density = bound_over(cell);
        if (!density) return std::nullopt;
        cells.push_back(*density);
      }
    }
    const int outward = side * (inner_ == kU ? 1 : -1);
    // Rounding may put a place of a piece on the stop that ends it, or just past, only where the
    // piece ends within far less than this of that stop. Past a stop within a span the surface is
    // the same polynomial, and such a place is as good as on the stop; past a break it is another,
    // so a place on a break, which is evaluated as of the span that begins there, takes the bound
    // of the next cell.
    const double spill = kSpillShare * RangeLength(inner_);
    const bool inner_open_above = !std::ranges::binary_search(breaks_of(inner_), inner.back());
    bool beyond = false;
    const auto out_to = [&](Vec2 uv, double rate) {
      const double across = uv[1 - inner_];
      const bool held =
          across >= outer.front() - low_reach &&
          (across < outer.back() + high_reach || (high_reach > 0 && across <= outer.back()));
      if (!held) {
        beyond = true;
        return BoundedSum{};
      }
      const std::size_t row = std::clamp<std::ptrdiff_t>(
          std::ranges::upper_bound(outer, across) - outer.begin() - 1, 0, rows - 1);
      const bool counts_for = outward * rate > 0;
      BoundedSum sum;
      for (size_t i = 0; i + 1 < inner.size() && inner[i] < uv[inner_]; ++i) {
        const double end = std::min(inner[i + 1], uv[inner_]), length = end - inner[i];
        Interval density = cells[i * rows + row];
        if ((end < inner[i + 1] ? inner[i + 1] - end : length) <= spill) {
          if (i + 2 < inner.size()) {
            density.Include(cells[(i + 1) * rows + row]);
          } else if (!inner_open_above) {
            beyond = true;
            return BoundedSum{};
          }
        }
        sum.value += (counts_for ? density.low : density.high) * length;
        sum.size += density.high * length;
      }
      return sum;
    };
    const BoundedSum sum = Sum(out_to) * side;
    if (beyond) return std::nullopt;
    return sum.value - kRoundingSlack * sum.size;
  }

 private:
  // A sum, and the sum of the sizes of its terms.
  struct BoundedSum {
    double value = 0, size = 0;

    BoundedSum& operator+=(const BoundedSum& other) {
      value += other.value;
      size += other.size;
      return *this;
    }
    BoundedSum operator*(double factor) const { return {value * factor, size * std::abs(factor)}; }
  };

  // The integral round the boundary, where `out_to(uv, rate)` is the integral out from the base
  // line to `uv`, and `rate` is how fast the boundary runs across there in the way of the sum.
  template <class OutTo>
  auto Sum(const OutTo& out_to) const {
    decltype(out_to(Vec2{}, 0.0)) sum{};
    for (const UvArc& arc : domain_.boundary()) {
      PollAbort();
      for (int i = 0; i < arc.segment_count(); ++i) sum += AlongSegment(arc, i, out_to);
    }
    return sum * (inner_ == kU ? 1 : -1);
  }

  // Gauss points for a piece that may bend much, for one that bends little, and for one of many.
  static constexpr int kCoarsePoints = 7, kFinePoints = 5, kFinestPoints = 3;
  static constexpr size_t kManyPieces = 48;
  static constexpr double kLongestPiece = 0.25, kShortPiece = 1.0 / 16;  // of the range
  static constexpr double kSpillShare = 1e-12, kGrowShare = 1e-3;        // of the range

  // Along a straight line of the surface the density is a polynomial of low degree.
  bool IsStraight(int direction) const {
    const QK_CLASS_t kind = chart_.surface().kind();
    return kind == QK_CLASS_plane ||
           (direction == kV &&
            (kind == QK_CLASS_cyl || kind == QK_CLASS_cone || kind == QK_CLASS_swept));
  }

  double RangeLength(int direction) const {
    return chart_.surface().range(direction).interval.length();
  }

  // The values that part the face's extent into smooth and gently bending pieces.
  std::vector<double> FindStops(int direction) const {
    const std::vector<double> pieces = chart_.Pieces(direction, domain_.extent()[direction]);
    std::vector<double> stops{pieces.front()};
    for (size_t i = 1; i < pieces.size(); ++i) {
      const Interval piece{pieces[i - 1], pieces[i]};
      const double parts =
          IsStraight(direction)
              ? 1
              : std::ceil(piece.length() / (kLongestPiece * RangeLength(direction)));
      for (int k = 1; k <= parts; ++k) stops.push_back(piece.At(k / parts));
    }
    return stops;
  }

  int PointsFor(int direction, double length) const {
    if (IsStraight(direction)) return kFinestPoints;
    if (std::abs(length) > kShortPiece * RangeLength(direction)) return kCoarsePoints;
    return stops_[direction].size() > kManyPieces ? kFinestPoints : kFinePoints;
  }

  // The places of the integrals along the inner parameter over whole pieces between its stops,
  // which every line out from the base line passes through until it reaches the boundary; none
  // where the surface keeps nothing of them.
  struct InnerPlaces {
    std::unique_ptr<PlacedJets> jets;
    std::vector<std::size_t> firsts;  // of each piece
  };

  InnerPlaces PlacesOfWholePieces() const {
    InnerPlaces made{chart_.surface().JetsAt(inner_, 1), {}};
    if (!made.jets) return made;
    const std::vector<double>& stops = stops_[inner_];
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
      const Interval piece{stops[i], stops[i + 1]};
      const std::span<const GaussPoint> rule = GaussRule(PointsFor(inner_, piece.length()));
      made.firsts.push_back(made.jets->Place(Wrapped(inner_, piece.At(rule.front().at))));
      for (const GaussPoint& point : rule.subspan(1)) {
        made.jets->Place(Wrapped(inner_, piece.At(point.at)));
      }
    }
    return made;
  }

  // As the chart wraps it.
  double Wrapped(int direction, double t) const {
    return chart_.Wrap(UvWith(direction, t, t))[direction];
  }

  Value OutTo(Vec2 uv, const InnerPlaces& places) const {
    const auto density_of = [&](const SurfaceJet& jet) {
      return density_(jet.p - origin_, Cross(jet.du, jet.dv));
    };
    const auto density = [&](double value) {
      return density_of(chart_.Evaluate(UvWith(inner_, value, uv[1 - inner_]), 1));
    };
    const double across = places.jets ? Wrapped(1 - inner_, uv[1 - inner_]) : 0;
    // Integrate's sum, in the same order, at the places kept.
    const auto over_whole = [&](std::size_t index, const Interval& piece) {
      Value sum{};
      std::size_t place = places.firsts[index];
      for (const GaussPoint& point : GaussRule(PointsFor(inner_, piece.length()))) {
        sum += density_of(places.jets->At(place++, across)) * point.weight;
      }
      return sum * piece.length();
    };
    const std::vector<double>& stops = stops_[inner_];
    Value sum{};
    for (size_t i = 0; i + 1 < stops.size() && stops[i] < uv[inner_]; ++i) {
      const Interval piece{stops[i], std::min(stops[i + 1], uv[inner_])};
      sum += places.jets && piece.high == stops[i + 1]
                 ? over_whole(i, piece)
                 : Integrate(density, piece, PointsFor(inner_, piece.length()));
    }
    return sum;
  }

  template <class OutTo>
  auto AlongSegment(const UvArc& arc, int segment, const OutTo& out_to) const {
    using Result = decltype(out_to(Vec2{}, 0.0));
    const int outer = 1 - inner_;
    const UvSample &from = arc.samples[segment], &to = arc.samples[segment + 1];
    const Interval span = Interval::Spanning(from.uv[outer], to.uv[outer]);
    if (span.length() <= kEpsilon * domain_.extent()[outer].length()) return Result{};

    std::vector<double> ts{from.t, to.t};
    for (const double stop : stops_[outer]) {
      if (span.Contains(stop, -kParameterResolution * RangeLength(outer))) {
        ts.push_back(arc.Crossing(chart_, segment, outer, stop).t);
      }
    }
    std::ranges::sort(ts);
    const double way = from.t <= to.t ? 1 : -1;
    const auto integrand = [&](double t) {
      const UvJet jet = arc.At(chart_, segment, t);
      return out_to(jet.uv, way * jet.rate[outer]) * jet.rate[outer];
    };
    // Near a pole the parameters of an arc swing about, however short it is.
    const int least = !chart_.surface().poles().empty()  ? kCoarsePoints
                      : arc.samples.size() > kManyPieces ? kFinestPoints
                                                         : kFinePoints;
    const int points = std::max({least, PointsFor(outer, span.length() / (ts.size() - 1)),
                                 PointsFor(inner_, to.uv[inner_] - from.uv[inner_])});
    Result sum{};
    for (size_t i = 1; i < ts.size(); ++i) sum += Integrate(integrand, {ts[i - 1], ts[i]}, points);
    return sum * way;
  }

  const FaceDomain& domain_;
  const Chart& chart_;
  Vec3 origin_;
  Density<Value> density_;
  std::array<std::vector<double>, 2> stops_;
  int inner_;
};

// The middles of its sides integrate a quadratic over a triangle exactly.
template <class Value>
Value IntegrateMesh(const Mesh& mesh, const Vec3& origin, Density<Value> density) {
  Value sum{};
  for (int facet = 0; facet < std::ssize(mesh.facets()); ++facet) {
    const auto [a, b, c] = mesh.Corners(facet);
    const Vec3 normal = Cross(b - a, c - a) / 6;
    for (const Vec3& x : {Midpoint(a, b), Midpoint(b, c), Midpoint(c, a)}) {
      sum += density(x - origin, normal);
    }
  }
  return sum;
}

// With the surface's natural normal.
template <class Value>
Value IntegrateFace(Face face, const Vec3& origin, Density<Value> density) {
  if (const Mesh* mesh = SurfaceOf(face).As<Mesh>()) return IntegrateMesh(*mesh, origin, density);
  const auto domain = DomainOf(face);
  Require(domain->closure() != FaceDomain::Closure::kInfinite, QK_ERROR_bad_parameter, face.tag());
  return FaceIntegral<Value>(*domain, origin, density).Evaluate() * domain->side();
}

// Moments lose their digits to an origin that is far away.
template <class Topols>
Vec3 OriginFor(const Topols& topols) {
  Box3 box;
  for (const Topol topol : topols) box.Include(BoxOf(topol));
  return box.empty() ? Vec3{} : box.centre();
}

// 1 when the face's normal points out of the material, -1 when into it, 0 when it bounds none.
int OutwardSign(Face face) {
  return face.back_shell().region().solid() - face.front_shell().region().solid();
}

// Places along the positive fin's curve of a tolerant edge, each with the nearest of the other.
struct GapRungs {
  std::vector<std::pair<Vec3, Vec3>> rungs;
};

// They rest on the fins' curves alone, not on where the moments are taken, so they are kept as
// derived data of the edge. The two curves need not be parameterised alike nor start at the same
// place round a ring. Going on from the last place is quick, but stops at an end, such as the seam
// of a ring. None where a fin has no curve.
std::shared_ptr<const GapRungs> GapRungsOf(Edge edge) {
  return Derived<GapRungs>(edge, [&] {
    constexpr int kPieces = 32;
    // The fin curves of a sound edge lie within its precision of each other.
    constexpr double kStrayGap = 2;
    const std::vector<Fin> fins = edge.fins();
    const Fin with = fins[0].positive() ? fins[0] : fins[1];
    const Fin against = with == fins[0] ? fins[1] : fins[0];
    const std::optional<Course> a = CourseOf(with), b = CourseOf(against);
    GapRungs made;
    if (!a || !b) return made;
    CurvePoint across = Nearest(*b->curve, a->start(), b->interval);
    for (int piece = 0; piece <= kPieces; ++piece) {
      const Vec3 here = a->Position(static_cast<double>(piece) / kPieces);
      across = NearestFrom(*b->curve, here, across.t, b->interval);
      if (across.distance > kStrayGap * edge.precision())
        across = Nearest(*b->curve, here, b->interval);
      made.rungs.emplace_back(here, across.position);
    }
    return made;
  });
}

// The faces round a tolerant edge end at the curves of its fins, and between those their cones
// leave out a wedge as wide as the gap and as long as the way to the origin. The strip from the one
// curve to the other closes the gap, turned as the faces go round it: it runs against the positive
// fin's curve, and the other way along the other one.
Moments GapMoments(Edge edge, const Vec3& origin) {
  constexpr int kPoints = 3;
  const std::shared_ptr<const GapRungs> gap = GapRungsOf(edge);
  const std::vector<std::pair<Vec3, Vec3>>& rungs = gap->rungs;
  Moments sum;
  for (std::size_t i = 1; i < rungs.size(); ++i) {
    const auto [a0, b0] = rungs[i - 1];
    const auto [a1, b1] = rungs[i];
    // Each piece is a bilinear patch, whose moments the rule gives exactly.
    const auto over = [&](double along) {
      const Vec3 from = a0 * (1 - along) + a1 * along, to = b0 * (1 - along) + b1 * along;
      const auto at = [&](double between) {
        const Vec3 sideways = (a1 - a0) * (1 - between) + (b1 - b0) * between;
        return ConeDensity(from * (1 - between) + to * between - origin,
                           Cross(to - from, sideways));
      };
      return Integrate(at, {0, 1}, kPoints);
    };
    sum += Integrate(over, {0, 1}, kPoints);
  }
  return sum;
}

// The gaps of the tolerant edges between walls that face the same way out of the material.
Moments GapMoments(std::span<const Face> walls, const Vec3& origin) {
  std::vector<Edge> edges;
  for (const Face wall : walls) {
    for (const Fin fin : wall.fins()) edges.push_back(fin.edge());
  }
  SortUnique(edges);
  Moments sum;
  for (const Edge edge : edges) {
    const std::vector<Fin> fins = edge.fins();
    if (!edge.is_tolerant() || fins.size() != 2 || fins[0].positive() == fins[1].positive())
      continue;
    const int sign = OutwardSign(fins[0].face());
    if (sign != 0 && sign == OutwardSign(fins[1].face())) sum += GapMoments(edge, origin) * sign;
  }
  return sum;
}

// What some entities consist of, by dimension.
struct Contents {
  std::vector<Face> walls, faces;
  std::vector<Edge> edges;

  void Add(Topol topol) {
    const Body body = topol.As<Body>();
    const bool is_solid = body && std::ranges::any_of(body.regions(), &Region::solid);
    for (const Topol element : ElementsOf(topol)) {
      if (const Face face = element.As<Face>()) (is_solid ? walls : faces).push_back(face);
      if (const Edge edge = element.As<Edge>(); edge && !is_solid) edges.push_back(edge);
      if (const Fin fin = element.As<Fin>()) edges.push_back(fin.edge());
    }
  }
};

// The length of the edges that just one of the faces has, once.
double RimLength(std::span<const Face> faces, const Vec3& origin) {
  std::vector<Edge> edges;
  for (const Face face : faces) {
    for (const Fin fin : face.fins()) edges.push_back(fin.edge());
  }
  std::ranges::sort(edges);
  double length = 0;
  for (const Edge edge : edges) {
    if (std::ranges::equal_range(edges, edge).size() == 1 && CourseOf(edge)) {
      length += LengthMoments(edge, origin).amount;
    }
  }
  return length;
}

MassProperties AboutCentroid(const Moments& moments, const Vec3& origin) {
  const Vec3 offset = moments.amount != 0 ? moments.first / moments.amount : Vec3{};
  Moments central = moments;
  central += PointMoments(offset, -moments.amount);
  const double trace = central.second[0].x + central.second[1].y + central.second[2].z;
  MassProperties properties{moments.amount, origin + offset};
  for (int i = 0; i < 3; ++i) {
    properties.inertia[i] = -central.second[i];
    properties.inertia[i][i] += trace;
  }
  return properties;
}

struct FaceMoments {
  Vec3 origin;
  Moments moments;
};

std::shared_ptr<const FaceMoments> AreaMomentsOf(Face face) {
  return Derived<FaceMoments>(face, [&] {
    const Vec3 origin = OriginFor(std::array{face});
    return FaceMoments{origin, IntegrateFace<Moments>(face, origin, AreaDensity)};
  });
}

// The amount alone is the same to the last digit whatever the origin, so none is found for it.
std::shared_ptr<const double> AreaOf(Face face) {
  return Derived<double>(face, [&] { return IntegrateFace<double>(face, Vec3{}, AreaAmount); });
}

}  // namespace

Moments& Moments::operator+=(const Moments& other) {
  amount += other.amount;
  first += other.first;
  for (int i = 0; i < 3; ++i) second[i] += other.second[i];
  return *this;
}

Moments Moments::operator*(double factor) const {
  return {amount * factor,
          first * factor,
          {second[0] * factor, second[1] * factor, second[2] * factor}};
}

Moments LengthMoments(Edge edge, const Vec3& origin) {
  constexpr int kPoints = 7;
  const Course course = RequireCourse(edge);
  const auto density = [&](double t) {
    const CurveJet jet = course.curve->Evaluate(t, 1);
    return PointMoments(jet.p - origin, Norm(jet.d1));
  };
  const std::vector<double> stops = ProbeParameters(*course.curve, course.interval, 1);
  Moments sum;
  for (size_t i = 1; i < stops.size(); ++i)
    sum += Integrate(density, {stops[i - 1], stops[i]}, kPoints);
  return sum;
}

Moments AreaMoments(Face face, const Vec3& origin) {
  const auto [own_origin, own] = *AreaMomentsOf(face);
  const Vec3 shift = own_origin - origin;
  Moments moved = own;
  moved += PointMoments(shift, own.amount);
  moved.amount = own.amount;
  for (int i = 0; i < 3; ++i) moved.second[i] += own.first * shift[i] + shift * own.first[i];
  return moved;
}

Moments VolumeMoments(Face face, const Vec3& origin) {
  return IntegrateFace<Moments>(face, origin, ConeDensity) * (face.sense() ? 1 : -1);
}

double ConeVolume(Face face, const Vec3& origin) {
  return IntegrateFace<double>(face, origin, ConeAmount) * (face.sense() ? 1 : -1);
}

Vec3 ConeOrigin(std::span<const Face> faces) { return BoxOf(faces.front()).centre(); }

double ConeVolumes::Of(Face face, const Vec3& origin) {
  const auto known = known_.find(face);
  if (known != known_.end() && known->second.origin == origin &&
      known->second.sense == face.sense()) {
    return known->second.volume;
  }
  const double volume = ConeVolume(face, origin);
  known_.insert_or_assign(face, Known{origin, face.sense(), volume});
  return volume;
}

double Area(Face face) { return *AreaOf(face); }

std::optional<double> AreaAtLeastByCells(Face face, DensityBounds density_over,
                                         FunctionRef<const std::vector<double>&(int)> breaks_of) {
  const std::shared_ptr<const FaceDomain> domain = DomainOf(face);
  if (domain->closure() == FaceDomain::Closure::kInfinite) return std::nullopt;
  return FaceIntegral<double>(*domain, Vec3{}, AreaAmount)
      .Least(density_over, breaks_of, domain->side());
}

double EnclosedVolume(std::span<const Face> faces) {
  const Vec3 origin = OriginFor(faces);
  double volume = 0;
  for (const Face face : faces) volume += ConeVolume(face, origin);
  return volume;
}

double EnclosedVolume(Shell shell) {
  const Vec3 origin = OriginFor(std::array{shell});
  double volume = 0;
  for (const FaceSide& side : shell.sides()) {
    if (side.face.front_shell() == side.face.back_shell()) continue;
    volume += ConeVolume(side.face, origin) * (side.front ? -1 : 1);
  }
  return volume;
}

MassProperties MassPropertiesOf(std::span<const Topol> topols, bool with_periphery) {
  Contents contents;
  for (const Topol topol : topols) contents.Add(topol);
  Require(!contents.walls.empty() + !contents.faces.empty() + !contents.edges.empty() <= 1,
          QK_ERROR_unsuitable_entity);

  const Vec3 origin = OriginFor(topols);
  Moments sum;
  double periphery = with_periphery ? RimLength(contents.faces, origin) : 0;
  for (const Face wall : contents.walls) {
    if (OutwardSign(wall) == 0) continue;
    sum += VolumeMoments(wall, origin) * OutwardSign(wall);
    if (with_periphery) periphery += Area(wall);
  }
  sum += GapMoments(contents.walls, origin);
  for (const Face face : contents.faces) sum += AreaMoments(face, origin);
  for (const Edge edge : contents.edges) sum += LengthMoments(edge, origin);
  MassProperties properties = AboutCentroid(sum, origin);
  properties.periphery = periphery;
  return properties;
}

}  // namespace qk
