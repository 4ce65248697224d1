#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/feature_groups.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool RemoveFaceErrors::FixSelfIntersection() { NotBuiltYet("RemoveFaceErrors::FixSelfIntersection"); }
bool RemoveFaceErrors::ConvertFaceToBlend(int, bool) { NotBuiltYet("RemoveFaceErrors::ConvertFaceToBlend"); }
bool RemoveFaceErrors::FixSurfSelfIntByKernel() { NotBuiltYet("RemoveFaceErrors::FixSurfSelfIntByKernel"); }
bool RemoveFaceErrors::RefitSelfIntSurf() { NotBuiltYet("RemoveFaceErrors::RefitSelfIntSurf"); }
bool RemoveFaceErrors::IsReplacedSurfGood() { NotBuiltYet("RemoveFaceErrors::IsReplacedSurfGood"); }
bool RemoveFaceErrors::RemoveSurfDiscontinuityErrs() { NotBuiltYet("RemoveFaceErrors::RemoveSurfDiscontinuityErrs"); }
bool RemoveFaceErrors::RemoveSurfG1Errs() { NotBuiltYet("RemoveFaceErrors::RemoveSurfG1Errs"); }
bool RemoveFaceErrors::ReplaceFaceSurfErrs() { NotBuiltYet("RemoveFaceErrors::ReplaceFaceSurfErrs"); }
bool RemoveFaceErrors::ReplaceFaceByTrimSheetErrs() { NotBuiltYet("RemoveFaceErrors::ReplaceFaceByTrimSheetErrs"); }
bool RemoveFaceErrors::MakeSheetFromFace(Tag, Tag&, std::vector<FeatureGroupRecord>&) { NotBuiltYet("RemoveFaceErrors::MakeSheetFromFace"); }
bool RemoveFaceErrors::RemoveEdgeOfFaceErrs() { NotBuiltYet("RemoveFaceErrors::RemoveEdgeOfFaceErrs"); }
bool RemoveFaceErrors::RemoveEdgeOfFaceErrsOld() { NotBuiltYet("RemoveFaceErrors::RemoveEdgeOfFaceErrsOld"); }
bool RemoveFaceErrors::RemovePreciseEdgeErrs(Tag, Tag) { NotBuiltYet("RemoveFaceErrors::RemovePreciseEdgeErrs"); }
bool RemoveFaceErrors::RebuildEdgeCurveFromFaces(Tag) { NotBuiltYet("RemoveFaceErrors::RebuildEdgeCurveFromFaces"); }
bool RemoveFaceErrors::AlignFaceSurfWithFinCurves(Tag, Tag) { NotBuiltYet("RemoveFaceErrors::AlignFaceSurfWithFinCurves"); }
int RemoveFaceErrors::CountFaceFinsOnSurf(Tag, Tag, int&) { NotBuiltYet("RemoveFaceErrors::CountFaceFinsOnSurf"); }
int RemoveFaceErrors::CountFinsOnSurf(const std::vector<Tag>&, Tag, int&) { NotBuiltYet("RemoveFaceErrors::CountFinsOnSurf"); }
bool RemoveFaceErrors::RebuildFinSPCurvesErrs(Tag, Tag) { NotBuiltYet("RemoveFaceErrors::RebuildFinSPCurvesErrs"); }
bool RemoveFaceErrors::MoveSPCurveToSurf(Tag, bool, Tag, double, Tag&) { NotBuiltYet("RemoveFaceErrors::MoveSPCurveToSurf"); }
bool RemoveFaceErrors::RemoveBrokenLoopErrs() { NotBuiltYet("RemoveFaceErrors::RemoveBrokenLoopErrs"); }
bool RemoveFaceErrors::MergeTwoEdgeFace(double) { NotBuiltYet("RemoveFaceErrors::MergeTwoEdgeFace"); }

}  // namespace qmr
