#include "qdkernel/query/mass.h"

#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/net.h"
#include "qdkernel/geom/numeric/quadrature.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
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
    Value sum{};
    for (const UvArc& arc : domain_.boundary()) {
      PollAbort();
      for (int i = 0; i < arc.segment_count(); ++i) sum += AlongSegment(arc, i);
    }
    return sum * (inner_ == kU ? 1 : -1);
  }

 private:
  // Gauss points for a piece that may bend much, for one that bends little, and for one of many.
  static constexpr int kCoarsePoints = 7, kFinePoints = 5, kFinestPoints = 3;
  static constexpr size_t kManyPieces = 48;
  static constexpr double kLongestPiece = 0.25, kShortPiece = 1.0 / 16;  // of the range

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

  Value AlongSegment(const UvArc& arc, int segment) const {
    const int outer = 1 - inner_;
    const UvSample &from = arc.samples[segment], &to = arc.samples[segment + 1];
    const Interval span = Interval::Spanning(from.uv[outer], to.uv[outer]);
    if (span.length() <= kEpsilon * domain_.extent()[outer].length()) return Value{};

    std::vector<double> ts{from.t, to.t};
    for (const double stop : stops_[outer]) {
      if (span.Contains(stop, -kParameterResolution * RangeLength(outer))) {
        ts.push_back(arc.Crossing(chart_, segment, outer, stop).t);
      }
    }
    std::ranges::sort(ts);
    const auto integrand = [&](double t) {
      const UvJet jet = arc.At(chart_, segment, t);
      return OutTo(jet.uv) * jet.rate[outer];
    };
    // Near a pole the parameters of an arc swing about, however short it is.
    const int least = !chart_.surface().poles().empty()  ? kCoarsePoints
                      : arc.samples.size() > kManyPieces ? kFinestPoints
                                                         : kFinePoints;
    const int points = std::max({least, PointsFor(outer, span.length() / (ts.size() - 1)),
                                 PointsFor(inner_, to.uv[inner_] - from.uv[inner_])});
    Value sum{};
    for (size_t i = 1; i < ts.size(); ++i) sum += Integrate(integrand, {ts[i - 1], ts[i]}, points);
    return sum * (from.t <= to.t ? 1 : -1);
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

// What a piece of a fin's curve adds to the integral round a face's loops that gives its area, as
// found from the chord between its ends, and how far the piece itself may take it from that.
struct PieceArea {
  double value = 0;
  double error = 0;     // outright
  double per_length = 0;  // and for each unit of the piece's length, which costs more to find
  bool fine = true;     // halving the piece would gain little
  bool known = true;    // the net says too little
  double turn = 0;      // about the axis of a round surface
};

// The integral round the loops of a plane face, which is the area that they enclose about its
// normal: the kernel traces each fin into the plane along that normal, which changes no such area.
// A piece of curve strays from its chord by no more than its net, and the area between them is at
// most the piece's length times that distance, across the normal.
class PlaneIntegral {
 public:
  PlaneIntegral(const Plane& plane, bool sense, const Vec3& origin)
      : normal_(plane.frame().axis * (sense ? 1 : -1)), origin_(origin) {}

  PieceArea Gap(const Vec3& from, const Vec3& to) const {
    return {.value = Dot(Cross(from - origin_, to - origin_), normal_) / 2};
  }
  static int Turns(double) { return 0; }

  PieceArea Piece(const Curve&, const Vec3& from, const Vec3& to, const Net& net) const {
    constexpr double kStrayShare = 1.0 / 8;  // of the chord's length, for a fine piece
    const Vec3 chord = Rejection(to - from, normal_);
    const double length = Norm(chord);
    double farthest = 0;
    for (const Vec3& point : net.points) {
      const Vec3 off = Rejection(point - from, normal_);
      farthest = std::max(farthest, length > 0 ? Norm(Cross(off, chord)) / length : Norm(off));
    }
    farthest += net.margin;
    return {.value = Gap(from, to).value,
            .per_length = farthest,
            .fine = farthest <= kStrayShare * length};
  }

 private:
  Vec3 normal_, origin_;
};

// The same on a cylinder, where the area is -r times the integral of v du round the loops, in the
// direction that the face's sense gives; the kernel traces a fin into the cylinder along the
// radius, which keeps u and v. A piece of curve whose net lies to one side of the axis turns
// about it by no more than its length over its least distance from it, and v stays within the
// span of the net.
class CylinderIntegral {
 public:
  // Heights are taken from `origin`, which changes nothing once the loops wind round as often one
  // way as the other.
  CylinderIntegral(const Cylinder& cylinder, bool sense, const Vec3& origin)
      : frame_(cylinder.frame()),
        factor_(-cylinder.radius() * (sense ? 1 : -1)),
        base_(Dot(origin - frame_.location, frame_.axis)) {}

  // The kernel joins the ends of fins that do not meet straight across the nearer way round.
  PieceArea Gap(const Vec3& from, const Vec3& to) const {
    const double turn = std::remainder(AngleOf(to) - AngleOf(from), 2 * kPi);
    return {.value = factor_ * (HeightOf(from) + HeightOf(to)) / 2 * turn, .turn = turn};
  }
  // How often a loop that turns so far winds round the axis.
  static int Turns(double turn) { return static_cast<int>(std::lround(turn / (2 * kPi))); }

  PieceArea Piece(const Curve& curve, const Vec3& from, const Vec3& to, const Net& net) const {
    constexpr double kRiseShare = 1.0 / 16;  // of the least distance from the axis, for a fine piece
    const Vec3 side = Normalised(Rejection(Midpoint(from, to) - frame_.location, frame_.axis));
    const Vec3 across = Cross(frame_.axis, side);
    Interval heights = Interval::Empty(), reach = Interval::Empty();
    for (const Vec3& point : net.points) {
      const Vec3 off = point - frame_.location;
      heights.Include(Dot(off, frame_.axis));
      reach.Include(Dot(off, side));
    }
    const double nearest = reach.low - net.margin;
    if (!(nearest > 0)) return {.fine = false, .known = false};
    const auto angle = [&](const Vec3& point) {
      const Vec3 off = point - frame_.location;
      return std::atan2(Dot(off, across), Dot(off, side));
    };
    const double turn = angle(to) - angle(from);
    const double rise = heights.length() / 2 + net.margin;
    PieceArea piece{.value = factor_ * (HeightOf(from) + HeightOf(to)) / 2 * turn,
                    .fine = rise <= kRiseShare * nearest,
                    .turn = turn};
    // Seen from the axis a line turns one way only.
    if (curve.kind() == QK_CLASS_line) {
      piece.error = 2 * std::abs(factor_) * rise * std::abs(turn);
    } else {
      piece.per_length = 2 * std::abs(factor_) * rise / nearest;
    }
    return piece;
  }

 private:
  double HeightOf(const Vec3& point) const {
    return Dot(point - frame_.location, frame_.axis) - base_;
  }
  double AngleOf(const Vec3& point) const {
    const Vec3 off = point - frame_.location;
    return std::atan2(Dot(off, frame_.y()), Dot(off, frame_.ref));
  }

  Frame frame_;
  double factor_, base_;
};

// A lower bound of the integral round the face's loops, or 0. A piece that is not fine is halved,
// so many times at most.
template <class Integral>
double LeastIntegral(const std::vector<std::vector<Course>>& loops, const Integral& integral) {
  constexpr int kMaxHalvings = 4;
  constexpr double kLengthSlack = 1 + 1e-6;  // over the length, found to about ten digits
  double value = 0, error = 0;
  int turns = 0;
  bool known = true;
  const auto add = [&](const auto& self, const Curve& curve, Interval piece, int halvings,
                       PieceArea& fin, double& per_length) -> void {
    const Vec3 from = curve.Position(piece.low), to = curve.Position(piece.high);
    const PieceArea area = integral.Piece(curve, from, to, curve.Enclose(piece));
    if (!area.fine && halvings > 0) {
      self(self, curve, {piece.low, piece.mid()}, halvings - 1, fin, per_length);
      self(self, curve, {piece.mid(), piece.high}, halvings - 1, fin, per_length);
      return;
    }
    known = known && area.known;
    fin.value += area.value;
    fin.turn += area.turn;
    error += area.error;
    per_length = std::max(per_length, area.per_length);
  };
  for (const std::vector<Course>& courses : loops) {
    double turn = 0;
    for (size_t i = 0; i < courses.size() && known; ++i) {
      const Course& course = courses[i];
      const Curve& curve = *course.curve;
      const std::vector<double> pieces = curve.Pieces(course.interval);
      PieceArea fin;
      double per_length = 0;
      // Pieces are taken along the curve, and a curve that runs against the fin is turned round.
      for (size_t k = 1; k < pieces.size(); ++k) {
        add(add, curve, {pieces[k - 1], pieces[k]}, kMaxHalvings, fin, per_length);
      }
      const PieceArea gap = integral.Gap(course.end(), courses[(i + 1) % courses.size()].start());
      value += (course.sense ? fin.value : -fin.value) + gap.value;
      turn += (course.sense ? fin.turn : -fin.turn) + gap.turn;
      if (per_length > 0) error += per_length * Length(curve, course.interval) * kLengthSlack;
    }
    turns += Integral::Turns(turn);
  }
  // A face that winds round the cylinder more one way than the other runs off to infinity.
  if (!known || turns != 0) return 0;
  return value - error;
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

double AreaAtLeast(Face face) {
  // For rounding in the chords, and for the error of the integral that Area finds.
  constexpr double kRoundingSlack = 1e-9, kIntegralSlack = 1e-6;
  const Surface& surface = SurfaceOf(face);
  const Plane* plane = surface.As<Plane>();
  const Cylinder* cylinder = surface.As<Cylinder>();
  if (!plane && !cylinder) return 0;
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
      plane ? LeastIntegral(loops, PlaneIntegral(*plane, face.sense(), box.centre()))
            : LeastIntegral(loops, CylinderIntegral(*cylinder, face.sense(), box.centre()));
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
