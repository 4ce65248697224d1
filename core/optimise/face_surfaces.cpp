/*
 * Chooses simpler surfaces for faces and notes each choice in a record on the face, for a later
 * step to apply. SimplifyFaceSurfaces sets up one simplifier, splits the working faces into offset
 * families and remaining faces, and walks the families first. Each walk asks the simplifier about
 * one face at a time; an answer may hold for that face alone or for the whole surface, and then
 * goes to the faces that share it. The walks also share the simplify tolerance, which lives
 * outside them: it must be set before the first walk, since each reads its base value from there.
 */
#include "core/optimise/face_surfaces.h"

#include <algorithm>

#include "core/algo/surface/surface_queries.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/kernel/values.h"
#include "core/optimise/topol_optimise.h"
#include "core/simplify/face/face_surface.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/tolerances.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/grouping/surface_grouping.h"

namespace qmr {

using namespace ToQKApi;

namespace {

constexpr int kFittingRelease = Release(15, 1);
constexpr int kBlendSurfacesRelease = Release(16, 1);
constexpr int kSharingSetRelease = Release(26, 0);

// Half a degree: the angle within which the simplifier takes edges to be smooth.
constexpr double kSmoothEdgeAngle = 0.008726646;
constexpr int kFreeFormMask = kMaskBSurf | kMaskSwept | kMaskSpun | kMaskOffset;

// The third value of a face's record: whether it was made by fitting.
constexpr int kRecordOfOlderForm = 0;
constexpr int kRecordOfFitting = 1;

// The tolerance of one face, set for the simplifier to read.
void SetFaceTolerance(const FaceSimplification& run, double tolerance) {
  if (run.fitting)
    SetSimplifyTolerances(tolerance, run.body_diagonal);
  else
    SetSimplifyTolerance(tolerance);
}

// Both outputs are reset first, so a face without a result leaves a null surface and a positive
// sense. The older form also lists smooth edges, which are dropped here.
FaceSurfResult SimplifyFace(const FaceSimplification& run, Tag face, Tag& new_surf, bool& sense) {
  new_surf = kNullTag;
  sense = true;
  if (run.fitting) return SimplifyFaceSurfByFitting(run.simplifier, face, new_surf, sense);
  std::list<Tag> smooth_edges;
  return SimplifyFaceSurf(run.simplifier, face, new_surf, sense, smooth_edges);
}

bool WriteRecord(const FaceSimplification& run, Tag face, Tag surface, bool sense) {
  return ASolverFaceSimpSurfAttrib(face).Set(surface, sense,
                                             run.fitting ? kRecordOfFitting : kRecordOfOlderForm);
}

void AddOwners(Tag surface, int delta) {
  // The call needs somewhere to put the count; only the change by `delta` matters here.
  int count = 0;
  AddSurfOwnersCount(count, surface, delta);
}

// The faces that a surface found for one of them may be shared with.
int AskSharingFaces(const FaceSimplification& run, Tag surface, std::vector<Tag>& faces) {
  // Returns a kernel code, zero on success. The fitting form limits the answer to the selected
  // faces; when none were selected, as before 26.0, it passes null instead of a set that no face
  // is in.
  if (!run.fitting) return Surf::AskFaces(surface, faces);
  const std::set<Tag>& sharing = run.simplifier.selected_faces;
  return Surf::AskFacesInSet(surface, faces, sharing.empty() ? nullptr : &sharing);
}

// Takes back the records of the faces, and deletes the surfaces that they named.
void RemoveRecords(const std::set<Tag>& faces) {
  // Several faces may name the same surface, so the surfaces are gathered first and each is
  // deleted once. Three faces with one new surface lose three records and one surface.
  std::set<Tag> surfaces;
  for (Tag face : faces) {
    const ASolverFaceSimpSurfAttrib record(face);
    Tag surface = kNullTag;
    bool sense = true;
    if (!record.Ask(surface, sense, nullptr)) continue;
    DeleteAttribRecordAttribs(record);
    if (surface) surfaces.insert(surface);
  }
  for (Tag surface : surfaces) {
    // The group attribute sits on the surface, so it is removed while the surface still exists.
    ASolverSurfGroupAttrib(surface).Delete();
    DeleteEntity(surface);
  }
}

}  // namespace

int QIM_TopolOptimise::SimplifyFaceSurfaces(std::vector<Tag>& working_faces,
                                            double surface_fit_tolerance, double edge_tolerance,
                                            const std::set<Tag>& blend_region_faces,
                                            const std::set<Tag>& blend_neighbour_faces,
                                            const std::set<Tag>& blend_faces) {
  const bool fitting = VersionFrom(kFittingRelease);
  QIM_GeomSimplifier simplifier(requested_version_);
  simplifier.SimplifyFaces(working_faces, surface_fit_tolerance);

  simplifier.simplify_bgeometry = false;
  simplifier.simplify_rational_bgeometry = false;
  simplifier.face_tolerance = edge_tolerance;
  simplifier.blend_tolerance = surface_fit_tolerance;
  simplifier.class_mask =
      fitting && VersionFrom(kBlendSurfacesRelease) ? kFreeFormMask | kMaskBlend : kFreeFormMask;
  simplifier.keep_smooth_edges = false;
  simplifier.normal_tolerance = kSmoothEdgeAngle;
  simplifier.try_analytic_profiles = true;
  if (fitting) {
    simplifier.keep_shared_surfaces = settings_.surface_sharing;
    // Limits the sharing in AskSharingFaces to the working faces, so a surface found for one of
    // them is not recorded on a face outside the list.
    if (VersionFrom(kSharingSetRelease))
      simplifier.selected_faces.insert(working_faces.begin(), working_faces.end());
  }
  // The walks below read this value back as their base tolerance, so it has to be set before them.
  SetSimplifyTolerance(surface_fit_tolerance);

  std::vector<OffsetFamily> families;
  std::vector<Tag> remaining;
  GroupOffsetFamilies(working_faces, blend_region_faces, blend_faces, families, remaining);
  // Holds the simplifier by reference, so it must not outlive this function.
  const FaceSimplification run{simplifier, fitting, BoxDiagonal(body_box_), target_body_};
  for (const OffsetFamily& family : families)
    SimplifyOffsetFamily(run, family, blend_neighbour_faces, blend_faces,
                         kBlendNeighbourToleranceFactor);
  // Only the remaining faces decide the status. A family that fails loses its records and its
  // faces keep their surfaces, which is not counted as a failure.
  return SimplifyRemainingFaces(run, remaining, blend_neighbour_faces, blend_faces,
                                kBlendNeighbourToleranceFactor)
             ? kStepDone
             : kStepPartlyFailed;
}

// Starts a family from each offset surface under a working face and adds the underlying surface
// with all its other offsets. Take S with offsets A and B: if every face on the three is a working
// face, the family is S, A, B. If B also has a face elsewhere, the family is refused and the faces
// on S, A and B are in neither output.
bool GroupOffsetFamilies(const std::vector<Tag>& working_faces,
                         const std::set<Tag>& blend_region_faces, const std::set<Tag>& blend_faces,
                         std::vector<OffsetFamily>& families, std::vector<Tag>& remaining_faces) {
  families.clear();
  std::set<Tag> faces, surfaces, offsets;
  for (Tag face : working_faces) {
    Tag surface = kNullTag;
    if (Face::AskSurf(face, surface) || !surface) continue;
    faces.insert(face);
    // Faces often share a surface; each surface is asked about once.
    if (!surfaces.insert(surface).second) continue;
    bool is_offset = false;
    if (Surf::IsOffset(surface, is_offset) == QK_ERROR_none && is_offset) offsets.insert(surface);
  }
  if (offsets.empty()) {
    remaining_faces = working_faces;
    return true;
  }
  // Added only after the offsets were gathered: a region face can help to complete a family but
  // does not start one.
  faces.insert(blend_region_faces.begin(), blend_region_faces.end());

  std::set<Tag> done;
  for (Tag offset : offsets) {
    // Another offset of the same underlying surface has already brought this one in.
    if (done.contains(offset)) continue;
    Tag underlying = kNullTag;
    // An offset given up here or on the next query is not marked done, so its faces stay among the
    // remaining ones and are simplified singly.
    if (!AskOffsetUnderlyingSurf(offset, underlying)) continue;
    std::set<Tag> members;
    if (!CollectOffsetOwners(underlying, members)) continue;
    members.insert(underlying);

    OffsetFamily family;
    bool accepted = true;
    for (Tag member : members) {
      // Members are marked done even after the family is refused, which is why the loop goes on
      // instead of breaking. An unmarked one would reach the remaining faces and be replaced
      // alone, parting the offset from its underlying surface.
      done.insert(member);
      if (!accepted) continue;
      // A surface wholly in the blend region neither joins the family nor spoils it. A surface
      // with no faces passes this test too, so an underlying surface that no face uses does no
      // harm.
      if (AllSurfFacesInSet(member, blend_region_faces)) continue;
      // An offset used only by blend faces refuses the family, as blend faces get no record here.
      // The underlying surface is exempt from this test.
      const bool in_other_blend = member != underlying && AllSurfFacesInSet(member, blend_faces);
      if (!in_other_blend && AllSurfFacesInSet(member, faces))
        family.insert(member);
      else
        accepted = false;
    }
    if (accepted && !family.empty()) families.push_back(std::move(family));
  }

  remaining_faces.clear();
  for (Tag face : working_faces)
    if (!done.contains(QKOrThrow::Face::AskSurf(face))) remaining_faces.push_back(face);
  return true;
}

// Takes the surfaces in turn and stops at the first failure. With S, A, B, if A fails at its
// second face, the records on S and on the first face of A are removed and B is not tried.
bool SimplifyOffsetFamily(const FaceSimplification& run, const OffsetFamily& family,
                          const std::set<Tag>& blend_neighbour_faces,
                          const std::set<Tag>& blend_faces, double factor) {
  std::set<Tag> recorded;
  bool failed = false;
  for (Tag surface : family) {
    std::set<Tag> faces;
    bool succeeded = true;
    const bool written = SimplifySurfaceFaces(run, surface, blend_neighbour_faces, blend_faces,
                                              factor, faces, succeeded, true);
    // The faces of the surface that fails may have records already; they go with the rest.
    recorded.insert(faces.begin(), faces.end());
    if (!written || !succeeded) {
      failed = true;
      break;
    }
  }
  if (failed) RemoveRecords(recorded);
  return true;
}

bool SimplifySurfaceFaces(const FaceSimplification& run, Tag surface,
                          const std::set<Tag>& blend_neighbour_faces,
                          const std::set<Tag>& blend_faces, double factor, std::set<Tag>& recorded,
                          bool& succeeded, bool stop_at_first_failure) {
  // Read once before any face changes it, since the per-face setting below overwrites the shared
  // value.
  double base = 0;
  GetSimplifyTolerance(base);
  const double tight = base * factor;
  succeeded = true;
  std::vector<Tag> faces;
  if (AskSharingFaces(run, surface, faces)) return false;
  recorded.clear();
  bool written = true;
  for (Tag face : faces) {
    // A face may have its record already, from an earlier answer that held for the whole surface.
    if (recorded.contains(face) || blend_faces.contains(face)) continue;
    const bool beside_blend = blend_neighbour_faces.contains(face);
    // Set anew for each face, because the previous one may have left the other tolerance standing.
    SetFaceTolerance(run, beside_blend ? tight : base);
    Tag new_surf = kNullTag;
    bool sense = true;
    const FaceSurfResult result = SimplifyFace(run, face, new_surf, sense);
    if (result != FaceSurfResult::kForFace && result != FaceSurfResult::kForSurface) {
      succeeded = false;
      if (stop_at_first_failure) break;
      continue;
    }
    Body::AddGeom(run.target_body, new_surf);
    if (result == FaceSurfResult::kForFace) {
      written = WriteRecord(run, face, new_surf, sense);
      recorded.insert(face);
      AddOwners(new_surf, 1);
      continue;
    }
    int tried = 0;
    // The loop reaches `face` itself as well, so it needs no record of its own beforehand.
    for (Tag other : faces) {
      if (recorded.contains(other) || blend_faces.contains(other)) continue;
      // A surface found within the full tolerance may be too far off for a face beside a blend.
      // With a base of 0.01 such a face allows 0.0015, so it waits for its own turn. A surface
      // found within 0.0015 suits both kinds and goes to all.
      if (!beside_blend && blend_neighbour_faces.contains(other)) continue;
      written = WriteRecord(run, other, new_surf, sense);
      recorded.insert(other);
      ++tried;
    }
    AddOwners(new_surf, tried);
  }
  // The next call takes its base from here. If the tight value were left, 0.01 would become 0.0015
  // and then, after the factor again, 0.000225.
  SetSimplifyTolerance(base);
  return written;
}

// The same choice as SimplifySurfaceFaces, but over faces on many surfaces, with `done` carried
// from one surface to the next. A face that cannot be simplified is passed over and does not make
// the result false.
bool SimplifyRemainingFaces(const FaceSimplification& run, const std::vector<Tag>& remaining_faces,
                            const std::set<Tag>& blend_neighbour_faces,
                            const std::set<Tag>& blend_faces, double factor) {
  double base = 0;
  GetSimplifyTolerance(base);
  const double tight = base * factor;
  std::set<Tag> done;
  bool written = true;
  for (Tag face : remaining_faces) {
    // Tested at the head of the loop, so the surface whose record failed is still counted and
    // added to the part before the walk ends.
    if (!written) break;
    if (done.contains(face) || blend_faces.contains(face)) continue;
    const bool beside_blend = blend_neighbour_faces.contains(face);
    SetFaceTolerance(run, beside_blend ? tight : base);
    Tag new_surf = kNullTag;
    bool sense = true;
    const FaceSurfResult result = SimplifyFace(run, face, new_surf, sense);
    if (result == FaceSurfResult::kForFace) {
      written = WriteRecord(run, face, new_surf, sense);
      done.insert(face);
      AddOwners(new_surf, 1);
    } else if (result == FaceSurfResult::kForSurface) {
      std::vector<Tag> sharing;
      // Without a selected set the list may hold faces that are not in `remaining_faces`; they are
      // given records too.
      AskSharingFaces(run, QKOrThrow::Face::AskSurf(face), sharing);
      int tried = 0;
      for (Tag other : sharing) {
        if (!written) break;
        if (blend_faces.contains(other)) continue;
        if (!beside_blend && blend_neighbour_faces.contains(other)) continue;
        written = WriteRecord(run, other, new_surf, sense);
        done.insert(other);
        ++tried;
      }
      AddOwners(new_surf, tried);
    } else {
      continue;
    }
    Body::AddGeom(run.target_body, new_surf);
  }
  return written;
}

}  // namespace qmr
