#include "core/qd/qd_edge.h"

#include <array>

#include "core/algo/replace/edge_curve.h"
#include "core/frame/errors.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/memory.h"
#include "qk/classes.h"
#include "qk/errors.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A curve's check reports this many faults at most.
constexpr int kMaxCurveFaults = 20;

// A self-intersection is cut back this many times on each side before the repair gives up.
constexpr int kMaxCuts = 5;

// The parameter of a position on the curve, with the session's self-intersection check off, as
// the curve may well still cross itself there.
int ParameterOf(Tag curve, const Vector3& position, double& t) {
  const ScopedSwitch unchecked(kCheckSelfInt, false);
  return Curve::ParameteriseVector(curve, position, t);
}

// Cuts the curve back, from the crossing towards the end that `keep` picks out, until the part
// left is clean. The curve is replaced by each cut in turn; nothing of it survives a failure.
GeomTagGuard CutBackToCleanPart(GeomTagGuard curve, Vector3 crossing, double t, double tolerance,
                                bool keep_start) {
  Interval whole;
  if (Curve::AskInterval(curve.tag(), whole)) return {};
  for (int cut = 0; cut < kMaxCuts; ++cut) {
    const Interval part = keep_start ? Interval{whole.low, t} : Interval{t, whole.high};
    GeomTagGuard shorter;
    if (Curve::MakeBCurveWithFlags(curve.tag(), part, /*force_cubic=*/true,
                                   /*force_non_rational=*/false, tolerance, shorter.out()))
      return {};
    const int faults = QD_Edge::FindCurveSelfIntersection(shorter.tag(), crossing);
    curve = std::move(shorter);
    if (faults == 0) return curve;
    if (ParameterOf(curve.tag(), crossing, t)) return {};
  }
  return {};
}

// The record of a split: the edge, and its two halves. Its internal arrays stay null: the caller
// frees every array of the result as a block of its own, so they may not share the record's.
void RecordSplit(Tag edge, Tag new_edge, QK_TOPOL_track_r_t& split) {
  const std::array<Tag, 1> originals{edge};
  const std::array<QK_CLASS_t, 1> classes{QK_CLASS_edge};
  const std::array<Tag, 2> products{edge, new_edge};
  QK_TOPOL_track_record_r_t record{};
  record.track = QK_track_split;
  HandToCaller(originals, record.n_original_topols, record.original_topols);
  record.original_classes = CopyForCaller<QK_CLASS_t>(classes);
  HandToCaller(products, record.n_product_topols, record.product_topols);
  split = {};
  HandToCaller(std::array{record}, split.n_track_records, split.track_records);
}

}  // namespace

void QD_Edge::Check(std::vector<CheckRecord>& faults) const {
  std::vector<CheckRecord> found;
  Edge::CheckFaults(working_tag_, found);
  faults.insert(faults.end(), found.begin(), found.end());
}

std::optional<double> QD_Edge::Length() const {
  if (length_) return length_;
  Tag curve;
  Interval interval;
  if (Edge::AskCurveAndInterval(working_tag_, curve, interval)) return std::nullopt;
  double length = 0;
  const int code = Curve::FindLength(curve, interval, length);
  if (code == QK_ERROR_empty_interval || code == QK_ERROR_zero_length)
    length = 0;
  else if (code)
    return std::nullopt;
  length_ = length;
  return length_;
}

int QD_Edge::FindCurveSelfIntersection(Tag curve, Vector3& position) {
  std::vector<CheckRecord> faults;
  if (Geom::Check(curve, faults, kMaxCurveFaults, /*full=*/false, /*data_only=*/false)) return -1;
  if (!faults.empty() && faults.front().state == QK_check_self_intersecting)
    position = faults.front().position;
  return Count(faults);
}

int QD_Edge::SplitAtSelfIntersection(QK_TOPOL_track_r_t& split) {
  Tag curve;
  if (Edge::AskCurve(working_tag_, curve) || curve == kNullTag) return QK_ERROR_none;
  GeomTagGuard start_side, end_side;
  if (CopyEntity(curve, start_side.out()) || CopyEntity(curve, end_side.out()))
    return QK_ERROR_none;

  // Only a crossing gives a place to cut. Any other fault, or a check that fails, leaves the edge
  // as it is: cutting at an arbitrary place would break a sound curve.
  std::vector<CheckRecord> faults;
  if (Geom::Check(start_side.tag(), faults, kMaxCurveFaults, false, false) || faults.empty() ||
      faults.front().state != QK_check_self_intersecting)
    return QK_ERROR_none;
  const Vector3 crossing = faults.front().position;

  double t;
  if (ParameterOf(start_side.tag(), crossing, t)) return QK_ERROR_none;
  GeomTagGuard point;
  if (CreatePoint(crossing, point.out())) return QK_ERROR_none;

  GeomTagGuard start_part =
      CutBackToCleanPart(std::move(start_side), crossing, t, tolerance_, /*keep_start=*/true);
  if (!start_part) return QK_ERROR_none;
  GeomTagGuard end_part =
      CutBackToCleanPart(std::move(end_side), crossing, t, tolerance_, /*keep_start=*/false);
  if (!end_part) return QK_ERROR_none;

  Tag new_vertex, new_edge;
  if (int code = Edge::ImprintPointSplit(working_tag_, point.tag(), new_vertex, new_edge)) {
    DebugTrace(1, "Failed Imprint point on edge %d\n", working_tag_);
    return code;
  }
  point.Release();  // The new vertex holds it now.
  AttachEdgeCurveUnchecked(working_tag_, start_part.Release(), tolerance_, /*delete_old=*/true);
  AttachEdgeCurveUnchecked(new_edge, end_part.Release(), tolerance_, /*delete_old=*/true);
  RecordSplit(working_tag_, new_edge, split);
  return QK_ERROR_none;
}

}  // namespace qmr
