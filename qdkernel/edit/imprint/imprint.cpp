#include "qdkernel/edit/imprint/imprint.h"

#include "qdkernel/edit/imprint/insert_edge.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/edit/split_edge.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/intersect/contact.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/spline/iso_curve.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/copy.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Where a stretch is tried, for whether it is clear of the boundary and on which side.
constexpr std::array kProbeFractions{0.5, 0.27, 0.73, 0.09, 0.91};
// A meeting is found at up to its reach from the edge, and must be recognised again with certainty.
constexpr double kRecognition = 1.25;
// A vertex in a tolerant edge gets a ball of up to this many precisions.
constexpr double kSplitBall = 2.1;
// A closed edge is at least this many radii of its vertex long.
constexpr double kShortestClosedEdge = 8;
// The turn that the ends of a ring may make where they meet.
constexpr double kRingJoinAngle = 1e-7;

// A vertex or fin of a face's boundary that a point is near.
template <class T>
struct Near {
  T topol;
  double distance = kInfinity;

  void Consider(T other, double other_distance, double reach) {
    if (other_distance <= reach && other_distance < distance) *this = {other, other_distance};
  }
};

struct RimContact {
  Near<Vertex> vertex;
  Near<Fin> fin;

  explicit operator bool() const { return vertex.topol || fin.topol; }
};

Vertex StartOf(Topol fin_or_vertex) {
  const Fin fin = fin_or_vertex.As<Fin>();
  return fin ? fin.start() : fin_or_vertex.As<Vertex>();
}

RimContact ContactWithRim(Face face, const Vec3& point, double tolerance) {
  const auto rim = RimOf(face);
  RimContact contact;
  for (const int index : rim->Meeting(Box3::Around(point), kRecognition * tolerance)) {
    const Topol element = rim->topols()[index];
    if (const Vertex vertex = StartOf(element)) {
      contact.vertex.Consider(vertex, Distance(vertex.position(), point),
                              vertex.precision() + kRecognition * tolerance);
    }
    if (const Fin fin = element.As<Fin>()) {
      const Course course = RequireCourse(fin);
      contact.fin.Consider(fin, Nearest(*course.curve, point, course.interval).distance,
                           kRecognition * (fin.edge().precision() + tolerance));
    }
  }
  return contact;
}

// The parameters at which the incision meets the boundary, or joins or leaves it, ascending.
std::vector<double> Meetings(Face face, const Incision& incision) {
  const Curve& curve = *incision.curve;
  const auto rim = RimOf(face);
  std::vector<double> meetings;
  for (const int index : rim->Meeting(curve.Bounds(incision.part), incision.tolerance)) {
    const Topol element = rim->topols()[index];
    if (const Vertex vertex = StartOf(element)) {
      const CurvePoint nearest = Nearest(curve, vertex.position(), incision.part);
      if (nearest.distance <= vertex.precision() + incision.tolerance)
        meetings.push_back(nearest.t);
    }
    const Fin fin = element.As<Fin>();
    if (!fin) continue;
    const Course course = RequireCourse(fin);
    for (const CurveContact& contact :
         IntersectCurves(curve, incision.part, *course.curve, course.interval,
                         fin.edge().precision() + incision.tolerance)) {
      meetings.insert(meetings.end(), {contact.first.t, contact.last.t});
    }
  }
  SortUnique(meetings);
  return meetings;
}

// The border of the surface counts as inside a face that reaches it.
bool Covers(Face face, const Vec3& point) {
  constexpr double kInset = 1e-9;
  const Surface& surface = SurfaceOf(face);
  Vec2 uv = Nearest(surface, point).uv;
  for (const int direction : {kU, kV}) {
    const Interval range = surface.range(direction).interval;
    if (surface.range(direction).closed()) continue;
    uv[direction] = range.Grown(-kInset * range.length()).Clamp(uv[direction]);
  }
  return DomainOf(face)->Contains(uv);
}

// A part of an incision that is to be one edge.
struct Stretch {
  Interval part;
  Vec3 probe;  // a point of it that is clear of the boundary
  bool ring;
};

bool ClosesSmoothly(const Curve& curve, Interval part) {
  return Distance(curve.Position(part.low), curve.Position(part.high)) <= kExactPrecision &&
         AngleBetween(curve.Tangent(part.low, Side::kAbove),
                      curve.Tangent(part.high, Side::kBelow)) <= kRingJoinAngle;
}

std::vector<Stretch> StretchesInside(Face face, const Incision& incision) {
  const Curve& curve = *incision.curve;
  const Interval whole = incision.part;
  std::vector<double> stops = Meetings(face, incision);
  const bool ring = stops.empty() && ClosesSmoothly(curve, whole);
  if (!stops.empty() && curve.periodic() &&
      whole.length() >= curve.period() - kParameterResolution) {
    stops.push_back(stops.front() + curve.period());
  } else {
    stops.insert(stops.end(), {whole.low, whole.high});
    SortUnique(stops);
  }

  std::vector<Stretch> stretches;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const Interval part{stops[i - 1], stops[i]};
    for (const double fraction : kProbeFractions) {
      const Vec3 probe = curve.Position(part.At(fraction));
      if (ContactWithRim(face, probe, incision.tolerance)) continue;
      if (Covers(face, probe)) stretches.push_back({part, probe, ring});
      break;
    }
  }
  return stretches;
}

Vertex Holding(Vertex vertex, const Vec3& point) {
  const double distance = Distance(vertex.position(), point);
  if (distance > ReachOf(vertex.precision())) {
    Require(SetVertexPrecision(vertex, PrecisionCovering(distance)),
            QK_ERROR_blocked_by_short_edges, vertex.tag());
  }
  return vertex;
}

// The vertex of the face at which an edge can end at the point: an old one where there is one.
Vertex Anchor(Face face, const Vec3& point, double tolerance) {
  const RimContact contact = ContactWithRim(face, point, tolerance);
  if (contact.vertex.topol) return Holding(contact.vertex.topol, point);
  if (!contact.fin.topol) {
    const Vertex vertex = MakeIsolatedVertex(face);
    PlaceVertex(vertex, point);
    return vertex;
  }
  return VertexOnEdgeAt(contact.fin.topol.edge(), point, contact.fin.distance);
}

// Null for a stretch that turns out to lie within one vertex.
Edge MakeBareEdge(Face face, const Incision& incision, const Stretch& stretch) {
  if (stretch.ring) return Edge::Create(face.body(), {}, {});
  const Curve& curve = *incision.curve;
  Transaction attempt;
  const Vertex start = Anchor(face, curve.Position(stretch.part.low), incision.tolerance);
  const Vertex end = Anchor(face, curve.Position(stretch.part.high), incision.tolerance);
  if (start == end && Length(curve, stretch.part) <
                          kShortestClosedEdge * std::max(start.precision(), incision.tolerance)) {
    return {};
  }
  const Edge edge = Edge::Create(face.body(), start, end);
  attempt.Keep();
  return edge;
}

CurveEntity EntityFor(const CurvePtr& curve, Body body) {
  const ShapeEntity holder = ShapeEntity::Holding(*curve);
  if (!holder) return CurveEntity::Create(curve);
  return holder.body() == body ? CurveEntity(holder.tag()) : CopyOf(CurveEntity(holder.tag()));
}

// The line over all that the faces have of the other parameter; no curve where there is no line.
Incision IsoIncision(std::span<const Face> faces, int direction, double value) {
  constexpr double kOverrun = 0.01;
  const auto domain = DomainOf(faces.front());
  const Surface& surface = domain->surface();
  const ParameterRange &across = surface.range(direction), &along = surface.range(1 - direction);
  if (across.closed()) value = across.interval.Wrap(value);
  const auto is_line = [&](const Pole& pole) {
    return pole.direction == direction && std::abs(pole.parameter - value) <= kParameterResolution;
  };
  if (!across.interval.Contains(value, kParameterResolution) ||
      std::ranges::any_of(surface.poles(), is_line)) {
    return {};
  }

  Interval span = Interval::Empty();
  for (const Face face : faces) span.Include(DomainOf(face)->box()[1 - direction]);
  span = span.Grown(kOverrun * span.length());
  if (along.closed() && (!along.periodic || span.length() >= along.period())) span = along.interval;
  span = {along.Confine(span.low), along.Confine(span.high)};

  const IsoCurve iso = MakeIsoCurve(surface, direction, value);
  if (!iso.curve) return {};
  if (!along.periodic || iso.curve->periodic()) {
    return {iso.curve, {span.low * iso.scale, span.high * iso.scale}};
  }
  const BCurvePtr line =
      MakeUvSegment(UvWith(direction, value, span.low), UvWith(direction, value, span.high), span);
  return {std::make_shared<SpCurve>(Share(surface), line), span};
}

bool RunsAlong(Fin fin, const Incision& incision) {
  const Course course = RequireCourse(fin);
  return std::ranges::all_of(kProbeFractions, [&](double fraction) {
    return Nearest(*incision.curve, course.Position(fraction), incision.part).distance <=
           kRecognition * (fin.edge().precision() + incision.tolerance);
  });
}

}  // namespace

Vertex VertexOnEdgeAt(Edge edge, const Vec3& point, double miss) {
  const double ball = kSplitBall * std::max(edge.precision(), miss);
  Near<Vertex> end;
  for (const Vertex vertex : {edge.start(), edge.end()}) {
    if (vertex) end.Consider(vertex, Distance(vertex.position(), point), vertex.precision() + ball);
  }
  return end.topol ? Holding(end.topol, point) : SplitEdgeNear(edge, point).vertex;
}

Imprinter::Imprinter(Face face) : faces_{face} {
  Require(SurfaceOf(face).kind() != QK_CLASS_mesh, QK_ERROR_not_for_meshes, face.tag());
}

void Imprinter::Imprint(const Incision& incision) {
  CurveEntity curve;
  for (const Face uncut : std::vector(faces_)) {
    std::vector<Face> pieces{uncut};
    for (const Stretch& stretch : StretchesInside(uncut, incision)) {
      PollAbort();
      const Face face = *std::find_if(pieces.begin(), pieces.end() - 1,
                                      [&](Face piece) { return Covers(piece, stretch.probe); });
      const Edge edge = MakeBareEdge(face, incision, stretch);
      if (!edge) continue;
      if (!curve) curve = EntityFor(incision.curve, face.body());
      AttachCurveOver(edge, curve, true, stretch.part);
      new_edges_.push_back(edge);
      if (const Face piece = InsertEdge(face, edge)) pieces.push_back(piece);
    }
    faces_.insert(faces_.end(), pieces.begin() + 1, pieces.end());
  }
}

std::vector<Edge> ImprintIsoLine(Imprinter& imprinter, int direction, double value) {
  const Incision line = IsoIncision(imprinter.faces(), direction, value);
  if (!line.curve) return {};
  imprinter.Imprint(line);
  std::vector<Edge> edges;
  for (const Face face : imprinter.faces()) {
    for (const Fin fin : face.fins()) {
      if (RunsAlong(fin, line)) edges.push_back(fin.edge());
    }
  }
  SortUnique(edges);
  return edges;
}

}  // namespace qk
