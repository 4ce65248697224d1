/*
 * Measures the test points of a record against its topologies, or against the geometry beneath
 * them. CheckPoints is the loop that both public functions share: it asks Carriers whether a point
 * still lies where its parameters put it, and calls the measure lambda only if not. The lambda
 * turns a kernel range query into a Verdict. kOffModel adds a failure to the record, kOnModel goes
 * on to the next point, and kUnknown ends the check with false.
 */
#include "core/fidelity/deviation.h"

#include <algorithm>

#include "core/algo/sampling/sampling_curve.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"

namespace qmr {
namespace {

using namespace ToQKApi;

enum class Verdict { kOnModel, kOffModel, kUnknown };

// A distance over the limit by no more than the linear resolution still counts as within it, so
// that rounding at the limit does not fail a point.
constexpr bool Exceeds(double distance, double limit) {
  return distance - limit > kLinearResolution;
}

Tag TopolGeometry(Tag topol) {
  QK_CLASS_t kind;
  AskClass(topol, kind);
  Tag geom = kNullTag;
  if (kind == QK_CLASS_vertex) Vertex::AskPoint(topol, geom);
  if (kind == QK_CLASS_edge) geom = EdgeSamplingCurve(topol);
  if (kind == QK_CLASS_face) Face::AskSurf(topol, geom);
  return geom;
}

// These are false for parameters that the geometry does not have.
bool EvalWithinCurve(Tag curve, double t, Vector3& position) {
  // The kernel calls return 0 on success, hence the negations. The order matters: the curve is
  // evaluated only once the parameter is known to lie in its interval, give or take the
  // resolution.
  Interval range;
  return !Curve::AskInterval(curve, range) && range.Contains(t, kParamResolution) &&
         !Curve::Eval(curve, t, position);
}

bool EvalWithinSurf(Tag surf, double u, double v, Vector3& position) {
  UVBox box;
  return !Surf::AskUVBox(surf, box) && box.URange().Contains(u, kParamResolution) &&
         box.VRange().Contains(v, kParamResolution) && !Surf::EvalAt(surf, u, v, position);
}

// The geometry of a record's topologies.
class Carriers {
 public:
  // Keeps a reference to the record, which must outlive this object. The geometries stand in the
  // order of the record's topologies. The number of parameters is taken from the first topology,
  // so the topologies of a record have to be of one class.
  explicit Carriers(const FidelityRecord& record) : record_(record) {
    for (const Tag topol : record.topologies) geoms_.push_back(TopolGeometry(topol));
    complete_ = !geoms_.empty() && !AskClasses(geoms_, classes_);
    if (complete_) n_parameters_ = ParametersPerTestPoint(record.topologies.front());
  }

  bool complete() const { return complete_; }
  const std::vector<Tag>& geoms() const { return geoms_; }

  // True as soon as one geometry passes through the point at its stored parameters. False only
  // means that this shortcut does not apply, and the point must then be measured.
  bool HoldPointAtItsParameters(size_t index, double tolerance) const {
    // Parameters lie flat, point after point: with 2 per point, the point at index 2 reads values
    // 4 and 5, so the list must hold at least 6.
    if (n_parameters_ == 0 || record_.test_parameters.size() < (index + 1) * n_parameters_)
      return false;
    const double* at = &record_.test_parameters[index * n_parameters_];
    for (size_t i = 0; i < geoms_.size(); ++i) {
      Vector3 position;
      const bool evaluated =
          n_parameters_ == 1
              ? EvalWithinCurve(geoms_[i], at[0], position)
              : classes_[i] != QK_CLASS_mesh && EvalWithinSurf(geoms_[i], at[0], at[1], position);
      if (evaluated &&
          VectorDistance(position, record_.test_points[index]) - tolerance < kLinearResolution)
        return true;
    }
    return false;
  }

 private:
  const FidelityRecord& record_;
  std::vector<Tag> geoms_;
  std::vector<QK_CLASS_t> classes_;
  bool complete_;
  int n_parameters_ = 0;
};

// `measure` takes the geometry, a point and the nearest place to write, and gives a Verdict.
bool CheckPoints(FidelityRecord& record, double tolerance, bool stop_at_first,
                 const auto& measure) {
  // Built once for all the points, since the geometry does not depend on the point.
  const Carriers carriers(record);
  if (!carriers.complete()) return false;
  for (int i = 0; i < Count(record.test_points); ++i) {
    if (carriers.HoldPointAtItsParameters(i, tolerance)) continue;
    QKRangeResult nearest;
    const Verdict verdict = measure(carriers.geoms(), record.test_points[i], nearest);
    // One point that cannot be measured fails the whole check, but failures already added stay in
    // the record. Callers must look at the return value before they use them.
    if (verdict == Verdict::kUnknown) return false;
    if (verdict == Verdict::kOnModel) continue;
    // The index ties the failure to its test point, which is how the caller finds the position
    // again.
    record.failures.push_back({i, nearest});
    if (stop_at_first) break;
  }
  return true;
}

bool IsWithinPrecision(const QKRangeResult& nearest) {
  QK_CLASS_t kind;
  // The second call overwrites the class, so the tests below look at the sub-entity, such as the
  // edge of a face on which the nearest place lies.
  if (AskClass(nearest.entity, kind) || AskClass(nearest.sub_entity, kind)) return false;
  double precision = QK_EXACT_PRECISION;
  if (kind == QK_CLASS_edge && Edge::AskPrecision(nearest.sub_entity, precision)) return false;
  if (kind == QK_CLASS_vertex && Vertex::AskPrecision(nearest.sub_entity, precision)) return false;
  // A point 0.02 away from an edge with a precision of 0.05 passes here, even under a tolerance of
  // 0.01.
  return !Exceeds(nearest.distance, precision);
}

// A curve may stop anywhere in the ball of its vertex, short of a point that was on the edge.
bool IsDeviationAtEdgeVertex(const FidelityRecord& record, const QKRangeResult& nearest) {
  // Only a deviation from a curve can be excused, so records of faces and vertices leave here.
  if (bool is_curve; IsCurve(nearest.entity, is_curve) || !is_curve) return false;
  std::set<Tag> vertices;
  Edge::AskVertexSetOfEdges(record.topologies, vertices);
  return std::ranges::any_of(vertices, [&](Tag vertex) {
    bool is_near;
    return !Vertex::IsNearPosition(vertex, nearest.position, is_near, QK_EXACT_PRECISION) &&
           is_near;
  });
}

}  // namespace

bool CheckRecordTopologically(FidelityRecord& record, double tolerance, bool stop_at_first) {
  return CheckPoints(record, tolerance, stop_at_first,
                     [&](const std::vector<Tag>&, const Vector3& point, QKRangeResult& nearest) {
                       // The geometries go unused here, yet CheckPoints still requires that each
                       // topology has one.
                       if (Topol::RangeArrayVectorN(Count(record.topologies),
                                                    record.topologies.data(), point, &nearest))
                         return Verdict::kUnknown;
                       return Exceeds(nearest.distance, tolerance) && !IsWithinPrecision(nearest)
                                  ? Verdict::kOffModel
                                  : Verdict::kOnModel;
                     });
}

bool CheckRecordGeometrically(FidelityRecord& record, double tolerance, bool stop_at_first) {
  return CheckPoints(
      record, tolerance, stop_at_first,
      [&](const std::vector<Tag>& geoms, const Vector3& point, QKRangeResult& nearest) {
        // A range that found no nearest point has measured nothing: its distance would pass or
        // fail the point by chance, so it fails the check as a failed query does.
        int status;
        if (Geom::RangeArrayVectorBounded(Count(geoms), geoms.data(), point, tolerance, &status,
                                          &nearest) ||
            status == QK_range_not_found)
          return Verdict::kUnknown;
        // The tolerance went into the query as its bound. When the status says that the geometry
        // is nearer than that, the point passes and the distance is not consulted.
        const bool is_off = status != QK_range_below_lower && Exceeds(nearest.distance, tolerance);
        return is_off && !IsDeviationAtEdgeVertex(record, nearest) ? Verdict::kOffModel
                                                                   : Verdict::kOnModel;
      });
}

}  // namespace qmr
