// Two fins of a loop that run over each other: their edges are made to end alike and merged, or
// else the spikes of the loop are cut off, and hair-pin edges on the way removed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/algo/edge/edge_precision.h"
#include "core/algo/query/intervals.h"
#include "core/algo/query/lengths.h"
#include "core/algo/vertex/common_vertex.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/repairbody/repair_body.h"
#include "core/clean/sheet/boundary/face_boundary_remover.h"
#include "core/frame/errors.h"
#include "core/frame/feature_groups.h"
#include "core/frame/rollback.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/kernel/protected_call.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/edges.h"
#include "core/sew/merge/merge_codes.h"
#include "core/sew/merge/merge_edges.h"
#include "qk/types.h"

namespace qmr {
namespace {

constexpr int kOverlapSamples = 6;  // Splitting the shorter curve into fifths.
constexpr int kMinSpikeLoopFins = 4;
constexpr double kSpikeSideFactor = 3.0;  // Of the tolerance, for a fin to carry a spike on.
constexpr double kHairPinEndShare = 5.0;  // The ends are this much closer than the middle.
constexpr double kHairPinRadius = 5e-8;
constexpr double kNoMinimumRadius = 10000.0;
constexpr double kLooseExactPrecision = 1e-6;
constexpr double kMinKnitPrecision = 1e-8;

Tag OtherVertex(Tag edge, Tag vertex) {
  Tag other = kNullTag;
  ToQKApi::Edge::AskOtherVertex(edge, vertex, other);
  return other;
}

}  // namespace

int QD_RepairBody::RepairIntersectedFins(Tag fin_1, Tag fin_2) {
  DebugTrace(1, "Repair the intersected fins\n");
  ScopedMark mark;
  Tag edge_a = kNullTag, edge_b = kNullTag;
  bool succeeded = false;
  int result = 0;
  bool may_merge = true;
  // Edges of equal length that were refused are kept: an imprint on one side then pairs with the
  // edge of the other.
  if (FindIntersectedEdges(fin_1, fin_2, edge_a, edge_b) != 0) {
    double precision_1 = QK_EXACT_PRECISION, precision_2 = QK_EXACT_PRECISION;
    may_merge = ToQKApi::Fin::AskPrecisionAt(fin_1, fault_.position, precision_1) == 0 &&
                ToQKApi::Fin::AskPrecisionAt(fin_2, fault_.position, precision_2) == 0;
    if (may_merge && ImprintAtPosition(fin_1, fault_.position, precision_2, true, edge_a) != 0)
      ImprintAtPosition(fin_2, fault_.position, precision_1, false, edge_b);
  }
  if (may_merge && edge_a != kNullTag && edge_b != kNullTag)
    succeeded = MergeOverlappingEdges(edge_a, edge_b);
  if (!succeeded) {
    Tag loop;
    int fins = 0;
    if (ToQKApi::Fin::AskLoop(fin_1, loop) == 0 && ToQKApi::Loop::CountFins(loop, fins) == 0 &&
        fins > kMinSpikeLoopFins - 1) {
      CollectSpikes(loop);
      result = RemoveSpikes();
    }
  }
  if (!succeeded && !hair_pin_removed_ && (spikes_.empty() || result != 0)) {
    DebugTrace(1, "Failed to remove imprinted edges. Rollback to initial state. \n");
    mark.RollBack();
    result = 1;
  }
  mark.Keep();
  hair_pin_removed_ = false;
  return result;
}

int QD_RepairBody::FindIntersectedEdges(Tag fin_1, Tag fin_2, Tag& edge_a, Tag& edge_b) {
  Tag face, loop, edge_1, edge_2;
  int fins = 0;
  double deviation = 0;
  if (ToQKApi::Fin::AskFace(fin_1, face) != 0 || ToQKApi::Fin::AskLoop(fin_1, loop) != 0 ||
      ToQKApi::Loop::CountFins(loop, fins) != 0 || ToQKApi::Fin::AskEdge(fin_1, edge_1) != 0 ||
      ToQKApi::Fin::AskEdge(fin_2, edge_2) != 0 ||
      ToQKApi::Edge::FindDeviation(edge_1, edge_2, deviation, false, 1.0) != 0 ||
      deviation > tolerance_)
    return kFailed;
  Tag curves[2];
  Interval intervals[2];
  double lengths[2];
  const Tag both[2] = {fin_1, fin_2};
  for (int i = 0; i < 2; ++i)
    if (!AskFinCurveOrEdgeCurve(both[i], curves[i]) ||
        !FindFinOrEdgeInterval(both[i], intervals[i]) ||
        ToQKApi::Curve::FindLength(curves[i], intervals[i], lengths[i]) != 0)
      return kFailed;
  const int shorter = lengths[0] <= lengths[1] ? 0 : 1, longer = 1 - shorter;
  // From the start when it is the second fin's curve, from the end when it is the first's.
  for (int i = 0; i < kOverlapSamples; ++i) {
    const double fraction = static_cast<double>(i) / (kOverlapSamples - 1);
    const Interval& range = intervals[shorter];
    const double t = shorter == 1 ? range.low + fraction * (range.high - range.low)
                                  : range.high - fraction * (range.high - range.low);
    Vector3 sample;
    double distance = 0;
    if (ToQKApi::Curve::Eval(curves[shorter], t, sample) != 0 ||
        ToQKApi::Geom::RangeVectorDistance(curves[longer], sample, distance) != 0 ||
        distance > tolerance_)
      return kFailed;
  }
  const Tag edges[2] = {edge_1, edge_2};
  if (std::abs(lengths[0] - lengths[1]) < tolerance_) {
    edge_a = edge_1;
    edge_b = edge_2;
    int loops = 0;
    if (fins == 2 && ToQKApi::Face::CountLoops(face, loops) == 0 && loops == 1) {
      bool laminar_1 = true, laminar_2 = true;
      if (ToQKApi::Edge::HasTypeToken(edge_1, laminar_1) != 0 ||
          ToQKApi::Edge::HasTypeToken(edge_2, laminar_2) != 0 || (laminar_1 && laminar_2))
        return kFailed;
    }
    return 0;
  }
  if (fins < kMinSpikeLoopFins) return kFailed;
  Tag shared = kNullTag;
  if (AskCommonVertex(edges[shorter], edges[longer], shared) != 0) return kFailed;
  const Tag far = OtherVertex(edges[shorter], shared);
  Vector3 at, nearest;
  double distance = 0;
  Tag point = kNullTag, new_vertex = kNullTag, new_edge = kNullTag;
  if (far == kNullTag || ToQKApi::Vertex::AskPosition(far, at) != 0 ||
      ToQKApi::Geom::RangeVectorNearest(curves[longer], at, nearest, distance) != 0 ||
      ToQKApi::CreatePoint(nearest, point) != 0)
    return kFailed;
  if (ToQKApi::Edge::ImprintPointSplit(edges[longer], point, new_vertex, new_edge) != 0 ||
      new_edge == kNullTag) {
    ToQKApi::DeleteEntity(point);
    return kFailed;
  }
  // The new edge takes the end of the longer one. The shared vertex ends the first fin and starts
  // the second, so by the longer fin's orientation it lies on the new edge or on the old.
  bool positive = true;
  ToQKApi::Fin::IsPositive(both[longer], positive);
  const bool shared_on_new_edge = positive == (longer == 0);
  edge_a = edges[shorter];
  edge_b = shared_on_new_edge ? new_edge : edges[longer];
  return 0;
}

int QD_RepairBody::ImprintAtPosition(Tag fin, const Vector3& position, double tolerance,
                                     bool use_positive, Tag& edge) {
  Tag fin_edge, new_vertex = kNullTag, new_edge = kNullTag;
  bool positive = true;
  if (ToQKApi::Fin::AskEdge(fin, fin_edge) != 0 || ToQKApi::Fin::IsPositive(fin, positive) != 0)
    return kFailed;
  if (ToQKApi::Edge::SplitAtPosition(fin_edge, position, tolerance, new_vertex, new_edge) == 0 &&
      new_edge != kNullTag) {
    edge = positive == use_positive ? new_edge : fin_edge;
    return 0;
  }
  Tag ends[2];
  if (ToQKApi::Edge::AskVertices(fin_edge, ends) != 0) return kFailed;
  for (Tag vertex : ends) {
    bool near = false;
    if (vertex != kNullTag &&
        ToQKApi::Vertex::IsNearPosition(vertex, position, near, tolerance) == 0 && near) {
      edge = fin_edge;
      return 0;
    }
  }
  return kFailed;
}

bool QD_RepairBody::MergeOverlappingEdges(Tag edge_a, Tag edge_b) {
  double deviation = 0;
  if (ToQKApi::Edge::FindDeviation(edge_a, edge_b, deviation, false, 1.0) != 0 ||
      deviation > repair_tolerance_)
    return false;
  std::vector<Tag> faces_a, faces_b;
  if (ToQKApi::Edge::AskFaces(edge_a, faces_a) != 0 ||
      ToQKApi::Edge::AskFaces(edge_b, faces_b) != 0)
    return false;
  if (faces_a.size() == 1 && faces_b.size() == 1) {
    if (KnitSlitEdges(edge_a, edge_b)) return true;
    std::vector<Tag> edges_a, edges_b;
    Tag shared = kNullTag;
    if (ToQKApi::Face::AskEdges(faces_a.front(), edges_a) != 0 || edges_a.size() < 4 ||
        ToQKApi::Face::AskEdges(faces_b.front(), edges_b) != 0 || edges_b.size() < 4 ||
        AskCommonVertex(edge_a, edge_b, shared) != 0)
      return false;
    // The kernel refuses a merge whose vertex would grow too wide, and then nothing is repaired.
    const Tag other_a = OtherVertex(edge_a, shared), other_b = OtherVertex(edge_b, shared);
    if (ToQKApi::Edge::MergeVertices(edge_a, other_a, true, false, repair_tolerance_) != 0 ||
        (edge_b != edge_a &&
         ToQKApi::Edge::MergeVertices(edge_b, other_b, true, false, repair_tolerance_) != 0))
      return false;
    OptimiseVertex(shared, repair_tolerance_);
    return true;
  }
  if (faces_a.size() == 2 && CloseZipEdges(edge_a, edge_b) == 0) return true;
  return faces_b.size() == 2 && CloseZipEdges(edge_b, edge_a) == 0;
}

bool QD_RepairBody::KnitSlitEdges(Tag edge_a, Tag edge_b) {
  Tag fin_a, fin_b, loop_a, loop_b, face;
  int fins = 0, loops = 0;
  if (edge_a == edge_b || ToQKApi::Edge::AskFirstFin(edge_a, fin_a) != 0 ||
      ToQKApi::Edge::AskFirstFin(edge_b, fin_b) != 0 || ToQKApi::Fin::AskLoop(fin_a, loop_a) != 0 ||
      ToQKApi::Fin::AskLoop(fin_b, loop_b) != 0 || loop_a != loop_b ||
      ToQKApi::Loop::CountFins(loop_a, fins) != 0 || fins > 2 ||
      ToQKApi::Loop::AskFace(loop_a, face) != 0 || ToQKApi::Face::CountLoops(face, loops) != 0 ||
      loops < 2)
    return false;
  double precision_a = repair_tolerance_, precision_b = repair_tolerance_;
  if (ToQKApi::Edge::AskPrecision(edge_a, precision_a) != 0) precision_a = repair_tolerance_;
  if (ToQKApi::Edge::AskPrecision(edge_b, precision_b) != 0) precision_b = repair_tolerance_;
  const double tolerance = std::max({kMinKnitPrecision, precision_a, precision_b});
  FeatureGroupRecords groups;
  std::vector<CheckRecord> faults;
  return MergeEdges(edge_a, edge_b, tolerance, groups, faults) == kMerged;
}

int QD_RepairBody::CloseZipEdges(Tag edge_a, Tag edge_b) {
  const double length_a = GetEdgeLength(edge_a), length_b = GetEdgeLength(edge_b);
  if (length_a <= QK_EXACT_PRECISION || length_b <= QK_EXACT_PRECISION || length_a >= length_b)
    return kFailed;
  int faces = 0;
  if (ToQKApi::Edge::CountFaces(edge_b, faces) != 0) return kFailed;
  bool same_a = false, same_b = false;
  if (ToQKApi::Edge::HasSameFaceBothSides(edge_a, same_a) != 0 ||
      ToQKApi::Edge::HasSameFaceBothSides(edge_b, same_b) != 0)
    return kFailed;
  if (same_a || same_b) {
    return ToQKApi::Topol::DeleteRedundantOne(same_a ? edge_a : edge_b);
  }
  for (Tag edge : {edge_a, edge_b}) {
    double precision = 0;
    if (ToQKApi::Edge::AskPrecision(edge, precision) != 0) return kFailed;
    if (precision == QK_EXACT_PRECISION &&
        ToQKApi::Edge::SetPrecision(edge, kLooseExactPrecision, false) != 0)
      return kFailed;
  }
  if (int code = ToQKApi::Edge::EulerCloseZip(edge_a, edge_b)) return code;
  Tag ends[2];
  if (ToQKApi::Edge::AskVertices(edge_a, ends) == 0)
    for (Tag vertex : ends)
      if (vertex != kNullTag) RepairEntityGeometry(vertex, repair_tolerance_);
  TryResetEdgePrecision(edge_a, kMinKnitPrecision, repair_tolerance_);
  return 0;
}

void QD_RepairBody::CollectSpikes(Tag loop) {
  std::vector<Spike> found;
  FindSpikesInLoop(loop, found);
  spikes_.insert(spikes_.end(), found.begin(), found.end());
}

void QD_RepairBody::FindSpikesInLoop(Tag loop, std::vector<Spike>& found) {
  std::vector<Tag> fins;
  if (ToQKApi::Loop::AskFins(loop, fins) != 0 || fins.size() < kMinSpikeLoopFins) return;
  const size_t n = fins.size(), found_before = found.size();
  const auto forms_spike = [&](Tag fin_1, Tag fin_2, double& width) {
    bool is_spike = false;
    return IsSpikeBetweenFins(fin_1, fin_2, tolerance_, is_spike, width) == 0 && is_spike;
  };
  const auto long_enough = [&](Tag fin) {
    double length = 0;
    return GetFinLength(fin, length) == 0 && length >= kSpikeSideFactor * tolerance_;
  };
  // Whether some fin of the spike that is long enough to carry it runs along `fin`.
  const auto extends = [&](Spike& spike, Tag fin) {
    for (Tag side : spike.fins) {
      double width = spike.width;
      if (side != fin && long_enough(side) && forms_spike(side, fin, width)) {
        spike.width = std::max(spike.width, width);
        return true;
      }
    }
    return false;
  };
  for (size_t i = 0; i < n; ++i) {
    const Tag f = fins[i], next = fins[(i + 1) % n];
    double width = 0;
    if (forms_spike(f, next, width)) {
      Tag edge_f, edge_n, tip;
      ToQKApi::Fin::AskEdge(f, edge_f);
      ToQKApi::Fin::AskEdge(next, edge_n);
      if (AskCommonVertex(edge_f, edge_n, tip) != 0) {
        DebugTrace(1, "Strange spike - not categorizing as spike\n");
        continue;
      }
      Spike spike;
      spike.AddFin(f);
      spike.AddFin(next);
      spike.tip = tip;
      spike.width = width;
      spike.tolerance = tolerance_;
      spike.check_neighbours = true;
      spike.hinged = false;
      spike.version = version_;
      size_t last = (i + 1) % n;
      while (fins[(last + 1) % n] != spike.fins.front() && extends(spike, fins[(last + 1) % n])) {
        last = (last + 1) % n;
        spike.AddFin(fins[last]);
      }
      if (fins[(last + 1) % n] == spike.fins.front()) {
        found.push_back(spike);
        return;
      }
      size_t first = i;
      while (fins[(first + n - 1) % n] != spike.fins.back() &&
             extends(spike, fins[(first + n - 1) % n])) {
        first = (first + n - 1) % n;
        spike.PrependFin(fins[first]);
      }
      found.push_back(spike);
      // The walk goes on after the spike's last fin. A second record that began among its fins
      // would name fins that removing the first spike deletes, so its removal would fail, and the
      // code of the last removal decides whether the whole attempt is undone.
      i = std::max(i, last < i ? n : last);
      continue;
    }
    Tag edge_f, edge_n, vertex;
    ToQKApi::Fin::AskEdge(f, edge_f);
    ToQKApi::Fin::AskEdge(next, edge_n);
    const int code = AskCommonVertex(edge_f, edge_n, vertex);
    if (code == kEdgeNotOpen) {
      double length_f = 0, length_n = 0;
      GetFinLength(f, length_f);
      GetFinLength(next, length_n);
      const Tag shorter = length_f <= length_n ? f : next;
      Tag edge;
      if (ToQKApi::Fin::AskEdge(shorter, edge) == 0 && RemoveHairPin(edge)) {
        // The loop has changed: walk it afresh, which finds the spikes met so far once more.
        found.resize(found_before);
        return FindSpikesInLoop(loop, found);
      }
    } else if (code != 0) {
      DebugTrace(1, "Strange spike - not categorizing as spike\n");
    }
  }
}

bool QD_RepairBody::RemoveHairPin(Tag edge) {
  hair_pin_removed_ = false;
  Tag curve;
  Interval interval;
  if (!AskEdgeCurveOrFinCurve(edge, curve) || ToQKApi::Edge::FindInterval(edge, interval) != 0)
    return false;
  // The bend is sought over the whole curve, not only the stretch that the edge uses.
  int count = 0;
  double radius = kNoMinimumRadius;
  if (ToQKApi::Curve::FindMinRadius(curve, count, radius) != 0 || count != 1)
    radius = kNoMinimumRadius;
  Vector3 start, middle, end;
  if (ToQKApi::Curve::Eval(curve, interval.low, start) != 0 ||
      ToQKApi::Curve::Eval(curve, (interval.low + interval.high) / 2, middle) != 0 ||
      ToQKApi::Curve::Eval(curve, interval.high, end) != 0)
    return false;
  if (VectorDistance(start, end) > VectorDistance(start, middle) / kHairPinEndShare ||
      radius >= kHairPinRadius)
    return false;
  DebugTrace(1, "Hair pin found\n");
  FaceBoundaryFeatureRemover remover(face_, tolerance_, /*collect_faces=*/false);
  hair_pin_removed_ = remover.RemoveHairPin(edge);
  return hair_pin_removed_;
}

int QD_RepairBody::RemoveSpikes() {
  int result = 0;
  for (Spike& spike : spikes_) {
    ScopedMark mark;
    result = ProtectedCall(mark, [&] {
      const int code = RemoveSpike(spike);
      if (code == kFailed) throw CQDSeriousErrorException(QMR_ERROR_kernel_rte);
      return code;
    });
    // A removal that stops on a failed call may already have cut the spike's face, so any failure
    // but a spike left alone is undone here, not only a jump or an exception, rather than left for
    // the whole attempt, which keeps it when a hair pin went.
    if (result != 0 && result != kLeftAlone) mark.RollBack();
    mark.Keep();
  }
  return result;
}

}  // namespace qmr
