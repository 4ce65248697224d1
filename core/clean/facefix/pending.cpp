#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/feature_groups.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool RemoveFaceErrors::FixSelfIntersection() { NotBuiltYet("RemoveFaceErrors::FixSelfIntersection"); }
bool RemoveFaceErrors::ConvertFaceToBlend(int, bool) { NotBuiltYet("RemoveFaceErrors::ConvertFaceToBlend"); }
bool RemoveFaceErrors::FixSurfSelfIntByKernel() { NotBuiltYet("RemoveFaceErrors::FixSurfSelfIntByKernel"); }
bool RemoveFaceErrors::RefitSelfIntSurf() { NotBuiltYet("RemoveFaceErrors::RefitSelfIntSurf"); }
bool RemoveFaceErrors::IsReplacedSurfGood() { NotBuiltYet("RemoveFaceErrors::IsReplacedSurfGood"); }
bool RemoveFaceErrors::ReplaceFaceByTrimSheetErrs() { NotBuiltYet("RemoveFaceErrors::ReplaceFaceByTrimSheetErrs"); }
bool RemoveFaceErrors::MakeSheetFromFace(Tag, Tag&, std::vector<FeatureGroupRecord>&) { NotBuiltYet("RemoveFaceErrors::MakeSheetFromFace"); }
bool RemoveFaceErrors::RemoveBrokenLoopErrs() { NotBuiltYet("RemoveFaceErrors::RemoveBrokenLoopErrs"); }
bool RemoveFaceErrors::MergeTwoEdgeFace(double) { NotBuiltYet("RemoveFaceErrors::MergeTwoEdgeFace"); }

}  // namespace qmr
