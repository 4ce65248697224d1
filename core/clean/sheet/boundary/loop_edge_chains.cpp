/*
 * Puts runs of short, nearly straight edges of one loop on a shared fitted SP-curve, and widens
 * vertices that lie off the curves of their edges. The merge gathers the runs into chains_, halves
 * a run that goes round the whole loop, then samples the ends of a run's fins in the surface's
 * parameters, fits a curve there or in space, and attaches it fin by fin. Edges and vertices are
 * not joined: what changes is their geometry and precision. Functions that answer with an int give
 * 0 for success.
 */
#include "core/clean/sheet/boundary/loop_edge_chains.h"

#include <algorithm>

#include "core/algo/replace/fin_curve.h"
#include "core/kernel/body.h"
#include "core/kernel/bspline.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/model/nearest.h"
#include "qk/fitting.h"
#include "qk/surf.h"

namespace qmr {

namespace {

constexpr int kMostGeometryFaults = 20;
constexpr int kSplinewiseDegree = 3;
// Tolerances tried in turn, ten times apart, for the SP-curve of a fitted curve and for the
// precision that makes an edge tolerant.
constexpr double kFirstTolerance = 1e-6;
// With the step below this makes four tries: 1e-6, 1e-5, 1e-4 and 1e-3.
constexpr double kLastTolerance = 1e-3;
constexpr double kToleranceStep = 10.0;
// A vertex this far from the fitted curve, and no farther, is widened to reach it.
constexpr double kMostVertexWidening = 1e-4;

int EdgeLength(Tag edge, double& length) {
  Tag curve = kNullTag;
  Interval interval;
  if (int code = ToQKApi::Edge::AskCurveAndInterval(edge, curve, interval)) return code;
  return ToQKApi::Curve::FindLength(curve, interval, length);
}

int FinEdgeLength(Tag fin, double& length) {
  Tag edge = kNullTag;
  if (int code = ToQKApi::Fin::AskEdge(fin, edge)) return code;
  return EdgeLength(edge, length);
}

// Tries `attempt` with the tolerances in turn until one succeeds; returns the last code.
int WithGrowingTolerance(const auto& attempt) {
  int code = QK_ERROR_none;
  // The slight excess in the limit keeps the last try when the repeated multiplication rounds to
  // just above 1e-3.
  for (double tolerance = kFirstTolerance; tolerance <= kLastTolerance * (1 + 1e-9);
       tolerance *= kToleranceStep) {
    if ((code = attempt(tolerance)) == QK_ERROR_none) break;
  }
  return code;
}

// A seamed direction counts too, since points on the two sides of its seam can have parameters a
// whole period apart.
bool IsPeriodicForm(int periodic) {
  return periodic == QK_periodic_yes || periodic == QK_periodic_seamed;
}

}  // namespace

// Stops at the first edge over the limit and otherwise compares the sum. With a limit of 1, three
// edges of 0.6 make 1.8 and the loop is small; three of 0.9 make 2.7 and it is not, though each
// edge is short. On a failed inquiry the code is returned and `small` stays false.
int LoopEdgeChains::IsSmallLoop(bool& small) const {
  small = false;
  std::vector<Tag> fins;
  if (int code = ToQKApi::Loop::AskFins(loop_, fins)) return code;
  double total = 0;
  for (Tag fin : fins) {
    double length = 0;
    if (int code = FinEdgeLength(fin, length)) return code;
    if (length > length_limit_) return QK_ERROR_none;
    total += length;
  }
  small = 2 * length_limit_ > total;
  return QK_ERROR_none;
}

// Measures between straight chords, so the bend of the curves themselves does not count. A
// straight run gives 0 and a right-angled corner pi/2. A failed inquiry also gives 0, which
// CollectChains takes as straight.
double TurnAngle(Tag fin, Tag previous) {
  Tag edges[2] = {kNullTag, kNullTag}, a[2] = {kNullTag, kNullTag}, b[2] = {kNullTag, kNullTag};
  if (ToQKApi::Fin::AskEdge(fin, edges[0]) != 0 || ToQKApi::Fin::AskEdge(previous, edges[1]) != 0 ||
      ToQKApi::Edge::AskVertices(edges[0], a) != 0 || ToQKApi::Edge::AskVertices(edges[1], b) != 0)
    return 0;
  const auto distinct = [](const Tag v[2]) {
    return v[0] != kNullTag && v[1] != kNullTag && v[0] != v[1];
  };
  if (!distinct(a) || !distinct(b)) return 0;
  // The fins must be neighbours, for a[1] is taken as the shared vertex without a test when a[0]
  // is not shared. In a loop of two edges both vertices are shared; a[0] is taken, q and r
  // coincide, and the turn is pi.
  const Tag common = (a[0] == b[0] || a[0] == b[1]) ? a[0] : a[1];
  const Tag q = common == a[0] ? a[1] : a[0];
  const Tag r = common == b[0] ? b[1] : b[0];
  Vector3 pc, pq, pr;
  if (ToQKApi::Vertex::AskPosition(common, pc) != 0 || ToQKApi::Vertex::AskPosition(q, pq) != 0 ||
      ToQKApi::Vertex::AskPosition(r, pr) != 0)
    return 0;
  double angle = 0;
  AngleBetweenVectors(pc - pq, pr - pc, angle);
  return angle;
}

// Walks the loop once from its first fin and opens a new chain when a qualifying fin follows one
// that does not qualify. With straight joints, lengths long, short, short, long, short give two
// chains, of two fins and of one. A run that passes over the loop's first fin comes out as two
// chains, as the walk starts with no open run.
void LoopEdgeChains::CollectChains() {
  chains_.clear();
  int count = 0;
  Tag first = kNullTag;
  if (ToQKApi::Loop::CountFins(loop_, count) != 0 || count < 2 ||
      ToQKApi::Loop::AskFirstFin(loop_, first) != 0 || first == kNullTag)
    return;
  bool previous_qualified = false;
  Tag fin = first;
  do {
    double length = 0;
    // An edge that cannot be measured counts as short here, so it does not break the run;
    // MergeLoopEdgeChains then leaves out the whole chain that holds it.
    if (FinEdgeLength(fin, length) != 0) length = 0;
    Tag previous = kNullTag;
    ToQKApi::Fin::AskPreviousInLoop(fin, previous);
    const bool qualifies = length <= length_limit_ && TurnAngle(fin, previous) <= angle_limit_;
    if (qualifies && !previous_qualified) chains_.emplace_back();
    if (qualifies) chains_.back().push_back(fin);
    previous_qualified = qualifies;
  } while (ToQKApi::Fin::AskNextInLoop(fin, fin) == 0 && fin != first);
}

// Halving gives two open runs with different ends in place of one that closes on itself. Five fins
// become two and three; two fins become one and one, which the merge then passes over as too
// short.
void LoopEdgeChains::SplitWholeLoopChain() {
  int count = 0;
  if (chains_.size() != 1 || ToQKApi::Loop::CountFins(loop_, count) != 0 ||
      Count(chains_.front()) != count)
    return;
  std::vector<Tag>& whole = chains_.front();
  const size_t half = whole.size() / 2;
  std::vector<Tag> second(whole.begin() + half, whole.end());
  whole.resize(half);
  chains_.push_back(std::move(second));
}

int LoopEdgeChains::MergeLoopEdgeChains() {
  CollectChains();
  SplitWholeLoopChain();
  const size_t count = chains_.size();
  for (size_t i = 0; i < count; ++i) {
    const std::vector<Tag>& chain = chains_[i];
    // Measures again because CollectChains turned a failed length into 0, which can no longer be
    // told from a real one.
    const bool measured = std::ranges::all_of(chain, [](Tag fin) {
      double length = 0;
      return FinEdgeLength(fin, length) == 0;
    });
    if (!measured || chain.size() < 2) continue;
    Tag curve = kNullTag;
    // AttachChainCurve takes over the curve and deletes it when it fails, so nothing is freed
    // here. Its code is dropped, and the next chain is tried.
    if (JoinChainCurve(chain, curve) == 0) AttachChainCurve(chain, curve);
  }
  return QK_ERROR_none;
}

int MakeFinTolerant(Tag fin) {
  Tag edge = kNullTag;
  if (int code = ToQKApi::Fin::AskEdge(fin, edge)) return code;
  return WithGrowingTolerance(
      [&](double precision) { return ToQKApi::Edge::SetPrecision(edge, precision, false); });
}

// Makes sure that the fins have curves of their own, reads their ends as (u, v) points in loop
// order, and fits one curve through them. The curve belongs to the caller on success.
int LoopEdgeChains::JoinChainCurve(const std::vector<Tag>& chain, Tag& curve) const {
  if (chain.empty()) return -1;
  for (Tag fin : chain) {
    Tag own = kNullTag;
    if (ToQKApi::Fin::AskCurve(fin, own) != 0 || own == kNullTag) {
      if (int code = MakeFinTolerant(fin)) return code;
    }
  }
  std::vector<Vector3> points;
  for (Tag fin : chain) {
    Tag fin_curve = kNullTag;
    bool same_sense = true;
    QK_CLASS_t curve_class = QK_CLASS_null;
    Vector3 ends[2];
    Interval interval;
    if (int code = ToQKApi::Fin::AskGeometry(fin, true, fin_curve, same_sense, curve_class, ends,
                                             interval))
      return code;
    if (curve_class != QK_CLASS_spcurve) return kChainCurveNotFitted;
    QK_SPCURVE_sf_t form{};
    QK_CLASS_t uv_class = QK_CLASS_null;
    if (ToQKApi::AskSPCurveForm(fin_curve, form) != 0 || ToQKApi::AskClass(form.curve, uv_class) ||
        uv_class != QK_CLASS_bcurve)
      return kParameterCurveNotBCurve;
    Vector3 start, end;
    if (int code = ToQKApi::Curve::Eval(form.curve, interval.low, start)) return code;
    if (int code = ToQKApi::Curve::Eval(form.curve, interval.high, end)) return code;
    // The points must run along the loop, so the ends change places where the curve runs against
    // its fin.
    if (!same_sense) std::swap(start, end);
    points.push_back(start);
    // Neighbouring fins share an end, so the starts are enough until the last fin. Three fins give
    // four points: three starts and one end.
    if (fin == chain.back()) points.push_back(end);
  }

  Tag loop = kNullTag, face = kNullTag, surf = kNullTag;
  int loop_fins = 0;
  if (int code = ToQKApi::Fin::AskLoop(chain.front(), loop)) return code;
  if (int code = ToQKApi::Loop::CountFins(loop, loop_fins)) return code;
  if (Count(chain) == loop_fins) {
    // The loop closes on itself, so its first point is its last.
    points.pop_back();
    // A loop of two fins has two points left and stops here; three fins are the least that pass.
    if (points.size() < 3) return kWholeLoopChainTooShort;
  }
  if (int code = ToQKApi::Loop::AskFace(loop, face)) return code;
  if (int code = ToQKApi::Face::AskSurf(face, surf)) return code;
  QK_SURF_params_t params{};
  if (int code = QK_SURF_ask_params(surf, &params)) return code;
  // Near a seam, neighbouring points may read u = 6.2 and u = 0.1. A spline through these numbers
  // would run back across the surface, while their positions in space are close together, so
  // periodic surfaces are fitted in space.
  return IsPeriodicForm(params.u.periodic) || IsPeriodicForm(params.v.periodic)
             ? FitUvCurveOnPeriodicSurface(points, surf, curve)
             : FitUvCurve(points, surf, curve);
}

int InterpolatePoints(const std::vector<Vector3>& points, Tag& curve) {
  std::vector<QK_VECTOR_t> positions(points.begin(), points.end());
  QK_BCURVE_splinewise_sf_t form = QK_BCURVE_splinewise_sf_default();
  form.degree = kSplinewiseDegree;
  form.n_positions = Count(positions);
  form.positions = positions.data();
  curve = kNullTag;
  QK_BCURVE_create_splinewise(&form, &curve);
  int faults = 0;
  const int code = ToQKApi::Geom::CountCheckFaults(curve, faults, kMostGeometryFaults);
  // A curve with faults is deleted here, so a caller that gets this code has nothing to free.
  if (faults > 0) {
    ToQKApi::DeleteEntity(curve);
    curve = kNullTag;
    return kChainCurveNotFitted;
  }
  return code;
}

// Interpolates the (u, v) pairs as points in space, then rebuilds the spline with two coordinates
// a vertex, as an SP-curve needs a plane curve in the surface's parameters.
int LoopEdgeChains::FitUvCurve(const std::vector<Vector3>& points, Tag surf, Tag& curve) const {
  Tag spatial = kNullTag;
  if (int code = InterpolatePoints(points, spatial)) return code;
  // The same spline in the plane of the parameters.
  KernelResult<QKBCurveForm, ToQKApi::FreeRecordArrays> form;
  Tag planar = kNullTag;
  int code = ToQKApi::AskBCurveForm(spatial, form);
  if (code == QK_ERROR_none) {
    const int dim = form.vertex_dim;
    std::vector<double> vertices;
    // Keeps the first two numbers of each vertex and steps by the old dimension. With dimension 3,
    // five vertices hold 15 numbers, of which 10 are kept.
    for (int i = 0; i < form.n_vertices; ++i) {
      vertices.push_back(form.vertices[i * dim]);
      vertices.push_back(form.vertices[i * dim + 1]);
    }
    QKBCurveForm flat = form;
    flat.vertex_dim = 2;
    flat.is_rational = QK_LOGICAL_false;
    flat.vertices = vertices.data();
    code = ToQKApi::CreateBCurve(flat, planar);
  }
  // The curve in space was a means to get the form, so it goes whether or not the plane curve was
  // made.
  ToQKApi::DeleteEntity(spatial);
  if (code != QK_ERROR_none || planar == kNullTag) return code;
  const ScopedSwitch unchecked(kCheckContinuity, false);
  return ToQKApi::CreateSpcurveOnSurf(planar, surf, curve);
}

int LoopEdgeChains::FitUvCurveOnPeriodicSurface(const std::vector<Vector3>& points, Tag surf,
                                                Tag& curve) const {
  std::vector<Vector3> spatial_points;
  for (const Vector3& uv : points) {
    Vector3 position;
    if (int code = ToQKApi::Surf::Eval(surf, Vector2(uv.x, uv.y), position)) return code;
    spatial_points.push_back(position);
  }
  Tag spatial = kNullTag;
  if (int code = InterpolatePoints(spatial_points, spatial)) return code;
  // The fitted curve meets the surface at the points but may leave it between them, so a tolerance
  // is needed; the smallest of the four that works is kept.
  const int code = WithGrowingTolerance([&](double tolerance) {
    return ToQKApi::Curve::MakeSingleSpcurveWhole(spatial, surf, true, tolerance, curve);
  });
  ToQKApi::DeleteEntity(spatial);
  return code;
}

// Gives the fins the same curve, each with the part between its own two vertices. Owns the curve
// from the start: a faulty curve or a failed step deletes it.
int LoopEdgeChains::AttachChainCurve(const std::vector<Tag>& chain, Tag curve) const {
  int faults = 0;
  ToQKApi::Geom::CountCheckFaults(curve, faults, kMostGeometryFaults);
  if (faults > 0) {
    ToQKApi::DeleteEntity(curve);
    return kFittedSPCurveFaulty;
  }
  if (chain.size() == 1) return QK_ERROR_none;
  const auto fail = [&](int code) {
    ToQKApi::DeleteEntity(curve);
    return code;
  };
  for (Tag fin : chain) {
    Tag edge = kNullTag, ends[2] = {kNullTag, kNullTag};
    if (int code = ToQKApi::Fin::AskEdge(fin, edge)) return fail(code);
    if (edge == kNullTag) return fail(QK_ERROR_missing_geometry);
    if (int code = ToQKApi::Edge::AskVertices(edge, ends)) return fail(code);
    if (ends[0] == kNullTag && ends[1] == kNullTag) return fail(kChainEdgeWithoutVertices);
    // Both ends of a closed edge would find the same parameter and leave an empty range.
    if (ends[0] == ends[1]) return fail(kChainEdgeClosed);
    double parameters[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      Vector3 position;
      double distance = 0, precision = 0;
      if (int code = ToQKApi::Vertex::AskPosition(ends[i], position)) return fail(code);
      if (int code = GeomRangeToPoint(position, curve, parameters[i], distance)) return fail(code);
      // A vertex at 3e-5 from the curve with a precision of 1e-8 gets 3e-5. One at 2e-4 keeps its
      // precision, and the fin is attached all the same.
      if (ToQKApi::Vertex::AskPrecision(ends[i], precision) == 0 && distance > precision &&
          distance < kMostVertexWidening)
        ToQKApi::Vertex::SetPrecisionOnly(ends[i], distance);
    }
    // The edge may run against the curve: parameters 0.7 and 0.4 give the range 0.4 to 0.7.
    const Interval range(std::min(parameters[0], parameters[1]),
                         std::max(parameters[0], parameters[1]));
    if (int code = AttachFinCurveUnchecked(fin, curve, range)) return fail(code);
  }
  return QK_ERROR_none;
}

int FixOffCurveVertices(Tag body) {
  std::vector<Tag> edges;
  int code = ToQKApi::Body::AskEdges(body, edges);
  for (Tag edge : edges) {
    std::vector<CheckRecord> faults;
    code = ToQKApi::Edge::CheckFaults18280(edge, faults);
    for (const CheckRecord& fault : faults) {
      if (fault.state == QK_check_vertex_off_curve)
        code = FitVertexPrecisionToCurves(fault.entity_2);
    }
  }
  return code;
}

// Takes the greatest distance as the new precision, even where the old one was larger: distances
// of 2e-5 and 5e-5 give 5e-5. A curve whose distance cannot be found is passed over.
int FitVertexPrecisionToCurves(Tag vertex) {
  Vector3 position;
  std::vector<Tag> edges;
  if (int code = ToQKApi::Vertex::AskPosition(vertex, position)) return code;
  if (int code = ToQKApi::Vertex::AskOrientedEdges(vertex, edges)) return code;
  double reach = 0;
  const auto reach_to = [&](Tag curve) {
    double distance = 0;
    if (curve != kNullTag && ToQKApi::Geom::RangeVectorDistance(curve, position, distance) == 0)
      reach = std::max(reach, distance);
  };
  for (Tag edge : edges) {
    Tag curve = kNullTag;
    if (ToQKApi::Edge::AskCurve(edge, curve) == 0 && curve != kNullTag) {
      reach_to(curve);
      continue;
    }
    // An edge with no curve of its own, as a tolerant edge is, has its geometry on the fins, so
    // the vertex must reach their curves instead.
    std::vector<Tag> fins;
    ToQKApi::Edge::AskFins(edge, fins);
    for (Tag fin : fins) {
      Tag fin_curve = kNullTag;
      ToQKApi::Fin::AskCurve(fin, fin_curve);
      reach_to(fin_curve);
    }
  }
  return ToQKApi::Vertex::SetPrecisionOnly(vertex, reach);
}

}  // namespace qmr
