/*
 * Swaps the curve of an edge and the curves of its fins as one set: the old set comes off, the new
 * one goes on, and a failure on the way is undone by a mark or, under older behaviour, by
 * attaching the old set again. Attaching refuses to cover a curve that is already there, so the
 * detach has to come first. Fins and list entries are paired by position alone.
 */
#include "core/algo/replace/curve_set.h"

#include <algorithm>

#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A bare fin gives null.
int DetachFinCurve(Tag fin, EdgeCurveSet& detached) {
  Tag curve;
  Interval range;
  if (int code = Fin::AskCurve(fin, curve)) return code;
  if (curve != kNullTag) {
    if (int code = Fin::FindInterval(fin, range)) return code;
    if (int code = Topol::DetachGeom(fin, /*delete_geometry=*/false)) return code;
  }
  // A bare fin still gets an entry, so that entry i stays with fin i: three fins with only the
  // middle one bare give curve, null, curve.
  detached.fin_curves.push_back(curve);
  detached.fin_intervals.push_back(range);
  return QK_ERROR_none;
}

int AttachToBareEdge(Tag edge, Tag curve, bool attach_flag) {
  Tag present;
  if (int code = Edge::AskCurve(edge, present)) return code;
  return present != kNullTag ? kFailed : Edge::AttachCurve(edge, curve, attach_flag, attach_flag);
}

int AttachToBareFins(std::span<const Tag> fins, const EdgeCurveSet& curves) {
  // The shortest list sets the count. Four fins against two curves leave the last two fins as they
  // are.
  const size_t count =
      std::min({fins.size(), curves.fin_curves.size(), curves.fin_intervals.size()});
  for (size_t i = 0; i < count; ++i) {
    if (curves.fin_curves[i] == kNullTag) continue;
    Tag present;
    if (int code = Fin::AskCurve(fins[i], present)) return code;
    if (present != kNullTag) return kFailed;
    if (int code = Fin::AttachCurve(fins[i], curves.fin_curves[i], curves.fin_intervals[i],
                                    /*allow_kinks=*/true))
      return code;
  }
  return QK_ERROR_none;
}

// The new set may have taken some of them over.
void DeleteOldCurves(const EdgeCurveSet& old, const EdgeCurveSet& attached) {
  Geom::DeleteIfOrphan(old.curve);
  for (Tag curve : old.fin_curves) {
    // A fin curve named in the new set is spared even when that set has more entries than there
    // are fins, so that it was never attached.
    if (std::ranges::count(attached.fin_curves, curve) == 0) Geom::DeleteIfOrphan(curve);
  }
}

}  // namespace

int ReplaceEdgeAndFinCurves(Tag edge, const EdgeCurveSet& curves, double tolerance,
                            bool delete_old) {
  // A set of fin curves alone gives the vertices no edge curve to reach; asking them to reach a
  // null curve would refuse every such set.
  if (curves.curve != kNullTag && !FitEdgeVerticesToCurve(edge, curves.curve, tolerance))
    return kFailed;
  const ScopedGeometryChecksOff unchecked;
  const int version = BehaviourVersion();
  // Asked before the detach, after which every edge would look bare. The flag ends up false only
  // for an edge that had no curve, under behaviour from 32.0.1 on.
  bool was_bare;
  Edge::HasNoCurve(edge, was_bare);
  const bool attach_flag = !was_bare || !BehaviourFrom(32, 0, 1);
  const bool by_hand = !BehaviourFrom(32, 0, 7);

  ScopedMark mark({.wanted = !by_hand});
  EdgeCurveSet old;
  if (int code = DetachEdgeAndFinCurves(edge, old, version, by_hand)) return code;
  // When undoing by hand, the attach must first take off what it put on, or the old set would be
  // refused by an edge that is no longer bare.
  if (int code = AttachEdgeAndFinCurves(edge, curves, version, by_hand, attach_flag)) {
    if (by_hand)
      AttachEdgeAndFinCurves(edge, old, version, /*undo_on_failure=*/false, !BehaviourFrom(32, 0));
    return code;
  }
  if (delete_old) DeleteOldCurves(old, curves);
  mark.Keep();
  return QK_ERROR_none;
}

int DetachEdgeAndFinCurves(Tag edge, EdgeCurveSet& detached, int version, bool restore_on_failure) {
  detached = {};
  std::vector<Tag> fins;
  if (int code = Edge::AskFins(edge, fins)) return code;
  if (int code = Edge::AskCurve(edge, detached.curve)) return code;
  if (detached.curve != kNullTag) {
    if (int code = Topol::DetachGeom(edge, /*delete_geometry=*/false)) return code;
  }
  const bool bare_fins_pass = VersionAtLeast(version, Release(33, 1));
  // An exact edge stops here with its own curve detached and both lists empty, so attaching this
  // set again does not touch the fins.
  if (bool tolerant; !bare_fins_pass && Edge::IsTolerant(edge, tolerant) == 0 && !tolerant)
    return QK_ERROR_none;

  int result = QK_ERROR_none;
  for (Tag fin : fins) {
    const int code = DetachFinCurve(fin, detached);
    // The code is tested first: only a detach that succeeded is sure to have pushed the entry that
    // back() reads.
    if (code == 0 && (bare_fins_pass || detached.fin_curves.back() != kNullTag)) continue;
    if (restore_on_failure)
      AttachEdgeAndFinCurves(edge, detached, version, /*undo_on_failure=*/false,
                             /*attach_flag=*/true);
    result = code;
  }
  return result;
}

int AttachEdgeAndFinCurves(Tag edge, const EdgeCurveSet& curves, int version, bool undo_on_failure,
                           bool attach_flag) {
  std::vector<Tag> fins;
  if (int code = Edge::AskFins(edge, fins)) return code;
  if (curves.curve != kNullTag) {
    if (int code = AttachToBareEdge(edge, curves.curve, attach_flag)) return code;
  }
  const int code = AttachToBareFins(fins, curves);
  // Only a failure on the fins gets here. A refusal by the edge returns above, so a curve that the
  // edge already had is not taken off. The code returned is that of the attach, whatever the
  // undoing gives.
  if (EdgeCurveSet undone; code != 0 && undo_on_failure)
    DetachEdgeAndFinCurves(edge, undone, version, /*restore_on_failure=*/false);
  return code;
}

}  // namespace qmr
