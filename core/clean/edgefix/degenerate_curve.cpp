// Curves of an edge that are degenerate at a place, or as a whole.
#include <algorithm>
#include <set>

#include "core/algo/query/intervals.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/fin_curve.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/kernel/curve.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/resolution.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/curve/qd_spcurve.h"
#include "core/sew/merge/zip.h"

namespace qmr {
namespace {

// One side of a replacement: every attachment, some, none, or nothing to attach to.
RepairOutcome SideOutcome(int attached, int refused) {
  // Two attached and one refused give kImproved, none attached and three refused kFailed, and no
  // users at all kUnchanged.
  if (attached + refused == 0) return RepairOutcome::kUnchanged;
  if (refused == 0) return RepairOutcome::kRepaired;
  return attached > 0 ? RepairOutcome::kImproved : RepairOutcome::kFailed;
}

RepairOutcome CombinedOutcome(RepairOutcome edges, RepairOutcome fins) {
  using enum RepairOutcome;
  if (edges == kUnchanged && fins == kUnchanged) return kUnchanged;
  // A side without users does not count against the other: repaired edges and no fins make
  // kRepaired.
  if ((edges == kRepaired || edges == kUnchanged) && (fins == kRepaired || fins == kUnchanged))
    return kRepaired;
  if (edges == kImproved || fins == kImproved) return kImproved;
  return kFailed;
}

// The larger of the tolerance and the precision of the edge, which the new curve may need.
double AttachTolerance(Tag edge, double tolerance) {
  // An edge that gives no precision takes the tolerance as it is. With a tolerance of 1e-5 and a
  // precision of 4e-5 the result is 4e-5.
  double precision = 0;
  if (ToQKApi::Edge::AskPrecision(edge, precision) != 0) return tolerance;
  return std::max(tolerance, precision);
}

}  // namespace

// Moves the users of old_curve to new_curve and also settles who keeps which. If no user took the
// new curve it is deleted, so its tag may be dead when this returns. If some did and some refused,
// both curves stay, since both are in use.
RepairOutcome RemoveEdgeErrors::ReplaceCurveOnTopology(Tag old_curve, Tag new_curve,
                                                       double tolerance, bool on_fins,
                                                       bool on_edges, bool nominal) {
  int edges_attached = 0, edges_refused = 0, fins_attached = 0, fins_refused = 0;
  if (on_edges) {
    std::vector<Tag> edges;
    // With nominal set, the edges are those that have the curve as their nominal one.
    const int code = nominal ? ToQKApi::Curve::AskEdgesNmnl(old_curve, edges)
                             : ToQKApi::Curve::AskEdges(old_curve, edges);
    if (code == 0) {
      for (const Tag edge : edges) {
        const double precision = AttachTolerance(edge, tolerance);
        ++(AttachEdgeCurveUnchecked(edge, new_curve, precision, false) == 0 ? edges_attached
                                                                            : edges_refused);
      }
    }
  }
  if (on_fins) {
    std::vector<Tag> fins;
    if (ToQKApi::Curve::AskFins(old_curve, fins) == 0) {
      for (const Tag fin : fins) {
        // The fin takes the curve within the tube of its edge, whatever the tolerance.
        Interval range;
        // The order matters: the interval is found first, since the attachment needs it. One
        // shorter than the linear resolution, such as 0.4 to 0.4, is refused before the fin is
        // touched.
        const bool attached = FinIntervalOnCurve(fin, new_curve, range) == 0 &&
                              std::abs(range.low - range.high) >= kLinearResolution &&
                              AttachFinCurveUnchecked(fin, new_curve, range) == 0;
        ++(attached ? fins_attached : fins_refused);
      }
    }
  }

  const int attached = edges_attached + fins_attached, refused = edges_refused + fins_refused;
  if (attached > 0 && refused == 0) {
    QK_LOGICAL_t alive = QK_LOGICAL_false;
    // The old curve may have gone with its last user, so it is tested for being alive before it is
    // deleted.
    if (ToQKApi::IsEntity(old_curve, alive) == 0 && alive) ToQKApi::Geom::DeleteIfOrphan(old_curve);
  } else if (attached == 0) {
    ToQKApi::Geom::DeleteIfOrphan(new_curve);
  }
  return CombinedOutcome(SideOutcome(edges_attached, edges_refused),
                         SideOutcome(fins_attached, fins_refused));
}

// Looks for this fault itself, whatever fault_ holds. FixVertexSeparation takes its work from
// fault_, which is lent to it for the call and then restored.
bool RemoveEdgeErrors::FixVerticesRunTogether() {
  if (ToQKApi::Edge::CheckVertexSeparation(edge_, kLinearResolution) != QK_check_vertices_touch)
    return false;
  const CheckRecord saved = fault_;
  fault_ = {QK_check_vertices_touch, edge_, kNullTag, saved.position};
  const bool fixed = FixVertexSeparation(true);
  fault_ = saved;
  return fixed;
}

// First a repair suited to the class of the curve, then, if that fails, the removal of ring edges
// on a curve that is degenerate throughout.
bool RemoveEdgeErrors::FixDegenerateCurve() {
  QK_CLASS_t curve_class = QK_CLASS_null;
  if (ToQKApi::AskClass(fault_.entity_1, curve_class) == 0) {
    if (curve_class == QK_CLASS_trcurve) {
      Tag basis = kNullTag;
      Interval range;
      if (ToQKApi::AskTRCurve(fault_.entity_1, basis, range) == 0 && basis) {
        const CheckRecord saved = fault_;
        fault_.entity_1 = basis;
        // The basis gets the whole treatment, with the ring edges included. fault_ is restored
        // after it, so that the step at the end sees the trimmed curve again.
        const bool fixed = FixDegenerateCurve();
        fault_ = saved;
        if (fixed) return true;
      }
    } else if (curve_class == QK_CLASS_bcurve) {
      if (FixDegenerateBCurve()) return true;
    } else if (curve_class == QK_CLASS_spcurve) {
      // Tried in this order until one works: make the curve again, move its degenerate point
      // apart, or treat the vertices of the edge.
      if (RemakeSPCurve() || FixDegenerateSPCurve() || FixVerticesRunTogether()) return true;
    }
  }

  if (!VersionFrom(30, 1, 2)) return false;
  bool degenerate = false;
  std::set<Tag> edges;
  // degenerate starts as false, so an edge is removed just when the kernel has confirmed that the
  // whole curve is degenerate.
  if (ToQKApi::Curve::IsWhollyDegenerate(fault_.entity_1, degenerate) != 0 || !degenerate ||
      ToQKApi::Curve::AskEdgeSet(fault_.entity_1, edges) != 0)
    return false;
  bool removed = false;
  // The edges were collected beforehand, since a removal changes the topology. The call stands
  // before the || so that the others are still tried after one is gone.
  for (const Tag edge : edges) removed = RemoveDegenerateRingEdge(edge) || removed;
  return removed;
}

bool RemoveEdgeErrors::FixDegenerateBCurve() {
  const Tag curve = fault_.entity_1;
  QD_BCurve wrapper(curve);
  int users = 0;
  if (ToQKApi::Curve::CountEdges(curve, users) == 0 && users < 1) {
    // Nothing uses the curve, so nothing needs it.
    return ToQKApi::Geom::DeleteIfOrphan(curve), true;
  }
  // The control points are moved in the wrapper and a new curve is made from it. fault_.position
  // says where, so it must be the place of this fault.
  if (wrapper.SeparateControlPointsAt(fault_.position)) {
    const Tag healed = wrapper.CreateBCurve();
    if (healed) {
      if (Succeeded(ReplaceCurveOnTopology(curve, healed, tolerance_, true, true,
                                           CleansNominalGeometry())))
        return true;
      ToQKApi::Geom::DeleteIfOrphan(healed);
    }
  }
  // Reached when the points could not be separated, no curve came of it, or the topology did not
  // take it.
  return FixVerticesRunTogether();
}

// Reads the definition of the SP-curve and embeds it again, in the hope of one sound curve to put
// in its place.
bool RemoveEdgeErrors::RemakeSPCurve() {
  // The remake was unsound in the first releases of 13.0.
  if (version_ >= Release(13, 0) && version_ < Release(13, 1)) return false;
  const Tag curve = fault_.entity_1;
  QK_SPCURVE_sf_t form{};
  if (QK_SPCURVE_ask(curve, &form) != QK_ERROR_none) return false;
  std::vector<Tag> remade;
  if (ToQKApi::EmbedSPCurveForm(form, remade, true) != 0) return false;
  // One curve must stand in for the old one on all its edges and fins. If the embedding gives two
  // pieces, say, both are deleted and the old curve stays.
  if (remade.size() != 1) {
    for (const Tag spcurve : remade) ToQKApi::Geom::DeleteIfOrphan(spcurve);
    return false;
  }
  if (Succeeded(ReplaceCurveOnTopology(curve, remade.front(), tolerance_, true, true,
                                       CleansNominalGeometry()))) {
    ToQKApi::Geom::DeleteIfOrphan(curve);
    return true;
  }
  ToQKApi::Geom::DeleteIfOrphan(remade.front());
  return false;
}

// The fault is known as a point in space, but an SP-curve is defined in the parameters of its
// surface, so the point is first turned into a uv pair.
bool RemoveEdgeErrors::FixDegenerateSPCurve() {
  const Tag curve = fault_.entity_1;
  Tag surf = kNullTag;
  Vector2 uv;
  if (ToQKApi::AskSPCurveSurf(curve, surf) != 0 ||
      ToQKApi::Surf::ParameteriseVector(surf, fault_.position, uv) != 0)
    return false;
  QD_SPCurve wrapper(curve);
  // Asked for before the change, because the old curve is still needed: ReplaceCurveOnTopology
  // finds the edges and fins through it.
  wrapper.PreserveOriginal();
  if (!wrapper.SeparateDegeneratePoint(uv)) return false;
  const Tag healed = wrapper.CreateSPCurve();
  if (!healed) return false;
  if (Succeeded(
          ReplaceCurveOnTopology(curve, healed, tolerance_, true, true, CleansNominalGeometry())))
    return true;
  ToQKApi::Geom::DeleteIfOrphan(healed);
  return false;
}

// Zips up a closed edge that has a single fin. The conditions come first, and the edge is not
// touched unless they hold.
bool RemoveEdgeErrors::RemoveDegenerateRingEdge(Tag edge) {
  Tag fin = kNullTag, loop = kNullTag;
  bool positive = true, closed = false;
  int fins_in_loop = 0;
  // The loop must have another fin: with one alone, the next fin asked for below would be this
  // same fin.
  if (ToQKApi::Edge::AskOnlyFin(edge, fin, positive) != 0 || !fin ||
      ToQKApi::Edge::HasFirstTypeToken3651(edge, closed) != 0 || !closed ||
      ToQKApi::Fin::AskLoop(fin, loop) != 0 || ToQKApi::Loop::CountFins(loop, fins_in_loop) != 0 ||
      fins_in_loop < 2)
    return false;

  bool all_degenerate = false;
  // From 31.1.8, an edge whose curves are all degenerate is zipped without a look at its
  // surroundings.
  if (VersionFrom(31, 1, 8) && ToQKApi::Edge::AreAllCurvesDegenerate(edge, all_degenerate) == 0 &&
      all_degenerate)
    return ZipClosedEdge(edge, nullptr, true);

  // The starting values stand for refusal: same_face is true and on_surface false until the kernel
  // says otherwise.
  Tag next = kNullTag, next_edge = kNullTag, start = kNullTag, face = kNullTag;
  bool same_face = true, on_surface = false;
  // Otherwise the place has to account for the degenerate edge: its vertex lies where the surface
  // of the face is degenerate, as at the apex of a cone, and the next edge does not have the same
  // face on both sides.
  if (ToQKApi::Fin::AskNextInLoop(fin, next) != 0 || ToQKApi::Fin::AskEdge(next, next_edge) != 0 ||
      ToQKApi::Edge::HasSameFaceBothSides(next_edge, same_face) != 0 || same_face ||
      ToQKApi::Edge::AskEndVertex(edge, false, start) != 0 || !start ||
      ToQKApi::Loop::AskFace(loop, face) != 0 ||
      ToQKApi::Vertex::LiesOnSurfaceDegeneracy(start, face, on_surface) != 0 || !on_surface)
    return false;
  return ZipClosedEdge(edge, nullptr, true);
}

}  // namespace qmr
