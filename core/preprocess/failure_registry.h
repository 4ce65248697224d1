// The edges whose curves output preprocessing could not remake. They are kept for the whole of one
// call and written to the library report at its end.
#pragma once

#include "core/frame/report_writers.h"
#include "core/math/tag.h"

namespace qmr {

// Adds the edge to those of the failure. An edge may be listed under several failures.
void RecordPreprocessFailure(Tag edge, PreprocessFailure failure);

// Forgets the edges of earlier calls, so that a call reports only its own.
void ClearPreprocessFailures();

}  // namespace qmr
