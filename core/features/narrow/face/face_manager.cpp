#include "core/features/narrow/face/face_manager.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

FaceNarrowFeatureManager::FaceNarrowFeatureManager(std::span<const Tag> faces, double tolerance,
                                                   double aspect_bound, int version)
    : NarrowFeatureManager(faces, tolerance, aspect_bound, version) {
  NotBuiltYet("FaceNarrowFeatureManager");
}

FaceNarrowFeatureManager::FaceNarrowFeatureManager(Tag body, double tolerance, double aspect_bound,
                                                   int version)
    : NarrowFeatureManager(body, tolerance, aspect_bound, version) {
  NotBuiltYet("FaceNarrowFeatureManager");
}

bool FaceNarrowFeatureManager::JoinEdges(Tag, Tag, Tag, int, double) {
  NotBuiltYet("FaceNarrowFeatureManager::JoinEdges");
}
bool FaceNarrowFeatureManager::FeatureFace(int, Tag&) const {
  NotBuiltYet("FaceNarrowFeatureManager::FeatureFace");
}
bool FaceNarrowFeatureManager::CollectCandidates() {
  NotBuiltYet("FaceNarrowFeatureManager::CollectCandidates");
}
bool FaceNarrowFeatureManager::TestCandidate(NarrowFeature&, int) {
  NotBuiltYet("FaceNarrowFeatureManager::TestCandidate");
}
bool FaceNarrowFeatureManager::EndFind() { NotBuiltYet("FaceNarrowFeatureManager::EndFind"); }
bool FaceNarrowFeatureManager::BeginRemoval(int) {
  NotBuiltYet("FaceNarrowFeatureManager::BeginRemoval");
}
bool FaceNarrowFeatureManager::EndRemoval() {
  NotBuiltYet("FaceNarrowFeatureManager::EndRemoval");
}
bool FaceNarrowFeatureManager::FeaturesInteract(const NarrowFeature&, const NarrowFeature&) const {
  NotBuiltYet("FaceNarrowFeatureManager::FeaturesInteract");
}
std::vector<FaceNarrowFeatureManager::CandidateLoop> FaceNarrowFeatureManager::FaceCandidateLoops(
    Tag) {
  NotBuiltYet("FaceNarrowFeatureManager::FaceCandidateLoops");
}
int FaceNarrowFeatureManager::AddCandidateLoop(Tag, CandidateLoop) {
  NotBuiltYet("FaceNarrowFeatureManager::AddCandidateLoop");
}
int FaceNarrowFeatureManager::ClassifyOnFace(const NarrowFeature&, Tag) {
  NotBuiltYet("FaceNarrowFeatureManager::ClassifyOnFace");
}

}  // namespace qmr
