// The curve of a fin, and the stretch of it that the fin uses.
#include "core/kernel/curve.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"
#include "qk/attachment.h"

namespace qmr::ToQKApi::Fin {

namespace {

// The gate before QK_FIN_ask_geometry: a polyline with a pointless vertex is turned away here,
// before the kernel is asked to bound it. The sense is set first, so that it is true on that way
// out too.
int AskBoundedCurve(Tag fin, bool want_interval, BoundedCurve& geometry) {
  geometry.same_sense = true;
  bool pointless;
  if (int code = HasPointlessPolylineVertex(fin, pointless)) return code;
  return pointless ? QK_ERROR_missing_geometry
                   : geometry.Ask(QK_FIN_ask_geometry, fin, want_interval);
}

// The nominal curve of the edge, with its sense against the fin.
int AskNominalCurve(Tag fin, BoundedCurve& geometry) {
  Tag edge;
  bool positive;
  if (int code = AskEdge(fin, edge)) return code;
  if (int code = IsPositive(fin, positive)) return code;
  if (int code = geometry.Ask(QK_EDGE_ask_geometry_nmnl, edge)) return code;
  // The kernel gives the sense against the edge, and this turns it into one against the fin. A
  // curve that runs against its edge, under a fin that also runs against it, has false == false,
  // so curve and fin agree.
  geometry.same_sense = geometry.same_sense == positive;
  return QK_ERROR_none;
}

}  // namespace

int AskCurve(Tag fin, Tag& curve) { return AskValue(curve, QK_FIN_ask_curve, fin); }

int AskOrientedCurve(Tag fin, Tag& curve, bool& same_sense) {
  curve = kNullTag;
  const int code = AskFlag(same_sense, QK_FIN_ask_oriented_curve, fin, &curve);
  // The inquiry may have written the flag before it failed, so the preset is put back.
  if (code != QK_ERROR_none) same_sense = true;
  return code;
}

int AskCurvesOfFins(const std::set<Tag>& fins, std::set<Tag>& curves) {
  curves.clear();
  const int code = AppendEach(curves, fins, AskCurve);
  // Fins on exact edges have no curve of their own and may leave a null tag. In a set they share
  // one entry, so a single erase is enough.
  curves.erase(kNullTag);
  return code;
}

int AttachCurve(Tag fin, Tag curve, const Interval& interval, bool allow_kinks) {
  // Takes effect only with allow_kinks. It has to be a named object, since a temporary would end
  // before the kernel call below.
  const ScopedSwitch unchecked(kCheckContinuity, false, allow_kinks);
  return QK_FIN_attach_curves(1, &fin, &curve, AsKernel(&interval));
}

int HasPointlessPolylineVertex(Tag fin, bool& pointless) {
  pointless = false;
  Tag curve;
  // A fin without a curve has no polyline either, so missing geometry is an answer of false here
  // and not an error.
  if (int code = AskCurve(fin, curve); curve == kNullTag)
    return code == QK_ERROR_missing_geometry ? QK_ERROR_none : code;
  QK_CLASS_t curve_class;
  if (int code = AskClass(curve, curve_class); curve_class != QK_CLASS_pline) return code;
  std::vector<Tag> points;
  const int code = AskVertexPoints(fin, points);
  // A null among the points marks a vertex that has none. A ring has no vertices, so its polyline
  // gives false.
  pointless = Includes(points, kNullTag);
  return code;
}

int AskGeometry(Tag fin, bool want_interval, Tag& curve, bool& same_sense, QK_CLASS_t& curve_class,
                Vector3 ends[2], Interval& interval) {
  BoundedCurve geometry;
  const int code = AskBoundedCurve(fin, want_interval, geometry);
  // The outputs are written whatever the code, so after a failure they hold what is in geometry
  // and not the caller's earlier values.
  curve = geometry.curve;
  same_sense = geometry.same_sense;
  curve_class = geometry.curve_class;
  std::ranges::copy(geometry.ends, ends);
  interval = geometry.interval;
  return code;
}

int AskCurveIntervalSense(Tag fin, bool want_interval, Tag& curve, Interval& interval,
                          bool& same_sense) {
  QK_CLASS_t curve_class;
  Vector3 ends[2];
  return AskGeometry(fin, want_interval, curve, same_sense, curve_class, ends, interval);
}

int AskGeometryWithInterval(Tag fin, Tag& curve, Interval& interval, bool& same_sense) {
  return AskCurveIntervalSense(fin, /*want_interval=*/true, curve, interval, same_sense);
}

int AskCurveInterval(Tag fin, Tag& curve, Interval& interval) {
  bool same_sense;
  return AskGeometryWithInterval(fin, curve, interval, same_sense);
}

int AskCurveOnly(Tag fin, Tag& curve) {
  Interval interval;
  bool same_sense;
  return AskCurveIntervalSense(fin, /*want_interval=*/false, curve, interval, same_sense);
}

int AskCurvesAndIntervals(std::span<const Tag> fins, std::vector<Tag>& curves,
                          std::vector<Interval>& intervals) {
  curves.clear();
  intervals.clear();
  return ForEachUntilError(fins, [&](Tag fin) {
    // The slots are added before the inquiry, so that both vectors stay equally long. For fins
    // with curve c1, no curve and curve c3, the second empties both and the walk goes on, leaving
    // c3 alone; the results then no longer match the fins by index.
    const int code = AskCurveInterval(fin, curves.emplace_back(), intervals.emplace_back());
    if (curves.back() == kNullTag) {
      curves.clear();
      intervals.clear();
    }
    return code;
  });
}

int FindInterval(Tag fin, Interval& interval) {
  interval = {};
  bool pointless;
  if (int code = HasPointlessPolylineVertex(fin, pointless)) return code;
  // The kernel bounds the curve by the fin's vertices only where they have points; otherwise the
  // curve's own interval stands in.
  if (!pointless) return AskValue(interval, QK_FIN_find_interval, fin);
  Tag curve;
  if (int code = AskCurve(fin, curve)) return code;
  return Curve::AskInterval(curve, interval);
}

int AskEndPositions(Tag fin, Vector3& start, Vector3& end, bool use_nominal) {
  start = end = {};
  BoundedCurve geometry;
  if (int code = AskBoundedCurve(fin, /*want_interval=*/true, geometry)) return code;
  // The nominal curve is tried only when the inquiry succeeded and found no curve. A pointless
  // polyline has already returned its error above.
  if (geometry.curve == kNullTag && use_nominal) {
    if (int code = AskNominalCurve(fin, geometry)) return code;
  }
  if (geometry.curve == kNullTag) return kFailed;
  // EndAt turns an end of the fin into an end of the curve. If the curve runs against the fin, the
  // fin starts at the curve's high end, ends[1].
  start = geometry.ends[geometry.EndAt(false)];
  end = geometry.ends[geometry.EndAt(true)];
  return QK_ERROR_none;
}

int AskEndsAndTangents(Tag fin, Vector3 positions[2], Vector3 tangents[2]) {
  positions[0] = positions[1] = tangents[0] = tangents[1] = {};
  BoundedCurve geometry;
  // A fin without a curve keeps the preset outputs and gives no error, unlike in AskEndPositions,
  // so the code alone does not show that a curve was found.
  if (int code = AskBoundedCurve(fin, /*want_interval=*/true, geometry);
      code || geometry.curve == kNullTag)
    return code;
  return ForEachUntilError(std::array{false, true}, [&](bool at_end) {
    positions[at_end] = geometry.ends[geometry.EndAt(at_end)];
    return Curve::EvalTangent(geometry.curve, geometry.interval[geometry.EndAt(at_end)],
                              tangents[at_end]);
  });
}

int AskCurveAndEnds(Tag fin, Tag& curve, Interval& interval, bool& same_sense,
                    double& edge_precision, Vector3 positions[2], double precisions[2]) {
  edge_precision = QK_EXACT_PRECISION;
  positions[0] = positions[1] = {};
  precisions[0] = precisions[1] = 0;
  VertexPair ends;
  if (int code = AskGeometryWithInterval(fin, curve, interval, same_sense)) return code;
  if (int code = AskEdgePrecision(fin, edge_precision)) return code;
  if (int code = AskVertices(fin, ends.data())) return code;
  return ForEachUntilError(std::array{0, 1}, [&](int end) {
    // A missing start vertex means a ring. Both of its ends are then evaluated at interval.low, so
    // they are exactly equal, which evaluating the low and the high end might not give.
    if (ends[0] != kNullTag)
      return Vertex::AskPositionAndPrecision(ends[end], positions[end], precisions[end]);
    precisions[end] = QK_EXACT_PRECISION;
    return Curve::Eval(curve, interval.low, positions[end]);
  });
}

}  // namespace qmr::ToQKApi::Fin
