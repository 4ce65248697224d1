#include "core/qd/self_heal/curve_healers.h"

#include "core/algo/replace/edge_curve.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/topology/imprint_point.h"
#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/qd/self_heal/corrupt_faults.h"
#include "core/qd/self_heal/curve_faults.h"

namespace qmr {

using namespace ToQKApi;

Self_Heal_Curve::Self_Heal_Curve(const SelfHealOptions& options, FaultMaker corrupt)
    : Self_Heal_Geom(options, Make<Self_Heal_self_int_curve>, Make<Self_Heal_degenerate_curve>,
                     corrupt) {}

bool Self_Heal_Curve::ApplyToModel() {
  std::vector<Tag> edges;
  Tag curve;
  bool same_sense;
  if (Curve::AskEdges(options_.geometry, edges) != 0 || edges.size() != 1 || healed_.empty() ||
      Edge::AskOrientedCurve(edges.front(), curve, same_sense) != 0)
    return false;
  // A curve that needed no repair is still the edge's own: reversing it in place of the edge's
  // would only delete the curve the edge runs on.
  if (healed_.front().geom == curve) return true;
  if (healed_.size() == 1) return AttachOnlyPiece(edges.front(), same_sense);

  // A split that fails part-way is undone, and reported as a failure: the edge then still has
  // its faulty curve, and the caller must not count it as mended.
  // The pieces run with the curve; an edge that runs against it takes them reversed and in the
  // opposite order, or each half of the split would get the piece that lies along the other.
  ScopedMark mark;
  if (!mark.made()) return false;
  return mark.KeepIf(SplitEdgeAmong(
      edges.front(), HealedPieces(/*reversed=*/!same_sense), [&](Tag edge, Tag piece) {
        return AttachEdgeCurveUnchecked(edge, piece, options_.tolerance, /*delete_old=*/true) == 0;
      }));
}

bool Self_Heal_Curve::AttachOnlyPiece(Tag edge, bool same_sense) {
  HealedGeomRecord& healed = healed_.front();
  if (healed.geom == kNullTag) return false;
  if (!same_sense) {
    Tag reversed;
    if (Curve::MakeReversed(healed.geom, reversed) != 0 || reversed == kNullTag) return false;
    DeleteEntity(healed.geom);
    healed.geom = reversed;
  }
  if (AttachEdgeCurveUnchecked(edge, healed.geom, options_.tolerance, /*delete_old=*/true) == 0)
    return true;
  DeleteEntity(healed.geom);
  return false;
}

std::vector<Tag> Self_Heal_Curve::HealedPieces(bool reversed) const {
  std::vector<Tag> pieces;
  for (const HealedGeomRecord& record : healed_) {
    Tag piece = record.geom;
    if (piece == kNullTag || (reversed && Curve::MakeReversed(record.geom, piece) != 0)) return {};
    pieces.insert(reversed ? pieces.begin() : pieces.end(), piece);
  }
  return pieces;
}

bool Self_Heal_Curve::SplitEdgeAmong(Tag edge, std::span<const Tag> pieces,
                                     const std::function<bool(Tag, Tag)>& attach) {
  if (pieces.empty()) return false;
  for (Tag piece : pieces.first(pieces.size() - 1)) {
    Interval range;
    Vector3 end;
    Tag vertex, rest;
    if (Curve::AskInterval(piece, range) != 0 || Curve::Eval(piece, range.high, end) != 0 ||
        CreateAndImprintPoint(edge, end, vertex, rest) != 0 || rest == kNullTag ||
        !attach(edge, piece))
      return false;
    edge = rest;
  }
  return attach(edge, pieces.back());
}

Self_Heal_BCurve::Self_Heal_BCurve(const SelfHealOptions& options)
    : Self_Heal_Curve(options, Make<Self_Heal_state_corrupt_bcurve>) {}

bool Self_Heal_BCurve::FindAndHealFaults(bool final_pass) {
  const bool corners_treated = RemoveCorners();
  return Self_Heal_Curve::FindAndHealFaults(final_pass) && corners_treated;
}

bool Self_Heal_BCurve::RemoveCorners() {
  constexpr int kSamplesPerSpan = 5;
  const Tag curve = options_.geometry;
  std::vector<double> corners;
  if (FindBCurveG1Discontinuities(curve, corners) != 0) return false;
  if (corners.empty()) return true;

  ScopedMark mark;  // A fit that misses leaves its curve behind.
  Tag smooth;
  const bool fit_ran = Curve::MakeBCurve2Accepted(curve, options_.tolerance, smooth) == 0;
  if (smooth == kNullTag) {
    mark.RollBack();
    smooth = CutSmallCorners(corners);
    // Where the kernel's fit could not do it, cutting the corners must do it properly.
    if (int n_left; fit_ran && (CountBCurveG1Discontinuities(smooth, n_left) != 0 || n_left > 0 ||
                                SampledDeviationFromGeom(curve, {}, smooth, kSamplesPerSpan,
                                                         /*refine=*/true) > options_.tolerance))
      smooth = kNullTag;
  }
  SetHealed(smooth);
  return mark.KeepIf(smooth != kNullTag);
}

Tag Self_Heal_BCurve::CutSmallCorners(std::span<const double> corners) const {
  BCurveData data(options_.geometry);
  for (double t : corners) {
    if (data.KinkAngleAt(t) <= options_.angular_tolerance) data.CutCorner(t);
  }
  return data.CreateKernelBCurve();
}

bool Self_Heal_Trim_Curve::MakeBasisHealer() {
  SelfHealOptions basis_options = options_;
  Interval range;
  if (AskTRCurve(options_.geometry, basis_options.geometry, range) != 0) return false;
  basis_healer_ = CreateSelfHealer(basis_options);
  if (!basis_healer_) return false;
  const bool healed = basis_healer_->FindAndHealFaults(/*final_pass=*/false);
  healed_ = basis_healer_->healed();
  return healed;
}

}  // namespace qmr
