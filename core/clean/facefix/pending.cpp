/*
 * Defines four members of RemoveFaceErrors that attempt no repair: each one hands its own
 * qualified name to NotBuiltYet, and FixFault reaches RemoveBrokenLoopErrs among them for the
 * state QK_check_fins_touch.
 */
#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/feature_groups.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool RemoveFaceErrors::ReplaceFaceByTrimSheetErrs() { NotBuiltYet("RemoveFaceErrors::ReplaceFaceByTrimSheetErrs"); }
bool RemoveFaceErrors::MakeSheetFromFace(Tag, Tag&, std::vector<FeatureGroupRecord>&) { NotBuiltYet("RemoveFaceErrors::MakeSheetFromFace"); }
bool RemoveFaceErrors::RemoveBrokenLoopErrs() { NotBuiltYet("RemoveFaceErrors::RemoveBrokenLoopErrs"); }
bool RemoveFaceErrors::MergeTwoEdgeFace(double) { NotBuiltYet("RemoveFaceErrors::MergeTwoEdgeFace"); }

}  // namespace qmr
