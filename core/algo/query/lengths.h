// Lengths of curves, edges and fins. PointAtEdgeFraction is in core/math/model/edges.h.
#pragma once

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// A length of this or more could not be measured.
inline constexpr double kUnmeasuredLength = 1e6;

// ---- The sum of the chords between n evenly spaced points ----

// False, with length 0, for n < 2, a reversed range, or when half the points cannot be evaluated.
bool ApproxCurveLengthByChords(Tag curve, const Interval& range, double& length, int n);
bool ApproxEdgeLengthByChords(Tag edge, double& length, int n);
bool ApproxFinLengthByChords(Tag fin, double& length, int n);

// ---- Distances between ends ----

// Returns a kernel code.
int CurveEndGap(Tag curve, double& gap);

// 0; 1 when a vertex has no point; kFailed unless the edge has two distinct vertices.
int EdgeVertexGap(Tag edge, double& distance);

// ---- True lengths ----

// Never fails. A length cached on the edge's tiny-feature attribute comes first. An edge whose
// curve has collapsed is as long as its vertices are apart. With `use_nominal`, an edge that has no
// other curve is measured on its nominal one.
double GetEdgeLength(Tag edge, bool use_nominal = false);

// Of the fin's own curve, or else of its edge. Returns a kernel code, or kFailed without an edge.
int GetFinLength(Tag fin, double& length);

// Of those edges whose length is known. Returns a kernel code.
int FaceEdgeLengthSum(Tag face, double& total);

// ---- The same, with the stretch of curve that was measured. False when there is no curve. ----

// The edge's curve, or the nominal curve of a tolerant edge: between the vertices, or the whole.
bool EdgeLengthFromVertices(Tag edge, Tag& curve, Interval& range, bool& same_sense, bool& periodic,
                            double& length);
bool EdgeFullCurveLength(Tag edge, Tag& curve, Interval& range, bool& same_sense, bool& periodic,
                         double& length);

// The fin's own curve, over the fin's interval.
bool FinCurveLength(Tag fin, Tag& curve, Interval& range, bool& same_sense, bool& periodic,
                    double& length);

}  // namespace qmr
