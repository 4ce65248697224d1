/*
 * Cuts faces into triangles that meet exactly along shared edges. Each edge becomes a polyline
 * once, on first use, and is kept in `chords_`; Facet hands MeshFace a callback that fetches it,
 * so neighbouring faces get the same samples. The polyline follows one reference course, broken
 * where the outline of a neighbouring face needs a point. Faces on a mesh skip all this and hand
 * over the mesh's own triangles.
 */
#include "qdkernel/query/facet/faceter.h"

#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/facet/face_mesher.h"

namespace qk {
namespace {

// The turn of one chord or facet when nothing is asked, and at the most.
constexpr double kDefaultAngle = kTwoPi / 15;
constexpr double kGreatestAngle = kPi / 4;

// With no height, angle or width given, the angle becomes 24 degrees. A chord height alone counts
// as a limit, because it is copied to the facets first; a chord angle or length alone does not.
FacetLimits Completed(FacetLimits limits) {
  ChordLimits& chords = limits.chords;
  if (limits.height == kInfinity) limits.height = chords.height;
  if (std::min({limits.height, limits.angle, limits.width}) == kInfinity)
    limits.angle = kDefaultAngle;
  chords = {.height = std::min(chords.height, limits.height),
            .angle = std::min({chords.angle, limits.angle, kGreatestAngle}),
            .length = std::min(chords.length, limits.width)};
  return limits;
}

// Makes one corner for each vertex, in step with the points, so the mesh's vertex numbers serve as
// corner numbers unchanged. The limits play no part, and the triangles' edges are left unset.
Facets FacetsOfMesh(Face face, const Mesh& mesh) {
  Facets facets;
  for (const Vec3& position : mesh.vertices()) {
    const Vec2 uv = *mesh.Invert(position);
    facets.corners.push_back({static_cast<int>(facets.points.size()), uv});
    facets.points.push_back({position, LocateOnRim(face, position), false, uv});
  }
  for (Mesh::Facet corners : mesh.facets()) {
    if (!face.sense()) std::ranges::reverse(corners);
    facets.triangles.push_back({corners, {}});
  }
  return facets;
}

// Beside a pole a straight chord is far from straight on the chart, unless it follows a parameter.
bool SwervesOnChart(const Surface& surface, const UvArc& arc) {
  constexpr double kLevel = 1e-6;
  const UvBox box = arc.Box();
  return !surface.poles().empty() && box.u.length() > kLevel && box.v.length() > kLevel;
}

// A loop of two edges would close up if each were a single chord.
bool BoundsALens(Edge edge) {
  return std::ranges::any_of(edge.fins(),
                             [](Fin fin) { return fin.next() != fin && fin.next().next() == fin; });
}

}  // namespace

Faceter::Faceter(std::span<const Face> faces, const FacetLimits& limits)
    : faces_(faces.begin(), faces.end()), limits_(Completed(limits)) {}

std::optional<Facets> Faceter::Facet(Face face) {
  if (!face.surface()) return std::nullopt;
  if (const Mesh* mesh = face.surface().value().As<Mesh>()) return FacetsOfMesh(face, *mesh);
  if (DomainOf(face)->closure() == FaceDomain::Closure::kInfinite) return std::nullopt;
  return MeshFace(face, limits_, [&](Edge edge) -> const EdgeChords& { return ChordsOf(edge); });
}

const EdgeChords& Faceter::ChordsOf(Edge edge) {
  if (const auto known = chords_.find(edge); known != chords_.end()) return known->second;
  const Course course = ReferenceCourse(edge);
  const std::vector<double> fixed = FixedParameters(edge, course);
  std::vector<CurveSample> samples;
  for (size_t i = 1; i < fixed.size(); ++i) {
    // Each run starts where the last one ended, so the shared sample is dropped: breaks at 0, 0.5
    // and 1 give 0.5 once.
    if (!samples.empty()) samples.pop_back();
    std::ranges::copy(SampleChords(*course.curve, {fixed[i - 1], fixed[i]}, limits_.chords),
                      back_inserter(samples));
  }
  if (!course.sense) std::ranges::reverse(samples);
  if (edge.is_ring()) samples.back().position = samples.front().position;
  // Done after the reversal, when the front is the start of the edge. A curve may miss its vertex
  // by a little, yet all polylines that meet there must end at one position.
  if (edge.start() && edge.start().point()) samples.front().position = edge.start().position();
  if (edge.end() && edge.end().point()) samples.back().position = edge.end().position();
  // The reference stays valid while more edges are added, since an unordered_map never moves its
  // elements.
  return chords_[edge] = {course.curve, std::move(samples)};
}

bool Faceter::HasChart(Face face) const {
  return faces_.contains(face) && face.surface() && !IsMeshFace(face);
}

// A mesh beside the edge cannot be changed, so its polyline leads; else a face that is being
// faceted.
Course Faceter::ReferenceCourse(Edge edge) const {
  std::optional<Course> chosen;
  for (const Fin fin : edge.fins()) {
    const std::optional<Course> course = CourseOf(fin);
    if (course && ((!chosen && HasChart(fin.face())) ||
                   (IsMeshFace(fin.face()) && faces_.contains(fin.face())))) {
      // The first charted face is kept, while a mesh face replaces any earlier choice. Reversing
      // the course of a negative fin makes it run with the edge.
      chosen = fin.positive() ? *course : course->Reversed();
    }
  }
  return chosen ? *chosen : RequireCourse(edge);
}

// The ends of the course, and the places between at which the outline of a face needs a point.
std::vector<double> Faceter::FixedParameters(Edge edge, const Course& course) const {
  constexpr double kLeastStep = 1e-7;  // of the interval
  std::vector<double> wanted;
  for (const Face face : edge.faces()) {
    if (!HasChart(face) || face.surface().kind() == QK_CLASS_plane) continue;
    const auto domain = DomainOf(face);
    for (const UvArc& arc : domain->boundary()) {
      if (!arc.curve || arc.fin.edge() != edge) continue;
      const Interval whole = RequireCourse(arc.fin).interval;
      // An arc of 4 segments gives samples 0 and 4, or all five if it swerves.
      const int stride = SwervesOnChart(domain->surface(), arc) ? 1 : arc.segment_count();
      for (int i = 0; i <= arc.segment_count(); i += stride) {
        const UvSample& sample = arc.samples[i];
        // The ends of an open edge are points already. A ring's are kept, as the reference curve
        // may start elsewhere on it.
        if (!edge.is_ring() && (sample.t == whole.low || sample.t == whole.high)) continue;
        wanted.push_back(arc.curve == course.curve
                             ? sample.t
                             : Nearest(*course.curve, sample.position, course.interval).t);
      }
    }
  }
  if (course.curve->kind() != QK_CLASS_line && BoundsALens(edge))
    wanted.push_back(course.interval.mid());
  std::ranges::sort(wanted);
  const double least = kLeastStep * course.interval.length();
  std::vector<double> fixed{course.interval.low};
  for (const double t : wanted) {
    // On an interval of length 10 the least step is 1e-6, so 3 and 3.0000005 merge. Places that
    // close to an end are dropped too.
    if (t - fixed.back() > least && course.interval.high - t > least) fixed.push_back(t);
  }
  fixed.push_back(course.interval.high);
  return fixed;
}

}  // namespace qk
