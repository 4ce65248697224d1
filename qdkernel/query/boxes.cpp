/*
 * Boxes grow from the bottom up: a vertex gives its ball, an edge its curves and ends, a face its
 * rim and whatever of its surface may bulge past that, and larger entities the union of their
 * elements. BoxOf keeps the boxes of edges and faces through Derived, and a face's box starts from
 * the tree that RimOf keeps, which asks BoxOf for the fins in turn. TopolTree puts such boxes into
 * a BoxTree for searches.
 */
#include "qdkernel/query/boxes.h"

#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/store/derived.h"
#include "qdkernel/topol/course.h"

namespace qk {
namespace {

Box3 VertexBox(Vertex vertex) {
  return vertex && vertex.point() ? Box3::Around(vertex.position(), vertex.precision()) : Box3{};
}

Box3 FindEdgeBox(Edge edge) {
  Box3 box;
  for (const CurveSlot& slot : SlotsOf(edge)) {
    // The nominal curve adds nothing here, and LocateOnEdge passes over it too, so the box and
    // that test agree on what the edge is.
    if (slot.role() == Role::kEdgeNominal) continue;
    if (const std::optional<Course> course = OwnCourse(slot)) {
      box.Include(course->curve->Bounds(course->interval).Grown(edge.precision()));
    }
  }
  box.Include(VertexBox(edge.start()));
  box.Include(VertexBox(edge.end()));
  return box;
}

// On these every point of a face lies on a straight line between two points of its boundary.
bool IsRuled(const Surface& surface) {
  const QK_CLASS_t kind = surface.kind();
  return kind == QK_CLASS_plane || kind == QK_CLASS_cyl || kind == QK_CLASS_swept;
}

Box3 FindFaceBox(Face face) {
  Box3 box = RimOf(face)->box();
  if (!face.surface()) return box;
  const Surface& surface = face.surface().value();
  // A box is convex, so one that holds the rim holds each straight line between two of its points.
  // With an empty rim box there is nothing to span, and the surface has to be measured below.
  if (IsRuled(surface) && !box.empty()) return box;
  if (IsMeshFace(face)) {
    box.Include(surface.Bounds(surface.uv_box()).Grown(kExactPrecision));
    return box;
  }
  const auto domain = DomainOf(face);
  if (surface.kind() == QK_CLASS_cone && !box.empty()) {
    const Vec2 lowest = domain->box().At(0, 0);
    // The straight lines of a cone can end inside the face only at its tip, so that is the one
    // point that the rim's box may lack.
    if (lowest.v == surface.range(kV).interval.low) box.Include(surface.Position(lowest));
  } else {
    // The domain's box may cover more than the face does, which can only make the result too
    // large, never too small.
    box.Include(domain->chart().Bounds(domain->box()).Grown(kExactPrecision));
  }
  return box;
}

std::vector<Topol> ElementsOfShells(const std::vector<Shell>& shells) {
  std::vector<Topol> elements;
  for (const Shell shell : shells) {
    std::ranges::copy(shell.faces(), back_inserter(elements));
    std::ranges::copy(shell.wire_edges(), back_inserter(elements));
    if (shell.lone_vertex()) elements.push_back(shell.lone_vertex());
  }
  // A face whose two sides belong to different shells is met once for each of them.
  SortUnique(elements);
  return elements;
}

}  // namespace

Box3 BoxOf(Topol topol) {
  if (const Vertex vertex = topol.As<Vertex>()) return VertexBox(vertex);
  if (const Fin fin = topol.As<Fin>()) return BoxOf(fin.edge());
  if (const Edge edge = topol.As<Edge>()) {
    return *Derived<Box3>(edge, [&] { return FindEdgeBox(edge); });
  }
  if (const Face face = topol.As<Face>()) {
    return *Derived<Box3>(face, [&] { return FindFaceBox(face); });
  }
  Box3 box;
  for (const Topol element : ElementsOf(topol)) box.Include(BoxOf(element));
  return box;
}

std::vector<Topol> ElementsOf(Topol topol) {
  switch (topol.kind()) {
    case QK_CLASS_body:
      return ElementsOfShells(Body(topol.tag()).shells());
    case QK_CLASS_region:
      return ElementsOfShells(Region(topol.tag()).shells());
    case QK_CLASS_shell:
      return ElementsOfShells({Shell(topol.tag())});
    case QK_CLASS_loop: {
      const Loop loop(topol.tag());
      std::vector<Topol> elements;
      if (loop.isolated_vertex()) elements.push_back(loop.isolated_vertex());
      std::ranges::copy(loop.fins(), back_inserter(elements));
      return elements;
    }
    default:
      return {topol};
  }
}

TopolTree::TopolTree(std::vector<Topol> topols) : topols_(std::move(topols)) {
  std::vector<Box3> filled;
  for (int i = 0; i < std::ssize(topols_); ++i) {
    boxes_.push_back(BoxOf(topols_[i]));
    // Empty boxes stay out of the tree, so its item numbers fall behind: if the second of three
    // entities has no box, items 0 and 1 stand for indices 0 and 2.
    if (boxes_.back().empty()) continue;
    filled.push_back(boxes_.back());
    index_of_item_.push_back(i);
  }
  tree_ = BoxTree(filled);
}

std::vector<int> TopolTree::Meeting(const Box3& box, double slack) const {
  std::vector<int> found;
  tree_.ForEach([&](const Box3& other) { return other.Overlaps(box, slack); },
                [&](int item) { found.push_back(index_of_item_[item]); });
  std::ranges::sort(found);
  return found;
}

std::vector<std::array<int, 2>> TopolTree::MeetingPairs(double slack) const {
  std::vector<std::array<int, 2>> pairs;
  for (const int first : index_of_item_) {
    for (const int second : Meeting(boxes_[first], slack)) {
      // Each pair turns up from both ends, and each entity meets itself; this keeps (2, 5) and
      // drops (5, 2) and (2, 2).
      if (first < second) pairs.push_back({first, second});
    }
  }
  return pairs;
}

void TopolTree::VisitNearestFirst(const Vec3& point, FunctionRef<double(Topol)> distance) const {
  tree_.Nearest(point, [&](int item) { return Square(distance(topols_[index_of_item_[item]])); });
}

std::shared_ptr<const TopolTree> RimOf(Face face) {
  return Derived<TopolTree>(face, [&] {
    std::vector<Topol> rim;
    for (const Loop loop : face.loops()) Append(rim, ElementsOf(loop));
    return TopolTree(std::move(rim));
  });
}

}  // namespace qk
