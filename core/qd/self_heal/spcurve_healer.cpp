#include "core/qd/self_heal/spcurve_healer.h"

#include "core/algo/curve/curve_fitting.h"
#include "core/algo/query/intervals.h"
#include "core/algo/replace/fin_curve.h"
#include "core/algo/replace/fin_spcurve.h"
#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/qd/curve/qd_spcurve.h"
#include "core/qd/self_heal/corrupt_faults.h"

namespace qmr {
namespace {

using namespace ToQKApi;

std::optional<double> WholeLength(Tag curve) {
  Interval range;
  double length;
  if (Curve::AskInterval(curve, range) != 0 || Curve::FindLength(curve, range, length) != 0)
    return std::nullopt;
  return length;
}

// The curve runs as the fin's present one does.
bool PutOnFin(Tag fin, Tag curve, double tolerance) {
  return ReplaceFinCurve(
      fin, curve, tolerance,
      {.reverse_to_fin_sense = true, .repair_vertices = true, .optimise_edge = true});
}

// A wrapper that leaves no curve behind but the one that it was made for, unless it is to be kept.
// That one is the fin's own curve, which must outlive the passes whatever the behaviour version:
// deleting it when a pass replaces it would leave the fin without a curve.
class ScratchSPCurve : public QD_SPCurve {
 public:
  explicit ScratchSPCurve(Tag spcurve) : QD_SPCurve(spcurve) { PreserveOriginal(); }
  ~ScratchSPCurve() override {
    if (!keep_working_ && working_tag_ != original_tag_)
      DropExceptions([&] { DeleteEntity(working_tag_); });
  }
};

}  // namespace

Self_Heal_SPCurve::Self_Heal_SPCurve(const SelfHealOptions& options)
    : Self_Heal_Curve(options, Make<self_heal_state_corrupt_spcurve>) {}

Tag Self_Heal_SPCurve::AskFin() const {
  Tag fin;
  Curve::AskFin(options_.geometry, fin);
  return fin;
}

bool Self_Heal_SPCurve::HandleFaultRecord(const Self_Heal_Fault& fault) {
  ScratchSPCurve wrapper(options_.geometry);
  return HealThroughWrapper(wrapper, fault.state());
}

bool Self_Heal_SPCurve::HealFaults(bool final_pass) {
  if (Self_Heal_Curve::HealFaults(final_pass)) return true;

  const Tag fin = AskFin();
  Tag surf, healed;
  Interval range;
  if (Fin::AskSurf(fin, surf) != 0 || surf == kNullTag ||
      FinIntervalOnCurve(fin, options_.geometry, range) != 0)
    return false;
  if (!FitBCurveForSPCurve(options_.geometry, range, surf, options_.tolerance, healed)) {
    ScratchSPCurve wrapper(options_.geometry);
    if (wrapper.HealSelfIntersection(options_.tolerance) != kHealChanged) return false;
    healed = wrapper.CreateSPCurve();
  }
  if (healed == kNullTag) return false;
  SetHealed(healed);
  return true;
}

bool Self_Heal_SPCurve::HealAndApply() {
  if (Self_Heal_Curve::HealAndApply()) return true;
  const Tag fin = AskFin();
  return fin != kNullTag && RebuildFinSPCurveFromEdge(fin, options_.tolerance, /*force=*/false);
}

bool Self_Heal_SPCurve::ApplyToModel() {
  if (healed_.empty() || !DropShortPieces()) return false;
  const Tag fin = AskFin();
  if (fin == kNullTag) return false;
  return healed_.size() == 1 ? PutOnFin(fin, healed_.front().geom, options_.tolerance)
                             : ApplyPiecesToFin(fin);
}

// Keeps the pieces that are longer than the tolerance or, when none is, the first made as long as
// the edge; the short ones are deleted. A piece that cannot be measured is neither kept nor
// deleted, and makes the answer false.
bool Self_Heal_SPCurve::DropShortPieces() {
  if (healed_.empty()) return true;
  bool all_measured = true;
  std::vector<HealedGeomRecord> long_pieces;
  std::vector<Tag> short_pieces;
  for (const HealedGeomRecord& piece : healed_) {
    const std::optional<double> length = WholeLength(piece.geom);
    if (!length) {
      all_measured = false;
    } else if (*length > options_.tolerance) {
      long_pieces.push_back(piece);
    } else {
      short_pieces.push_back(piece.geom);
    }
  }
  if (!long_pieces.empty()) {
    for (const Tag piece : short_pieces) Discard(piece);
    SetHealed(std::move(long_pieces));
  } else if (const Tag merged = MergeShortPiece(healed_.front().geom)) {
    for (const HealedGeomRecord& piece : healed_) Discard(piece.geom);
    SetHealed(merged);
  }
  return all_measured;
}

Tag Self_Heal_SPCurve::MergeShortPiece(Tag piece) const {
  Tag edge, surf, merged;
  double edge_length;
  const double length = WholeLength(piece).value_or(0);
  if (Fin::AskEdge(AskFin(), edge) != 0 || Edge::FindLength(edge, edge_length) != 0 ||
      std::min(edge_length, length) < kLinearResolution)
    return kNullTag;

  const double growth = edge_length / length - 1;
  // The B-curve is only the way to the SP-curve, and goes whether or not one is made.
  GeomTagGuard extended;
  const bool made =
      growth >= kLinearResolution &&
      Curve::MakeBCurveWhole(piece, options_.tolerance, extended.out()) == 0 &&
      ExtendBCurve(extended.tag(), 0, growth, /*smooth=*/true, QK_BCURVE_extend_by_ratio) == 0 &&
      AskSPCurveSurf(piece, surf) == 0 &&
      Curve::MakeSingleSpcurveWhole(extended.tag(), surf, /*same_sense=*/true, options_.tolerance,
                                    merged) == 0;
  return made ? merged : kNullTag;
}

bool Self_Heal_SPCurve::ApplyPiecesToFin(Tag fin) {
  Tag edge, surf, curve;
  bool curve_with_fin, fin_with_edge;
  if (Fin::AskEdge(fin, edge) != 0 || Fin::AskSurf(fin, surf) != 0 ||
      Fin::AskOrientedCurve(fin, curve, curve_with_fin) != 0 ||
      Fin::IsPositive(fin, fin_with_edge) != 0)
    return false;

  // The edge is split from its start, so where the curve runs against it the last piece comes
  // first. A split that fails part-way is undone and reported, so that the fin is then given a
  // curve made from its edge rather than kept with the faulty one.
  ScopedMark mark;
  const bool reversed = curve_with_fin != fin_with_edge;
  return mark.KeepIf(mark.made() &&
                     SplitEdgeAmong(edge, HealedPieces(reversed), [&](Tag part, Tag piece) {
                       return AttachPieceToEdgeFin(part, surf, piece);
                     }));
}

// The piece runs with the edge.
bool Self_Heal_SPCurve::AttachPieceToEdgeFin(Tag edge, Tag surf, Tag piece) const {
  std::vector<Tag> fins;
  Tag first_surf;
  if (Edge::AskFins(edge, fins) != 0 || fins.empty() || fins.size() > 2 ||
      Fin::AskSurf(fins.front(), first_surf) != 0 || first_surf == kNullTag)
    return false;
  const Tag fin = first_surf == surf ? fins.front() : fins.back();

  Tag curve;
  bool curve_with_fin, fin_with_edge;
  if (Fin::AskOrientedCurve(fin, curve, curve_with_fin) != 0 ||
      Fin::IsPositive(fin, fin_with_edge) != 0)
    return false;
  return (curve_with_fin == fin_with_edge || Curve::Reverse(piece) == 0) &&
         PutOnFin(fin, piece, options_.tolerance);
}

}  // namespace qmr
