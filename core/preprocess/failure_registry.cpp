/*
 * Files edges under their failure in the shared PreprocessEntityCategories store, which clearing
 * empties entirely.
 */
#include "core/preprocess/failure_registry.h"

namespace qmr {

void RecordPreprocessFailure(Tag edge, PreprocessFailure failure) {
  PreprocessEntityCategories()[failure].insert(edge);
}

void ClearPreprocessFailures() { PreprocessEntityCategories().clear(); }

}  // namespace qmr
