// Edges. conventions.h says what all wrappers do alike.
//
// A pair of vertices, positions or flags is the start and then the end. `at_end` picks the end.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/math/check_record.h"
#include "core/math/interval.h"
#include "core/math/tag.h"
#include "qk/check.h"
#include "qk/precision.h"
#include "qk/topology.h"
#include "qk/track.h"

namespace qmr {

using QKEdgeCheckOptions = QK_EDGE_check_o_t;

// The answers of Edge::CategoriseGeom: ordinary geometry, meshes and polylines, or both.
inline constexpr int kCategoryUnknown = 0;
inline constexpr int kCategoryClassic = 1;
inline constexpr int kCategoryFacet = 2;
inline constexpr int kCategoryMixed = 3;

}  // namespace qmr

namespace qmr::ToQKApi::Edge {

// ---- Class, body and type ----

// A dead tag is no edge, and no error.
int IsEdge(Tag tag, bool& is_edge);

// These two preset nothing.
int AskBody(Tag edge, Tag& body);
int AskType(Tag edge, QK_EDGE_type_t& type);

// By its fins: one, or two.
int HasTypeToken(Tag edge, bool& is_laminar);
int HasTypeToken3702(Tag edge, bool& is_manifold);

// By its vertices: two (true on failure), one at both ends, or none.
int HasFirstTypeToken3650(Tag edge, bool& is_open);
int HasFirstTypeToken3651(Tag edge, bool& is_closed);
int HasFirstTypeToken3652(Tag edge, bool& is_ring);

// These return a kCategory value, not a code. The first takes any topology; the second judges the
// faces of the edge together.
int CategoriseGeom(Tag topol);
int ClassifyFaceCategories(Tag edge);

// ---- Vertices ----

// Both are null on a ring.
int AskVertices(Tag edge, Tag vertices[2]);
int AskVertexPair(Tag edge, Tag& start, Tag& end);
int AskEndVertex(Tag edge, bool at_end, Tag& vertex);

// The first of the two vertices that is not `vertex`; null on a ring, or an edge closed at
// `vertex`.
int AskOtherVertex(Tag edge, Tag vertex, Tag& other);

// Each vertex once. Of several edges, one that fails is skipped, and the code is that of the last.
int AskVertexList(Tag edge, std::vector<Tag>& vertices);
int AskVertexSet(Tag edge, std::set<Tag>& vertices);
int AppendVerticesOfEdges(std::span<const Tag> edges, std::vector<Tag>& vertices);
int AskVerticesOfEdges(std::span<const Tag> edges, std::vector<Tag>& vertices);
int AskVertexSetOfEdges(std::span<const Tag> edges, std::set<Tag>& vertices);
int AskVertexSetOfEdgeSet(const std::set<Tag>& edges, std::set<Tag>& vertices);

// The pair comes in the order of `edge_1`, and `second` is null unless there are two. The list is
// ascending.
int AskCommonVertexPair(Tag edge_1, Tag edge_2, Tag& first, Tag& second);
int AskCommonVertices(Tag edge_1, Tag edge_2, std::vector<Tag>& vertices);

// Whether a common vertex joins nothing else, by Vertex::CheckEdgeTypeToken3650.
int SharedVertexPassesTypeTest(Tag edge_1, Tag edge_2, bool& passes);

// Precisions are preset to QK_EXACT_PRECISION. A ring sets the flag, and is no error.
int AskVertexPositions(Tag edge, Vector3 positions[2], bool& no_vertices);
int AskVertexPositionsAndPrecisions(Tag edge, Vector3 positions[2], double precisions[2],
                                    bool& no_vertices);
int AskEndVertexPositionAndPrecision(Tag edge, bool at_end, Vector3& position, double& precision,
                                     bool& no_vertex);

// Returns QK_check_vertices_touch when the balls of the two vertices are less than `gap` apart.
// From 26.0.0 a closed edge always passes.
int CheckVertexSeparation(Tag edge, double gap);

// ---- The other edges at its vertices, each once. The code is that of the last vertex. ----

int AskAdjacentEdges(Tag edge, std::vector<Tag>& adjacent);
int AppendAdjacentEdges(Tag edge, std::vector<Tag>& adjacent);
int AppendAdjacentEdgesExcept(Tag edge, std::vector<Tag> excluded, std::vector<Tag>& adjacent);
// None of `edges` is among them.
int AskAdjacentEdgesOfEdges(std::span<const Tag> edges, std::vector<Tag>& adjacent);

// Once for each end that touches, with the sense of Vertex::AskOrientedEdges.
int AskAdjacentOrientedEdges(Tag edge, std::vector<Tag>& adjacent,
                             std::vector<QK_LOGICAL_t>& senses);
int AppendAdjacentOrientedEdgesExcept(Tag edge, std::vector<Tag> excluded,
                                      std::vector<Tag>& adjacent,
                                      std::vector<QK_LOGICAL_t>& senses);

// ---- Faces. With `keep` the output is added to. ----

int CountFaces(Tag edge, int& count);
int AskFaces(Tag edge, std::vector<Tag>& faces);
int AskFaceSet(Tag edge, std::set<Tag>& faces);

// QMR_ERROR_unsuitable_entity for an edge of another kind. An edge with the same face on both sides
// suits both, and gives the pair that face twice.
int AskSingleFace(Tag edge, Tag& face);
int AskFacePair(Tag edge, Tag& face_1, Tag& face_2);
int HasSameFaceBothSides(Tag edge, bool& same_face);

// Whether it has one face, or coincident surfaces, on its two sides; the faces only if so.
// Returns 0.
int AskFacesIfSameSurfaceBothSides(Tag edge, bool& same_surface, std::vector<Tag>& faces);

// Up to the first failure.
int AskFacesOfEdges(const std::set<Tag>& edges, std::set<Tag>& faces, bool keep);
int AskFacesOfEdgeList(std::span<const Tag> edges, std::set<Tag>& faces, bool keep);

// Its own faces and all those at its vertices. A failure adds none.
int AskFacesAroundEdge(Tag edge, std::set<Tag>& faces, bool keep);

// The faces that all the edges have, ascending.
int AskCommonFaces(std::span<const Tag> edges, std::vector<Tag>& faces);

int AskFaceSurfs(Tag edge, std::set<Tag>& surfs);

// Whether fins touch in any of its faces.
int AnyFaceHasFault13804(Tag edge, bool& has_fault);

// ---- Fins and loops ----

void CountFins(Tag edge, int& count);
int AskFirstFin(Tag edge, Tag& fin);
int AskFins(Tag edge, std::vector<Tag>& fins);
int AskFinSet(Tag edge, std::set<Tag>& fins);
int AskFinsAndSenses(Tag edge, std::vector<Tag>& fins, std::vector<bool>& positive);

int AppendFinsOnFace(Tag edge, Tag face, std::vector<Tag>& fins);
int AskFinsOnFace(Tag edge, Tag face, std::vector<Tag>& fins);
int AskFinsNotOnFace(Tag edge, Tag face, std::vector<Tag>& fins);

// QK_ERROR_not_applicable unless there is exactly one; the code of the edge's own inquiry when
// its fins cannot be asked.
int AskFinOnFace(Tag edge, Tag face, Tag& fin);
int AskFinNotOnFace(Tag edge, Tag face, Tag& fin);

// Other fins than these give QK_ERROR_wrong_class: one on the face, or two of opposite senses with
// the positive one first; one in all; two in all, of opposite senses.
int AskFinsOnFaceBySense(Tag edge, Tag face, Tag& first, Tag& second, bool& first_is_positive);
int AskOnlyFin(Tag edge, Tag& fin, bool& positive);
int AskFinsBySense(Tag edge, Tag& positive_fin, Tag& negative_fin);

// The first positive fin or, with `found` false, the first fin.
int AskPositiveFin(Tag edge, Tag& fin, bool& found);

// For each edge its fin in the loop, or null. QK_ERROR_not_applicable at an edge that has two.
int AskFinsInLoop(std::span<const Tag> edges, Tag loop, std::vector<Tag>& fins);

// One for each fin.
int AskLoops(Tag edge, std::vector<Tag>& loops);
// The loops that all the edges have, ascending.
int AskCommonLoops(std::span<const Tag> edges, std::vector<Tag>& loops);

// The longest unbroken run of edges, round the loop of the edge's first fin and in its order, that
// holds the edge and lies between the same loops.
int AskRunWithSameLoops(Tag edge, std::vector<Tag>& run);

// ---- Curves. An exact edge has one; a tolerant edge has those of its fins. ----

// Null on a tolerant edge. The second presets nothing.
int AskCurve(Tag edge, Tag& curve);
int AskOrientedCurve(Tag edge, Tag& curve, bool& same_sense);
int AskCurveSet(const std::set<Tag>& edges, std::set<Tag>& curves);

// The curve of the edge or, when it has none, that of its first fin. The list has one for each
// edge, and is left alone on failure.
int AskCurveOrFinCurve(Tag edge, Tag& curve);
int AskCurvesOfEdges(std::span<const Tag> edges, std::vector<Tag>& curves);

// Likewise, with the first fin that is not on the face.
int AskCurveOrOffFaceFinCurve(Tag edge, Tag face, Tag& curve);

// The first fin on, or off, the face that has a curve, and whether that runs with the edge. The
// curve is null for an exact edge and on failure. They return 0.
int AskTolerantFinCurveOnFace(Tag edge, Tag face, Tag& fin, Tag& curve, Interval& interval,
                              bool& same_sense);
int AskTolerantFinCurveOffFace(Tag edge, Tag face, Tag& fin, Tag& curve, Interval& interval,
                               bool& same_sense);

// The nominal curve of a tolerant edge; null for an exact edge. `same_sense` is not preset.
int AskNmnlCurve(Tag edge, Tag& curve);
int AskNmnlCurveAndSense(Tag edge, Tag& curve, bool& same_sense);
int AskNmnlCurveAndInterval(Tag edge, Tag& curve, Interval& interval);
int AskNmnlGeometry(Tag edge, Tag& curve, Interval& interval, bool& same_sense);

// Here an exact edge answers with its own curve.
int AskNmnlCurveRaw(Tag edge, Tag& curve);
int AskNmnlGeometryRaw(Tag edge, Tag& curve, Interval& interval);
int AskNmnlCurveSet(const std::set<Tag>& edges, std::set<Tag>& curves);

// Appends the nominal curve and the curves of the fins, but not the curve of an exact edge.
int AskAllCurves(Tag edge, std::vector<Tag>& curves);
// Of those curves, so true for an exact edge.
int AreAllCurvesDegenerate(Tag edge, bool& degenerate);

// No curve of its own, no nominal curve and none on a fin. Preset true.
int HasNoCurve(Tag edge, bool& no_curve);
int HasLineCircleOrEllipseCurve(Tag edge, bool& has_one);

// ---- Geometry. On a tolerant edge it is that of the first fin. ----

// `ends` are the curve's points at the low and the high end of the interval.
int AskGeometryCurve(Tag edge, Tag& curve);
int AskCurveAndInterval(Tag edge, Tag& curve, Interval& interval);
int AskCurveIntervalAndSense(Tag edge, Tag& curve, Interval& interval,
                             bool& same_sense);  // Sense not preset.
// Any sense but false counts as running with the edge.
int AskGeometry(Tag edge, Tag& curve, Interval& interval, Vector3 ends[2], bool& same_sense);
int AskCurveEndsAndSense(Tag edge, Tag& curve, Vector3 ends[2], bool& same_sense);

// QK_ERROR_missing_geometry for an interval shorter than the linear resolution, which is still
// written. The second bounds an open edge by the points of its curve nearest to the vertices.
int FindInterval(Tag edge, Interval& interval);
int FindIntervalFromVertices(Tag edge, Interval& interval);

// The tangent points along the edge.
int AskEndPositionAndTangent(Tag edge, bool at_end, bool normalise, Vector3& position,
                             Vector3& tangent);

// The length is preset to -2000.
int FindLength(Tag edge, double& length);
int FindMidPosition(Tag edge, Vector3& position);

// Within the precision of the edge or of a vertex.
int ContainsPosition(Tag edge, const Vector3& position, bool& contains);

// Whether its two faces are tangent. The flag is not preset.
int IsSmooth(Tag edge, double max_angle, bool& smooth);
int IsSmoothWithinHalfDegree(Tag edge, bool& smooth);

// ---- The kernel's edge check ----

int CheckWithOptions(Tag edge, const QKEdgeCheckOptions& options, std::vector<CheckRecord>& faults);
int CountFaults(Tag edge, const QKEdgeCheckOptions& options, int& count);

// All faults. Unless `full`, the kernel may trust what it found of the geometry before.
int CheckFaults(Tag edge, std::vector<CheckRecord>& faults);
int CountCheckFaults(Tag edge, bool full, int& count);
// Every fault, and unless `full` the kernel may trust what it found before.
int CheckAllFaults(Tag edge, bool full, std::vector<CheckRecord>& faults);

// At most five faults, and none of the geometry itself.
int CheckFaults18280(Tag edge, std::vector<CheckRecord>& faults);

// ---- Precision ----

int AskPrecision(Tag edge, double& precision);

// A ring gives its own precision for both ends.
int AskPrecisions(Tag edge, double& precision, double vertex_precisions[2]);

// That of the vertex whose ball holds the position, or else the edge's.
int AskPrecisionAtPosition(Tag edge, const Vector3& position, double& precision);

// Only the last presets its flag.
int IsTolerant(Tag edge, bool& tolerant);
inline int IsTolerant(Tag edge, double /*tolerance*/, bool& tolerant) {
  return IsTolerant(edge, tolerant);
}
inline int IsTolerantWithFinQuery(Tag edge, bool& tolerant) { return IsTolerant(edge, tolerant); }
int IsTolerantOrFalse(Tag edge, bool& tolerant);

// These give the edge the least precision that covers its gap. They return kFailed when the kernel
// cannot, which is rolled back, or reports a gain that the edge does not show.
//
// QK_ERROR_wrong_class for a tag that is no live edge.
int OptimisePrecision(Tag edge, bool* improved = nullptr);
// Here such a tag is no error, and the precision may rise as far as the tolerance. With `enforce`,
// ending above it is kFailed. Optimise takes the legacy form before 26.0.0.
int Optimise(Tag edge, double tolerance, bool enforce);
int OptimiseToTolerance(Tag edge, double tolerance, bool enforce);
int OptimiseToToleranceLegacy(Tag edge, double tolerance);

// These make the edge tolerant. With `smooth_curves` those of its fins get continuous curvature.
// `new_edges` receives any that the kernel split off, and `blockers` the entities that stood in the
// way when the code is QK_ERROR_blocked_by_short_edges. Only SetPrecisionCollect clears both first.
int SetPrecision(Tag edge, double precision, bool smooth_curves);
int SetPrecisionRecorded(Tag edge, double precision, std::set<Tag>& blockers, bool smooth_curves);
// As SetPrecisionRecorded, but the edge keeps clear of the others: where the precision would bring
// it within reach of another edge across a gap narrower than it, the edge takes a narrower one, and
// where a fin curve would take a kink that the edge lacked, the precision is refused.
int SetPrecisionKeepingClear(Tag edge, double precision, std::set<Tag>& blockers,
                             bool smooth_curves);
int SetPrecisionCollect(Tag edge, double precision, std::set<Tag>* new_edges,
                        std::set<Tag>* blockers, bool smooth_curves);
// After a refusal, tries ever larger precisions up to the ceiling.
int SetPrecisionWithRetry(Tag edge, double precision, double ceiling, std::set<Tag>* new_edges,
                          std::set<Tag>* blockers, bool smooth_curves);

// Adds the entities that blocked the last such call, and clears the kernel's repair report.
void CollectFailedEntities(std::set<Tag>& blockers);

// Makes the edge exact; kFailed when the kernel finds no curve for it.
int ResetPrecision(Tag edge);
// By a QK_reset_method_; here only the QK_reset_ status tells. With `require_reset`, any but
// QK_reset_done is rolled back.
int ResetPrecisionWithMethod(Tag edge, int& status, int method, bool require_reset);

// Vertex::SetPrecision at one end. QMR_ERROR_unsuitable_entity for a ring.
int SetEndVertexPrecision(Tag edge, bool at_end, const Vector3& position, double precision);

// ---- Repair: edges are made to fit their faces and vertices, across gaps up to the tolerance ----

// All but the last are protected calls (protected_call.h). `reserved` goes to the kernel as it is.
int ProtectedRepair(std::span<const Tag> edges, bool may_discard_curve, bool reserved,
                    double tolerance);
// On success the caller releases `tracking`. From 33.0.0 an edge without any curve gives
// QK_ERROR_missing_geometry.
int ProtectedRepairOne(Tag edge, bool may_discard_curve, bool reserved, double tolerance,
                       QK_TOPOL_track_r_t& tracking);
int RepairTracked(Tag edge, bool may_discard_curve, bool reserved, double tolerance);
int Repair(Tag edge, bool may_discard_curve, bool reserved, double tolerance);

// ---- Attaching curves ----

// With both checks off, a refusal is tried again by the kernel's older call.
int AttachCurve(Tag edge, Tag curve, bool check_vertices, bool check_geometry);

// Unless `same_sense` the edge is reversed, and stays so, for the curve to run with it.
int AttachCurveWithSense(Tag edge, Tag curve, bool same_sense);

// The interval is stored with the edge, whose direction does not change.
int AttachCurveWithRecord(Tag edge, Tag curve, bool same_sense, const Interval& interval,
                          bool check_vertices, bool check_geometry);

// With `force` the body accepts nominal curves for the call, whatever its state.
int AttachNmnlCurve(Tag edge, Tag curve, bool force);
int AttachNmnlCurveOnInterval(Tag edge, Tag curve, const Interval& interval, bool force);
int DetachNmnlCurve(Tag edge, bool delete_curve);

// ---- Splitting. The new edge takes the end; a ring only gains the vertex. ----

// At a point on the edge, which becomes that of the new vertex.
int ImprintPoint(Tag edge, Tag point);
int ImprintPointSplit(Tag edge, Tag point, Tag& new_vertex, Tag& new_edge);

// At a position on the edge. Unless `keep_direction`, the new edge takes the start instead.
int ImprintPosition(Tag edge, const Vector3& position, Tag& new_vertex, Tag& new_edge);
int ImprintPositionOriented(Tag edge, const Vector3& position, bool keep_direction, Tag& new_vertex,
                            Tag& new_edge);

// At the place nearest to a position within the tolerance plus the edge's precision: the place on
// the edge, or for the last that midway between its fins.
int SplitAtPosition(Tag edge, const Vector3& position, double tolerance, Tag& new_vertex,
                    Tag& new_edge);
void SplitAtPositionQuiet(Tag edge, const Vector3& position, double tolerance);
int SplitAtPositionByFins(Tag edge, const Vector3& position, double tolerance, Tag& new_vertex,
                          Tag& new_edge);

// These two preset nothing. The second makes no geometry.
int SplitAtParam(Tag edge, double t, Tag* new_vertex = nullptr, Tag* new_edge = nullptr);
int EulerSplit(Tag edge, bool new_at_end, Tag& new_vertex, Tag& new_edge);

// ---- Deleting and collapsing ----

// Only the second reports an edge that the kernel left, as QMR_ERROR_unsuitable_entity.
int DeleteRaw(Tag edge);
int Delete(Tag edge, bool with_rollback);

// For an edge with both fins in one loop. The new loop, not preset, is the part at its end.
int DeleteMakeLoop(Tag edge, Tag& new_loop);

int Reverse(Tag edge);

// The edge dies with `vertex`, or with its start when that is null. No geometry is looked at.
int EulerMergeVertices(Tag edge, Tag vertex);

// The same, and with `adjust` the surviving vertex gets the least ball that holds both old ones;
// `optimise` first tightens the edge's precision. QK_ERROR_not_applicable, with the edge kept, when
// that ball is too large for a non-zero tolerance. When the kernel refuses the ball the merge
// stands, `blocking_edges` says why, and the code is that one only with `optimise`. Nothing is
// rolled back.
int MergeVertices(Tag edge, Tag vertex, bool adjust, bool optimise, double tolerance,
                  std::vector<Tag>* blocking_edges = nullptr);
int MergeVerticesAtEnd(Tag edge, bool at_end, bool adjust, bool optimise, double tolerance,
                       std::vector<Tag>* blocking_edges = nullptr);

// ---- Joining edges. The first of a pair survives. ----

int EulerCloseZip(Tag edge_1, Tag edge_2);

// QMR_ERROR_unsuitable_entity for lists that are empty or unequal. Here and in ZipOrUnslit, a mark
// that cannot be made gives QK_ERROR_internal.
int KnitEdgePairs(std::span<const Tag> edges, std::span<const Tag> matches, bool with_rollback);
int KnitEdgePair(Tag edge, Tag match, bool with_rollback);

// For laminar edges, of one body or two. A solid that results is turned to face outwards.
inline constexpr int kKnitPatternRefused = 48;
int ApplyKnitPattern(Tag edge, Tag match);

// Fin::GluePair on their fins, with the session's general topology as given. Edges that are not
// laminar give QK_ERROR_wrong_class; exact ones, where tolerant ones are required,
// QMR_ERROR_unsuitable_entity. `delete_curve` disposes of the nominal curve of `edge_2`.
int GlueLaminarEdges(Tag edge_1, Tag edge_2, bool same_direction, bool require_tolerant,
                     bool general_topology, bool delete_curve);

// Closes the narrow place between two edges that share a vertex. Laminar edges are glued, unless
// `convexity` is QK_convexity_convex; QK_convexity_concave allows nothing else. Otherwise the edges
// are zipped, or the part of `face` between them goes. A null face is their one common face. A pair
// that suits none of this gives QMR_ERROR_unsuitable_entity.
int ZipOrUnslit(Tag edge_1, Tag edge_2, int version, Tag face, int convexity, bool with_rollback);

// ---- One new curve along a chain of edges ----

// A smooth one, directed by the reference edge. QMR_ERROR_unsuitable_entity unless one results.
int MakeCurveAlongEdges(std::span<const Tag> edges, double tolerance, Tag reference_edge,
                        Tag& curve);

// A polyline through the edges' polylines, each of which must meet an end of those before it. It
// runs as that of the reference edge. `pline` is left alone, with no error, if an edge has none.
int JoinPolylineEdges(std::span<const Tag> edges, double unused_tolerance, Tag reference_edge,
                      Tag& pline);

// ---- How far two edges lie apart where they run alongside ----

// The greatest distance; kModelSize when the kernel cannot say. QK_ERROR_not_alongside when there
// is no such stretch or, with `check_overlap`, none that is longer than its deviation divided by
// the ratio. The two lengths, measured only with that check, are those of the overlap on each edge.
// The four flags tell whether it reaches the start and end of the first edge, and of the second.
int FindDeviation(Tag edge_1, Tag edge_2, double& deviation, bool check_overlap,
                  double ratio_tolerance, double* overlap_lengths = nullptr,
                  bool* reaches_ends = nullptr);

// One stretch of an overlap. The index is the edge.
struct OverlapPortion {
  double deviation = kModelSize;
  Interval ranges[2];
  double lengths[2] = {};
  Vector3 starts[2], ends[2];
};

// The one or two stretches. QK_ERROR_not_alongside for none, QK_ERROR_not_applicable for more, and
// also, with the figures written, for a length that cannot be measured.
int FindDeviationPortions(Tag edge_1, Tag edge_2, int& count, OverlapPortion portions[2],
                          bool measure_lengths);

// By the kernel's older call, as before 16.1.0. QK_ERROR_cannot_measure when that gives no sample.
int FindDeviationByPoints(Tag edge_1, Tag edge_2, double& deviation, bool check_overlap);
int FindDeviationSamples(Tag edge_1, Tag edge_2, int n_wanted, std::vector<double>& deviations,
                         std::vector<Vector3>& positions_1, std::vector<Vector3>& positions_2);

// `spread` counts the distinct positions, up to three.
void PolylineLengthAndSpread(std::span<const Vector3> samples, double& length, int& spread);

// The length of the edge's curve between the outermost samples, which lie in `range`; 0 when it is
// too unlike that of their chords to trust. Returns whether it could be measured.
bool CurveLengthAlongSamples(Tag edge, const Interval& range, std::span<const Vector3> samples,
                             double& length);

}  // namespace qmr::ToQKApi::Edge
