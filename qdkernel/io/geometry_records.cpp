/*
 * Reads and writes the records of geometry by way of one table, which pairs a word and a class
 * with a reader and a writer. Writing looks the class up, reading looks the word up. A record's
 * fields here are only the geometry's own; the curves and surfaces it rests on come from the
 * caller, one for each call of next_dependent, so readers must ask for them in a fixed order.
 * Readers check the fields before they construct the geometry, and refuse a bad record through
 * FieldReader::Check. Each Write must put out its fields in just the order that its reader takes
 * them.
 */
#include "qdkernel/io/geometry_records.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/curves/polyline.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/intersect/intersection_curve.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/blend.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/store/classes.h"
#include "qdkernel/store/error.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Directions are kept bit for bit, so this only tells a garbled one from a rounded one.
constexpr double kDirectionSlack = 1e-6;

// The fields of one record, checked as they are read. Several fields are read inside braces,
// which evaluate them in order.
struct Source {
  FieldReader& in;
  // Each call hands over the next geometry that the record rests on. It must not return null, as
  // Dependent looks at the class at once.
  FunctionRef<GeometryPtr()> next_dependent;

  template <class T>
  std::shared_ptr<const T> Dependent(QK_CLASS_t wanted) const {
    const GeometryPtr value = next_dependent();
    // The check has to come before the cast, which tests nothing itself; `wanted` must therefore
    // name T or a class whose members are all of type T.
    in.Check(IsOfClass(value->kind(), wanted), "id of the wrong class");
    return std::static_pointer_cast<const T>(value);
  }
  CurvePtr AnyCurve() const { return Dependent<Curve>(QK_CLASS_curve); }
  SurfacePtr AnySurface() const { return Dependent<Surface>(QK_CLASS_surf); }

  double Real() const { return in.Real(); }
  Vec3 Point() const { return in.Point(); }
  Interval Range() const { return in.Range(); }
  BCurveData CurveData() const;

  double Size() const {
    const double size = in.Real();
    in.Check(size > 0, "size is not positive");
    return size;
  }

  Vec3 Direction() const {
    const Vec3 direction = in.Point();
    // A length of 1.0000005 passes and 1.00001 does not. The vector is returned as read, without
    // normalising.
    in.Check(std::abs(Norm(direction) - 1) <= kDirectionSlack, "not a unit vector");
    return direction;
  }

  Frame Axes() const {
    const Frame frame{in.Point(), Direction(), Direction()};
    in.Check(std::abs(Dot(frame.axis, frame.ref)) <= kDirectionSlack, "frame is not square");
    return frame;
  }

  std::vector<Vec3> Points() const {
    std::vector<Vec3> points;
    for (int left = in.Count(); left > 0; --left) points.push_back(in.Point());
    return points;
  }
};

// ---- B-geometry ----

KnotVector ReadKnots(FieldReader& in, bool periodic, int degree, int n_vertices, int n_knots) {
  std::vector<Knot> distinct;
  for (int i = 0; i < n_knots; ++i) {
    distinct.push_back({in.Real(), in.Int(1, degree + 1)});
    in.Check(i == 0 || distinct[i - 1].value < distinct[i].value, "knots do not ascend");
  }
  KnotVector knots = KnotVector::FromDistinct(degree, distinct);
  knots.periodic = periodic;
  // The record gives the vertex count apart from the knots, and ReadVertices relies on it, so the
  // two must agree before any vertex is read.
  in.Check(knots.vertex_count() == n_vertices && knots.IsWellFormed(), "bad knots");
  return knots;
}

// The list grows as it is read instead of being reserved, because the product of two counts is not
// bounded by the size of the file; a false count ends in a refusal once the bytes run out. 2-D
// vertices get z = 0, and those that are not rational get the weight 1.
std::vector<Vec4> ReadVertices(FieldReader& in, std::int64_t count, int dimension, bool rational) {
  std::vector<Vec4> vertices;
  for (; count > 0; --count) {
    const Vec3 xyz{in.Real(), in.Real(), dimension == 3 ? in.Real() : 0};
    vertices.push_back({xyz, rational ? in.Real() : 1});
  }
  vertices.shrink_to_fit();
  return vertices;
}

BCurveData Source::CurveData() const {
  BCurveData data;
  data.dimension = in.Int(2, 3);
  data.rational = in.Flag();
  const bool periodic = in.Flag();
  const int degree = in.Int(1, kMaxDegree);
  const int n_vertices = in.Count();
  // Only one argument may read from the file, since the order in which arguments are evaluated is
  // unspecified. The vertex count is therefore read in a statement of its own before.
  data.knots = ReadKnots(in, periodic, degree, n_vertices, in.Count());
  data.vertices = ReadVertices(in, n_vertices, data.dimension, data.rational);
  // Closure is not a field of this record, so it is derived from the data. A curve whose own flag
  // says otherwise is the concern of FalseClosure and WithClosure.
  data.DeriveClosure();
  return data;
}

GeometryPtr ReadBSurface(const Source& source) {
  FieldReader& in = source.in;
  BSurfaceData data;
  data.rational = in.Flag();
  const std::array periodic{in.Flag(), in.Flag()};
  const std::array degree{in.Int(1, kMaxDegree), in.Int(1, kMaxDegree)};
  const std::array n_vertices{in.Count(), in.Count()};
  const std::array n_knots{in.Count(), in.Count()};
  for (const int d : {kU, kV}) {
    data.knots[d] = ReadKnots(in, periodic[d], degree[d], n_vertices[d], n_knots[d]);
  }
  // Widening the first factor keeps the product from overflowing: 100000 by 100000 vertices would
  // not fit a 32-bit int.
  data.vertices = ReadVertices(in, std::int64_t{n_vertices[kU]} * n_vertices[kV], 3, data.rational);
  data.DeriveClosure();
  return std::make_shared<const BSurface>(std::move(data));
}

// The caller writes the number of distinct knots beforehand, since a surface puts both counts
// ahead of both lists.
void WriteKnots(const KnotVector& knots, FieldWriter& out) {
  for (const Knot& knot : knots.Distinct()) out << knot.value << knot.multiplicity;
}

void WriteVertices(std::span<const Vec4> vertices, int dimension, bool rational, FieldWriter& out) {
  for (const Vec4& vertex : vertices) {
    out << vertex.xyz.x << vertex.xyz.y;
    if (dimension == 3) out << vertex.xyz.z;
    if (rational) out << vertex.w;
  }
}

// ---- The other classes that take more than a line to read ----

GeometryPtr ReadSpCurve(const Source& source) {
  const SurfacePtr surface = source.AnySurface();
  const BCurvePtr uv_curve = source.Dependent<BCurve>(QK_CLASS_bcurve);
  source.in.Check(uv_curve->is_2d(), "not a 2-D curve");
  return std::make_shared<const SpCurve>(surface, uv_curve);
}

GeometryPtr ReadIntersection(const Source& source) {
  const std::array surfaces{source.AnySurface(), source.AnySurface()};
  BCurveData chart = source.CurveData();
  // The stored flag replaces the closure that CurveData has just derived, so the chart keeps the
  // one it was written with.
  chart.knots.closed = source.in.Flag();
  return std::make_shared<const IntersectionCurve>(
      surfaces[0], surfaces[1], std::make_shared<const BCurve>(std::move(chart)));
}

GeometryPtr ReadPolyline(const Source& source) {
  const bool closed = source.in.Flag();
  const double base_parameter = source.in.Real();
  std::vector<Vec3> points = source.Points();
  // At least two points must differ. An empty list is refused as well: any_of is then false and
  // does not call front.
  source.in.Check(std::ranges::any_of(points, [&](const Vec3& p) { return p != points.front(); }),
                  "too few points");
  return std::make_shared<const Polyline>(std::move(points), closed, base_parameter);
}

GeometryPtr ReadCone(const Source& source) {
  const Frame frame = source.Axes();
  const double radius = source.in.Real();
  const double half_angle = source.Size();
  source.in.Check(radius >= 0 && half_angle < kHalfPi, "bad cone");
  return std::make_shared<const Cone>(frame, radius, half_angle);
}

GeometryPtr ReadTorus(const Source& source) {
  const Frame frame = source.Axes();
  const double major_radius = source.in.Real();
  const double minor_radius = source.Size();
  // The major radius may be negative as long as the sum of both stays positive: with a minor
  // radius of 2, -1 passes and -2 does not.
  source.in.Check(major_radius > -minor_radius, "bad torus");
  return std::make_shared<const Torus>(frame, major_radius, minor_radius);
}

GeometryPtr ReadBlend(const Source& source) {
  const std::array supports{source.AnySurface(), source.AnySurface()};
  const CurvePtr spine = source.AnyCurve();
  const std::array offsets{source.in.Real(), source.in.Real()};
  return std::make_shared<const Blend>(supports, offsets, spine);
}

GeometryPtr ReadMesh(const Source& source) {
  std::vector<Vec3> vertices = source.Points();
  std::vector<Mesh::Facet> facets;
  // Without vertices the range is 0 to -1, so that every index is refused.
  const auto vertex = [&] { return source.in.Int(0, static_cast<int>(vertices.size()) - 1); };
  for (int left = source.in.Count(); left > 0; --left) {
    facets.push_back({vertex(), vertex(), vertex()});
  }
  source.in.Check(!facets.empty(), "no facets");
  return std::make_shared<const Mesh>(std::move(vertices), std::move(facets));
}

GeometryPtr ReadSpunPart(const Source& source) {
  const CurvePtr profile = source.AnyCurve();
  const Vec3 location = source.in.Point();
  const Vec3 axis = source.Direction();
  const Interval part = source.in.Range();
  source.in.Check(part.low < part.high, "empty interval");
  return std::make_shared<const Spun>(profile, location, axis, part);
}

// ---- Writing ----

void Write(const Line& line, FieldWriter& out) { out << line.location() << line.direction(); }
void Write(const Circle& circle, FieldWriter& out) { out << circle.frame() << circle.radius(); }
// Both the surface and the curve on it are dependents, so no field is left to write.
void Write(const SpCurve&, FieldWriter&) {}
void Write(const TrimmedCurve& curve, FieldWriter& out) { out << curve.interval(); }
void Write(const Plane& plane, FieldWriter& out) { out << plane.frame(); }
void Write(const Cylinder& tube, FieldWriter& out) { out << tube.frame() << tube.radius(); }
void Write(const Sphere& sphere, FieldWriter& out) { out << sphere.frame() << sphere.radius(); }
void Write(const Swept& swept, FieldWriter& out) { out << swept.direction(); }
void Write(const Offset& offset, FieldWriter& out) { out << offset.distance(); }
void Write(const Blend& blend, FieldWriter& out) {
  out << blend.offsets()[0] << blend.offsets()[1];
}

void Write(const Ellipse& ellipse, FieldWriter& out) {
  out << ellipse.frame() << ellipse.major_radius() << ellipse.minor_radius();
}

void Write(const Cone& cone, FieldWriter& out) {
  out << cone.frame() << cone.radius() << cone.half_angle();
}

void Write(const Torus& torus, FieldWriter& out) {
  out << torus.frame() << torus.major_radius() << torus.minor_radius();
}

void Write(const Spun& spun, FieldWriter& out) {
  out << spun.location() << spun.axis();
  // A part adds two numbers that the plain record lacks; WordOf gives such a surface the other
  // word, which leads to ReadSpunPart.
  if (spun.part()) out << *spun.part();
}

void Write(const BCurve& curve, FieldWriter& out) {
  const auto& [knots, vertices, rational, dimension] = curve.data();
  out << dimension << rational << knots.periodic << knots.degree << knots.vertex_count();
  out.Count(knots.Distinct().size());
  WriteKnots(knots, out);
  WriteVertices(vertices, dimension, rational, out);
}

void Write(const BSurface& surface, FieldWriter& out) {
  const BSurfaceData& data = surface.data();
  const auto& [u, v] = data.knots;
  out << data.rational << u.periodic << v.periodic << u.degree << v.degree;
  out << u.vertex_count() << v.vertex_count();
  out.Count(u.Distinct().size()).Count(v.Distinct().size());
  WriteKnots(u, out);
  WriteKnots(v, out);
  WriteVertices(data.vertices, 3, data.rational, out);
}

void Write(const IntersectionCurve& curve, FieldWriter& out) {
  Write(*curve.chart(), out);
  out << curve.chart()->knots().closed;
}

void WritePoints(std::span<const Vec3> points, FieldWriter& out) {
  out.Count(points.size());
  for (const Vec3& point : points) out << point;
}

void Write(const Polyline& polyline, FieldWriter& out) {
  // Only the first parameter is stored; the reader hands it to the constructor as the base
  // parameter.
  out << polyline.closed() << polyline.parameters().front();
  WritePoints(polyline.points(), out);
}

void Write(const Mesh& mesh, FieldWriter& out) {
  WritePoints(mesh.vertices(), out);
  out.Count(mesh.facets().size());
  for (const auto& [a, b, c] : mesh.facets()) out << a << b << c;
}

// ---- The table ----

struct Codec {
  std::string_view word;
  QK_CLASS_t kind;
  GeometryPtr (*read)(const Source&);
  // The geometry must be of the class in `kind`, because the function from CodecOf dereferences
  // the result of As without a test.
  void (*write)(const Geometry&, FieldWriter&);
};

template <class T>
constexpr Codec CodecOf(std::string_view word, GeometryPtr (*read)(const Source&)) {
  return {word, T::kKind, read,
          [](const Geometry& geometry, FieldWriter& out) { Write(*geometry.As<T>(), out); }};
}

// The record of a class whose constructor takes just the fields that `kFields` read.
template <class T, auto... kFields>
constexpr Codec PlainCodec(std::string_view word) {
  return CodecOf<T>(word, [](const Source& source) -> GeometryPtr {
    // The braces make the fields read from left to right. As arguments of make_shared the same
    // calls could run in any order and mix up the fields.
    std::tuple<decltype((source.*kFields)())...> fields{(source.*kFields)()...};
    return std::apply([](auto&... field) { return std::make_shared<const T>(std::move(field)...); },
                      fields);
  });
}

constexpr std::string_view kSpunPartWord = "spun_part";

// Files already written depend on these words. Spun has two rows, and a search by class stops at
// the first: the plain one must stay ahead, or WordOf would give a whole surface the word of a
// part, and its reader would look for an interval that was not written.
constexpr Codec kCodecs[] = {
    PlainCodec<Line, &Source::Point, &Source::Direction>("line"),
    PlainCodec<Circle, &Source::Axes, &Source::Size>("circle"),
    PlainCodec<Ellipse, &Source::Axes, &Source::Size, &Source::Size>("ellipse"),
    PlainCodec<BCurve, &Source::CurveData>("bcurve"),
    CodecOf<SpCurve>("spcurve", ReadSpCurve),
    PlainCodec<TrimmedCurve, &Source::AnyCurve, &Source::Range>("trimmed"),
    CodecOf<IntersectionCurve>("intersection", ReadIntersection),
    CodecOf<Polyline>("polyline", ReadPolyline),
    PlainCodec<Plane, &Source::Axes>("plane"),
    PlainCodec<Cylinder, &Source::Axes, &Source::Size>("cylinder"),
    CodecOf<Cone>("cone", ReadCone),
    PlainCodec<Sphere, &Source::Axes, &Source::Size>("sphere"),
    CodecOf<Torus>("torus", ReadTorus),
    CodecOf<BSurface>("bsurf", ReadBSurface),
    PlainCodec<Swept, &Source::AnyCurve, &Source::Direction>("swept"),
    PlainCodec<Spun, &Source::AnyCurve, &Source::Point, &Source::Direction>("spun"),
    CodecOf<Spun>(kSpunPartWord, ReadSpunPart),
    PlainCodec<Offset, &Source::AnySurface, &Source::Real>("offset"),
    CodecOf<Blend>("blend", ReadBlend),
    CodecOf<Mesh>("mesh", ReadMesh),
};

const Codec& CodecFor(const Geometry& geometry) {
  const Codec* codec = std::ranges::find(kCodecs, geometry.kind(), &Codec::kind);
  Require(codec != std::end(kCodecs), QK_ERROR_unsupported, geometry.holder);
  return *codec;
}

Closure ClosureOf(const BCurveData& data) { return {data.knots.closed, false}; }
Closure ClosureOf(const BSurfaceData& data) {
  return {data.knots[kU].closed, data.knots[kV].closed};
}

// Takes the data by value, since deriving the closure overwrites the flags. If a curve is marked
// closed but its data derive as open, the result is {true, false}; if both agree, there is none.
template <class Data>
std::optional<Closure> FalseClosureOf(Data data) {
  const Closure claimed = ClosureOf(data);
  data.DeriveClosure();
  return claimed == ClosureOf(data) ? std::nullopt : std::optional(claimed);
}

}  // namespace

std::string_view WordOf(const Geometry& geometry) {
  const Spun* spun = geometry.As<Spun>();
  return spun && spun->part() ? kSpunPartWord : CodecFor(geometry).word;
}

void WriteGeometry(const Geometry& geometry, FieldWriter& out) {
  CodecFor(geometry).write(geometry, out);
}

GeometryPtr ReadGeometry(std::string_view word, FieldReader& in,
                         FunctionRef<GeometryPtr()> next_dependent) {
  const Codec* codec = std::ranges::find(kCodecs, word, &Codec::word);
  // An unknown word gives null and reads nothing, which leaves the decision to the caller.
  return codec == std::end(kCodecs) ? nullptr : codec->read({in, next_dependent});
}

// Reading a B-curve or B-surface derives its flags anew, so a flag that disagrees with the data
// would be lost unless it is kept apart. Other classes yield nothing.
std::optional<Closure> FalseClosure(const Geometry& geometry) {
  if (const auto* curve = geometry.As<BCurve>()) return FalseClosureOf(curve->data());
  if (const auto* surface = geometry.As<BSurface>()) return FalseClosureOf(surface->data());
  return std::nullopt;
}

// Builds a copy with the given flags and does not call DeriveClosure, which would overwrite them.
// A curve uses the first flag only; classes other than these two give null.
GeometryPtr WithClosure(const Geometry& geometry, Closure closure) {
  if (const auto* curve = geometry.As<BCurve>()) {
    BCurveData data = curve->data();
    data.knots.closed = closure[kU];
    return std::make_shared<const BCurve>(std::move(data));
  }
  if (const auto* surface = geometry.As<BSurface>()) {
    BSurfaceData data = surface->data();
    for (const int d : {kU, kV}) data.knots[d].closed = closure[d];
    return std::make_shared<const BSurface>(std::move(data));
  }
  return nullptr;
}

}  // namespace qk
