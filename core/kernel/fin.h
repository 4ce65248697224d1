// Fins. conventions.h says what all wrappers do alike.
//
// Starts, ends and senses are those of the fin's own direction, unless a comment says otherwise.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/kernel/box_sides.h"
#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr::ToQKApi::Fin {

// ---- The topology round a fin ----

// A dead tag is no fin, and no error.
int IsFin(Tag tag, bool& is_fin);

int AskEdge(Tag fin, Tag& edge);
int AskFace(Tag fin, Tag& face);
// The next fin round the edge. That of a laminar edge is its own next.
int AskNextOfEdge(Tag fin, Tag& next);

// These preset nothing.
int AskLoop(Tag fin, Tag& loop);
int AskNextInLoop(Tag fin, Tag& next);
int AskPreviousInLoop(Tag fin, Tag& previous);
int AskNeighbourInLoop(Tag fin, bool next, Tag& neighbour);

// Whether it runs with its edge. The raw logical is not preset.
int IsPositive(Tag fin, bool& positive);
int IsPositiveRaw(Tag fin, QK_LOGICAL_t& positive);

// The surface of its face, and whether the face has its natural normal (preset true).
int AskSurf(Tag fin, Tag& surf);
int AskOrientedSurf(Tag fin, Tag& surf, bool& face_sense);

int EdgeHasTypeToken(Tag fin, bool& is_laminar);
int EdgeHasFirstTypeToken3650(Tag fin, bool& is_open);

// One for each fin, up to the first failure.
int AskEdgesOfFins(std::span<const Tag> fins, std::vector<Tag>& edges);

// ---- Vertices. A ring has none. ----

int AskVertices(Tag fin, Tag vertices[2]);
int AskVertexPair(Tag fin, Tag& start, Tag& end);
int AskEndVertex(Tag fin, bool at_end, Tag& vertex);

// Each vertex once; and the point of each, null where it has none.
int AskVertexList(Tag fin, std::vector<Tag>& vertices);
int AskVertexPoints(Tag fin, std::vector<Tag>& points);

// In the order of `fin_1`; `second` is null unless there are two.
int AskCommonVertices(Tag fin_1, Tag fin_2, Tag& first, Tag& second);

// Whether start and end are one vertex, or else whether their balls are within the tolerance.
int AreEndVerticesClose(Tag fin, bool& same_vertex, bool& close, double tolerance);

// Whether the vertex is within the sum of its own precision and the edge's from the edge.
int IsVertexWithinEdgeTolerance(Tag fin, Tag vertex, bool& within);

// Both are preset to QK_EXACT_PRECISION. The second is Edge::AskPrecisionAtPosition.
int AskEdgePrecision(Tag fin, double& precision);
int AskPrecisionAt(Tag fin, const Vector3& position, double& precision);

// ---- The curve of the fin itself: null on an exact edge ----

int AskCurve(Tag fin, Tag& curve);
int AskOrientedCurve(Tag fin, Tag& curve, bool& same_sense);  // Sense preset true.
int AskCurvesOfFins(const std::set<Tag>& fins, std::set<Tag>& curves);

// With `allow_kinks` the session's continuity check is off for the call.
int AttachCurve(Tag fin, Tag curve, const Interval& interval, bool allow_kinks);

// ---- Geometry: the fin's own curve, or else its edge's. Senses are preset true. ----

// Such a fin cannot be bounded, so the inquiries below give QK_ERROR_missing_geometry for it.
int HasPointlessPolylineVertex(Tag fin, bool& pointless);

// Here `ends` are the curve's points at the low and the high end of the interval.
int AskGeometry(Tag fin, bool want_interval, Tag& curve, bool& same_sense, QK_CLASS_t& curve_class,
                Vector3 ends[2], Interval& interval);
int AskCurveIntervalSense(Tag fin, bool want_interval, Tag& curve, Interval& interval,
                          bool& same_sense);
int AskGeometryWithInterval(Tag fin, Tag& curve, Interval& interval, bool& same_sense);
int AskCurveInterval(Tag fin, Tag& curve, Interval& interval);
int AskCurveOnly(Tag fin, Tag& curve);

// A fin without a curve discards what was gathered before it; a failure discards all.
int AskCurvesAndIntervals(std::span<const Tag> fins, std::vector<Tag>& curves,
                          std::vector<Interval>& intervals);

// A polyline that cannot be bounded gives its whole interval.
int FindInterval(Tag fin, Interval& interval);

// kFailed without a curve, unless the edge's nominal curve may stand in.
int AskEndPositions(Tag fin, Vector3& start, Vector3& end, bool use_nominal);

// The tangents are those of the curve, so they point against a fin that it runs against.
int AskEndsAndTangents(Tag fin, Vector3 positions[2], Vector3 tangents[2]);

// The positions and precisions are those of the vertices; a ring gives the low end of its curve
// twice, as exact.
int AskCurveAndEnds(Tag fin, Tag& curve, Interval& interval, bool& same_sense,
                    double& edge_precision, Vector3 positions[2], double precisions[2]);

// ---- In the parameters of the face's surface ----

// Whether one of them is constant along the fin's own curve. False on failure.
void IsCurveIsoparam(Tag fin, bool& is_isoparam);

// At n even steps from start to end. A sample that fails is left out, and the code is that of the
// last.
int SampleUVs(Tag fin, int n, std::vector<Vector2>& uvs, bool append);
// For the fins of one face. `unwrap` takes out the jumps across seams. A failure leaves none.
int SampleUVsOfFins(std::span<const Tag> fins, int n, std::vector<Vector2>& uvs, bool unwrap);

int FindSurfParamsAtFraction(Tag fin, double fraction, Vector2& uv);

// An internal error of the kernel is rolled back.
int FindUVBoxUnderMark(Tag fin, UVBox& box);

// The side of the box that the fin runs along, within a tolerance in model space, or kNoSide. The
// constant parameter and the span of the other are written whenever one is constant, and
// `covers_side` only when there is a side.
int FindBoxSide(Tag fin, const UVBox& box, int& side, double& iso_parameter, Interval& span,
                bool& covers_side, double tolerance);
// The same for the box of the whole surface.
int FindSurfBoundarySide(Tag fin, int& side, double& iso_parameter, bool& covers_side,
                         double tolerance);

// Whether the fin, on that side of a face of that sense, is not as positive as it would be if its
// edge ran towards rising parameters. Returns the answer, not a code.
bool IsReversedOnSide(Tag fin, bool face_sense, int side);

// ---- Splitting its edge. `adjacent_fin` is the fin of the new edge in the same loop. ----

int ImprintPosition(Tag fin, const Vector3& position, Tag& new_vertex, Tag& adjacent_fin);
int ImprintVertex(Tag fin, const Vector3& position, double tolerance, Tag& new_vertex,
                  Tag& adjacent_fin);

// ---- Gluing the fins of laminar edges onto the first edge ----

// `same_direction` says whether the edges' starts meet. QK_ERROR_cannot_glue when blocked.
int GluePair(Tag fin_1, Tag fin_2, bool same_direction);
int GlueFins(std::span<const Tag> fins, bool same_direction);

// From 33.0.4 on: more than two fins, an edge that is not laminar, or a common vertex that blocks.
// Both are true on failure.
int IsGlueBlocked(std::span<const Tag> fins, bool& blocked);
// Where several fans of faces touch at a vertex, gluing the two sides of one would close it and
// leave the others hanging at a point.
int IsGlueBlockedAtVertex(Tag fin_1, Tag fin_2, Tag vertex, bool& blocked);

// From a fin that ends at the vertex: the fin that leaves it at the far side of the fan of faces.
int AskLastFinRoundVertex(Tag fin, Tag vertex, Tag& last);
// One step of that walk: the fin that ends at the vertex in the next face; null at a laminar edge.
int AskOtherFinAtVertex(Tag fin, Tag vertex, Tag& other);

}  // namespace qmr::ToQKApi::Fin
