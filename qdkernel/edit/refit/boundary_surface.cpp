/*
 * Finds a surface that passes through given loops and fits a face to it. Boundary holds the
 * courses of the loops; SurfaceThrough asks it in turn for an analytic surface, a patch between
 * four sides and a freely fitted one, and takes the first that succeeds. A candidate counts only
 * if Enclosing finds a sense in which the loops bound a region. AttachSurfaceAndRefit then
 * attaches the surface, gives tolerant edges new fin curves and lets edges and vertices grow to
 * meet it, all within one transaction.
 */
#include "qdkernel/edit/refit/boundary_surface.h"

#include "qdkernel/edit/precision/edge_precision.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/edit/refit/edge_chain.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/fit/points/analytic_fit.h"
#include "qdkernel/geom/fit/points/scattered_fit.h"
#include "qdkernel/geom/fit/skinning.h"
#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/attachment.h"

namespace qk {
namespace {

constexpr int kProbesPerPiece = 6;
// Along the whole boundary: several to each span of the finest surface that is fitted.
constexpr double kDensePoints = 2000;
constexpr size_t kMostGuesses = 8;
constexpr double kLeastCorner = 0.05;
constexpr int kFoldSamples = 12;
// In tolerances: how imprecise an edge may become for the new surface's sake.
constexpr double kPrecisionCeiling = 10;

class Boundary {
 public:
  explicit Boundary(std::span<const Loop> loops) : loops_(loops) {
    for (const Loop loop : loops) {
      for (const Fin fin : loop.fins()) {
        courses_.push_back(RequireCourse(fin));
        precision_ = std::max(precision_, fin.edge().precision());
      }
    }
  }

  bool empty() const { return courses_.empty(); }
  double precision() const { return precision_; }

  std::optional<BoundarySurface> Analytic(double tolerance) const {
    const std::vector<Vec3> points = Points(kInfinity);
    return Enclosing(FitAnalyticSurface(points, AxisGuesses(points), tolerance), tolerance);
  }

  std::optional<BoundarySurface> Coons() const {
    const std::vector<std::vector<Course>> sides = Sides();
    if (loops_.size() != 1 || sides.size() != 4) return std::nullopt;
    std::array<BCurveData, 4> curves;
    double deviation = 0;
    for (size_t i = 0; i < curves.size(); ++i) {
      CurveFit side = JoinCourses(sides[i], precision_ / 4);
      const double corner_gap = Distance(sides[i].back().end(), sides[(i + 1) % 4].front().start());
      deviation = std::max(deviation, side.deviation + corner_gap);
      curves[i] = std::move(side.data);
    }
    const SurfaceFit patch = FitCoonsPatch(curves, precision_);
    if (patch.deviation > std::max(precision_, kBoundaryFitTolerance)) return std::nullopt;
    return EnclosingIfUnfolded(patch.data, deviation + patch.deviation);
  }

  std::optional<BoundarySurface> Membrane(double tolerance) const {
    double length = 0;
    for (const Course& course : courses_) length += Length(*course.curve, course.interval);
    if (!(length > kLinearResolution)) return std::nullopt;
    const std::vector<Vec3> points = Points(length / kDensePoints);
    // One loop is best seen from where it encloses most.
    const Plane view(Frame::About(points.front(), AreaVector(points)));
    const auto fit =
        FitScatteredPoints(points, loops_.size() == 1 ? &view : nullptr, {}, tolerance / 2);
    // The fit aims at half the tolerance but passes at the whole, which is also the deviation
    // reported.
    if (!fit || fit->deviation > tolerance) return std::nullopt;
    return EnclosingIfUnfolded(fit->data, tolerance);
  }

 private:
  static Vec3 AreaVector(std::span<const Vec3> points) {
    Vec3 area;
    // Triangles fanned out from the first point add up to twice the enclosed area, along the
    // normal: a unit square gives 1 + 1 = 2. Points on a line give zero, and the principal frame
    // steps in.
    for (size_t i = 2; i < points.size(); ++i)
      area += Cross(points[i - 1] - points[0], points[i] - points[0]);
    return NormSquared(area) > 0 ? Normalised(area) : PrincipalFrame(points).axis;
  }

  // In order round each loop, no farther apart than about `spacing`.
  std::vector<Vec3> Points(double spacing) const {
    std::vector<Vec3> points;
    for (const Course& course : courses_) {
      std::vector<double> parameters =
          ProbeParameters(*course.curve, course.interval, kProbesPerPiece);
      // A course of length 1 with 10 probes and a spacing of 0.04 needs 25 / 10 = 2.5, so the
      // parameters are subdivided by 3.
      const double needed = Length(*course.curve, course.interval) / spacing / parameters.size();
      parameters = Subdivided(parameters, 1 + static_cast<int>(needed));
      // AreaVector depends on the points following the loop.
      if (!course.sense) std::ranges::reverse(parameters);
      for (const double t : parameters) points.push_back(course.curve->Position(t));
    }
    for (const Loop loop : loops_) {
      if (loop.isolated_vertex()) points.push_back(loop.isolated_vertex().position());
    }
    return points;
  }

  // The axes of the circles, then the directions of the lines and of the boundary as a whole.
  std::vector<Axis> AxisGuesses(std::span<const Vec3> points) const {
    const Frame principal = PrincipalFrame(points);
    std::vector<Axis> guesses, along_lines;
    for (const Course& course : courses_) {
      const CurvePtr curve = RecogniseCurve(*course.curve, course.interval, ReachOf(precision_));
      if (const Conic* conic = curve ? AsConic(*curve) : nullptr) {
        guesses.push_back({conic->frame().location, conic->frame().axis});
      } else if (const Line* line = curve ? curve->As<Line>() : nullptr) {
        along_lines.push_back({principal.location, line->direction()});
      }
    }
    // Circles go first, so lines are the first to fall to the limit. The principal direction is
    // added after the cut and is therefore never lost.
    guesses.insert(guesses.end(), along_lines.begin(), along_lines.end());
    guesses.resize(std::min(guesses.size(), kMostGuesses));
    guesses.push_back({principal.location, principal.ref});
    return guesses;
  }

  // The courses from corner to corner.
  std::vector<std::vector<Course>> Sides() const {
    std::vector<std::vector<Course>> sides(1);
    for (size_t i = 0; i < courses_.size(); ++i) {
      const Course &course = courses_[i], &next = courses_[(i + 1) % courses_.size()];
      sides.back().push_back(course);
      const double turn =
          AngleBetween(course.Tangent(course.Parameter(true)), next.Tangent(next.Parameter(false)));
      if (turn > kLeastCorner) sides.emplace_back();
    }
    // The last list holds what follows the last corner, which is nothing if the loop starts at a
    // corner. Otherwise it belongs before the first side: five courses 0 to 4 that join smoothly
    // only from 4 to 0 give [4, 0], [1], [2], [3]. Without a corner no side is left, and Coons
    // gives up.
    if (sides.size() > 1)
      sides.front().insert(sides.front().begin(), sides.back().begin(), sides.back().end());
    sides.pop_back();
    return sides;
  }

  std::optional<BoundarySurface> EnclosingIfUnfolded(const BSurfaceData& data,
                                                     double deviation) const {
    const auto surface = std::make_shared<BSurface>(data);
    const auto normal = [&](int i, int j) {
      return surface->Normal(
          surface->uv_box().At(double(i) / kFoldSamples, double(j) / kFoldSamples));
    };
    for (int i = 0; i <= kFoldSamples; ++i) {
      for (int j = 0; j < kFoldSamples; ++j) {
        // Neighbouring normals on a grid, in both directions, must be less than a right angle
        // apart. Being negated, the test also turns down a product that is zero or not a number.
        if (!(Dot(normal(i, j), normal(i, j + 1)) > 0 && Dot(normal(j, i), normal(j + 1, i)) > 0)) {
          return std::nullopt;
        }
      }
    }
    return Enclosing(surface, deviation);
  }

  // On a closed surface both senses give a face; the smaller one is meant.
  std::optional<BoundarySurface> Enclosing(const SurfacePtr& surface, double deviation) const {
    std::optional<BoundarySurface> best;
    double least = kInfinity;
    for (const bool sense : {true, false}) {
      if (!surface) break;
      const FaceDomain domain(surface, sense, loops_);
      const double size = domain.extent().u.length() * domain.extent().v.length();
      // The size is that of the domain's box in the parameter plane; on a tie the sense true
      // stays.
      if (!IsEnclosed(domain) || size >= least) continue;
      best = {surface, sense, deviation};
      least = size;
    }
    return best;
  }

  std::span<const Loop> loops_;
  std::vector<Course> courses_;
  double precision_ = kExactPrecision;
};

}  // namespace

// With the wrong sense, the holes of a face would pass for its outline.
bool IsEnclosed(const FaceDomain& domain) {
  // Holes count against the outline: 10 with a hole of 2 gives 8, and the wrong sense gives -8.
  // Loops that wind round a closed surface can bound a face without a positive area.
  double area = 0;
  for (const UvLoop& loop : domain.loops()) area += loop.area;
  return domain.closure() == FaceDomain::Closure::kLoops &&
         (area > 0 || std::ranges::any_of(domain.loops(), &UvLoop::winds));
}

std::optional<BoundarySurface> SurfaceThrough(std::span<const Loop> loops, double tolerance) {
  const Boundary boundary(loops);
  if (boundary.empty()) return std::nullopt;
  tolerance = std::max(tolerance, boundary.precision());
  // The first try is held to the edges' own precision. The looser one waits until the patch has
  // failed, so a rougher analytic surface never displaces a patch.
  std::optional<BoundarySurface> found = boundary.Analytic(ReachOf(boundary.precision()));
  if (!found) found = boundary.Coons();
  if (!found) found = boundary.Analytic(tolerance);
  return found ? found : boundary.Membrane(tolerance);
}

bool AttachFittedSurface(Face face, double tolerance) {
  const std::optional<BoundarySurface> found = SurfaceThrough(face.loops(), tolerance);
  return found && AttachSurfaceAndRefit(face, found->surface, found->sense,
                                        std::max(tolerance, found->deviation));
}

bool AttachSurfaceAndRefit(Face face, const SurfacePtr& surface, bool sense, double deviation) {
  // An early return leaves the attempt unkept, so a failure also takes back the attached surface
  // and the edges changed so far.
  Transaction attempt;
  const ShapeEntity holder = ShapeEntity::Holding(*surface);
  AttachSurface(face, holder ? SurfaceEntity(holder.tag()) : SurfaceEntity::Create(surface), sense);
  // A deviation of 1e-6 lets edges and vertices grow by up to 1e-5.
  const double ceiling = kPrecisionCeiling * deviation;
  for (const Edge edge : face.edges()) {
    // The new curves come before the gap is measured, since curves made for the old surface would
    // count as straying from the new one. They are asked for at a tenth of the edge's precision,
    // 1e-6 for 1e-5, to leave room under it.
    if (edge.is_tolerant() && !GiveFinsCurves(edge, edge.precision() / kPrecisionCeiling))
      return false;
    if (!CoversItsGap(edge) && !MakeEdgeTolerant(edge, edge.precision() + ceiling)) return false;
    if (!GrowVerticesOf(edge, ceiling)) return false;
  }
  for (const Vertex vertex : face.vertices()) {
    if (!vertex.point()) continue;
    // The edges may fit well enough while the vertex itself misses the surface. The step also
    // fails if the larger ball would run into a neighbour.
    const double gap = Nearest(*surface, vertex.position()).distance;
    if (gap <= ReachOf(vertex.precision())) continue;
    if (gap > vertex.precision() + ceiling || !SetVertexPrecision(vertex, PrecisionCovering(gap)))
      return false;
  }
  attempt.Keep();
  return true;
}

}  // namespace qk
