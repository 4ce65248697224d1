#include "core/clean/edgefix/remove_edge_errors.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

RemoveEdgeErrors::RemoveEdgeErrors(Tag, const QMR_BODY_clean_o_t*, int,
                                   std::vector<QKTrackResult>*) {}

void RemoveEdgeErrors::Run() { NotBuiltYet("RemoveEdgeErrors::Run"); }

bool RemoveEdgeErrors::RunForReport() { NotBuiltYet("RemoveEdgeErrors::RunForReport"); }

}  // namespace qmr
