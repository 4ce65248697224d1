#include "core/optimise/analysis/face_analysis.h"

#include <algorithm>
#include <map>

#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/surf.h"
#include "core/optimise/analysis/blend_chains.h"
#include "qk/blends.h"
#include "qk/errors.h"

namespace qmr {
namespace {

// Below a surface fit tolerance of this (less a tenth from 15.0.0) blends are identified twice:
// coarsely, to link the pieces of a chain, and finely, for their radii.
constexpr double kCoarseTolerance = 1e-4;
constexpr double kCoarseFactor = 10;
constexpr double kToleranceResolution = 1e-8;

// What the analysis derives from the version and the tolerances.
struct AnalysisContext {
  explicit AnalysisContext(const FaceAnalysisSettings& settings)
      : settings(settings),
        from_150(VersionAtLeast(settings.version, Release(15, 0))),
        from_151(VersionAtLeast(settings.version, Release(15, 1))),
        from_160(VersionAtLeast(settings.version, Release(16, 0))),
        tolerance(settings.surface_fit_tolerance),
        edge_tolerance(from_160 ? settings.edge_tolerance : 2 * settings.edge_tolerance),
        recognition(from_160 ? QK_blends_recognise_first : QK_blends_recognise_default) {}

  bool IdentifiesTwice() const {
    const double factor = from_150 ? 0.9 : 1.0;
    return factor * kCoarseTolerance - tolerance > kToleranceResolution;
  }

  const FaceAnalysisSettings& settings;
  const bool from_150, from_151, from_160;
  const double tolerance, edge_tolerance;
  const int recognition;
};

// What the faces of the blends say of their neighbours as they are met.
struct BlendSurroundings {
  std::map<Tag, std::set<Tag>> accepted;  // Each sound blend face, and what it rests on.
  std::set<Tag> rested_on;                // From 16.0.0: the faces that blend faces rest on.
  std::set<Tag> blend_edges;              // Before 16.0.0: the edges of blend faces.
};

bool Identify(const AnalysisContext& context, std::span<const Tag> faces, double tolerance,
              IdentifiedBlends& blends) {
  blends = {};
  return ToQKApi::Face::IdentifyBlends(faces, QK_blends_chains, tolerance, blends.faces,
                                       &blends.radii, &blends.kinds,
                                       context.recognition) == QK_ERROR_none;
}

void HandleBlendFace(const AnalysisContext& context, const BlendRecord& record, Tag face,
                     FaceDivision& division, BlendSurroundings& surroundings) {
  division.blend_faces.insert(face);
  // Read without making an entry: an entry says the face's under-faces were found.
  static const std::set<Tag> kNone;
  const auto found = record.under_face_sets.find(face);
  const std::set<Tag>& unders = found != record.under_face_sets.end() ? found->second : kNone;
  bool accepted = false;
  if (IsAcceptedBlendFace(context.settings, face, unders, accepted) && accepted)
    surroundings.accepted[face] = unders;
  if (context.from_160) {
    surroundings.rested_on.insert(unders.begin(), unders.end());
  } else {
    ToQKApi::Face::AskEdgeSet(face, surroundings.blend_edges, /*append=*/true);
  }
}

BlendRecord NewRecord(const AnalysisContext& context, const std::vector<Tag>& faces, double radius,
                      int kind) {
  BlendRecord record(faces, radius, kind, context.tolerance, context.settings.version);
  SetEdgeTolerance(record, context.edge_tolerance);
  record.avoid_face_face = context.settings.avoid_face_face;
  return record;
}

// Blend mode 1: the blend faces are left out of the work.
int SetBlendsAside(const AnalysisContext& context, std::span<const Tag> candidates,
                   FaceDivision& division, BlendSurroundings& surroundings) {
  std::set<Tag> blends;
  if (ToQKApi::Face::IdentifyBlendFaceSet(candidates, QK_blends_faces, context.tolerance, blends,
                                          context.recognition) != QK_ERROR_none)
    return 2;
  const bool keeps_blends = VersionAtLeast(context.settings.version, Release(33, 1));
  for (const Tag face : candidates) {
    if (!blends.contains(face)) {
      division.working_faces.push_back(face);
      continue;
    }
    std::set<Tag> unders;
    bool accepted = false;
    if (ToQKApi::Face::FindBlendUnderFaceSet(face, context.tolerance, unders) != QK_ERROR_none ||
        !IsAcceptedBlendFace(context.settings, face, unders, accepted) || !accepted)
      continue;
    surroundings.accepted[face] = unders;
    if (keeps_blends) {
      division.blend_faces.insert(face);
      surroundings.rested_on.insert(unders.begin(), unders.end());
    }
  }
  return 0;
}

// Blend mode 2 at a large tolerance: a record for each blend.
int RecordBlends(const AnalysisContext& context, std::span<const Tag> candidates,
                 BlendMergeSet& merge_set, FaceDivision& division,
                 BlendSurroundings& surroundings) {
  IdentifiedBlends blends;
  if (!Identify(context, candidates, context.tolerance, blends)) return 2;
  for (size_t i = 0; i < blends.faces.size(); ++i) {
    BlendRecord record = NewRecord(context, blends.faces[i], blends.radii[i], blends.kinds[i]);
    FindUnderFaces(record, context.tolerance, 0.0);
    merge_set.AddRecord(record);
    for (const Tag face : record.faces)
      HandleBlendFace(context, record, face, division, surroundings);
  }
  return 0;
}

// Blend mode 2 at a small tolerance: a record for each chain of blends.
int RecordBlendChains(const AnalysisContext& context, std::span<const Tag> candidates,
                      BlendMergeSet& merge_set, FaceDivision& division,
                      BlendSurroundings& surroundings) {
  const double coarse_tolerance = std::min(kCoarseTolerance, kCoarseFactor * context.tolerance);
  IdentifiedBlends coarse, fine, groups;
  if (!Identify(context, candidates, coarse_tolerance, coarse) ||
      !Identify(context, candidates, context.tolerance, fine))
    return 2;
  const bool grouped =
      context.from_151    ? GroupBlendChains(fine, coarse, groups, context.settings.version)
      : !context.from_150 ? GroupBlendChainsBefore150(fine, coarse, groups)
                          : GroupBlendChainsBefore151(fine, coarse, coarse_tolerance, groups);
  if (!grouped) return 2;
  for (size_t i = 0; i < groups.faces.size(); ++i) {
    BlendRecord record = NewRecord(context, groups.faces[i], groups.radii[i], groups.kinds[i]);
    FindUnderFaces(record, coarse_tolerance, context.from_150 ? context.tolerance : 0.0);
    for (const Tag face : record.faces)
      HandleBlendFace(context, record, face, division, surroundings);
    merge_set.AddRecord(record);
  }
  return 0;
}

bool IsNextToBlend(const AnalysisContext& context, Tag face,
                   const BlendSurroundings& surroundings) {
  if (context.from_160) return surroundings.rested_on.contains(face);
  std::vector<Tag> edges;
  ToQKApi::Face::AskEdges(face, edges);
  return std::ranges::any_of(edges,
                             [&](Tag edge) { return surroundings.blend_edges.contains(edge); });
}

void FindNeighbours(const AnalysisContext& context, const BlendSurroundings& surroundings,
                    FaceDivision& division) {
  if (division.blend_faces.empty()) return;
  division.blend_region_faces = division.blend_faces;
  for (const Tag face : division.working_faces) {
    if (IsNextToBlend(context, face, surroundings)) division.blend_neighbours.insert(face);
  }
  for (const auto& [blend, unders] : surroundings.accepted) {
    for (const Tag under : unders) {
      if (division.blend_neighbours.contains(under)) division.blend_region_faces.insert(under);
    }
  }
}

}  // namespace

int AnalyseFaces(const FaceAnalysisSettings& settings, std::span<const Tag> candidates,
                 BlendMergeSet& merge_set, FaceDivision& division) {
  const AnalysisContext context(settings);
  division = {};
  merge_set.records.clear();
  merge_set.mergeable_edges.clear();
  merge_set.avoid_face_face = settings.avoid_face_face;
  merge_set.surface_fit_tolerance = context.tolerance;
  merge_set.edge_tolerance = context.edge_tolerance;
  if (settings.blend_mode == kBlendModeIgnore) {
    division.working_faces.assign(candidates.begin(), candidates.end());
    return 0;
  }

  BlendSurroundings surroundings;
  if (settings.blend_mode == kBlendModeKeep) {
    if (SetBlendsAside(context, candidates, division, surroundings) != 0) return 2;
  } else {
    const int result =
        context.IdentifiesTwice()
            ? RecordBlendChains(context, candidates, merge_set, division, surroundings)
            : RecordBlends(context, candidates, merge_set, division, surroundings);
    if (result != 0) return result;
    for (const Tag face : candidates) {
      if (!division.blend_faces.contains(face)) division.working_faces.push_back(face);
    }
  }
  FindNeighbours(context, surroundings, division);
  return 0;
}

bool IsAcceptedBlendFace(const FaceAnalysisSettings& settings, Tag face,
                         const std::set<Tag>& unders, bool& accepted) {
  accepted = true;
  Tag surf = kNullTag;
  bool on_blend_surface = false;
  const bool asked =
      ToQKApi::Face::AskSurf(face, surf) == QK_ERROR_none &&
      (surf == kNullTag || ToQKApi::Surf::IsBlend(surf, on_blend_surface) == QK_ERROR_none);
  if (asked && on_blend_surface) {
    // A rolling-ball blend is sound when it is supported by the surfaces it rests on.
    accepted = false;
    if (unders.size() != 2) return true;
    Tag supports[2], under_surfs[2];
    double offsets[2];
    if (ToQKApi::AskBlendSurf(surf, supports[0], supports[1], offsets[0], offsets[1]) !=
            QK_ERROR_none ||
        ToQKApi::Face::AskSurf(*unders.begin(), under_surfs[0]) != QK_ERROR_none ||
        ToQKApi::Face::AskSurf(*unders.rbegin(), under_surfs[1]) != QK_ERROR_none)
      return false;
    if (under_surfs[0] == kNullTag || under_surfs[1] == kNullTag) return true;
    accepted = (under_surfs[0] == supports[0] && under_surfs[1] == supports[1]) ||
               (under_surfs[0] == supports[1] && under_surfs[1] == supports[0]);
    return true;
  }
  bool mesh_accepted = false;
  if (IsMeshBlendFace(settings, face, unders, mesh_accepted) && mesh_accepted) return true;
  accepted = false;
  return asked;
}

bool IsMeshBlendFace(const FaceAnalysisSettings& settings, Tag face, const std::set<Tag>& unders,
                     bool& accepted) {
  accepted = false;
  if (!VersionAtLeast(settings.version, Release(33, 1))) return true;
  bool on_mesh = false;
  if (ToQKApi::Face::HasSurfClass100001(face, on_mesh) != QK_ERROR_none) return false;
  if (!on_mesh) return true;
  accepted = true;
  bool last_answered = true;
  for (const Tag under : unders) {
    std::set<Tag> dependent;
    last_answered = ToQKApi::Face::IdentifyBlendFaceSet(
                        {&under, 1}, QK_blends_dependent, settings.mesh_fit_tolerance, dependent,
                        QK_blends_recognise_default) == QK_ERROR_none;
    if (!last_answered || !dependent.contains(face)) accepted = false;
  }
  return last_answered;
}

}  // namespace qmr
