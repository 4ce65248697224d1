/*
 * Decides, after a kernel refusal, whether changed edge data could make a second try succeed. One
 * path looks for faces bounded by the sides of their surface, where iso curves of the new surface
 * can serve as edge curves. The other looks for blamed edges that were offered degenerate curves
 * and takes those curves out of the offer. Both work from the status and the entities that the
 * kernel reported, and the second changes its argument even when it then answers no.
 */
#include "core/kernel/face/replace/fallbacks.h"

#include <algorithm>
#include <set>

#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/replace/replacement.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "qk/face_measures.h"

namespace qmr::ToQKApi::Face {
namespace {

// The surface must belong to this face alone, and the face must cover a plain parameter box that
// is compared with the box of the surface. Whatever cannot be asked counts as not filling.
bool FillsItsSurface(Tag face, Tag surf) {
  std::vector<Tag> users;
  UVBox surf_box, face_box;
  QK_LOGICAL_t is_box;
  if (Surf::AskFaces(surf, users) || users.size() > 1 || Surf::AskUVBox(surf, surf_box))
    return false;
  if (AskValue(face_box, QK_FACE_is_uvbox, face, &is_box) || !IsTrue(is_box)) return false;
  return UVBoxEqual(face_box, surf_box) || UVBoxStrictlyInside(surf_box, face_box);
}

bool HasGeometryFault(Tag surf) {
  // One fault is enough for the answer, so the check is limited to one. A check that fails counts
  // as no fault.
  int n_faults;
  return Geom::CountCheckFaults(surf, n_faults, /*max_faults=*/1) == QK_ERROR_none && n_faults > 0;
}

bool IsBoundedByItsSides(Tag face, int version) {
  Tag surf;
  QK_CLASS_t surf_class;
  if (AskSurfAndClass(face, surf, surf_class)) return false;
  // A blend qualifies whatever the version. B-surfaces and offsets do so from 32.0, and only if
  // the face fills them and they are faulty.
  if (surf_class == QK_CLASS_blendsf) return true;
  return VersionAtLeast(version, Release(32, 0)) &&
         (surf_class == QK_CLASS_bsurf || surf_class == QK_CLASS_offset) &&
         FillsItsSurface(face, surf) && HasGeometryFault(surf);
}

bool DropsDegenerateCurves() {
  // The table switches the behaviour off for one release only: 13.0.5 takes the 13.0.0 entry,
  // false, while 13.1.0 takes true.
  VersionedValueTable<bool> drops(BehaviourVersion(), true);
  drops.Add(false, 13, 0, 0);
  drops.Add(true, 13, 1, 0);
  return drops.SelectAtOrBefore().value;
}

// Takes away the first degenerate curve that is offered for the edge, if there is one.
bool DropDegenerateCurve(Tag edge, EdgeSection& section) {
  for (size_t i = 0; i < section.edges.size(); ++i) {
    if (section.edges[i] != edge || section.curves[i] == kNullTag) continue;
    // Only a curve that was checked and found good is passed over. One that cannot be checked is
    // taken out like a degenerate one.
    if (bool degenerate;
        Geom::HasDegenerateFault(section.curves[i], degenerate) == QK_ERROR_none && !degenerate)
      continue;
    // The entry stays and only its curve becomes null, which keeps the three arrays in step and
    // the tolerance in place.
    section.curves[i] = kNullTag;
    return true;
  }
  return false;
}

}  // namespace

bool ShouldRetryWithBoundaryCurves(int outcome, const QKReplaceSurfsResult& result, Tag face,
                                   Tag surf, int version, bool& allow_u, bool& allow_v) {
  // These values stand when the outcome is faulty faces, since the edges are not examined then:
  // only sides of constant v are used. Otherwise reported edges may raise allow_u as well, while
  // allow_v is true already.
  allow_u = false;
  allow_v = true;
  if (bool is_bsurf;
      Surf::IsBSurf(surf, is_bsurf) || !is_bsurf || !IsBoundedByItsSides(face, version))
    return false;
  return outcome == kFaultyFaces || ReportedEdgesOnSurfBoundary(face, result, allow_u, allow_v);
}

bool ReportedEdgesOnSurfBoundary(Tag face, const QKReplaceSurfsResult& result, bool& allow_u,
                                 bool& allow_v) {
  const bool blames_edges =
      result.status == QK_local_no_edge_curve || result.status == QK_local_bad_edge_data;
  // The count is tested because all_of is true for an empty list, and a refusal that names no edge
  // must not pass.
  return blames_edges && result.n_topols > 0 &&
         std::ranges::all_of(ReportedBy(result), [&](Tag edge) {
           if (bool is_edge; Edge::IsEdge(edge, is_edge) || !is_edge) return false;
           const BoundarySide along = FindBoundarySide(face, edge);
           // Flags are only raised here, so they add to what the caller set. They may stay raised
           // even if a later edge makes the answer no.
           allow_u |= along.HasConstantU();
           allow_v |= along.HasConstantV();
           return along.HasConstantU() || along.HasConstantV();
         });
}

bool AllReportedEdgeCurvesDegenerate(int outcome, const QKReplaceSurfsResult& result,
                                     EdgeSection& offered) {
  if (IsKernelCode(outcome) || !DropsDegenerateCurves() || result.status != QK_local_bad_edge_data)
    return false;
  // The set removes repeats. An edge reported twice would fail the second time, because its curve
  // has already been taken out.
  const std::set<Tag> blamed(ReportedBy(result).begin(), ReportedBy(result).end());
  return !blamed.empty() &&
         std::ranges::all_of(blamed, [&](Tag edge) { return DropDegenerateCurve(edge, offered); });
}

}  // namespace qmr::ToQKApi::Face
