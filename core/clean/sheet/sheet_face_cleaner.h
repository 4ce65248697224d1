// The repair of one face whose loops are broken, by remaking it as sheets and joining them again.
#pragma once

#include <vector>

#include "core/frame/attrib_snapshot.h"
#include "core/frame/feature_groups.h"
#include "core/math/check_record.h"
#include "core/math/interval.h"
#include "core/math/tag.h"
#include "core/math/vector.h"
#include "core/qd/qd_face.h"

namespace qmr {

// A face whose check reports fins that touch, loops that bound no region, or loops badly laid out
// is remade as one or two sheet bodies, its pieces. A piece of one face is cleaned again by a
// cleaner of its own; the pieces to keep are united, those marked for it are cut out of them, and
// the sheet that results must pass the body check. The face's attributes, and its body's, are put
// back on what replaces them.
//
// Construct, switch the collection of records on, call Clean with the tolerance the cleaner was
// made with, and read `result_body()` and GetFeatureGroups only when it returned true. The cleaner
// never deletes the face's body, and the pieces it hands out are the caller's.
class SheetFaceCleaner : public QD_Face {
 public:
  SheetFaceCleaner(Tag& face, double tolerance, int version);
  ~SheetFaceCleaner() override;

  // True when the face was rebuilt and `result_body()` is a sheet that passed its check.
  bool Clean(double tolerance);
  std::vector<FeatureGroupRecord> GetFeatureGroups() const { return feature_groups_; }

  void set_collect_feature_groups(bool collect) { collect_feature_groups_ = collect; }
  Tag result_body() const { return result_body_; }
  Tag body() const { return body_; }
  Tag face() const { return working_tag(); }

  // ---- The loop repairs of one fault of touching fins at `fault.position`, the touch point ----

  // Either changes the face in place, or leaves the sheets that replace it as the pieces. False
  // when the chosen repair failed.
  bool RepairLoopFault(const CheckRecord& fault, double tolerance);

  // The face's vertices within about twice their precision and the tolerance of the point,
  // appended. False when a vertex cannot be measured.
  bool FindVerticesNearPoint(const Vector3& point, double tolerance, std::vector<Tag>& vertices);
  // The face's edges within their precision and the tolerance. False when the edges cannot be asked
  // or the last of them cannot be measured.
  bool FindEdgesNearPoint(const Vector3& point, double tolerance, std::vector<Tag>& edges);
  // The nearest edge, and the nearest other one. False for a face of fewer than two edges.
  bool FindTwoNearestEdges(const Vector3& point, Tag edges[2]);
  // With vertices near the point: deletes those of one edge, or else removes a contact of the
  // nearest fins, or joins the loops there. True also when there was nothing it could do.
  bool RepairTouchAtVertices(const CheckRecord& fault, const std::vector<Tag>& vertices,
                             double tolerance);
  // On a face of several loops, joins the two that meet at the point, by its near edges. True when
  // the kernel fails after the near entities were found; false when the edges cannot be paired.
  bool RepairTouchBetweenLoops(const CheckRecord& fault, double tolerance);
  // Where an edge of one loop near the point lies wholly along an edge of another within their
  // precisions, the face has no width between them: the other edge is split at the first one's
  // ends, the stretch that runs along it becomes one edge with it, and that edge goes, which opens
  // the one loop into the other. False, with the face as it was, when there is no such pair or
  // the kernel refuses a step.
  bool OpenLoopsAlongSharedStretch(const Vector3& point, double tolerance);

  // ---- Repairs at a touch point ----

  // Moves the vertex onto the point, trims the curves of the two edges back to it and widens the
  // vertex over their old ends. False, with the model as it was, when any of that fails.
  bool MoveVertexToTouchPoint(const Tag edges[2], Tag vertex, const Vector3& point);
  // 0 when the two edges were joined at the point.
  int JoinEdgesAtPoint(Tag edge_1, Tag edge_2, const Vector3& point);
  // Makes an edge between the vertices, which joins their loops, and collapses it. Does nothing to
  // vertices that have not two edges of one fin each.
  int JoinLoopsAtVertices(Tag vertex_a, Tag vertex_b);
  // The face's two loops at their one pair of vertices that coincide.
  bool JoinCoincidentLoopVertices();
  // Imprints the point on the two nearest edges and makes a sheet of the boundary on either side.
  // A face of several loops keeps the imprints and gets no sheets. True when nothing could be
  // imprinted; the imprints stay whatever follows.
  bool SplitLoopAtTouchPoint(const CheckRecord& fault, double tolerance);
  // The same at a vertex that lies on another of the near edges; without one, the face is remade
  // without its ring edge.
  bool SplitLoopAtVertexOnEdge(const CheckRecord& fault, Tag vertex, const std::vector<Tag>& edges,
                               double tolerance);
  // ---- Two fins of one loop that touch, not being neighbours ----

  // Non-zero when a contact of the fin was found and removed.
  int RepairFinContact(Tag fin);
  // Where they touch: at a vertex of one on the edge of the other, or where their curves meet.
  void FindFinContact(Tag fin_1, Tag fin_2, Vector3& point, bool& at_vertex, bool& curves_meet);
  // 1 when the vertex lies on the fin's edge within their precisions, 0 when not, -1 when the
  // kernel cannot say.
  int VertexOnFinEdge(Tag fin, Tag vertex);
  // A loop that runs twice over nearly one edge is cut into two sheets there, sewn into one piece.
  // 0 on success, -1 or a kernel code when nothing became a piece.
  int SplitLoopAtDoubledFins(Tag fin_1, Tag fin_2);
  // The sewn bodies and then those left unsewn, at the cleaner's tolerance. The kernel's code.
  int SewSheets(const std::vector<Tag>& sheets, std::vector<Tag>& result);
  // Whether the chain turns about the face's normal; it is taken to when that cannot be told, and
  // the code is then not 0.
  int FindLoopDirection(const std::vector<Tag>& chain, bool& agrees);
  // The tangent of the fin's curve, or of its edge's, where it passes nearest the point, in the
  // fin's direction. -1 without a curve, else the code of the evaluation.
  int FinTangentAt(Tag fin, const Vector3& point, Vector3& tangent);

  // The face in two, one lobe of the loop collapsed in the body and the other in a copy of it.
  bool SplitTouchingLoopByCopy(Tag fin_1, Tag fin_2, const Vector3& contact, bool crossing);
  // A vertex of the fin at the contact, made there when need be, and the edge that leaves it. 1
  // when one was had, 0 when not.
  int ContactVertexOnFin(Tag fin, const Vector3& contact, bool crossing, Tag& vertex, Tag& edge);
  // Merges away the fins from `from` up to `to`, which is left. -1 for a face of several loops.
  int CollapseFinChain(Tag from, Tag to);
  // 1 when the body's loops were faulty and `remade` is a trimmed sheet of its faulty face, 0 when
  // they were not, -1 when the remake failed.
  int RemakeIfFaulty(Tag body, Tag& remade, double tolerance);
  // Remakes a piece that covers the other's lobe, and turns the pieces to face one way. False when
  // the samples cannot tell, or the overlap cannot be undone.
  // A remade flag that stays set says the piece keeps what lies outside its face.
  bool ResolvePieceOverlap(Tag& piece_1, Tag& piece_2, bool& remade_1, bool& remade_2);
  // Points just inside and just outside the body's one face, across its edges. False when fewer
  // than three in four edges gave an inside point.
  bool SampleAcrossBoundary(Tag body, std::vector<Vector3>& inside, std::vector<Vector3>& outside);
  // For each sample along the edge, a point stepped off it into the face and one stepped out of it.
  // False when neither was found for any sample.
  bool SampleEdgeSides(Tag face, Tag edge, std::vector<Vector3>& inside,
                       std::vector<Vector3>& outside, int samples);
  // Positions and tangents, in the fin's direction, spread evenly inside the interval of the
  // edge's one fin on the face. False when there is no such fin or no sample could be had.
  bool SampleFinAlongEdge(Tag face, Tag edge, std::vector<Vector3>& positions,
                          std::vector<Vector3>& tangents, int samples);

  // ---- Trimmed sheets made from the face, and the splits of its loop into them ----

  // Vertices and edges in turn round the face's boundary from the first edge's start back to it.
  // False when the walk does not close there.
  bool WalkBoundaryChain(std::vector<Tag>& chain);
  // One sheet for each chain of edges, on copies of the face's surface; they become the pieces.
  bool MakeSheetsFromChains(const std::vector<Tag>& chain_a, const std::vector<Tag>& chain_b,
                            double tolerance);
  // The trimming curves and intervals of the chain's edges of one fin, in chain order. False when
  // the fins of the last edge cannot be asked.
  bool SelectChainTrimCurves(const std::vector<Tag>& edges, const std::vector<Tag>& fins,
                             const std::vector<Tag>& curves, const std::vector<Interval>& intervals,
                             std::vector<Tag>& chain_curves,
                             std::vector<Interval>& chain_intervals);
  // The extra sheets become the pieces, less those that are slivers at twice the tolerance unless
  // nothing else is left. The slivers are deleted. False when there is no piece.
  bool AcceptExtraSheets(double tolerance);
  // A sheet of every fin of the face but the edge's, which must pass its check; then the extra
  // sheets become the pieces.
  bool RebuildWithoutEdge(Tag edge, double tolerance);
  // A trimmed sheet bounded by the fins; unless `accept_any_status`, one that passed its check.
  // `sheet` is null on false.
  bool MakeTrimSheetFromFins(const std::vector<Tag>& fins, double tolerance, bool accept_any_status,
                             Tag& sheet);
  // A trimmed sheet of the live face; with `require_check` one that passed its check. `sheet` is
  // null on false.
  bool RemakeFaceAsSheet(Tag face, Tag& sheet, double tolerance, bool reverse_loops,
                         bool require_check);
  // The same for the one face of a body, its loops reversed, the check required.
  bool RemakeSingleFaceSheet(Tag body, Tag& sheet, double tolerance);
  // Null unless the body has exactly one face.
  static Tag SingleFaceOf(Tag body);

  int piece_count() const { return piece_count_; }
  const std::vector<Tag>& pieces() const { return pieces_; }
  const std::vector<Tag>& extra_sheets() const { return extra_sheets_; }

  // ---- A face whose loops touch themselves, or that has two outer loops ----

  // Always true: the combination of the pieces and the final check judge the result.
  bool RepairPinchedLoops(double tolerance, std::vector<Tag>& pieces);
  // `vertex_2` is null for a vertex that a loop passes twice, or the second loop's vertex. Returns
  // a kernel code, -1 when no fin to start from was found.
  int SplitAtPinch(double tolerance, Tag vertex_1, Tag vertex_2);
  // Extends the chain round the loop from `start`, which is not appended, to the fin that ends at
  // the vertex, at most `limit` fins.
  int CollectLoopFins(int limit, Tag vertex, Tag start, std::vector<Tag>& chain);
  // Turns the surface round when the loop check says the loops bound no region, and back when that
  // does not cure it. A null face is the cleaner's.
  bool FixFaceOrientation(Tag face);
  bool DeleteRedundantTopology();

 private:
  bool RepairBadLoops(double tolerance, std::vector<CheckRecord> faults, std::vector<Tag>& kept,
                      std::vector<Tag>& cut_out);
  bool RepairFirstLoopFault(double tolerance, std::vector<Tag>& pieces, std::vector<bool>& flags);
  void HandOutPieces(std::vector<Tag>& pieces);
  Tag CleanPiece(double tolerance, Tag piece);
  void RestoreFaceAttribs(Tag piece);
  bool IsSliverPiece(Tag piece) const;

  bool CombinePieces(std::vector<Tag>& kept, std::vector<Tag>& cut_out);
  bool CombinePiecesKeepSlivers(std::vector<Tag>& kept, std::vector<Tag>& cut_out);
  bool CombinePiecesSetAsideSlivers(std::vector<Tag>& kept, std::vector<Tag>& cut_out);
  bool PassesFinalCheck() const;
  bool UnitePieces(std::vector<Tag>& pieces, Tag& result);
  bool CutOutPieces(Tag& body_a, Tag& body_b);

  // Replaces the pieces by the sheets, or leaves them when there are none.
  void SetPieces(const std::vector<Tag>& sheets);

  Tag body_ = kNullTag;
  Tag result_body_ = kNullTag;
  int piece_count_ = 0;
  // Two slots at least, those past the count null.
  std::vector<Tag> pieces_ = {kNullTag, kNullTag};
  std::vector<bool>
      piece_cut_out_;  // Empty, or one flag for each piece: to be cut out of the rest.
  std::vector<Tag> extra_sheets_;
  double tolerance_;
  SavedAttribs face_attribs_;
  SavedAttribs body_attribs_;
  std::vector<FeatureGroupRecord> feature_groups_;
  bool collect_feature_groups_ = false;
  int version_;
};

// The fins of the loop but the fin and its two neighbours, in loop order from the one after next.
std::vector<Tag> AskNonAdjacentLoopFins(Tag fin);

// Whether the centroid of the face's vertices could be had. A face without vertices has the origin.
bool FaceVertexCentroid(Tag face, Vector3& centroid);

}  // namespace qmr
