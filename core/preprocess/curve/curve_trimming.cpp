// Curves with discontinuities, at the strict continuity level: each user gets a copy cut to its own
// part of the curve, or the curve is cut at every discontinuity and each user gets the pieces,
// split where they meet.
#include <cmath>

#include "core/algo/replace/curve_chain.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/fin_curve.h"
#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/preprocess/conversion_limits.h"
#include "core/preprocess/curve/curve_conversion.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/curve/qd_spcurve.h"
#include "qk/fitting.h"

namespace qmr {

namespace {

namespace Curve = ToQKApi::Curve;
namespace Edge = ToQKApi::Edge;
namespace Fin = ToQKApi::Fin;

// Before this release a trimmed nominal edge stayed to be treated again.
constexpr int kNominalEdgeLeavesOnTrim = Release(33, 0, 8);

// Slack in curve parameter for the range tests of MakeTrimmedCopy, so that ends that differ by
// rounding alone count as equal.
constexpr double kRangeSlack = kParamResolution;
constexpr double kSegmentTolerance = kLinearResolution;
// Fixed bounds for the refit of a B-curve piece in SplitAtDiscontinuities. The item's tolerance_
// plays no part in that fit; it comes in when the pieces are attached.
constexpr double kPieceFitTolerance = 1e-6;
constexpr double kPieceFitAngle = 1e-8;

// A periodic curve is cut only on an open edge: a closed one has no ends to cut it to.
bool MayTrimOn(Tag edge, bool periodic) {
  if (!periodic) return true;
  bool open = false;
  // A failed inquiry reads as not open, so the user keeps its periodic curve.
  return Edge::HasFirstTypeToken3650(edge, open) == 0 && open;
}

// The code of the inquiry is ignored: the answer stays false unless the inquiry sets it, and the
// fin pass then asks for the edge to be optimised.
bool EdgeIsLaminar(Tag edge) {
  bool laminar = false;
  Edge::HasTypeToken(edge, laminar);
  return laminar;
}

}  // namespace

// Cuts through a wrapper that first takes the curve's own range, when that can be asked. The
// result is a new entity that the caller must attach or delete; on failure `piece` is null and the
// code is QK_ERROR_no_geometry_made, whichever step failed.
int QIM_CurveConversion::MakeSpcurvePiece(Tag spcurve, const Interval& interval, Tag& piece) const {
  piece = kNullTag;
  QD_SPCurve wrapper(spcurve);
  Interval range;
  if (Curve::AskInterval(spcurve, range) == 0) wrapper.SetInterval(range);
  Interval cut = interval;
  if (!wrapper.TrimToInterval(cut)) return QK_ERROR_no_geometry_made;
  piece = wrapper.CreateSPCurve();
  return piece == kNullTag ? QK_ERROR_no_geometry_made : 0;
}

// Leaves a copy of curve_, cut to the given interval or else to interval_, in trimmed_copy_. It
// returns 0 even when nothing was made, so callers must test trimmed_copy_ for null. The old value
// is overwritten without being deleted, so an earlier copy must have been settled before the next
// call.
int QIM_CurveConversion::MakeTrimmedCopy(const std::optional<Interval>& given) {
  trimmed_copy_ = kNullTag;
  if ((class_ != QK_CLASS_bcurve && class_ != QK_CLASS_spcurve) || !HasUsers()) return 0;
  const Interval interval = given.value_or(interval_);
  const double a = range_.low, b = range_.high;
  // With a range of 0 to 10, the interval 2 to 5 is within and shorter and gets a copy; 0 to 10 is
  // not shorter, and 8 to 12 is not within, so neither does.
  const bool within = interval.low > a - kRangeSlack && interval.low < b + kRangeSlack &&
                      interval.high > a - kRangeSlack && interval.high < b + kRangeSlack;
  const bool shorter = interval.low > a + kRangeSlack || interval.high < b - kRangeSlack;
  if (!within || !shorter) return 0;
  // A discontinuity in the interval, or within the slack of its ends, would remain in the copy.
  // For the interval 2 to 5, one at 7 does no harm, but one at 4 means that no copy is made.
  for (double t : discontinuity_params_)
    if (t >= interval.low - kDiscontinuitySlack && t <= interval.high + kDiscontinuitySlack)
      return 0;
  if (class_ == QK_CLASS_spcurve) {
    MakeSpcurvePiece(curve_, interval, trimmed_copy_);
    return 0;
  }
  QD_BCurve wrapper(curve_);
  Interval range;
  if (Curve::AskInterval(curve_, range) == 0) wrapper.SetInterval(range);
  Interval cut = interval;
  if (wrapper.EnsureData() && wrapper.TrimToInterval(cut)) trimmed_copy_ = wrapper.CreateBCurve();
  return 0;
}

// Serves the edges, then the nominal edges, then the fins. Each user is offered a copy made for
// its own interval, and the copy is settled before the next user's turn, since all share
// trimmed_copy_. A user that could not be served stays in its list with its old curve.
int QIM_CurveConversion::TrimAtDiscontinuities() {
  if (!discontinuous_) return 0;
  // The copy, turned to run with a user that runs against the curve; null for none.
  const auto candidate_for = [&](bool same_sense, Tag& reversed) -> Tag {
    reversed = kNullTag;
    if (trimmed_copy_ == kNullTag) return kNullTag;
    if (same_sense) return trimmed_copy_;
    // Reversing makes a second entity beside the trimmed copy, so from here on there are two to
    // account for. If it fails, the null result means that nothing is offered.
    Curve::MakeReversed(trimmed_copy_, reversed);
    return reversed;
  };
  // After an attempt: what no user took goes.
  const auto settle = [&](bool replaced, Tag reversed) {
    if (!replaced) {
      if (reversed != kNullTag) ToQKApi::DeleteEntity(reversed);
      if (trimmed_copy_ != kNullTag) ToQKApi::DeleteEntity(trimmed_copy_);
    } else if (reversed != kNullTag) {
      // The user took the reversed curve, so the forward copy is left over. Without a reversed
      // curve the user holds the trimmed copy itself, which must then not be deleted.
      ToQKApi::DeleteEntity(trimmed_copy_);
    }
    trimmed_copy_ = kNullTag;
  };

  std::erase_if(edges_, [&](Tag edge) {
    Tag curve = kNullTag;
    bool same_sense = true;
    Interval interval;
    if (Edge::AskOrientedCurve(edge, curve, same_sense) != 0) return false;
    // MakeTrimmedCopy cuts curve_, so it is set to the curve that this edge has now.
    curve_ = curve;
    if (!MayTrimOn(edge, periodic_) || Edge::FindInterval(edge, interval) != 0) return false;
    MakeTrimmedCopy(interval);
    Tag reversed;
    const Tag given = candidate_for(same_sense, reversed);
    const bool replaced =
        given != kNullTag && ReplaceEdgeCurve(edge, given, tolerance_,
                                              {.delete_old = true, .precision_flag = level_c2_});
    settle(replaced, reversed);
    if (replaced) done_.push_back(edge);
    return replaced;
  });

  const bool nominal_leaves = VersionAtLeast(BehaviourVersion(), kNominalEdgeLeavesOnTrim);
  std::erase_if(nominal_edges_, [&](Tag edge) {
    Tag curve = kNullTag;
    bool same_sense = true;
    Interval interval;
    double precision = 0.0;
    if (Edge::AskNmnlCurveAndSense(edge, curve, same_sense) != 0 || curve == kNullTag) return false;
    curve_ = curve;
    if (!MayTrimOn(edge, periodic_) || Edge::FindInterval(edge, interval) != 0 ||
        Edge::AskPrecision(edge, precision) != 0)
      return false;
    MakeTrimmedCopy(interval);
    Tag reversed;
    const Tag given = candidate_for(same_sense, reversed);
    // The looser of the two tolerances counts: a precision of 1e-4 with a tolerance_ of 1e-6 gives
    // 1e-4.
    const bool replaced =
        given != kNullTag &&
        ReplaceEdgeNominalCurve(edge, given, std::max(precision, tolerance_), false);
    settle(replaced, reversed);
    if (replaced) done_.push_back(edge);
    // The edge is in done_ under either version; only its place in nominal_edges_ depends on the
    // release.
    return replaced && nominal_leaves;
  });

  std::erase_if(fins_, [&](Tag fin) {
    Tag edge = kNullTag, curve = kNullTag;
    bool same_sense = true;
    Interval interval;
    double precision = 0.0;
    if (Fin::AskEdge(fin, edge) != 0 || !MayTrimOn(edge, periodic_) ||
        Fin::AskOrientedCurve(fin, curve, same_sense) != 0 || Fin::FindInterval(fin, interval) != 0)
      return false;
    MakeTrimmedCopy(interval);
    Edge::AskPrecision(edge, precision);
    Tag reversed;
    Tag given = candidate_for(same_sense, reversed);
    const bool replaced =
        given != kNullTag && ReplaceFinCurve(fin, given, std::max(precision, tolerance_),
                                             {.optimise_edge = !EdgeIsLaminar(edge)});
    settle(replaced, reversed);
    // The fin's edge is recorded, not the fin, so an edge with several served fins is listed once
    // for each.
    if (replaced) done_.push_back(edge);
    return replaced;
  });
  return 0;
}

// Makes one piece for each stretch between discontinuities and offers the whole chain to every
// user. Users that take at least one piece leave their list.
int QIM_CurveConversion::SplitAtDiscontinuities() {
  std::vector<Interval> segments{range_};
  // Each parameter closes the last segment and opens the next, so they must ascend within the
  // range. A range of 0 to 10 with 3 and 7 gives 0 to 3, 3 to 7 and 7 to 10.
  for (double t : discontinuity_params_) {
    segments.back().high = t;
    segments.push_back({t, range_.high});
  }
  if (segments.size() < 2) return 0;

  std::vector<Tag> pieces;
  int code = 0;
  for (Interval segment : segments) {
    Tag piece = kNullTag;
    if (class_ == QK_CLASS_spcurve) {
      bool periodic = false;
      if (segment.low - segment.high <= kSegmentTolerance &&
          Curve::IsPeriodic(curve_, periodic) == 0 && periodic &&
          (range_.low - segment.low > kSegmentTolerance ||
           segment.high - range_.high > kSegmentTolerance))
        segment = range_;
      code = MakeSpcurvePiece(curve_, segment, piece);
    } else {
      QK_BCURVE_create_fitted_o_t options = QK_BCURVE_create_fitted_o_default();
      options.source = QK_BCURVE_fit_source_curve;
      options.curve = curve_;
      options.interval = {segment.low, segment.high};
      options.tolerance = kPieceFitTolerance;
      options.angular_tolerance = kPieceFitAngle;
      QK_fit_result_t result{QK_BCURVE_fit_failed, 0.0};
      code = QK_BCURVE_create_fitted(&options, &piece, &result);
      if (code != QK_ERROR_none) piece = kNullTag;
      if (piece != kNullTag && constraints_) {
        // The constraints may give back another curve, and the fitted one is then spare. A null
        // result becomes a gap in the chain.
        const Tag constrained = ApplyRepConstraints(*constraints_record_, piece);
        if (constrained != piece) ToQKApi::DeleteEntity(piece);
        piece = constrained;
      }
    }
    pieces.push_back(piece);
  }

  // A piece that could not be made keeps its place in the chain as a gap, so that a single piece
  // left over is not taken for the whole curve.
  size_t most = 0;
  std::erase_if(edges_, [&](Tag edge) {
    const int n = AttachCurveChainToEdge(edge, pieces, tolerance_);
    // Negative counts are raised to 0 before the cast; as size_t, -1 would become a huge number
    // and the clean-up below would be skipped.
    most = std::max(most, static_cast<size_t>(std::max(n, 0)));
    return n >= 1;
  });
  std::erase_if(nominal_edges_, [&](Tag edge) {
    double precision = 0.0;
    if (Edge::AskPrecision(edge, precision) != 0) precision = 0.0;
    const int n = AttachNominalCurveChainToEdge(edge, pieces, precision);
    most = std::max(most, static_cast<size_t>(std::max(n, 0)));
    return n >= 1;
  });
  const double fin_tolerance = ensure_continuity_ ? ensure_continuity_->tolerance : tolerance_;
  std::erase_if(fins_, [&](Tag fin) {
    const int n = AttachCurveChainToFin(fin, pieces, fin_tolerance);
    most = std::max(most, static_cast<size_t>(std::max(n, 0)));
    return n >= 1;
  });
  // When no user reached the full count, some pieces may be unused. Only those that the kernel
  // reports to have no users are deleted; if the count fails, the piece stays.
  if (most < pieces.size()) {
    for (Tag piece : pieces) {
      int users = 0;
      if (piece != kNullTag && ToQKApi::Geom::CountUsers(piece, users) == 0 && users == 0)
        ToQKApi::DeleteEntity(piece);
    }
  }
  return code;
}

}  // namespace qmr
