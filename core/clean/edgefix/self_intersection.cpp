// A curve of the edge that crosses itself: the library's healers first, then the nested geometry
// heal, and last the kernel's own repair, which may split the edge into several.
#include "core/algo/curve/curve_fitting.h"
#include "core/algo/query/intervals.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/fin_curve.h"
#include "core/algo/replace/fin_spcurve.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/algo/surface/surface_queries.h"
#include "core/algo/topology/imprint_point.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/errors.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/curve.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/memory.h"
#include "core/math/resolution.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/curve/qd_spcurve.h"
#include "core/qd/heal/pass_drivers.h"
#include "core/qd/qd_edge.h"
#include "qk/geom_faults.h"

namespace qmr {
namespace {

// Tries ever stronger ways to rid the faulty edge of a crossing in its curve. FixSelfIntersection
// picks a healer by the class of fault_.entity_1: a B-curve is healed through the edge, an
// SP-curve through its fin or its edge. SP-curves then go on to SplitAndHealSelfIntersection,
// which may settle the matter, and whatever is still open ends in FixSelfIntersectionByKernel.
// Each later stage checks the edge afresh and does not rely on what an earlier one reported.
// Curves made on the way belong to this code until an edge or fin takes them, and the ones left
// over are deleted as orphans.
inline constexpr int kMaxGeomFaults = 20;
// The kernel's repair may move the curve by this much of the tolerance.
inline constexpr double kFixToleranceFraction = 0.1;

// The basis of a trimmed curve, which is what the edge's geometry really is.
Tag Untrimmed(Tag curve) {
  // A curve of another class comes back as it is. Null means that the basis could not be asked, so
  // callers test for it.
  if (edgefix::ClassOr(curve) != QK_CLASS_trcurve) return curve;
  Tag basis = kNullTag;
  Interval range;
  if (ToQKApi::AskTRCurve(curve, basis, range) != 0) return kNullTag;
  return basis;
}

// Puts a new curve on the edge, or with a fin on that fin over its interval on the curve, and then
// optimises the edge. The curve runs as the target's old one did where `same_sense` is set. False,
// with the curve deleted, on failure.
bool AttachHealed(Tag edge, Tag fin, Tag curve, bool same_sense, double tolerance) {
  // The checks stay off until the function returns, so this covers the reversal as well as both
  // kinds of attachment.
  ScopedGeometryChecksOff checks_off;
  // A new curve that runs against the old one is swapped for a reversed copy. The curve passed in
  // is given up before the copy is tested, so a failed reversal leaves nothing more to delete, and
  // the caller must not use its tag again.
  if (!same_sense) {
    Tag reversed = kNullTag;
    ToQKApi::Curve::MakeReversed(curve, reversed);
    ToQKApi::Geom::DeleteIfOrphan(curve);
    if (!(curve = reversed)) return false;
  }
  if (!fin) {
    if (AttachEdgeCurveUnchecked(edge, curve, tolerance, true) == 0) return true;
    ToQKApi::Geom::DeleteIfOrphan(curve);
    return false;
  }
  Interval range;
  // The new curve need not share the old one's parameters, so the fin's interval has to be found
  // on the new curve before it can be attached.
  if (FinIntervalOnCurve(fin, curve, range) == 0 &&
      AttachFinCurveUnchecked(fin, curve, range) == 0) {
    ToQKApi::Edge::Optimise(edge, tolerance, true);
    DebugTrace(1, "Replaced fin %d", fin);
    return true;
  }
  ToQKApi::Geom::DeleteIfOrphan(curve);
  return false;
}

// A failed check gives -1, which callers can tell from a clean edge: a test for == 0 does not take
// it for clean, and a test for > 0 does not take it for a fault.
int CountEdgeFaults(Tag edge, const QKEdgeCheckOptions& options) {
  int count = 0;
  if (ToQKApi::Edge::CountFaults(edge, options, count) != 0) return -1;
  return count;
}

// The first of the edge's curves, its own or a fin's, that the kernel finds crossing itself.
bool FindSelfIntersectingCurve(Tag edge, Tag& curve, QK_CURVE_self_ints_t& found) {
  const auto crosses = [&](Tag candidate) {
    if (!candidate) return false;
    QK_CURVE_self_ints_t self_ints{};
    const QK_CURVE_find_self_int_o_t options = {1};
    if (QK_CURVE_find_self_int(candidate, &options, &self_ints) != QK_ERROR_none) {
      DebugTrace(1, "failed to find SX: %d\n", candidate);
      return false;
    }
    if (self_ints.n_self_ints < 1) {
      DebugTrace(1, "no self-intersections\n");
      ToQKApi::Curve::FreeSelfInts(&self_ints);
      return false;
    }
    // The record of crossings now belongs to the caller, which hands it to the kernel's repair and
    // then frees it. Where nothing crosses, it has been freed above.
    found = self_ints;
    curve = candidate;
    return true;
  };
  Tag own = kNullTag;
  ToQKApi::Edge::AskCurveOrFinCurve(edge, own);
  // The search gets the basis without the trimmed range, and the same basis is what the repair
  // later works on.
  own = Untrimmed(own);
  DebugTrace(1, "attempt fix on %d , %d\n", edge, own);
  if (crosses(own)) return true;
  // The fins come into play only if the first curve is null, could not be searched or has no
  // crossing. The first fin curve that crosses ends the search.
  std::vector<Tag> fins;
  ToQKApi::Edge::AskFins(edge, fins);
  for (const Tag fin : fins) {
    Tag fin_curve = kNullTag;
    ToQKApi::Fin::AskCurve(fin, fin_curve);
    fin_curve = Untrimmed(fin_curve);
    DebugTrace(1, "    try fin curve %d\n", fin_curve);
    if (crosses(fin_curve)) return true;
  }
  return false;
}

}  // namespace

bool RemoveEdgeErrors::FixSelfIntersection() {
  const double plain = PlainTolerance();
  QK_CLASS_t curve_class = edgefix::ClassOr(fault_.entity_1);
  // The basis is written into the fault itself, so that SplitAndHealSelfIntersection sees it too.
  // If no basis is found the class stays trimmed, neither healer below runs, and the kernel's
  // repair is next.
  if (curve_class == QK_CLASS_trcurve) {
    Tag basis = kNullTag;
    Interval range;
    if (ToQKApi::AskTRCurve(fault_.entity_1, basis, range) == 0 && basis) {
      fault_.entity_1 = basis;
      curve_class = edgefix::ClassOr(basis);
    }
  }

  if (curve_class == QK_CLASS_bcurve) {
    Tag curve = kNullTag;
    bool same_sense = true;
    // The curve to heal is asked from the edge, together with its sense, which AttachHealed needs
    // to lay the result the same way round as the old curve.
    ToQKApi::Edge::AskOrientedCurve(edge_, curve, same_sense);
    if (curve) {
      QD_BCurve wrapper(curve);
      HealChoices choices{.remove_discontinuity = options_->remove_discontinuity != 0,
                          .remove_self_intersections = options_->remove_self_intersections != 0,
                          .make_periodic = options_->remove_discontinuity != 0,
                          .angular_tolerance = options_->angular_tolerance,
                          .tolerance = plain};
      int healed = HealBCurveGeom(wrapper, choices);
      // A result of 0 means healed. The second attempt uses the same wrapper at half the repair
      // tolerance, so a repair tolerance of 1e-4 heals at 5e-5.
      if (healed != 0 && options_->use_repair_tolerance) {
        choices.tolerance = options_->repair_tolerance * 0.5;
        healed = HealBCurveGeom(wrapper, choices);
      }
      if (healed == 0) {
        if (const Tag made = wrapper.CreateBCurve())
          AttachHealed(edge_, kNullTag, made, same_sense, tolerance_);
      }
    }
  } else if (curve_class == QK_CLASS_spcurve) {
    const Tag curve = fault_.entity_1;
    Tag fin = kNullTag, target_edge = kNullTag;
    bool same_sense = true;
    // The sense must come from whatever carries the curve. That is the fin if there is one, and
    // from 31.1.3 on also the edge, provided that this very curve is the one it uses. With
    // neither, healing is skipped and the split below is tried.
    ToQKApi::Curve::AskFin(curve, fin);
    if (fin) {
      Tag fin_curve = kNullTag;
      ToQKApi::Fin::AskOrientedCurve(fin, fin_curve, same_sense);
    } else if (VersionFrom(31, 1, 3)) {
      Tag own = kNullTag, oriented = kNullTag;
      if (ToQKApi::Edge::AskCurveOrFinCurve(edge_, own) == 0 && own == curve) {
        target_edge = edge_;
        ToQKApi::Edge::AskOrientedCurve(edge_, oriented, same_sense);
      }
    }
    if (fin || target_edge) {
      QD_SPCurve wrapper(curve);
      // The original has to outlive the healing, because it is checked for faults, and perhaps
      // refitted from, once the wrapper has failed.
      wrapper.PreserveOriginal();
      const auto drop_working = [&] {
        // The wrapper's working curve is the caller's; it goes unless it is the original.
        if (const Tag working = wrapper.working_tag(); working && working != curve)
          ToQKApi::Geom::DeleteIfOrphan(working);
      };
      wrapper.Rebuild();
      int crossing = wrapper.HealSelfIntersection(plain);
      bool try_repair_tolerance = false;
      // A removed crossing counts only if the curve can be rebuilt from it. When the rebuild
      // fails, the result is taken back and the data loaded again. If the load works, the two
      // heals below still run; if it fails too, they are skipped and only the repair tolerance is
      // left.
      if (crossing == kHealChanged && !wrapper.Rebuild()) {
        crossing = kNotHealed;
        try_repair_tolerance = !wrapper.LoadData();
      }
      bool healed = false;
      if (!try_repair_tolerance) {
        // Both heals run whatever the crossing step gave, as each may change the curve. One change
        // among the three is enough to call it healed.
        const int approximated = wrapper.HealByApproximation(plain);
        const int knots = wrapper.HealKnots(plain);
        healed = crossing == kHealChanged || knots == kHealChanged || approximated == kHealChanged;
      }
      // The last heal goes after crossings alone, with discontinuities and periodicity left as
      // they are.
      if (!healed && options_->use_repair_tolerance) {
        healed = HealSPCurveGeom(wrapper, {.remove_discontinuity = false,
                                           .remove_self_intersections = true,
                                           .make_periodic = false,
                                           .angular_tolerance = options_->angular_tolerance,
                                           .tolerance = options_->repair_tolerance * 0.5}) == 0;
      }
      // A healed wrapper that yields no curve is treated like one that was not healed.
      Tag made = healed ? wrapper.CreateSPCurve() : kNullTag;
      drop_working();
      if (made) {
        AttachHealed(edge_, fin, made, same_sense, tolerance_);
      } else {
        int faults = 0;
        if (ToQKApi::Geom::CountCheckFaults(curve, faults, kMaxGeomFaults) == 0 && faults > 0 &&
            fin) {
          // Not healed, yet faulty: refit the fin on its face's surface.
          Tag face = kNullTag, surf = kNullTag, refit = kNullTag;
          Interval range;
          // Each step needs the answer of the one before: the fin gives the face, the face its
          // surface, and the fit needs both surface and interval. A break in this chain, or a
          // refit that cannot be attached, leads to rebuilding the fin's curve from the edge.
          const bool fitted = ToQKApi::Fin::AskFace(fin, face) == 0 &&
                              ToQKApi::Face::AskSurf(face, surf) == 0 &&
                              FinIntervalOnCurve(fin, curve, range) == 0 &&
                              FitBCurveForSPCurve(curve, range, surf, tolerance_, refit);
          // A fit that found nothing to change leaves the fin as it is.
          if (!fitted || (refit && !AttachHealed(edge_, fin, refit, same_sense, tolerance_)))
            RebuildFinSPCurveFromEdge(fin, tolerance_, false);
        }
      }
    }
  }

  // The SP-curve work ends with the edge split where it crosses, and the curve healed whole.
  if (curve_class == QK_CLASS_spcurve) {
    // An empty answer means undecided, and lets the kernel's repair have its turn.
    if (std::optional<bool> answer = SplitAndHealSelfIntersection()) return *answer;
  }
  return FixSelfIntersectionByKernel();
}

std::optional<bool> RemoveEdgeErrors::SplitAndHealSelfIntersection() {
  QKTrackResult split{};
  // The track records are freed at once because nothing reads them. Whether the split helped is
  // judged by the fault count that follows.
  if (QD_Edge(edge_, tolerance_).SplitAtSelfIntersection(split) == 0 && split.n_track_records > 0)
    QK_TOPOL_track_r_f(&split);
  if (CountEdgeFaults(edge_, check_options_) == 0) return true;

  // Starts false, so a failed ask counts as not a curve. Such a fault ends here when surfaces may
  // not be modified, and goes to the kernel otherwise.
  bool is_curve = false;
  ToQKApi::IsCurve(fault_.entity_1, is_curve);
  if (!is_curve) {
    if (options_->suppress_surf_modification) return false;
    return std::nullopt;
  }

  Tag curve = Untrimmed(fault_.entity_1);
  if (!curve) return false;
  Tag fin = kNullTag;
  // Owns the cut-out curve, if one is made, until the nested heal has read it.
  GeomTagGuard temporary;
  if (edgefix::ClassOr(curve) == QK_CLASS_spcurve && ToQKApi::Curve::AskFin(curve, fin) == 0 &&
      fin) {
    // One differing end is enough for a cut. With the fin on 0 to 1 of a curve that runs 0 to 2,
    // the high ends differ by 1 and only 0 to 1 is healed; with equal intervals the curve is
    // healed whole.
    Interval fin_range, curve_range;
    if (ToQKApi::Fin::FindInterval(fin, fin_range) == 0 &&
        ToQKApi::Curve::AskInterval(curve, curve_range) == 0 &&
        (std::abs(fin_range.low - curve_range.low) >= kLinearResolution ||
         std::abs(fin_range.high - curve_range.high) >= kLinearResolution)) {
      // Heal only the stretch that the fin uses.
      Tag surf = kNullTag;
      // If the cut fails, curve still names the full curve, and that is healed instead.
      if (ToQKApi::AskSPCurveSurf(curve, surf) == 0 &&
          ToQKApi::Curve::MakeSingleSpcurve(curve, fin_range, surf, false, PlainTolerance(),
                                            temporary.out()) == 0 &&
          temporary)
        curve = temporary.tag();
    }
  }

  std::vector<Tag> healed = HealCurveByNestedOperation(curve);
  // Must follow the heal, since curve may be the very tag that this lets go.
  temporary.Reset();
  // Only a single curve can stand in for the old one. With none or several, the results are
  // deleted, as nothing uses them yet.
  if (healed.size() != 1) {
    ToQKApi::DeleteEntities(healed);
    return false;
  }
  const Tag made = healed.front();
  std::vector<Tag> edges;
  // The edges are asked from the fault's curve, because curve may by now name a cut-out that no
  // edge uses.
  ToQKApi::Curve::AskEdges(fault_.entity_1, edges);
  int code = 0;
  for (const Tag edge : edges) code = AttachEdgeCurveUnchecked(edge, made, PlainTolerance(), true);
  if (fin) {
    Interval range;
    ToQKApi::Curve::AskInterval(made, range);
    code = AttachFinCurveUnchecked(fin, made, range);
  }
  ToQKApi::Geom::DeleteIfOrphan(made);
  return code == 0;
}

bool RemoveEdgeErrors::FixSelfIntersectionByKernel() {
  std::vector<CheckRecord> faults;
  ToQKApi::Edge::CheckWithOptions(edge_, check_options_, faults);
  if (faults.empty()) {
    DebugTrace(1, "We have no faults left return true for clean_report purposes.\n");
    return true;
  }
  DebugTrace(1, "We created %d new faults so adding them to the list of ones we need to fix\n",
             faults.size());
  // The faults join the list to be dealt with later, so a true result below can mean that they
  // were handed on, not that the edge is clean.
  report_faults_.insert(report_faults_.end(), faults.begin(), faults.end());
  const bool crosses = std::ranges::any_of(
      faults, [](const CheckRecord& fault) { return fault.state == QK_check_self_intersecting; });
  if (!crosses || !options_->remove_self_intersections) return true;

  Tag curve = kNullTag;
  QK_CURVE_self_ints_t self_ints{};
  if (!FindSelfIntersectingCurve(edge_, curve, self_ints)) return false;
  QK_CURVE_fix_self_int_o_t options = {2,
                                       QK_fix_reshape,
                                       QK_LOGICAL_false,
                                       PlainTolerance() * kFixToleranceFraction,
                                       QK_LOGICAL_false,
                                       0.0,
                                       QK_update_curve_self_int};
  SetVersionedCurveSelfIntOptions(options);
  QK_CURVE_fix_self_int_r_t fixed{};
  const int code = QK_CURVE_fix_self_int(curve, &self_ints, &options, &fixed);
  // Freed before the code is tested, so that success and failure both release it.
  ToQKApi::Curve::FreeSelfInts(&self_ints);
  if (code != QK_ERROR_none) {
    DebugTrace(1, "failed to fix SX %d\n", curve);
    DebugTrace(1, "return false for fixing a self X for clean_report");
    return false;
  }
  // An incomplete repair lowers the answer to false, but its pieces are still put on the edge.
  bool ok = fixed.completeness == QK_fix_all_removed;
  if (!ok) DebugTrace(1, "    Not complete\n");

  // One edge for each piece, in the kernel's order.
  Tag edge = edge_;
  // With three pieces there are two splits: the first edge takes piece 0, the edge split off it
  // takes piece 1, and the remainder of that one takes piece 2 without a split.
  for (int i = 0; i < fixed.n_curves; ++i) {
    const Tag piece = fixed.curves[i];
    if (CountGeomCheckFaults(piece) > 0) {
      ok = false;
      DebugTrace(1, "returned curve is still sx\n");
    }
    Tag next = kNullTag;
    // The edge is split at the end of the piece before it receives that piece, so the rest of it
    // is free for the next one. A failed split stops the loop, as there is then no edge for the
    // pieces that follow.
    if (i + 1 < fixed.n_curves) {
      Interval range;
      Vector3 end;
      Tag new_vertex = kNullTag;
      if (ToQKApi::Curve::AskInterval(piece, range) != 0 ||
          ToQKApi::Curve::Eval(piece, range.high, end) != 0 ||
          CreateAndImprintPoint(edge, end, new_vertex, next) != 0) {
        ok = false;
        DebugTrace(1, "failed to split edge\n");
        break;
      }
    }
    if (AttachEdgeCurveUnchecked(edge, piece, tolerance_, true) == 0) {
      DebugTrace(1, "replaced edge curve success\n");
      if (CountEdgeFaults(edge, check_options_) > 0) {
        ok = false;
        DebugTrace(1, "...but still invalid\n");
      }
    } else {
      ok = false;
    }
    edge = next;
  }
  // The pieces that no edge took, after a failed split or attachment.
  for (int i = 0; i < fixed.n_curves; ++i) ToQKApi::Geom::DeleteIfOrphan(fixed.curves[i]);
  // Has to come after the loop above, which still reads the curves from this record.
  QK_CURVE_fix_self_int_r_f(&fixed);
  return ok;
}

}  // namespace qmr
