// The faults that the kernel's geometry check finds in a curve of the edge, each repaired by what
// it is.
#include <algorithm>
#include <set>
#include <vector>

#include "core/algo/query/lengths.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/box.h"
#include "core/math/resolution.h"
#include "core/qd/curve/qd_spcurve.h"
#include "qk/errors.h"

namespace qmr {
namespace {

// Runs the kernel's geometry check on the curve in fault_ and sends each fault found to a repair
// chosen by its state. The repairs share fault_.entity_1: it is unwrapped from a trimmed curve to
// the spcurve beneath, and becomes the new curve once one is put in place, so later faults in the
// list act on the result of earlier repairs. Point removal and the precision steps run under a
// ScopedMark, which undoes them unless told to keep them. Untrimming goes through
// ReplaceTrimmedCurve, with the mode set by whether an edge, a fin or an edge's nominal geometry
// uses the curve.
inline constexpr int kMaxGeomFaults = 20;
// The first and the last precision that the stepwise repair tries.
inline constexpr double kFirstStepPrecision = 1e-6;
inline constexpr double kPrecisionStepFactor = 10.0;

// A point counts as outside only from 1e-11 beyond a side: with low.u at 0, u = -5e-12 is still
// inside and u = -2e-11 is out.
bool OutsideBox(const Vector2& uv, const UVBox& box) {
  return box.low.u - uv.u >= edgefix::kParameterResolution ||
         uv.u - box.high.u >= edgefix::kParameterResolution ||
         box.low.v - uv.v >= edgefix::kParameterResolution ||
         uv.v - box.high.v >= edgefix::kParameterResolution;
}

// The states that the edge check finds, each once.
std::set<int> EdgeFaultStates(Tag edge, const QKEdgeCheckOptions& options) {
  std::vector<CheckRecord> faults;
  ToQKApi::Edge::CheckWithOptions(edge, options, faults);
  std::set<int> states;
  // The set drops repeats, so a second fault of a state already present does not look new, and it
  // keeps the order that std::ranges::includes needs.
  for (const CheckRecord& fault : faults) states.insert(fault.state);
  return states;
}

}  // namespace

// Besides answering, this moves fault_.entity_1 from a trimmed curve to its basis when that is an
// spcurve. Callers must therefore run it before they read fault_.entity_1. When it returns false
// the fault is left as it was.
bool RemoveEdgeErrors::CurrentFaultOnSPCurve() {
  const QK_CLASS_t curve_class = edgefix::ClassOr(fault_.entity_1);
  if (curve_class == QK_CLASS_spcurve) return true;
  if (curve_class != QK_CLASS_trcurve) return false;
  Tag basis = kNullTag;
  Interval range;
  if (ToQKApi::AskTRCurve(fault_.entity_1, basis, range) != 0 ||
      edgefix::ClassOr(basis) != QK_CLASS_spcurve)
    return false;
  fault_.entity_1 = basis;
  return true;
}

bool RemoveEdgeErrors::FixGeometryCheckFaults() {
  std::vector<CheckRecord> faults;
  if (ToQKApi::Geom::Check(fault_.entity_1, faults, kMaxGeomFaults, false, false) != 0 ||
      faults.empty())
    return false;
  bool fixed = false;
  for (const CheckRecord& fault : faults) {
    switch (fault.state) {
      case QK_check_spcurve_outside:
        fixed = CurrentFaultOnSPCurve() && Succeeded(DropSPCurvePointsOutsideSurface());
        break;
      case QK_check_spcurve_not_g1:
      case QK_check_spcurve_not_g1_other:
        fixed = FixSPCurveFinDiscontinuity(QK_continuity_g1);
        break;
      case QK_check_spcurve_not_c1:
      case QK_check_spcurve_not_c1_other:
        fixed = FixSPCurveFinDiscontinuity(QK_continuity_c1);
        break;
      case QK_check_uv_curve_not_g1:
        fixed = CurrentFaultOnSPCurve() && Succeeded(HealSPCurve());
        break;
      case QK_check_bad_trim:
      case QK_check_bad_trim_other:
        fixed = UntrimCurveOnTopology();
        break;
      case QK_check_trim_not_closed:
        fixed = FixByEdgePrecisionSteps();
        break;
      default:
        break;  // The profiles of swept and spun surfaces are no business of an edge.
    }
  }
  bool open = true;
  // When fixed is still false, releases from 31.1.3 try to remove a closed edge as a short one,
  // which may take edge_ itself out of the model.
  if (!fixed && VersionFrom(31, 1, 3) && ToQKApi::Edge::HasFirstTypeToken3650(edge_, open) == 0 &&
      !open)
    fixed = RemoveShortEdge(edge_, kLinearResolution);
  return fixed;
}

bool RemoveEdgeErrors::FixSPCurveFinDiscontinuity(int level) {
  Tag fin = kNullTag;
  // The fin search reads fault_.entity_1 only after the unwrapping on its left has run; swapped,
  // it would search by the trimmed curve.
  return CurrentFaultOnSPCurve() && FindFinOfEdgeOnCurve(fault_.entity_1, edge_, fin) &&
         Succeeded(FixFinCurveDiscontinuity(fin, level));
}

bool RemoveEdgeErrors::FindFinOfEdgeOnCurve(Tag curve, Tag edge, Tag& fin) {
  std::vector<Tag> fins;
  ToQKApi::Curve::AskFins(curve, fins);
  for (const Tag candidate : fins) {
    Tag fin_edge = kNullTag;
    if (ToQKApi::Fin::AskEdge(candidate, fin_edge) == 0 && fin_edge == edge) {
      fin = candidate;
      return true;
    }
  }
  return false;
}

RepairOutcome RemoveEdgeErrors::DropSPCurvePointsOutsideSurface() {
  using enum RepairOutcome;
  const Tag curve = fault_.entity_1;
  Tag uv_curve = kNullTag, surf = kNullTag;
  QKBCurveFormHolder form;
  if (ToQKApi::AskSPCurve(curve, uv_curve, surf) != 0 ||
      ToQKApi::AskBCurveForm(uv_curve, form) != 0)
    return kKernelError;
  QD_SPCurve wrapper(curve);
  wrapper.PreserveOriginal();
  UVBox box;
  if (ToQKApi::Surf::AskUVBox(surf, box) != 0) box = {};

  RepairOutcome outcome = kUnchanged;
  for (int i = 0; i < form.n_vertices; ++i) {
    const double* vertex = form.vertices + i * form.vertex_dim;
    // In a rational form the last coordinate is the weight and the others are multiplied by it:
    // (1.0, 0.5, 0.5) stands for the point (2, 1). Undivided, it would be held against the box at
    // the wrong place.
    const double weight = form.is_rational ? vertex[form.vertex_dim - 1] : 1.0;
    const Vector2 uv(vertex[0] / weight, vertex[1] / weight);
    if (!OutsideBox(uv, box)) continue;
    wrapper.RemoveControlPointAt(uv);
    outcome = kImproved;
  }
  if (outcome == kUnchanged) return outcome;
  // Without a control vertex the curve runs elsewhere. Where it has left its edge, so that the edge
  // has faults it did not have, nothing was repaired and the old curve stays.
  const std::set<int> faults_before = EdgeFaultStates(edge_, check_options_);
  // Set before the new curve exists, so that each return short of Keep undoes both the curve and
  // its replacement on the topology.
  ScopedMark mark;
  const Tag made = wrapper.CreateSPCurve();
  if (!made) return kNotRepaired;
  outcome = ReplaceCurveOnTopology(curve, made, tolerance_, true, true, false);
  if (!Succeeded(outcome)) return outcome;
  // The states found now must all have been there before: {3, 7} turning into {7} is kept, {3, 7}
  // turning into {3, 9} is rolled back.
  if (!std::ranges::includes(faults_before, EdgeFaultStates(edge_, check_options_)))
    return kNotRepaired;
  mark.Keep();
  fault_.entity_1 = made;
  return outcome;
}

RepairOutcome RemoveEdgeErrors::HealSPCurve() {
  using enum RepairOutcome;
  if (!options_->remove_discontinuity) return kFailed;
  const Tag curve = fault_.entity_1;
  if (edgefix::ClassOr(curve) != QK_CLASS_spcurve) return kNotRepaired;
  const Tag healed = FirstHealedCurve(curve);
  if (!healed) return kNotRepaired;
  RepairOutcome outcome = ReplaceCurveOnTopology(curve, healed, tolerance_, true, true, false);
  if (!Succeeded(outcome)) {
    ToQKApi::Geom::DeleteIfOrphan(healed);
    return outcome;
  }
  fault_.entity_1 = healed;
  Tag uv_curve = kNullTag;
  int corners = 1;
  // A full repair is claimed only when the healed parameter curve has no G1 corner left; one that
  // remains, or a count that fails, lowers the outcome to kImproved.
  if (outcome == kRepaired &&
      (ToQKApi::AskSPCurveCurve(healed, uv_curve) != 0 ||
       ToQKApi::CountBCurveG1Discontinuities(uv_curve, corners) != 0 || corners > 0))
    outcome = kImproved;
  return outcome;
}

bool RemoveEdgeErrors::FixByEdgePrecisionSteps() {
  bool closed = false, tolerant = true;
  if (VersionFrom(30, 1, 4) && ToQKApi::Edge::HasFirstTypeToken3651(edge_, closed) == 0 && closed &&
      ToQKApi::Edge::IsTolerant(edge_, tolerant) == 0 && !tolerant) {
    double precision = kFirstStepPrecision;
    // A tolerance below the first step becomes the only step. With tolerance_ at 1e-3 the loop
    // tries 1e-6, 1e-5, 1e-4 and 1e-3; the slack of kLinearResolution keeps rounding in the
    // products from losing the last one.
    if (precision - tolerance_ > kLinearResolution) precision = tolerance_;
    for (; precision - tolerance_ <= kLinearResolution; precision *= kPrecisionStepFactor) {
      ScopedMark mark;
      if (!mark.made()) continue;
      int count = 0;
      // A step counts only when the edge then shows no check fault; otherwise the mark restores
      // the old precision before the next step.
      if (ToQKApi::Edge::SetPrecision(edge_, precision, false) == 0 &&
          ToQKApi::Edge::CountCheckFaults(edge_, false, count) == 0 && count == 0) {
        mark.Keep();
        return true;
      }
    }
  }
  return UntrimCurveOnTopology();
}

bool RemoveEdgeErrors::UntrimCurveOnTopology() {
  const Tag curve = fault_.entity_1;
  std::vector<Tag> edges;
  ToQKApi::Curve::AskEdges(curve, edges);
  if (edges.size() == 1) {
    const Tag edge = edges.front();
    bool untrimmed = false;
    ReplaceTrimmedCurve(0, edge);
    Tag now = kNullTag;
    bool same_sense = true;
    if (ToQKApi::Edge::AskOrientedCurve(edge, now, same_sense) == 0) {
      Interval range;
      const int code = ToQKApi::Edge::FindInterval(edge, range);
      if (code == 0 && same_sense && range.low - range.high >= edgefix::kParameterResolution) {
        // The interval runs backwards: the curve must run the other way.
        Tag reversed = kNullTag;
        if (ToQKApi::Curve::MakeReversed(now, reversed) == 0 && reversed) {
          untrimmed = AttachEdgeCurveUnchecked(edge, reversed, tolerance_, true) == 0;
          if (!untrimmed) ToQKApi::Geom::DeleteIfOrphan(reversed);
        }
      } else if (code == QK_ERROR_missing_geometry && VersionFrom(30, 1, 4)) {
        double gap = 0;
        if (EdgeVertexGap(edge, gap) == 0 && gap <= kLinearResolution) {
          ToQKApi::Edge::MergeVerticesAtEnd(edge, true, true, false, 0.0);
          untrimmed = true;
        }
      }
    }
    Tag vertices[2] = {kNullTag, kNullTag};
    // The vertices are asked for only now, because a merge above may have changed them. When both
    // ends are one vertex it is repaired once.
    ToQKApi::Edge::AskVertices(edge, vertices);
    if (vertices[0]) RepairEntityGeometry(vertices[0], tolerance_, false, true, false);
    if (vertices[1] && vertices[1] != vertices[0])
      RepairEntityGeometry(vertices[1], tolerance_, false, true, false);
    return untrimmed;
  }
  Tag fin = kNullTag;
  if (ToQKApi::Curve::AskFin(curve, fin) == 0 && fin) {
    const bool replaced = ReplaceTrimmedCurve(2, fin);
    return VersionFrom(29, 0) && replaced;
  }
  std::vector<Tag> nominal_of;
  if (CleansNominalGeometry() && ToQKApi::Curve::AskEdgesNmnl(curve, nominal_of) == 0 &&
      !nominal_of.empty())
    return ReplaceTrimmedCurve(1, nominal_of.front());
  return false;
}

}  // namespace qmr
