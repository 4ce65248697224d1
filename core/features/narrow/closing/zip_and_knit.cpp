// Closing a narrow face of a faceted body. Its edges are paired up, it loses its geometry, and the
// kernel's knit takes it away.
#include <algorithm>
#include <iterator>

#include "core/algo/vertex/polyline_ends.h"
#include "core/features/narrow/closing/closing.h"
#include "core/features/narrow/closing/side_pairs.h"
#include "core/features/narrow/edge_ends.h"
#include "core/frame/rollback.h"
#include "core/kernel/curve.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"
#include "core/math/sorting.h"
#include "qk/euler.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;
namespace Face = ToQKApi::Face;
namespace Fin = ToQKApi::Fin;
namespace Vertex = ToQKApi::Vertex;

bool Knit(const EdgePairs& pairs) {
  return !Edge::KnitEdgePairs(pairs.a, pairs.b, /*with_rollback=*/false);
}

// A walk that stops early leaves the face in the model, and by then it has been stripped. A face
// without a surface is a corrupt body, not a closed feature, so such a closing counts as failed and
// the pass undoes it.
bool IsLeftWithoutSurface(Tag face) {
  Tag surf;
  return IsEntityAlive(face) && (Face::AskSurf(face, surf) || surf == kNullTag);
}

// What lies round an end before it is closed.
struct EndSurroundings {
  EndSurroundings(const NarrowFeatureEnd& end, Tag face) {
    std::set<Tag> around;
    Edge::AskVerticesOfEdges(end.middle_edges, vertices);
    Edge::AskFacesOfEdgeList(end.middle_edges, around, /*keep=*/false);
    std::ranges::remove_copy(around, std::back_inserter(outer_faces), face);
  }

  // Notes the vertices that have gone as replaced by `joint`, unless that is null.
  void NoteMergedInto(Tag joint, EntityHistory& history) const {
    if (!IsEntityAlive(joint)) return;
    for (Tag vertex : vertices) {
      if (!IsEntityAlive(vertex)) history.NoteReplacement(vertex, joint);
    }
  }

  std::vector<Tag> vertices;
  std::vector<Tag> outer_faces;
};

bool EndsHaveOneEdgeAtMost(const NarrowFeature& feature) {
  return feature.tip.middle_edges.size() <= 1 && feature.tail.middle_edges.size() <= 1;
}

// Halves the one middle edge of the end.
bool SplitMiddleEdge(const NarrowFeatureEnd& end, Tag& new_edge) {
  const Tag edge = end.middle_edges.front();
  Vector3 middle;
  Tag curve, new_vertex;
  double t;
  if (Edge::FindMidPosition(edge, middle)) return false;
  if (Edge::AskCurve(edge, curve) || curve == kNullTag)
    return !Edge::ImprintPosition(edge, middle, new_vertex, new_edge);
  return !ToQKApi::Curve::ParameteriseVector(curve, middle, t) &&
         !Edge::SplitAtParam(edge, t, &new_vertex, &new_edge);
}

// A slit along an edge, from one of its vertices.
struct OpenedZip {
  Tag new_vertex, new_edge;
};

// Opens the edge into the face of the fin, which ends at the vertex. The new vertex gets a copy of
// its point and, `with_curve`, the new edge one of the edge's curve.
std::optional<OpenedZip> OpenZip(Tag edge, Tag fin, Tag vertex, bool with_curve) {
  Tag point, point_copy, curve;
  GeomTagGuard curve_copy;
  if (Vertex::AskPoint(vertex, point) || ToQKApi::CopyEntity(point, point_copy))
    return std::nullopt;
  // The copy of the point is the zip's until the new vertex holds it.
  const auto unused_point = [&] {
    ToQKApi::DeleteEntity(point_copy);
    return std::nullopt;
  };
  if (with_curve &&
      (Edge::AskCurveOrFinCurve(edge, curve) || ToQKApi::CopyEntity(curve, curve_copy.out())))
    return unused_point();
  OpenedZip zip;
  if (QK_EDGE_euler_open_zip(edge, fin, &zip.new_vertex, &zip.new_edge) ||
      Vertex::AttachPoint(zip.new_vertex, point_copy))
    return unused_point();
  if (with_curve && Edge::AttachCurve(zip.new_edge, curve_copy.tag(), /*check_vertices=*/false,
                                      /*check_geometry=*/false))
    return std::nullopt;
  return zip;
}

// ---- Folding an end. The edge that leaves the face at each corner is slit open for a width, one
// lip of the slit becomes part of the end edge, and each half of that is knitted to the other lip.
// ----

// Returns the piece at the vertex; null on failure.
Tag SplitNeighbourEdgeAtWidth(EntityHistory& history, Tag vertex, Tag edge, double width) {
  Vector3 centre;
  Tag curve;
  Interval interval;
  GeomTagGuard sphere;
  if (Vertex::AskPosition(vertex, centre) || Edge::AskCurveOrFinCurve(edge, curve) ||
      Edge::FindInterval(edge, interval) ||
      ToQKApi::CreateSphereFromForm({{centre, {0, 0, 1}, {1, 0, 0}}, width}, sphere.out()))
    return kNullTag;

  std::vector<Vector3> positions;
  std::vector<Vector2> uvs;
  std::vector<double> ts;
  std::vector<int> kinds;
  Tag new_vertex, new_edge;
  if (ToQKApi::Surf::IntersectCurve(sphere.tag(), curve, interval, positions, uvs, ts, kinds) ||
      ts.size() != 1 || Edge::SplitAtParam(edge, ts.front(), &new_vertex, &new_edge))
    return kNullTag;
  history.NoteSplit(edge, new_edge);
  for (Tag piece : {edge, new_edge}) {
    if (EdgeEnds(piece).Has(vertex)) return piece;
  }
  return kNullTag;
}

// `at_edge_end` says that the fin is that of the end edge, not the one before it.
bool OpenZipAtFinEnd(Closing& closing, Tag fin, bool at_edge_end) {
  Tag vertex;
  std::vector<Tag> leaving;
  std::set<Tag> face_edges;
  if (Fin::AskEndVertex(fin, /*at_end=*/true, vertex) ||
      Vertex::AskOrientedEdges(vertex, leaving) || Face::AskEdgeSet(closing.face, face_edges))
    return false;
  std::erase_if(leaving, [&](Tag edge) { return face_edges.contains(edge); });
  if (leaving.size() != 1) return false;

  const Tag piece =
      SplitNeighbourEdgeAtWidth(closing.manager, vertex, leaving.front(), closing.feature.width);
  if (piece == kNullTag) return false;
  const std::optional<OpenedZip> zip = OpenZip(piece, fin, vertex, /*with_curve=*/true);
  if (!zip || ToQKApi::Topol::DeleteRedundantOne(at_edge_end ? vertex : zip->new_vertex))
    return false;
  closing.manager.NoteSplit(leaving.front(), zip->new_edge);
  return true;
}

bool OpenZipsAtEndEdge(Closing& closing, Tag end_edge) {
  Tag fin, previous;
  return !Edge::AskFinOnFace(end_edge, closing.face, fin) &&
         !Fin::AskPreviousInLoop(fin, previous) &&
         OpenZipAtFinEnd(closing, previous, /*at_edge_end=*/false) &&
         OpenZipAtFinEnd(closing, fin, /*at_edge_end=*/true);
}

std::vector<Tag> SideFinsOnFace(const NarrowFeature& feature, Tag face) {
  std::vector<Tag> fins;
  for (Tag edge : ConcatTagVectors(feature.inward_edges, feature.outward_edges))
    Edge::AppendFinsOnFace(edge, face, fins);
  return fins;
}

// The two edges that follow, or lead up to, a side where it ends: a lip and a half of the end edge.
EdgePairs CollectFoldPairs(const NarrowFeature& feature, Tag face) {
  const std::vector<Tag> side_fins = SideFinsOnFace(feature, face);
  EdgePairs pairs;
  for (Tag fin : side_fins) {
    for (bool forwards : {true, false}) {
      Tag first, second, lip, half;
      if (Fin::AskNeighbourInLoop(fin, forwards, first) ||
          Fin::AskNeighbourInLoop(first, forwards, second))
        return pairs;
      if (std::ranges::count(side_fins, first) || std::ranges::count(side_fins, second)) continue;
      if (Fin::AskEdge(first, lip) || Fin::AskEdge(second, half)) return pairs;
      pairs.a.push_back(lip);
      pairs.b.push_back(half);
    }
  }
  return pairs;
}

// Where those two of the edges that bound the faces meet; null unless there are two.
Tag FindJoinVertex(std::span<const Tag> faces, std::span<const Tag> edges) {
  std::vector<Tag> bounding;
  if (Face::AskEdgesOfFaceList(faces, bounding)) return kNullTag;
  std::erase_if(bounding, [&](Tag edge) { return !std::ranges::count(edges, edge); });
  return bounding.size() == 2 ? CommonVertexOf(bounding[0], bounding[1]) : kNullTag;
}

// ---- Zipping an end. Each half of the end edge is slit open from its corner and both lips are
// collapsed, which draws the corners to the middle. ----

// The half of the end that reaches the vertex, and a fin that ends there and is clear of that half.
bool FindZipFin(const NarrowFeatureEnd& end, Tag vertex, Tag new_half, Tag& half, Tag& fin) {
  fin = kNullTag;
  const EdgeEnds middle(end.middle_edges.front());
  if (!middle.known) return false;
  half = middle.Has(vertex) ? end.middle_edges.front() : new_half;
  std::vector<Tag> arriving;
  std::set<Tag> own_fins;
  if (!EdgeEnds(half).Has(vertex) || Vertex::AskFinsWithEdgeSense(vertex, arriving) ||
      Edge::AskFinSet(half, own_fins))
    return false;
  for (Tag candidate : arriving) {
    Tag next;
    if (Fin::AskNextInLoop(candidate, next)) return false;
    if (!own_fins.contains(candidate) && !own_fins.contains(next)) {
      fin = candidate;
      return true;
    }
  }
  return false;
}

// The new lip gets a copy of the vertex's point and, unless the half is tolerant, of its curve. The
// zip is opened even when those could not all be had, with what there is; the answer is then false
// before any merge, and the pass undoes the zip.
bool ZipAtVertex(const Closing& closing, Tag vertex, Tag half, Tag fin) {
  bool tolerant = false;
  double precision;
  Tag point, curve;
  GeomTagGuard point_copy, curve_copy;
  std::optional<EdgeEnds> ends;
  const bool prepared = !Edge::IsTolerant(half, tolerant) &&
                        (!tolerant || !Edge::AskPrecision(half, precision)) &&
                        !Vertex::AskPoint(vertex, point) &&
                        (tolerant || !Edge::AskCurveOrFinCurve(half, curve)) &&
                        !ToQKApi::CopyEntity(point, point_copy.out()) &&
                        (tolerant || !ToQKApi::CopyEntity(curve, curve_copy.out())) &&
                        ends.emplace(half).known;

  OpenedZip zip;
  if (QK_EDGE_euler_open_zip(half, fin, &zip.new_vertex, &zip.new_edge) ||
      Vertex::AttachPoint(zip.new_vertex, point_copy.tag()))
    return false;
  if (!tolerant && Edge::AttachCurve(zip.new_edge, curve_copy.tag(), /*check_vertices=*/false,
                                     /*check_geometry=*/false))
    return false;
  std::set<Tag> faces;
  if (Edge::AskFaceSet(half, faces) || !prepared) return false;
  const Tag middle = ends->OtherThan(vertex);

  // The lip away from the narrow face goes first, so that the repair does not see that face's edge.
  std::pair first(half, vertex), second(zip.new_edge, zip.new_vertex);
  if (faces.contains(closing.face)) std::swap(first, second);
  return !Edge::EulerMergeVertices(first.first, first.second) &&
         RepairPolylineGeometryAtVertex(middle, closing.tolerance) &&
         !Edge::EulerMergeVertices(second.first, second.second);
}

bool ZipAtVertices(const Closing& closing, const NarrowFeatureEnd& end, Tag new_half) {
  return end.middle_edges.empty() ||
         std::ranges::all_of(std::array{end.start_vertex, end.end_vertex}, [&](Tag vertex) {
           Tag half, fin;
           return FindZipFin(end, vertex, new_half, half, fin) &&
                  ZipAtVertex(closing, vertex, half, fin);
         });
}

// Null unless the faces and the edges have just one in common.
Tag OnlyCommonVertex(std::span<const Tag> faces, std::span<const Tag> edges) {
  std::set<Tag> of_faces, of_edges;
  Face::AskVertexSetOfFaceList(faces, of_faces);
  Edge::AskVertexSetOfEdges(edges, of_edges);
  std::erase_if(of_faces, [&](Tag vertex) { return !of_edges.contains(vertex); });
  return of_faces.size() == 1 ? *of_faces.begin() : kNullTag;
}

// ---- The choice ----

// The narrow face becomes part of the face across that side.
bool DeleteRedundantSide(Closing& closing, const std::vector<Tag>& side) {
  if (ToQKApi::Topol::DeleteRedundant(side)) return false;
  closing.NoteDeleted(side);
  for (Tag edge : closing.feature.BoundaryEdges()) {
    if (!std::ranges::count(side, edge)) closing.remaining_edges.push_back(edge);
  }
  return true;
}

bool ZipAndKnitWithEnds(Closing& closing) {
  if (const std::vector<Tag>* side = FindSmoothFacetSide(closing.feature))
    return DeleteRedundantSide(closing, *side);
  if (CategoriseBoundary(closing.feature).all_facet && closing.face != kNullTag)
    return FoldEndsAndKnit(closing);
  return MiddleEdgesBorderClass100001Faces(closing.feature, closing.face) &&
         ZipEndsAndKnit(closing);
}

}  // namespace

bool ZipAndKnit(Closing& closing) {
  const NarrowFeature& feature = closing.feature;
  if (feature.HasMiddleEdges()) return ZipAndKnitWithEnds(closing);
  // The zip undoes itself when it fails, whoever called it.
  ScopedMark mark;
  if (closing.face == kNullTag || !FaceBoundedByFeature(feature, closing.face)) return false;
  if (feature.inward_edges.empty() || feature.outward_edges.empty()) return true;

  const std::optional<EdgePairs> pairs = PairSides(closing, kNullTag, kNullTag);
  if (!pairs) return false;
  WidenPairPrecisions(*pairs, closing.tolerance);
  if (Face::DetachAllGeom(closing.face, /*delete_geometry=*/false) || !Knit(*pairs)) return false;
  if (IsLeftWithoutSurface(closing.face)) return false;
  closing.NoteDeleted(pairs->b);
  closing.NoteRemaining(pairs->a);
  mark.Keep();
  return true;
}

bool FoldEndsAndKnit(Closing& closing) {
  const NarrowFeature& feature = closing.feature;
  const EndSurroundings surroundings[] = {{feature.tip, closing.face},
                                          {feature.tail, closing.face}};
  if (!EndsHaveOneEdgeAtMost(feature)) return false;
  for (const NarrowFeatureEnd* end : {&feature.tip, &feature.tail}) {
    Tag new_half;
    if (!end->middle_edges.empty() &&
        !(OpenZipsAtEndEdge(closing, end->middle_edges.front()) && SplitMiddleEdge(*end, new_half)))
      return false;
  }
  const EdgePairs folds = CollectFoldPairs(feature, closing.face);
  if (folds.a.empty()) return false;
  const std::optional<EdgePairs> sides =
      PairSides(closing, feature.tip.start_vertex, feature.tip.end_vertex);
  if (!sides) return false;
  Face::DetachAllGeom(closing.face, /*delete_geometry=*/false);
  if (!Knit(*sides) || !Knit(folds)) return false;

  const std::vector<Tag> knitted = ConcatTagVectors(sides->a, folds.a);
  for (const EndSurroundings& end : surroundings)
    end.NoteMergedInto(FindJoinVertex(end.outer_faces, knitted), closing.manager);
  closing.NoteRemaining(ConcatTagVectors(feature.inward_edges, folds.a));
  closing.NoteDeleted(ConcatTagVectors(feature.outward_edges, folds.b));
  return !IsLeftWithoutSurface(closing.face);
}

bool ZipEndsAndKnit(Closing& closing) {
  const NarrowFeature& feature = closing.feature;
  const EndSurroundings surroundings[] = {{feature.tip, closing.face},
                                          {feature.tail, closing.face}};
  if (!EndsHaveOneEdgeAtMost(feature)) return false;
  Tag tip_half = kNullTag, tail_half = kNullTag;
  if (!feature.tip.middle_edges.empty() && !SplitMiddleEdge(feature.tip, tip_half)) return false;
  if (!feature.tail.middle_edges.empty() && !SplitMiddleEdge(feature.tail, tail_half)) return false;
  if (!ZipAtVertices(closing, feature.tip, tip_half) ||
      !ZipAtVertices(closing, feature.tail, tail_half))
    return false;

  // The pairs matched before a match failed are knitted all the same; the closing still fails.
  const SideWalkResult walked =
      WalkSidePairs(closing, feature.tip.start_vertex, feature.tip.end_vertex);
  const EdgePairs& sides = walked.pairs;
  if (sides.a.empty() || sides.a.size() != sides.b.size()) return false;
  WidenPairPrecisions(sides, closing.tolerance);
  Face::DetachAllGeom(closing.face, /*delete_geometry=*/false);
  if (!Knit(sides)) return false;

  for (const EndSurroundings& end : surroundings)
    end.NoteMergedInto(OnlyCommonVertex(end.outer_faces, sides.a), closing.manager);
  closing.NoteRemaining(feature.inward_edges);
  closing.NoteDeleted(feature.outward_edges);
  return !walked.failed && !IsLeftWithoutSurface(closing.face);
}

}  // namespace qmr
