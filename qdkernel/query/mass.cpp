#include "qdkernel/query/mass.h"

#include <bit>
#include <cstdint>

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/net.h"
#include "qdkernel/geom/numeric/quadrature.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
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
    return Sum([&](Vec2 uv, double) { return OutTo(uv); });
  }

  // A lower bound of what Evaluate gives times `side`, where `density_over(cell)` bounds the
  // density over each cell between the stops, and none where it cannot; `breaks_of(direction)`
  // are the places, sorted, between which the surface is each one polynomial, so that a cell within
  // goes on as it is past a stop that is not one of them. The bound follows Evaluate
  // line by line and place by place: each integral out from the base line is at least the lower
  // bound of every cell that it crosses times the length it runs through it, and at most the upper
  // one, so each term is bounded as its sign in the sum requires. None where a place on the
  // boundary lies beyond the stops across.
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
    // The stops pass over a break within the resolution of an end of the face; a cell across one
    // would hold two polynomials.
    const auto passes_over = [&](int direction, double low, double high) {
      return std::ranges::any_of(breaks_of(direction), [&](double knot) {
        return knot > low && knot < high && !std::ranges::binary_search(stops_[direction], knot);
      });
    };
    if (passes_over(inner_, inner.front(), inner.back()) ||
        passes_over(1 - inner_, outer.front() - low_reach, outer.back() + high_reach)) {
      return std::nullopt;
    }
    std::vector<Interval> cells;
    for (std::size_t i = 0; i + 1 < inner.size(); ++i) {
      for (std::size_t j = 0; j < rows; ++j) {
        UvBox cell;
        cell[inner_] = {inner[i], inner[i + 1]};
        cell[1 - inner_] = {j == 0 ? outer[j] - low_reach : outer[j],
                            j + 1 == rows ? outer[j + 1] + high_reach : outer[j + 1]};
        const std::optional<Interval> density = density_over(cell);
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

  Value OutTo(Vec2 uv) const {
    const auto density = [&](double value) {
      const SurfaceJet jet = chart_.Evaluate(UvWith(inner_, value, uv[1 - inner_]), 1);
      return density_(jet.p - origin_, Cross(jet.du, jet.dv));
    };
    const std::vector<double>& stops = stops_[inner_];
    Value sum{};
    for (size_t i = 0; i + 1 < stops.size() && stops[i] < uv[inner_]; ++i) {
      const Interval piece{stops[i], std::min(stops[i + 1], uv[inner_])};
      sum += Integrate(density, piece, PointsFor(inner_, piece.length()));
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

// How far a piece of a fin's curve may take the integral round a face's loops that gives its area
// from what the chord between the piece's ends gives.
struct PieceError {
  double chord = 0;               // what the chord adds, on a plane
  double u_turn = 0, v_turn = 0;  // or the step it makes, on a round surface
  double outright = 0;
  double per_length = 0;  // for each unit of the piece's length, which costs more to find
  bool fine = true;       // halving the piece would gain little
  bool known = true;      // the net says too little
};

// The integral round the loops of a plane face, which is the area that they enclose about its
// normal: the kernel traces each fin into the plane along that normal, which changes no such area,
// and joins ends that do not meet by straight gaps. A piece of curve strays from its chord by no
// more than its net, and the area between them is at most the piece's length times that distance,
// across the normal.
class PlaneIntegral {
 public:
  PlaneIntegral(const Plane& plane, bool sense, const Vec3& origin)
      : normal_(plane.frame().axis * (sense ? 1 : -1)), origin_(origin) {}

  void StartLoop(const Vec3&) {}
  void Gap(const Vec3& from, const Vec3& to) { value_ += Chord(from, to); }
  void Take(const PieceError& piece) { value_ += piece.chord; }

  // Along a conic, from parameter `from` to `to`, the area swept about the origin is known.
  std::optional<PieceError> Exact(const Curve& curve, double from, double to) const {
    const Conic* conic = AsConic(curve);
    if (!conic) return std::nullopt;
    const Frame& frame = conic->frame();
    const Vec3 moved = curve.Position(to) - curve.Position(from);
    const double swept = conic->major_radius() * conic->minor_radius() * (to - from);
    return PieceError{.chord = (Dot(Cross(frame.location - origin_, moved), normal_) +
                                swept * Dot(frame.axis, normal_)) /
                               2};
  }

  PieceError Piece(const Curve&, const Vec3& from, const Vec3& to, const Net& net) const {
    constexpr double kStrayShare = 1.0 / 8;  // of the chord's length, for a fine piece
    const Vec3 chord = Rejection(to - from, normal_);
    const double length = Norm(chord);
    double farthest = 0;
    for (const Vec3& point : net.points) {
      const Vec3 off = Rejection(point - from, normal_);
      farthest = std::max(farthest, length > 0 ? Norm(Cross(off, chord)) / length : Norm(off));
    }
    farthest += net.margin;
    return {
        .chord = Chord(from, to), .per_length = farthest, .fine = farthest <= kStrayShare * length};
  }
  void EndLoop() {}
  std::optional<double> Total() const { return value_; }

 private:
  double Chord(const Vec3& from, const Vec3& to) const {
    return Dot(Cross(from - origin_, to - origin_), normal_) / 2;
  }

  Vec3 normal_, origin_;
  double value_ = 0;
};

// The same on a cylinder, sphere or ring torus, where the area is minus the integral of F(v) du
// round the loops, in the direction that the face's sense gives, F' being the size of Su x Sv.
// The kernel traces a fin into the surface along the radius and the meridian's normal, which is
// what (u, v) are found from here, and joins ends that do not meet straight across the nearer way
// round. A piece turns about the axis by no more than its length over its least distance from
// the axis, or by what its ends say for a line, and its v stays within what a box round its net
// in the plane of the meridian allows.
class RoundIntegral {
 public:
  // Heights are taken from `origin`, which changes nothing once the loops wind round the axis as
  // often one way as the other.
  RoundIntegral(const RoundSurface& surface, double radius, double tube, bool sense,
                const Vec3& origin)
      : frame_(surface.frame()),
        radius_(radius),
        tube_(tube),
        sign_(sense ? -1 : 1),
        base_(tube > 0 ? 0 : Dot(origin - frame_.location, frame_.axis)) {}

  void StartLoop(const Vec3& start) {
    loop_ = {};
    v_ = RawV(start);
    loop_.v_start = v_;
  }
  void Gap(const Vec3& from, const Vec3& to) {
    Step(std::remainder(AngleOf(to) - AngleOf(from), 2 * kPi), VTurn(from, to));
  }

  void Take(const PieceError& piece) { Step(piece.u_turn, piece.v_turn); }

  // Round a circle about the axis, v stays as it is and u turns with the circle. One that is a
  // little off the axis or askew strays in v by no more than its offsets allow.
  std::optional<PieceError> Exact(const Curve& curve, double from, double to) const {
    const Circle* circle = curve.As<Circle>();
    if (!circle) return std::nullopt;
    const Frame& frame = circle->frame();
    const double tilt = Norm(Cross(frame.axis, frame_.axis));
    const double offset = Norm(Rejection(frame.location - frame_.location, frame_.axis));
    const double stray = offset + circle->radius() * tilt;
    if (tilt > kAngularResolution || offset > kLinearResolution) return std::nullopt;
    const Vec3 start = curve.Position(from);
    const double distance =
        tube_ > 0
            ? Distance(Vec2{Norm(Rejection(start - frame_.location, frame_.axis)), Height(start)},
                       Vec2{radius_, 0})
            : 1;
    if (!(distance > stray)) return std::nullopt;
    const double turn = (to - from) * (Dot(frame.axis, frame_.axis) > 0 ? 1 : -1);
    const double v_stray = tube_ > 0 ? stray / (distance - stray) : stray;
    const double most_f = tube_ > 0 ? tube_ * (radius_ + tube_) : radius_;
    return PieceError{.u_turn = turn,
                      .v_turn = VTurn(start, curve.Position(to)),
                      .outright = 2 * most_f * v_stray * std::abs(turn)};
  }

  PieceError Piece(const Curve& curve, const Vec3& from, const Vec3& to, const Net& net) const {
    constexpr double kSpanShare = 1.0 / 8;  // of the least distance from the axis, for a fine piece
    constexpr double kLineTurn = 1.0 / 16;  // radians about the axis, for a fine piece of a line
    const Vec3 side = Normalised(Rejection(Midpoint(from, to) - frame_.location, frame_.axis));
    Interval heights = Interval::Empty(), reach = Interval::Empty(), radii = Interval::Empty();
    for (const Vec3& point : net.points) {
      const Vec3 off = point - frame_.location;
      heights.Include(Dot(off, frame_.axis));
      reach.Include(Dot(off, side));
      radii.Include(Norm(Rejection(off, frame_.axis)));
    }
    heights = heights.Grown(net.margin);
    const double nearest = reach.low - net.margin;
    if (!(nearest > 0)) return {.fine = false, .known = false};
    const std::optional<Interval> vs = VSpan(heights, {nearest, radii.high + net.margin}, from);
    if (!vs) return {.fine = false, .known = false};
    const double v_from = v_;
    const auto angle = [&](const Vec3& point) {
      const Vec3 off = point - frame_.location;
      return std::atan2(Dot(off, Cross(frame_.axis, side)), Dot(off, side));
    };
    const double turn = angle(to) - angle(from);
    // F grows with v, so over the piece it stays within this of the middle of its range.
    const double spread = (F(v_from + vs->high) - F(v_from + vs->low)) / 2;
    PieceError error{.u_turn = turn,
                     .v_turn = VTurn(from, to),
                     .fine = vs->length() * LengthPerV() <= kSpanShare * nearest};
    // Seen from the axis a line turns one way only, so one that turns little is fine however long.
    if (curve.kind() == QK_CLASS_line) {
      error.outright = 2 * spread * std::abs(turn);
      error.fine = std::abs(turn) <= kLineTurn;
    } else {
      error.per_length = 2 * spread / nearest;
    }
    return error;
  }

  void EndLoop() {
    loop_.v_turns = static_cast<int>(std::lround((v_ - loop_.v_start) / (2 * kPi)));
    loop_.u_turns = static_cast<int>(std::lround(loop_.u_turned / (2 * kPi)));
    loops_.push_back(loop_);
  }

  // None where the loops wind round as the kernel lays out otherwise: round the tube, or round the
  // axis more one way than the other, or where a torus is wound round by other than one loop each
  // way, whose stacking is left to the kernel.
  std::optional<double> Total() const {
    double total = 0;
    int u_turns = 0, rails = 0;
    for (const Loop& loop : loops_) {
      if (loop.v_turns != 0) return std::nullopt;
      total += loop.value;
      u_turns += loop.u_turns;
      rails += loop.u_turns != 0;
    }
    if (u_turns != 0 || (tube_ > 0 && rails > 0)) return std::nullopt;
    return sign_ * total;
  }

 private:
  struct Loop {
    double value = 0, u_turned = 0, v_start = 0;
    int u_turns = 0, v_turns = 0;
  };

  void Step(double u_turn, double v_turn) {
    const double v_from = v_;
    v_ += v_turn;
    loop_.value += (F(v_from) + F(v_)) / 2 * u_turn;
    loop_.u_turned += u_turn;
  }

  double AngleOf(const Vec3& point) const {
    const Vec3 off = point - frame_.location;
    return std::atan2(Dot(off, frame_.y()), Dot(off, frame_.ref));
  }
  double Height(const Vec3& point) const { return Dot(point - frame_.location, frame_.axis); }
  // Across the tube, the angle about the meridian's centre; along a cylinder, the height.
  double RawV(const Vec3& point) const {
    const double height = Height(point);
    if (tube_ <= 0) return height - base_;
    return std::atan2(height, Norm(Rejection(point - frame_.location, frame_.axis)) - radius_);
  }
  double VTurn(const Vec3& from, const Vec3& to) const {
    const double turn = RawV(to) - RawV(from);
    return tube_ > 0 ? std::remainder(turn, 2 * kPi) : turn;
  }
  // The values of v over the box of heights and distances from the axis, less v at `from`; none
  // where the box holds the meridian's centre.
  std::optional<Interval> VSpan(Interval heights, Interval radii, const Vec3& from) const {
    if (tube_ <= 0) return Interval{heights.low - Height(from), heights.high - Height(from)};
    if (heights.Contains(0) && radii.Contains(radius_)) return std::nullopt;
    Interval span = Interval::Empty();
    for (const double height : {heights.low, heights.high}) {
      for (const double distance : {radii.low, radii.high}) {
        span.Include(std::remainder(std::atan2(height, distance - radius_) - RawV(from), 2 * kPi));
      }
    }
    return span;
  }
  double F(double v) const {
    return tube_ > 0 ? tube_ * (radius_ * v + tube_ * std::sin(v)) : radius_ * v;
  }
  double LengthPerV() const { return tube_ > 0 ? tube_ : 1; }

  Frame frame_;
  double radius_, tube_;
  int sign_;
  double base_;
  double v_ = 0;
  Loop loop_;
  std::vector<Loop> loops_;
};

// A lower bound of the integral round the face's loops, or 0. A piece that is not fine is halved,
// so many times at most. Each fin is followed from its start to its end.
// Length(curve, part), or the same taken from what is known of it already.
double LengthOf(const Curve& curve, Interval part, std::span<const KnownLength> known) {
  const auto same = [](double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
  };
  for (const KnownLength& length : known) {
    if (length.curve == &curve && same(length.interval.low, part.low) &&
        same(length.interval.high, part.high)) {
      return length.length;
    }
  }
  return Length(curve, part);
}

template <class Integral>
double LeastIntegral(const std::vector<std::vector<Course>>& loops, Integral integral,
                     std::span<const KnownLength> lengths) {
  constexpr int kMaxHalvings = 4;
  constexpr double kLengthSlack = 1 + 1e-6;  // over the length, found to about ten digits
  double error = 0;
  bool known = true;
  const auto add = [&](const auto& self, const Curve& curve, Interval piece, bool forward,
                       int halvings, double& per_length) -> void {
    if (const std::optional<PieceError> exact =
            forward ? integral.Exact(curve, piece.low, piece.high)
                    : integral.Exact(curve, piece.high, piece.low)) {
      integral.Take(*exact);
      error += exact->outright;
      return;
    }
    const Vec3 low = curve.Position(piece.low), high = curve.Position(piece.high);
    const Net net = curve.Enclose(piece);
    const PieceError measured =
        forward ? integral.Piece(curve, low, high, net) : integral.Piece(curve, high, low, net);
    if (!measured.fine && halvings > 0) {
      const Interval lower{piece.low, piece.mid()}, upper{piece.mid(), piece.high};
      self(self, curve, forward ? lower : upper, forward, halvings - 1, per_length);
      self(self, curve, forward ? upper : lower, forward, halvings - 1, per_length);
      return;
    }
    integral.Take(measured);
    known = known && measured.known;
    error += measured.outright;
    per_length = std::max(per_length, measured.per_length);
  };
  for (const std::vector<Course>& courses : loops) {
    integral.StartLoop(courses.front().start());
    for (size_t i = 0; i < courses.size() && known; ++i) {
      const Course& course = courses[i];
      const Curve& curve = *course.curve;
      std::vector<double> pieces = curve.Pieces(course.interval);
      if (!course.sense) std::ranges::reverse(pieces);
      double per_length = 0;
      for (size_t k = 1; k < pieces.size(); ++k) {
        add(add, curve, Interval::Spanning(pieces[k - 1], pieces[k]), course.sense, kMaxHalvings,
            per_length);
      }
      if (per_length > 0)
        error += per_length * LengthOf(curve, course.interval, lengths) * kLengthSlack;
      integral.Gap(course.end(), courses[(i + 1) % courses.size()].start());
    }
    integral.EndLoop();
  }
  const std::optional<double> total = integral.Total();
  return known && total ? *total - error : 0;
}

// Bounds of the size of a x b, where a lies in the hull of `as` and b in that of `bs`. Being
// linear in each, a x b lies in the hull of their products; its size is at least its component
// along any one normal, which the products' parts in two tangent directions bound, and at most the
// largest sizes of the two multiplied.
Interval CrossSizes(const std::vector<Vec3>& as, const std::vector<Vec3>& bs) {
  constexpr double kRoundingSlack = 1e-9;
  const auto mean = [](const std::vector<Vec3>& points) {
    Vec3 sum;
    for (const Vec3& point : points) sum += point;
    return sum / static_cast<double>(points.size());
  };
  const auto largest = [](const std::vector<Vec3>& points) {
    double most = 0;
    for (const Vec3& point : points) most = std::max(most, Norm(point));
    return most;
  };
  const double most = largest(as) * largest(bs) * (1 + kRoundingSlack);
  const Vec3 along = mean(as), normal = Cross(along, mean(bs));
  if (!(Norm(normal) > 0)) return {0, most};
  const Vec3 first = Normalised(along), second = Cross(Normalised(normal), first);
  const auto spread = [](const std::vector<Vec3>& points, const Vec3& direction) {
    Interval taken = Interval::Empty();
    for (const Vec3& point : points) taken.Include(Dot(point, direction));
    return taken;
  };
  const auto product = [](Interval x, Interval y) {
    const double corners[] = {x.low * y.low, x.low * y.high, x.high * y.low, x.high * y.high};
    return Interval{std::ranges::min(corners), std::ranges::max(corners)};
  };
  // The component along the normal is a1 b2 - a2 b1, in the tangent directions chosen.
  const Interval across = product(spread(as, first), spread(bs, second));
  const Interval against = product(spread(as, second), spread(bs, first));
  const double least = std::max(0.0, (across.low - against.high) * (1 - kRoundingSlack));
  return {std::min(least, most), most};
}

// Bounds of the density of area, the size of Su x Sv, over a cell of a B-surface that is not
// rational and lies within one span each way. There the surface is one polynomial patch, whose
// Bezier net Enclose gives; its derivative each way is a patch too, of the differences of
// neighbouring points of the net, scaled, with basis functions that are not negative and add up
// to 1, so it lies in their hull. None where the net is not such a patch.
std::optional<Interval> DensityOver(const BSurface& surface, const UvBox& cell) {
  const int u_degree = surface.knots(kU).degree, v_degree = surface.knots(kV).degree;
  const Net net = surface.Enclose(cell);
  if (net.margin != 0 || net.columns != v_degree + 1 || net.rows() != u_degree + 1 ||
      !(cell.u.length() > 0) || !(cell.v.length() > 0)) {
    return {};
  }
  std::array<std::vector<Vec3>, 2> hulls;
  for (int i = 0; i <= u_degree; ++i) {
    for (int j = 0; j <= v_degree; ++j) {
      if (i < u_degree)
        hulls[kU].push_back((net.at(i + 1, j) - net.at(i, j)) * (u_degree / cell.u.length()));
      if (j < v_degree)
        hulls[kV].push_back((net.at(i, j + 1) - net.at(i, j)) * (v_degree / cell.v.length()));
    }
  }
  return CrossSizes(hulls[kU], hulls[kV]);
}

// The same on a surface spun from a B-curve that is not rational, over a cell within one span of
// it. Turning about the axis changes no size, so Su x Sv is as large as c' x (axis x (c -
// location)) for the profile c at u: c' lies in the hull of the differences of the span's Bezier
// polygon, scaled, and axis x (c - location), linear in c, in the hull of the same for the
// polygon's points.
std::optional<Interval> DensityOver(const Spun& surface, const BCurve& profile, Interval part) {
  const int degree = profile.degree();
  const Net net = profile.Enclose(part);
  if (net.margin != 0 || std::ssize(net.points) != degree + 1 || !(part.length() > 0)) return {};
  std::vector<Vec3> tangents, arms;
  for (int i = 0; i <= degree; ++i) {
    if (i < degree)
      tangents.push_back((net.points[i + 1] - net.points[i]) * (degree / part.length()));
    arms.push_back(Cross(surface.axis(), net.points[i] - surface.location()));
  }
  return CrossSizes(tangents, arms);
}

// On a B-surface that is neither rational nor closed, Area's integral taken with bounds of the
// density over the cells between its stops, for the places where it is taken, in place of the
// density itself: the boundary is traced, but the surface is not evaluated inside the face.
double BSurfaceAreaAtLeast(Face face) {
  const std::shared_ptr<const FaceDomain> domain = DomainOf(face);
  const BSurface* surface = domain->surface().As<BSurface>();
  if (!surface || surface->data().rational || surface->range(kU).closed() ||
      surface->range(kV).closed() || domain->closure() == FaceDomain::Closure::kInfinite) {
    return 0;
  }
  const FaceIntegral<double> integral(*domain, Vec3{}, AreaAmount);
  const std::optional<double> least = integral.Least(
      [&](const UvBox& cell) { return DensityOver(*surface, cell); },
      [&](int direction) -> const std::vector<double>& { return surface->breaks(direction); },
      domain->side());
  return least ? std::max(0.0, *least) : 0;
}

// The same on a surface spun from a B-curve that is neither rational nor periodic. The density
// does not change round the axis, so the turn needs no bound, and one that closes none.
double SpunAreaAtLeast(Face face) {
  const std::shared_ptr<const FaceDomain> domain = DomainOf(face);
  const Spun* surface = domain->surface().As<Spun>();
  const BCurve* profile = surface ? surface->profile()->As<BCurve>() : nullptr;
  if (!profile || profile->data().rational || profile->periodic() || surface->range(kU).closed() ||
      domain->closure() == FaceDomain::Closure::kInfinite) {
    return 0;
  }
  const std::vector<double> none;
  const FaceIntegral<double> integral(*domain, Vec3{}, AreaAmount);
  const std::optional<double> least =
      integral.Least([&](const UvBox& cell) { return DensityOver(*surface, *profile, cell[kU]); },
                     [&](int direction) -> const std::vector<double>& {
                       return direction == kU ? profile->breaks() : none;
                     },
                     domain->side());
  return least ? std::max(0.0, *least) : 0;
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

double Area(Face face) { return *AreaOf(face); }

double AreaAtLeast(Face face) { return AreaAtLeast(face, {}); }

double AreaAtLeast(Face face, std::span<const KnownLength> known) {
  // For rounding in the chords, and for the error of the integral that Area finds.
  constexpr double kRoundingSlack = 1e-9, kIntegralSlack = 1e-6;
  const Surface& surface = SurfaceOf(face);
  if (surface.As<BSurface>()) return BSurfaceAreaAtLeast(face);
  if (surface.As<Spun>()) return SpunAreaAtLeast(face);
  const Plane* plane = surface.As<Plane>();
  const RoundSurface* round = surface.As<Cone>() ? nullptr : AsRound(surface);
  // On a torus whose tube reaches the axis the kernel would not trace along the meridian's normal.
  double radius = 0, tube = 0;
  if (const Cylinder* cylinder = surface.As<Cylinder>()) radius = cylinder->radius();
  if (const Sphere* sphere = surface.As<Sphere>()) tube = sphere->radius();
  if (const Torus* torus = surface.As<Torus>()) {
    radius = torus->major_radius();
    tube = torus->minor_radius();
    if (!(radius > tube)) round = nullptr;
  }
  if (!plane && !round) return 0;
  std::vector<std::vector<Course>> loops;
  Box3 box;
  for (const Loop loop : face.loops()) {
    std::vector<Course>& courses = loops.emplace_back();
    for (const Fin fin : loop.fins()) {
      std::optional<Course> course = CourseOf(fin);
      if (!course) return 0;
      box.Include(course->start());
      courses.push_back(std::move(*course));
    }
    if (courses.empty()) loops.pop_back();
  }
  if (loops.empty()) return 0;

  const double least =
      plane ? LeastIntegral(loops, PlaneIntegral(*plane, face.sense(), box.centre()), known)
            : LeastIntegral(loops, RoundIntegral(*round, radius, tube, face.sense(), box.centre()),
                            known);
  const double rounding = kRoundingSlack * NormSquared(box.max - box.min);
  return std::max(0.0, (least - rounding) * (1 - kIntegralSlack));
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
