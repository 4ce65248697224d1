// Whether the refused replacement of one face's surface is worth another try.
#pragma once

#include "core/kernel/face/replace/boundary_data.h"

namespace qmr::ToQKApi::Face {

// Whether to give the face's edges the sides of the new B-surface for curves: when the old surface
// is a blend, or a faulty one that the face fills, and the trouble lies along its sides. The flags
// say whether sides of constant u, and of constant v, are to be used.
bool ShouldRetryWithBoundaryCurves(int outcome, const QKReplaceSurfsResult& result, Tag face,
                                   Tag surf, int version, bool& allow_u, bool& allow_v);

// Whether the kernel blames edges, and all are along sides of the face's surface. Raises the flag
// of each kind of side met.
bool ReportedEdgesOnSurfBoundary(Tag face, const QKReplaceSurfsResult& result, bool& allow_u,
                                 bool& allow_v);

// Whether the kernel blames the data of edges, and each was offered a degenerate curve. Takes
// those curves out of `offered` as it goes.
bool AllReportedEdgeCurvesDegenerate(int outcome, const QKReplaceSurfsResult& result,
                                     EdgeSection& offered);

}  // namespace qmr::ToQKApi::Face
