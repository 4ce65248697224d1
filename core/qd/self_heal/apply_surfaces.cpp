// Putting healed surfaces on faces.
#include <set>

#include "core/algo/replace/face_surface.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/algo/sampling/deviation.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/features/slivers/sliver_face_finder.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/qd/qd_face.h"
#include "core/qd/self_heal/surface_healers.h"
#include "core/simplify/surface_sense.h"
#include "qk/spline_edit.h"

namespace qmr {
namespace {

using namespace ToQKApi;

bool HasSoundSurface(Tag face) {
  Tag surf;
  return Face::AskSurf(face, surf) == 0 && GeomPassesCheck(surf);
}

bool RemoveIfSliver(Tag face, double width, int version) {
  if (!QD_Face(face).IsSliverAt(width)) return false;
  SliverFaceFinder finder(std::vector{face}, width, version);
  return finder.RemoveSliverFace(face, width) == 0;
}

// The sense in which the face must lie on the surface in order to face as it does now. None when
// that cannot be told.
std::optional<bool> SenseOn(Tag surf, Tag face) {
  UVBox box;
  Tag old_surf;
  bool sense, same;
  if (Face::FindUvBox(face, box) != 0 || Face::AskOrientedSurfSense(face, old_surf, sense) != 0 ||
      !IsSameSurfSense(surf, old_surf, box.Centre(), same))
    return std::nullopt;
  return sense == same;
}

void MarkFaceAndNeighboursForCheck(Tag face) {
  std::set<Tag> faces;
  Face::AskEdgeNeighbourFaceSet(face, faces);
  faces.insert(face);
  AddCleanReportEntities(faces);
}

// At u low, v low, u high and v high; all null when they cannot be made.
std::array<GeomTagGuard, 4> BoundaryCurvesOf(Tag surf) {
  Tag curves[4] = {};
  Surf::MakeBoundaryCurves(surf, curves);
  return {GeomTagGuard(curves[0]), GeomTagGuard(curves[1]), GeomTagGuard(curves[2]),
          GeomTagGuard(curves[3])};
}

bool IsCollapsed(Tag surf, double tolerance) {
  const auto sides = BoundaryCurvesOf(surf);
  const auto apart = [&](int side) {
    double distance;
    return Geom::FindRange(sides[side].tag(), sides[side + 2].tag(), distance) == 0 &&
           distance >= tolerance;
  };
  return !apart(0) || !apart(1);
}

}  // namespace

bool Self_Heal_Surf::ApplyToModel() {
  // Kept whatever happens: the steps undo their own failures, and what the others did stays.
  ScopedMark mark;
  if (!mark.made()) return false;
  mark.Keep();
  if (healed_.empty()) return false;
  if (healed_.front().geom == options_.geometry) return true;

  std::vector<Tag> faces;
  if (Surf::AskFaces(options_.geometry, faces) != 0 || faces.empty()) return false;
  if (faces.size() > 1) return ApplyToSeveralFaces(faces);
  const Tag face = faces.front();
  if (!ApplyToFace(face)) return false;
  if (HasSoundSurface(face)) return true;

  // One more chance, with a surface fitted to the face itself. It stands for the whole repair:
  // the surface that the face refused is left to the healer, which deletes it if nothing took it.
  Tag fitted = kNullTag;
  if (Face::FitBSurfToFacets(face, options_.tolerance, fitted, options_.version) != 0 ||
      fitted == kNullTag)
    return true;
  SetHealed({HealedGeomRecord{.geom = fitted, .no_recheck = true}});
  return ApplyToFace(face);
}

bool Self_Heal_Surf::ApplyToFace(Tag face) {
  return healed_.size() == 1 ? ApplySurfaceToFace(healed_.front(), face) : ApplyToOneFace(face);
}

bool Self_Heal_Surf::ApplyToSeveralFaces(std::span<const Tag> faces) {
  // Faces whose body cannot be asked are not worked on.
  if (Tag body; Face::AskBody(faces.front(), body) != 0) return false;
  // The sense that a repair gives is that for the first face; another may lie the other way.
  const auto sense_of = [](Tag face) {
    QK_LOGICAL_t sense;
    return Face::AskSense(face, sense) == 0 && IsTrue(sense);
  };
  const bool first_sense = sense_of(faces.front());

  std::vector<Tag> kept(faces.begin(), faces.end());
  std::erase_if(kept, [&](Tag face) {
    return RemoveIfSliver(face, 2 * options_.tolerance, options_.version);
  });

  const size_t n_applied = std::ranges::count_if(kept, [&](Tag face) {
    if (healed_.size() != 1) return ApplyToOneFace(face);
    HealedGeomRecord record = healed_.front();
    if (record.face_sense && sense_of(face) != first_sense) record.face_sense = !*record.face_sense;
    return ApplySurfaceToFace(record, face);
  });
  // Older releases answer the other way round.
  return VersionAtLeast330101(options_.version) ? n_applied == kept.size() : n_applied == 0;
}

bool Self_Heal_Surf::ApplyToOneFace(Tag face) {
  DropCollapsedSurfaces();
  if (healed_.empty()) return false;
  if (healed_.size() == 1) return ExtendAndApplyToFace(healed_.front(), face);

  int n_shared, n_edges;
  if (Face::CountEdgesWithoutTypeToken(face, n_shared) != 0 ||
      Face::CountEdges(face, n_edges) != 0 || n_edges == 0)
    return false;
  return (n_shared == n_edges && ReplaceFaceBySheets(face)) || ApplyPatchesToFace(face);
}

void Self_Heal_Surf::DropCollapsedSurfaces() {
  std::erase_if(healed_, [&](const HealedGeomRecord& record) {
    if (!IsCollapsed(record.geom, options_.tolerance)) return false;
    Discard(record.geom);
    return true;
  });
}

bool Self_Heal_Surf::ExtendAndApplyToFace(const HealedGeomRecord& record, Tag face) {
  constexpr double kMargin = 0.1;
  int status = QK_SURF_extend_ok;
  Surf::Extend(record.geom, QK_extension_smooth, kMargin, kMargin, kMargin, kMargin, status);
  return status != QK_SURF_extend_failed && ApplySurfaceToFace(record, face);
}

bool Self_Heal_Surf::ApplySurfaceToFace(const HealedGeomRecord& record, Tag face) {
  const Tag surf = record.geom;
  if (surf == kNullTag) return false;
  if (const std::optional<bool> sense =
          record.face_sense ? record.face_sense : SenseOn(surf, face)) {
    int code = 0;
    const bool replaced = ReplaceFaceSurface(face, surf, options_.tolerance, code, *sense,
                                             {.tolerate_faulty_faces = true});
    if (code != 0) MarkFaceAndNeighboursForCheck(face);
    if (replaced) return true;
  }
  if (options_.force_replace &&
      ReplaceFaceSurfacesUnchecked({&face, 1}, {&surf, 1}, {}, /*delete_old=*/false) == 0)
    return true;
  // Only a surface that no face has taken is deleted: one surface may go on several faces, and
  // those that took it before this one refused it must keep it.
  Discard(surf);
  return false;
}

// ---- Several patches for one face ----

// Cuts one patch's part after another off the face, and gives what is left to the last.
bool Self_Heal_Surf::ApplyPatchesToFace(Tag face) {
  ScopedMark mark;
  if (!mark.made()) return false;
  for (const HealedGeomRecord& patch : std::span(healed_).first(healed_.size() - 1)) {
    std::vector<Tag> new_edges, candidates;
    if (!ImprintPatchBoundary(patch.geom, face, new_edges, candidates)) return false;
    std::erase(candidates, face);
    if (candidates.empty()) continue;

    candidates.push_back(face);
    const Tag chosen = ChoosePatchFace(patch.geom, candidates, new_edges);
    if (chosen == kNullTag || !ExtendAndApplyToFace(patch, chosen)) return false;
    if (chosen == face) face = candidates.front();
  }
  return mark.KeepIf(ExtendAndApplyToFace(healed_.back(), face));
}

bool Self_Heal_Surf::ImprintPatchBoundary(Tag patch, Tag face, std::vector<Tag>& new_edges,
                                          std::vector<Tag>& new_faces) const {
  std::vector<GeomTagGuard> held;
  std::vector<Tag> curves;
  for (const GeomTagGuard& side : BoundaryCurvesOf(patch)) {
    if (IsCurveOnFaceEdge(face, side.tag())) continue;
    // A side that cannot be made a B-curve fails the patch: imprinting the others alone would cut
    // the face along only part of the patch's boundary.
    if (Curve::MakeBCurveWhole(side.tag(), options_.tolerance, held.emplace_back().out()) != 0)
      return false;
    curves.push_back(held.back().tag());
  }
  return curves.empty() ||
         Face::ImprintCurvesByNormal(face, curves, options_.tolerance, new_edges, new_faces) == 0;
}

// Whether the curve lies along an edge, or an edge along it. True too when that cannot be told.
bool Self_Heal_Surf::IsCurveOnFaceEdge(Tag face, Tag curve) const {
  constexpr int kSamplesPerSpan = 2;
  Interval range;
  double length;
  std::vector<Tag> edges;
  if (Curve::AskInterval(curve, range) != 0 || Curve::FindLength(curve, range, length) != 0 ||
      Face::AskEdges(face, edges) != 0 || edges.empty())
    return true;

  return std::ranges::any_of(edges, [&](Tag edge) {
    Tag edge_curve;
    Interval edge_range;
    double edge_length;
    if (Edge::AskCurveOrFinCurve(edge, edge_curve) != 0) return true;
    if (Edge::FindInterval(edge, edge_range) != 0 ||
        Curve::FindLength(edge_curve, edge_range, edge_length) != 0)
      return false;
    const double distance =
        length < edge_length
            ? SampledDeviationFromGeom(curve, range, edge_curve, kSamplesPerSpan, /*refine=*/true)
            : SampledDeviationFromGeom(edge_curve, edge_range, curve, kSamplesPerSpan,
                                       /*refine=*/true);
    return distance - options_.tolerance < kLinearResolution;
  });
}

// The first candidate whose first old edge has its middle on the patch; null for none.
Tag Self_Heal_Surf::ChoosePatchFace(Tag patch, std::span<const Tag> candidates,
                                    std::span<const Tag> new_edges) const {
  for (Tag face : candidates) {
    std::set<Tag> edges;
    Face::AskEdgeSet(face, edges);
    for (Tag edge : new_edges) edges.erase(edge);

    Tag curve;
    Interval range;
    Vector3 middle;
    double distance;
    if (edges.empty() || Edge::FindInterval(*edges.begin(), range) != 0 ||
        Edge::AskGeometryCurve(*edges.begin(), curve) != 0 ||
        Curve::Eval(curve, range.Middle(), middle) != 0 ||
        Geom::RangeVectorDistance(patch, middle, distance) != 0)
      return kNullTag;
    if (distance < options_.tolerance) return face;
  }
  return kNullTag;
}

// Deletes the face, and fills the hole with a sheet of the patches.
bool Self_Heal_Surf::ReplaceFaceBySheets(Tag face) const {
  std::vector<Tag> patches, sheets, edges;
  for (const HealedGeomRecord& patch : healed_) patches.push_back(patch.geom);
  // The mark comes before the sheets are made, so that a failure takes them away too: made outside
  // it, they would stay in the caller's partition as bodies of their own.
  ScopedMark mark;
  Tag body;
  return mark.KeepIf(mark.made() && Surf::MakeSheetBodies(patches, sheets) == 0 &&
                     Body::UniteBodies(sheets) == 0 && Face::AskBody(face, body) == 0 &&
                     body != kNullTag && Face::AskEdges(face, edges) == 0 && !edges.empty() &&
                     Face::Delete(face) == 0 &&
                     Body::FillHole(body, edges, sheets.front(), options_.tolerance) == 0);
}

}  // namespace qmr
