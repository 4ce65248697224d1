#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/feature_groups.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool RemoveFaceErrors::FixSelfIntersection() { NotBuiltYet("RemoveFaceErrors::FixSelfIntersection"); }
bool RemoveFaceErrors::ConvertFaceToBlend(int, bool) { NotBuiltYet("RemoveFaceErrors::ConvertFaceToBlend"); }
bool RemoveFaceErrors::FixSurfSelfIntByKernel() { NotBuiltYet("RemoveFaceErrors::FixSurfSelfIntByKernel"); }
bool RemoveFaceErrors::RefitSelfIntSurf() { NotBuiltYet("RemoveFaceErrors::RefitSelfIntSurf"); }
bool RemoveFaceErrors::IsReplacedSurfGood() { NotBuiltYet("RemoveFaceErrors::IsReplacedSurfGood"); }
bool RemoveFaceErrors::SenseForNewSurf(Tag, Tag) { NotBuiltYet("RemoveFaceErrors::SenseForNewSurf"); }
int RemoveFaceErrors::HealFaceSurface(bool, bool, bool, bool) { NotBuiltYet("RemoveFaceErrors::HealFaceSurface"); }
bool RemoveFaceErrors::IsSliverFace(Tag, double) { NotBuiltYet("RemoveFaceErrors::IsSliverFace"); }
bool RemoveFaceErrors::RemoveSliverFace(Tag, double) { NotBuiltYet("RemoveFaceErrors::RemoveSliverFace"); }
bool RemoveFaceErrors::RemoveDegenerateSurfErrs() { NotBuiltYet("RemoveFaceErrors::RemoveDegenerateSurfErrs"); }
bool RemoveFaceErrors::SurfNeedsG1Repair() { NotBuiltYet("RemoveFaceErrors::SurfNeedsG1Repair"); }
bool RemoveFaceErrors::RemoveSurfGeomErrs() { NotBuiltYet("RemoveFaceErrors::RemoveSurfGeomErrs"); }
bool RemoveFaceErrors::RemoveSurfDiscontinuityErrs() { NotBuiltYet("RemoveFaceErrors::RemoveSurfDiscontinuityErrs"); }
bool RemoveFaceErrors::RemoveSurfG1Errs() { NotBuiltYet("RemoveFaceErrors::RemoveSurfG1Errs"); }
bool RemoveFaceErrors::ReplaceFaceSurfErrs() { NotBuiltYet("RemoveFaceErrors::ReplaceFaceSurfErrs"); }
bool RemoveFaceErrors::RemoveFaceSurfErrs() { NotBuiltYet("RemoveFaceErrors::RemoveFaceSurfErrs"); }
bool RemoveFaceErrors::RemoveLooplessFaceErrs() { NotBuiltYet("RemoveFaceErrors::RemoveLooplessFaceErrs"); }
bool RemoveFaceErrors::RemoveSliverBetweenEdgesErrs() { NotBuiltYet("RemoveFaceErrors::RemoveSliverBetweenEdgesErrs"); }
bool RemoveFaceErrors::JoinTouchingLoopsErrs() { NotBuiltYet("RemoveFaceErrors::JoinTouchingLoopsErrs"); }
bool RemoveFaceErrors::FlipFaceSenseErrs(Tag) { NotBuiltYet("RemoveFaceErrors::FlipFaceSenseErrs"); }
bool RemoveFaceErrors::TightenEdgePrecisionsErrs() { NotBuiltYet("RemoveFaceErrors::TightenEdgePrecisionsErrs"); }
bool RemoveFaceErrors::RefillFaceAsHoleErrs() { NotBuiltYet("RemoveFaceErrors::RefillFaceAsHoleErrs"); }
bool RemoveFaceErrors::SplitNestedLoopsErrs() { NotBuiltYet("RemoveFaceErrors::SplitNestedLoopsErrs"); }
bool RemoveFaceErrors::RepairIfVextexDisplacedFromSpinAxis(Tag) { NotBuiltYet("RemoveFaceErrors::RepairIfVextexDisplacedFromSpinAxis"); }
bool RemoveFaceErrors::FindIsolatedLoops(Tag, std::vector<Tag>&) { NotBuiltYet("RemoveFaceErrors::FindIsolatedLoops"); }
bool RemoveFaceErrors::ReplaceFaceByTrimSheetErrs() { NotBuiltYet("RemoveFaceErrors::ReplaceFaceByTrimSheetErrs"); }
bool RemoveFaceErrors::MakeSheetFromFace(Tag, Tag&, std::vector<FeatureGroupRecord>&) { NotBuiltYet("RemoveFaceErrors::MakeSheetFromFace"); }
bool RemoveFaceErrors::MoveVertexOntoFaceSurf(Tag, Tag, double) { NotBuiltYet("RemoveFaceErrors::MoveVertexOntoFaceSurf"); }
bool RemoveFaceErrors::RemoveConesSpunsErrs(Tag) { NotBuiltYet("RemoveFaceErrors::RemoveConesSpunsErrs"); }
bool RemoveFaceErrors::RemoveConesSpunsNotOnEdgesOfFacesErrs(Tag) { NotBuiltYet("RemoveFaceErrors::RemoveConesSpunsNotOnEdgesOfFacesErrs"); }
bool RemoveFaceErrors::RemoveConeApexErrs() { NotBuiltYet("RemoveFaceErrors::RemoveConeApexErrs"); }
bool RemoveFaceErrors::ReverseConeErrs(Tag) { NotBuiltYet("RemoveFaceErrors::ReverseConeErrs"); }
bool RemoveFaceErrors::RemoveEdgeOfFaceErrs() { NotBuiltYet("RemoveFaceErrors::RemoveEdgeOfFaceErrs"); }
bool RemoveFaceErrors::RemoveEdgeOfFaceErrsOld() { NotBuiltYet("RemoveFaceErrors::RemoveEdgeOfFaceErrsOld"); }
bool RemoveFaceErrors::RemovePreciseEdgeErrs(Tag, Tag) { NotBuiltYet("RemoveFaceErrors::RemovePreciseEdgeErrs"); }
bool RemoveFaceErrors::RebuildEdgeCurveFromFaces(Tag) { NotBuiltYet("RemoveFaceErrors::RebuildEdgeCurveFromFaces"); }
bool RemoveFaceErrors::AlignFaceSurfWithFinCurves(Tag, Tag) { NotBuiltYet("RemoveFaceErrors::AlignFaceSurfWithFinCurves"); }
int RemoveFaceErrors::CountFaceFinsOnSurf(Tag, Tag, int&) { NotBuiltYet("RemoveFaceErrors::CountFaceFinsOnSurf"); }
int RemoveFaceErrors::CountFinsOnSurf(const std::vector<Tag>&, Tag, int&) { NotBuiltYet("RemoveFaceErrors::CountFinsOnSurf"); }
bool RemoveFaceErrors::RebuildFinSPCurvesErrs(Tag, Tag) { NotBuiltYet("RemoveFaceErrors::RebuildFinSPCurvesErrs"); }
bool RemoveFaceErrors::MoveSPCurveToSurf(Tag, bool, Tag, double, Tag&) { NotBuiltYet("RemoveFaceErrors::MoveSPCurveToSurf"); }
bool RemoveFaceErrors::RemoveLoopErrs() { NotBuiltYet("RemoveFaceErrors::RemoveLoopErrs"); }
bool RemoveFaceErrors::RemoveCoincidentEdgesErrs() { NotBuiltYet("RemoveFaceErrors::RemoveCoincidentEdgesErrs"); }
bool RemoveFaceErrors::RemoveBadVertexErrs() { NotBuiltYet("RemoveFaceErrors::RemoveBadVertexErrs"); }
bool RemoveFaceErrors::RemoveFaultPointErrs() { NotBuiltYet("RemoveFaceErrors::RemoveFaultPointErrs"); }
bool RemoveFaceErrors::TrimBSurfAtFaultParam(bool) { NotBuiltYet("RemoveFaceErrors::TrimBSurfAtFaultParam"); }
Tag RemoveFaceErrors::MakeTrimmedBSurf(Tag, bool, double, double) { NotBuiltYet("RemoveFaceErrors::MakeTrimmedBSurf"); }
bool RemoveFaceErrors::RemoveBrokenLoopErrs() { NotBuiltYet("RemoveFaceErrors::RemoveBrokenLoopErrs"); }
bool RemoveFaceErrors::MergeTwoEdgeFace(double) { NotBuiltYet("RemoveFaceErrors::MergeTwoEdgeFace"); }
bool RemoveFaceErrors::ReplaceSurf(Tag, bool, bool, bool) { NotBuiltYet("RemoveFaceErrors::ReplaceSurf"); }

}  // namespace qmr
