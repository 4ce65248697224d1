// When a break cannot be rebuilt, the precisions near it are widened until the loop joins up: that
// of the nearest vertex, that of short edges collapsed, and those round the next break of the face.
#include <algorithm>
#include <list>
#include <set>
#include <vector>

#include "core/algo/edge/edge_precision.h"
#include "core/algo/query/lengths.h"
#include "core/algo/replace/face_surface.h"
#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/meeting_point.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/repairbody/repair_body.h"
#include "core/frame/errors.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/memory.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"
#include "core/qd/qd_face.h"
#include "qk/face_measures.h"
#include "qk/intersect.h"
#include "qk/types.h"

namespace qmr {
namespace {

// A gap this small counts as closed already, so CollectBreakEdges does not collapse the edge for
// it.
constexpr double kMinCollapseGap = 5e-9;
constexpr double kBreakGapFactor = 3.0;
constexpr double kGapMargin = 1e-8;
constexpr double kIntersectionTolerance = 1e-5;
constexpr double kMinNearbyResetPrecision = 1e-6;

// The vertex of the list nearest to the position, and its distance.
bool NearestVertex(std::span<const Tag> vertices, const Vector3& position, Tag& vertex,
                   double& distance) {
  QKRangeResult range;
  if (vertices.empty() || ToQKApi::Topol::RangeArrayVector(vertices, position, &range) != 0)
    return false;
  vertex = range.entity;
  distance = range.distance;
  return vertex != kNullTag;
}

bool IsLiveFin(Tag tag) {
  bool is_fin = false;
  return ToQKApi::Fin::IsFin(tag, is_fin) == 0 && is_fin;
}

// The gap between the edge's two vertices; -1 when it lacks two distinct ones.
bool BreakEdgeGap(Tag edge, double& gap) {
  const int code = EdgeVertexGap(edge, gap);
  if (code == kFailed) {
    gap = -1;
    return true;
  }
  return code == 0;
}

}  // namespace

// Works outwards from the fault: first the vertex nearest to it, then short edges at the break,
// then the edges and vertices round it. A result of 0 also comes back, with no check of the face,
// when the fins of the break cannot be chosen or a short edge at the break was collapsed.
int QD_RepairBody::RepairByPrecision() {
  ExtendVertexPrecisions();
  std::vector<Tag> edges;
  std::vector<double> precisions, gaps;
  // The empty test must come before max_element, whose result is dereferenced and would be the end
  // iterator for an empty list.
  if (CollectBreakEdges(edges, precisions, gaps) || edges.empty()) return 0;
  const double largest = *std::max_element(precisions.begin(), precisions.end());
  bool close_enough = false;
  // One edge close enough is enough for all to be optimised. With a largest precision of 1e-5 and
  // an edge precision of 1e-6 the limit is 3 * 1.1e-5 = 3.3e-5, so a gap of 3e-5 qualifies and one
  // of 5e-5 does not.
  for (size_t i = 0; i < edges.size(); ++i)
    if (gaps[i] - kBreakGapFactor * (largest + precisions[i]) < kGapMargin) close_enough = true;
  if (close_enough) {
    std::vector<Tag> neighbours;
    for (Tag edge : edges) ToQKApi::Edge::Optimise(edge, tolerance_, false);
    ToQKApi::Edge::AskAdjacentEdgesOfEdges(edges, neighbours);
    for (Tag edge : neighbours) ToQKApi::Edge::Optimise(edge, tolerance_, false);
    std::vector<Tag> all = edges, vertices;
    all.insert(all.end(), neighbours.begin(), neighbours.end());
    ToQKApi::Edge::AppendVerticesOfEdges(all, vertices);
    std::set<Tag> seen;
    for (Tag vertex : vertices) {
      // Edges that meet share vertices, so the set keeps a vertex from being optimised and its
      // edges from being reported more than once.
      if (!seen.insert(vertex).second) continue;
      ToQKApi::Vertex::OptimisePrecisionTo(vertex, tolerance_, false, false);
      std::vector<Tag> at_vertex;
      ToQKApi::Vertex::AskOrientedEdges(vertex, at_vertex);
      for (Tag edge : at_vertex) {
        std::vector<CheckRecord> faults;
        ToQKApi::Edge::CheckFaults(edge, faults);
        // These faults go to the report only; the result of the repair comes from the check of the
        // face in RepairNearbyFaults.
        for (const CheckRecord& fault : faults) AddCleanReportRecord({false, fault, kNullTag});
      }
    }
  }
  return RepairNearbyFaults(edges) ? 1 : 0;
}

// Picks the vertices whose precision already covers the fault, or the nearest one when none does,
// and repairs their geometry. Only when exactly one was picked may its precision then be raised to
// reach the fault.
void QD_RepairBody::ExtendVertexPrecisions() {
  std::vector<Tag> candidates;
  if (ToQKApi::Face::AskVertices(face_, candidates) != 0 || candidates.empty()) return;
  Tag nearest;
  double distance, precision;
  if (!NearestVertex(candidates, fault_.position, nearest, distance) ||
      ToQKApi::Vertex::AskPrecision(nearest, precision) != 0)
    return;
  std::vector<Tag> chosen;
  if (distance <= precision) {
    // Each round takes the nearest vertex out of the candidates, so the next call yields the next
    // nearest, and the first that fails a test ends the search. When the nearest lies exactly at
    // its precision, or at the repair tolerance or beyond, nothing is chosen and the function ends
    // below without a change.
    while (!candidates.empty() && NearestVertex(candidates, fault_.position, nearest, distance) &&
           ToQKApi::Vertex::AskPrecision(nearest, precision) == 0 && distance < repair_tolerance_ &&
           distance < precision) {
      std::erase(candidates, nearest);
      chosen.push_back(nearest);
    }
  } else {
    chosen.push_back(nearest);
  }
  for (Tag vertex : chosen) {
    RecomputeVertexPoint(vertex, version_, repair_tolerance_);
    RepairEntityGeometry(vertex, repair_tolerance_, false, true);
  }
  if (chosen.size() != 1) return;
  const Tag vertex = chosen.front();
  double d = 0;
  // Precision and distance are asked afresh because the repair above may have changed them. With a
  // repair tolerance of 1e-4 and a precision of 1e-6, a fault 4e-5 away raises the precision to
  // 4e-5, while one 2e-4 away leaves it alone.
  if (ToQKApi::Vertex::AskPrecision(vertex, precision) != 0 ||
      !VertexPointDistance(vertex, fault_.position, d) ||
      !(precision < d && d <= repair_tolerance_))
    return;
  std::vector<Tag> edges;
  ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
  for (Tag edge : edges) {
    // A ball that would reach the far vertex along an edge would swallow the edge.
    Tag ends[2];
    double far_precision = 0;
    QKRangeResult range;
    if (ToQKApi::Edge::AskVertices(edge, ends) != 0) continue;
    const Tag far = ends[0] == vertex ? ends[1] : ends[0];
    if (far == kNullTag || ToQKApi::Vertex::AskPrecision(far, far_precision) != 0) continue;
    // One such edge gives up the widening altogether, not just for that edge. With d = 4e-5 and a
    // far precision of 1e-5, ends 4.5e-5 apart stop it because 5e-5 reaches across. An edge whose
    // ends or range cannot be asked does not stop it.
    if (ToQKApi::Topol::FindRange(ends[0], ends[1], &range) == 0 &&
        far_precision + d >= range.distance)
      return;
  }
  DebugTrace(1, "Setting vertex %d  precision as %f\n", vertex, d);
  ToQKApi::Vertex::SetPrecisionOnly(vertex, d);
}

// True means that an edge at the break was collapsed and the caller has nothing more to do; the
// lists may then be partly filled. On false the three lists run in parallel, index by index, and
// are empty when no break fins could be chosen.
bool QD_RepairBody::CollectBreakEdges(std::vector<Tag>& edges, std::vector<double>& precisions,
                                      std::vector<double>& gaps) {
  edges.clear();
  precisions.clear();
  gaps.clear();
  Tag fin_a, fin_b;
  bool adjacent;
  Vector3 position;
  if (!ChooseBreakFins(fault_, fin_a, fin_b, adjacent, position)) return false;
  const auto collapses = [&](Tag edge, double& gap) {
    // The -1 of an edge without two distinct vertices passes both tests, since its absolute value
    // is large and the value itself lies below any positive tolerance.
    return BreakEdgeGap(edge, gap) && std::abs(gap) >= kMinCollapseGap && gap < tolerance_;
  };
  for (Tag fin : {fin_a, fin_b}) {
    Tag edge;
    if (fin == kNullTag || ToQKApi::Fin::AskEdge(fin, edge) != 0) continue;
    double gap = 0;
    if (collapses(edge, gap)) {
      RepairSingleVertex(edge);
      // The fins were chosen before the collapse, so the search stops here rather than go on with
      // tags that it may have changed.
      return true;
    }
    double precision = QK_EXACT_PRECISION;
    if (ToQKApi::Edge::AskPrecision(edge, precision) != 0) precision = QK_EXACT_PRECISION;
    edges.push_back(edge);
    precisions.push_back(precision);
    gaps.push_back(gap);
  }
  std::vector<Tag> neighbours;
  ToQKApi::Edge::AskAdjacentEdgesOfEdges(edges, neighbours);
  for (Tag edge : neighbours) {
    double gap = 0;
    // Unlike a collapse at the break itself, one on a neighbour does not end the repair: the break
    // edges stay listed and the caller goes on with them.
    if (collapses(edge, gap)) RepairSingleVertex(edge);
  }
  return false;
}

// Returns true only when a touching fault on the break edges was treated and the face still has
// some fault afterwards. False therefore also covers a face whose remaining faults lie elsewhere.
bool QD_RepairBody::RepairNearbyFaults(const std::vector<Tag>& break_edges) {
  std::vector<CheckRecord> faults;
  ToQKApi::Face::CheckFaults18321(face_, faults);
  const auto on_break_edges = [&](const CheckRecord& fault) {
    Tag fin_a, fin_b, edge;
    bool adjacent;
    Vector3 position;
    if (fault.state != QK_check_fins_touch ||
        !ChooseBreakFins(fault, fin_a, fin_b, adjacent, position))
      return false;
    for (Tag fin : {fin_a, fin_b})
      if (ToQKApi::Fin::AskEdge(fin, edge) == 0 &&
          std::find(break_edges.begin(), break_edges.end(), edge) != break_edges.end())
        return true;
    return false;
  };
  const auto nearby = std::find_if(faults.begin(), faults.end(), on_break_edges);
  if (nearby == faults.end()) return false;
  // The copy takes on the other fault, so this object keeps its own fault, spikes and hair pin
  // flag. The model itself is shared, and the changes made through the copy show in the check
  // below.
  QD_RepairBody copy(*this);
  copy.fault_ = *nearby;
  copy.spikes_.clear();
  copy.hair_pin_removed_ = false;
  copy.RepairNearbyFault();
  std::vector<CheckRecord> remaining;
  ToQKApi::Face::CheckFaults18321(face_, remaining);
  return !remaining.empty();
}

void QD_RepairBody::RepairNearbyFault() {
  Tag fin_a, fin_b;
  bool adjacent = false;
  // The fault's own position is also the output, so the position chosen for the break replaces it
  // and decides the nearest vertex further down.
  if (ChooseBreakFins(fault_, fin_a, fin_b, adjacent, fault_.position)) {
    if (adjacent) {
      RepairIntersectedFins(fin_a, fin_b);
    } else {
      CloseBreakByIntersection(fin_a, fin_b, fault_.position);
    }
  }
  DebugTrace(1, "Optimise the faults nearby edges precision.\n");
  std::vector<Tag> face_vertices;
  // The vertices are asked only after the repair above, which can split edges and merge vertices.
  if (ToQKApi::Face::AskVertices(face_, face_vertices) != 0 || face_vertices.empty()) return;
  Tag nearest;
  double distance;
  if (!NearestVertex(face_vertices, fault_.position, nearest, distance)) return;
  OptimiseVertex(nearest, repair_tolerance_);
  std::vector<Tag> listed = {nearest};
  const auto add = [&](Tag vertex) {
    if (vertex != kNullTag && std::find(listed.begin(), listed.end(), vertex) == listed.end())
      listed.push_back(vertex);
  };
  // The repair above may have deleted or replaced these fins, so each is tested before its
  // vertices are asked.
  for (Tag fin : {fin_a, fin_b}) {
    std::vector<Tag> vertices;
    if (IsLiveFin(fin) && ToQKApi::Fin::AskVertexList(fin, vertices) == 0)
      for (Tag vertex : vertices) add(vertex);
  }
  for (Tag vertex : face_vertices) {
    double precision = 0;
    if (ToQKApi::Vertex::AskPrecision(vertex, precision) == 0 && precision > tolerance_)
      add(vertex);
  }
  std::set<Tag> handled;
  for (Tag vertex : listed) {
    std::vector<Tag> edges;
    ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
    for (Tag edge : edges)
      if (handled.insert(edge).second)
        TryResetEdgePrecision(edge, kMinNearbyResetPrecision, repair_tolerance_);
  }
}

// Finds the one point where the faces beyond the two fins cross, splits both fins there and cuts
// the face between the splits. The two new vertices are merged, which leaves two faces that touch
// at that point.
void QD_RepairBody::CloseBreakByIntersection(Tag& fin_a, Tag& fin_b, Vector3& position) {
  int loops = 0;
  // With a single loop there is no inner loop that the cut would have to assign to one of the two
  // pieces.
  if (ToQKApi::Face::CountLoops(face_, loops) != 0 || loops != 1) return;
  Tag face_a = kNullTag, face_b = kNullTag;
  OtherFaceOfFin(fin_a, face_a);
  OtherFaceOfFin(fin_b, face_b);
  if (face_a == kNullTag || face_b == kNullTag) return;
  QK_SURF_intersect_surf_o_t options = QK_SURF_intersect_surf_o_default();
  options.tolerance = kIntersectionTolerance;
  options.curve_form = QK_intersect_form_natural;
  KernelArray<QK_VECTOR_t> points;
  KernelArray<Tag> curves;
  KernelArray<QK_INTERVAL_t> intervals;
  KernelArray<int> types;
  int n_curves = 0;
  const int code =
      QK_FACE_intersect_face(face_a, face_b, &options, points.count_out(), points.out(), &n_curves,
                             curves.out(), intervals.out(), types.out());
  *curves.count_out() = n_curves;
  // A curve or several points would give no single place to cut, so only one isolated point is
  // accepted. The curves are needed for their count alone and are deleted before either way out.
  const bool one_point = code == QK_ERROR_none && points.size() == 1 && n_curves == 0;
  ToQKApi::DeleteEntities(curves.First(n_curves));
  if (!one_point) return;
  position = points[0];
  if (ImprintPointOnFin(fin_a, position) != 0 || ImprintPointOnFin(fin_b, position) != 0) return;
  Tag surf, loop, new_face, new_edge, end, start;
  bool sense = true;
  // The surface and its sense are read before the cut because the new face is given the same ones
  // afterwards.
  if (ToQKApi::Face::AskOrientedSurfSense(face_, surf, sense) != 0 ||
      ToQKApi::Fin::AskLoop(fin_a, loop) != 0 ||
      ToQKApi::Loop::EulerMakeEdgeFace(loop, fin_a, fin_b, new_face, new_edge) != 0 ||
      ToQKApi::Edge::AskVertexPair(new_edge, start, end) != 0)
    return;
  ToQKApi::Edge::MergeVertices(new_edge, end, true, false, 0);
  OptimiseVertex(start, repair_tolerance_);
  ToQKApi::Face::AttachSurf(new_face, surf, sense);
  RefitFaceSurface(face_);
  RefitFaceSurface(new_face);
}

// Splits the fin's edge at the position and leaves `fin` on the piece that the cut starts from,
// which may be a different fin from the one passed in.
int QD_RepairBody::ImprintPointOnFin(Tag& fin, const Vector3& position) {
  Tag edge, point, new_vertex = kNullTag, new_edge = kNullTag;
  bool positive = true;
  if (ToQKApi::Fin::AskEdge(fin, edge) != 0 || ToQKApi::Fin::IsPositive(fin, positive) != 0 ||
      ToQKApi::CreatePoint(position, point) != 0)
    return kFailed;
  if (ToQKApi::Edge::ImprintPointSplit(edge, point, new_vertex, new_edge) != 0 ||
      new_edge == kNullTag) {
    DebugTrace(1, "Failed Imprint point on edge %d\n", edge);
    ToQKApi::DeleteEntity(point);
    return kFailed;
  }
  DebugTrace(1, "Imprinted point on edge %d\n", edge);
  // A fin that runs against its edge meets the two pieces in the opposite order, so it is replaced
  // by the fin of the new edge. Of two fins the first is taken if it lies on this face, and
  // otherwise the second.
  if (!positive) {
    std::vector<Tag> fins;
    Tag fin_face;
    if (ToQKApi::Edge::AskFins(new_edge, fins) == 0 && !fins.empty())
      fin = fins.size() > 1 && !(ToQKApi::Fin::AskFace(fins[0], fin_face) == 0 && fin_face == face_)
                ? fins[1]
                : fins[0];
  }
  return 0;
}

// Gives a null face unless the edge has exactly two faces, so an edge with one face or with three
// ends the closing by intersection.
void QD_RepairBody::OtherFaceOfFin(Tag fin, Tag& face) {
  face = kNullTag;
  Tag edge;
  std::vector<Tag> faces;
  if (ToQKApi::Fin::AskEdge(fin, edge) != 0 || ToQKApi::Edge::AskFaces(edge, faces) != 0 ||
      faces.size() != 2)
    return;
  face = faces[0] == face_ ? faces[1] : faces[0];
}

// A face without faults keeps its surface, and so does one whose faults cannot be counted; both
// give 0.
int QD_RepairBody::RefitFaceSurface(Tag face) {
  int count = 0;
  if (ToQKApi::Face::CountFaults18331(face, count) != 0 || count == 0) return 0;
  Tag surf;
  bool sense = true;
  if (int code = ToQKApi::Face::AskOrientedSurfSense(face, surf, sense)) return code;
  int result = 0;
  FaceSurfaceChoices choices;
  // Without the option the repair tolerance equals the plain tolerance, and no override is passed
  // on.
  if (use_repair_tolerance_) choices.override_tolerance = repair_tolerance_;
  ReplaceFaceSurface(face, surf, repair_tolerance_, result, sense, choices);
  return result;
}

}  // namespace qmr
