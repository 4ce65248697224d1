// Which of the features found in the loops of faces the face manager wants, and of which kind they
// are: a closed one by its face, an open one by how the curves at its mouth follow each other.
#include <algorithm>

#include "core/algo/order/cyclic_order.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/features/narrow/face/face_manager.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/topol.h"

namespace qmr {

namespace {

namespace Fin = ToQKApi::Fin;

using Order = std::array<int, 4>;
// Round the mouth of a feature whose face lies between its sides, and of one that lies round them.
constexpr Order kConvexOrder{0, 1, 2, 3};
constexpr Order kConcaveOrder{0, 3, 2, 1};
// The same when the two mouth curves are one.
constexpr Order kConvexOrderMerged{0, 2, 1, 3};
constexpr Order kConcaveOrderMerged{0, 2, 3, 1};

template <class T>
T ValueOr(const std::map<int, T>& map, int key, T absent) {
  const auto found = map.find(key);
  return found == map.end() ? absent : found->second;
}

// The mouth parameter of a fin: where it leaves the mouth, or where it arrives there.
bool MouthPoint(Tag fin, bool leaves, Tag& curve, Vector3& point) {
  Interval interval;
  bool sense;
  if (Fin::AskGeometryWithInterval(fin, curve, interval, sense)) return false;
  return !ToQKApi::Curve::Eval(curve, sense == leaves ? interval.low : interval.high, point);
}

}  // namespace

bool FaceNarrowFeatureManager::TestCandidate(NarrowFeature& feature, int loop_index) {
  bool accepted = false;
  if (edges_.empty() ||
      std::ranges::any_of(edges_, [&](Tag edge) { return feature.ContainsEdge(edge); })) {
    const double aspect = feature.AspectRatio(*this);
    accepted = aspect >= 0 && aspect - second_tolerance_ < kLinearResolution;
    if (!accepted && collect_compact_faces && feature.IsClosed())
      NoteStubbyFace(ValueOr(loop_face_, loop_index, kNullTag), feature);
  }
  // A sliver search wants closed features only, and a spike search open ones.
  if (!accepted || (narrow_faces_only != all_faces && feature.IsClosed() != narrow_faces_only))
    return false;
  if (!feature.IsClosed()) return !feature.TipEdgesApart();

  if (ValueOr(loop_type_, loop_index, QK_LOOP_type_unclear) != QK_LOOP_type_outer) return false;
  if (narrow_faces_only && preset_sliver_kind) {
    feature.kind = kFeatureConvex;
    return true;
  }
  return ClassifyOnFace(feature, ValueOr(loop_face_, loop_index, kNullTag)) != kFeatureConcave;
}

void FaceNarrowFeatureManager::NoteStubbyFace(Tag face, NarrowFeature& feature) {
  if (small_face_radii_.contains(face)) return;
  const double size = 0.5 * feature.ShorterSideLength(*this);
  const auto [known, added] = compact_face_sizes_.try_emplace(face, face, feature.Width(), size);
  if (!added) {
    known->second.width = feature.Width();
    known->second.size = std::max(known->second.size, size);
  }
}

bool FaceNarrowFeatureManager::BeginRemoval(int) {
  for (NarrowFeature& feature : features_) EnsureKind(feature);
  return true;
}

void FaceNarrowFeatureManager::EnsureKind(NarrowFeature& feature) {
  if (feature.kind != kFeatureUnclassified) return;
  Tag face;
  int kind;
  if (FeatureFace(feature.index, face) && face != kNullTag && ClassifyFeature(feature, face, kind))
    feature.kind = kind;
}

int FaceNarrowFeatureManager::ClassifyOnFace(const NarrowFeature& feature, Tag face) {
  int kind = kFeatureUnclassified;
  if (face != kNullTag) ClassifyFeature(feature, face, kind);
  return kind;
}

bool FaceNarrowFeatureManager::ClassifyFeature(const NarrowFeature& feature, Tag face, int& kind) {
  kind = kFeatureUnclassified;
  if (feature.tip.IsEmpty() || feature.tail.IsEmpty()) {
    if (!ClassifyOpenEnd(feature, face, kind)) kind = kFeatureUnclassified;
    return kind != kFeatureUnclassified;
  }
  kind = FaceKind(face);
  return kind != kFeatureUnclassified;
}

bool FaceNarrowFeatureManager::ClassifyOpenEnd(const NarrowFeature& feature, Tag face, int& kind) {
  kind = kFeatureUnclassified;
  Tag surf;
  bool sense;
  MouthFins fins;
  double clip_inward, clip_outward;
  MouthCurves mouth;
  Vector3 centre;
  double radius;
  if (ToQKApi::Face::AskOrientedSurfSense(face, surf, sense) ||
      !OpenEndFins(feature, face, fins, clip_inward, clip_outward) ||
      !OpenEndCurves(fins, clip_inward, clip_outward, mouth) ||
      !PointSetCentreAndRadius(mouth.end_points, centre, radius))
    return false;
  radius = std::max(radius, *std::ranges::max_element(mouth.precisions));

  std::vector<int> order_found, merged;
  if (OrderCurvesAtSurfacePoint(feature.version, mouth.curves, mouth.intervals, mouth.precisions,
                                mouth.forward, centre, radius, surf, order_found,
                                &merged) == kCurvesNotOrdered ||
      order_found.size() != 4 || merged.size() != 4)
    return false;
  Order order;
  std::ranges::copy(order_found, order.begin());
  if (!sense) std::swap(order[1], order[3]);

  // The curves beside the mouth must stand apart from those of the sides.
  const std::vector<int>& g = merged;
  if (g[0] == g[1] || g[0] == g[2] || g[0] == g[3] || g[3] == g[1] || g[3] == g[2]) return false;
  const bool one_mouth = g[1] == g[2];
  const bool convex = order == kConvexOrder || (one_mouth && order == kConvexOrderMerged);
  const bool concave = order == kConcaveOrder || (one_mouth && order == kConcaveOrderMerged);
  if (convex == concave) return false;
  kind = convex ? kFeatureConvex : kFeatureConcave;
  return true;
}

bool FaceNarrowFeatureManager::OpenEndFins(const NarrowFeature& feature, Tag face, MouthFins& fins,
                                           double& clip_inward, double& clip_outward) const {
  fins = {};
  clip_inward = clip_outward = 0;
  const std::vector<Tag>& inward = feature.inward_edges;
  const std::vector<Tag>& outward = feature.outward_edges;
  if (inward.empty() || outward.empty()) return false;
  Tag mouth_in, mouth_out;
  if (ToQKApi::Edge::AskFinOnFace(inward.front(), face, mouth_in) ||
      ToQKApi::Edge::AskFinOnFace(outward.back(), face, mouth_out))
    return false;

  if (VersionAtLeast(feature.version, Release(26, 0))) {
    // The sides run towards the tip and away from it in the direction of the loop; where the fins
    // run the other way, so do the mouth fins.
    const bool at_tip = VersionAtLeast(feature.version, Release(27, 1));
    Tag in_fin, out_fin, in_ends[2], out_ends[2];
    if (ToQKApi::Edge::AskFinOnFace(at_tip ? inward.back() : inward.front(), face, in_fin) ||
        ToQKApi::Edge::AskFinOnFace(at_tip ? outward.front() : outward.back(), face, out_fin) ||
        Fin::AskVertices(in_fin, in_ends) || Fin::AskVertices(out_fin, out_ends))
      return false;
    const Tag tip_start = feature.tip.start_vertex, tip_end = feature.tip.end_vertex;
    if (tip_start == kNullTag || tip_end == kNullTag) return false;
    if (tip_start == in_ends[0] && tip_end == out_ends[1]) {
      std::swap(mouth_in, mouth_out);
    } else if (tip_start != in_ends[1] || tip_end != out_ends[0]) {
      return false;
    }
  }

  Tag curve_in, curve_out;
  Vector3 point_in, point_out;
  if (!MouthPoint(mouth_in, /*leaves=*/true, curve_in, point_in) ||
      !MouthPoint(mouth_out, /*leaves=*/false, curve_out, point_out))
    return false;
  QKRangeResult near_in, near_out;
  double precision_in, precision_out;
  if (ToQKApi::Topol::RangeVector(mouth_in, point_out, &near_in) ||
      ToQKApi::Topol::RangeVector(mouth_out, point_in, &near_out) ||
      Fin::AskPrecisionAt(mouth_in, near_in.position, precision_in) ||
      Fin::AskPrecisionAt(mouth_out, near_out.position, precision_out))
    return false;

  fins[1] = mouth_in;
  fins[2] = mouth_out;
  // A mouth fin that passes the other mouth point by more than its precision reaches on past the
  // mouth, and is cut there into the side and its neighbour.
  const auto reaches_past = [](const QKRangeResult& near, const Vector3& own, double precision) {
    const double beyond = VectorDistance(own, near.position);
    return near.sub_entity == kNullTag && 2 * precision < beyond && 2 * near.distance < beyond;
  };
  if (reaches_past(near_in, point_in, precision_in)) {
    fins[0] = mouth_in;
    clip_inward = near_in.parameters.u;
  }
  if (reaches_past(near_out, point_out, precision_out)) {
    fins[3] = mouth_out;
    clip_outward = near_out.parameters.u;
  }
  if (fins[0] == kNullTag && Fin::AskPreviousInLoop(mouth_in, fins[0])) return false;
  if (fins[3] == kNullTag && Fin::AskNextInLoop(mouth_out, fins[3])) return false;
  return true;
}

bool FaceNarrowFeatureManager::OpenEndCurves(const MouthFins& fins, double clip_inward,
                                             double clip_outward, MouthCurves& mouth) const {
  mouth = {};
  for (int i = 0; i < 4; ++i) {
    Tag curve;
    Interval interval;
    bool sense;
    double precision;
    // The lists must stay in step, so a fin without a precision fails the whole.
    if (Fin::AskGeometryWithInterval(fins[i], curve, interval, sense) ||
        Fin::AskEdgePrecision(fins[i], precision))
      return false;
    mouth.curves.push_back(curve);
    mouth.intervals.push_back(interval);
    mouth.forward.push_back(sense == (i == 1 || i == 3));
    mouth.precisions.push_back(precision);
  }
  const auto cut = [&](int before, int after, double at) {
    if (fins[before] != fins[after]) return;
    if (mouth.forward[after]) {
      mouth.intervals[before].high = at;
      mouth.intervals[after].low = at;
    } else {
      mouth.intervals[before].low = at;
      mouth.intervals[after].high = at;
    }
  };
  cut(0, 1, clip_inward);
  cut(2, 3, clip_outward);
  for (int i = 0; i < 4; ++i) {
    Vector3 end;
    const Interval& interval = mouth.intervals[i];
    if (ToQKApi::Curve::Eval(mouth.curves[i], mouth.forward[i] ? interval.low : interval.high, end))
      return false;
    mouth.end_points.push_back(end);
  }
  return true;
}

}  // namespace qmr
