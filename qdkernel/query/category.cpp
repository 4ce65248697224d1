#include "qdkernel/query/category.h"

#include <optional>
#include <unordered_map>

#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/topol/course.h"
#include "qk/tokens.h"

namespace qk {
namespace {

Edge EdgeOf(Topol topol) {
  const Fin fin = topol.As<Fin>();
  return fin ? fin.edge() : topol.As<Edge>();
}

}  // namespace

std::vector<Topol> CarriersOf(Topol topol) {
  std::vector<Topol> carriers;
  const auto add_round_edge = [&](Edge edge) {
    if (edge.is_wire()) carriers.push_back(edge);
    std::ranges::copy(edge.faces(), back_inserter(carriers));
  };
  for (const Topol element : ElementsOf(topol)) {
    if (const Vertex vertex = element.As<Vertex>()) {
      std::ranges::for_each(vertex.edges(), add_round_edge);
      std::ranges::copy(vertex.faces(), back_inserter(carriers));
    } else if (const Edge edge = EdgeOf(element)) {
      add_round_edge(edge);
    } else {
      carriers.push_back(element);
    }
  }
  SortUnique(carriers);
  return carriers;
}

namespace {

// Whether the geometry seen so far is ordinary, or meshes and polylines, or both.
class Tally {
 public:
  void Count(Topol element) {
    if (const Face face = element.As<Face>(); face && face.surface()) Count(face.surface().kind());
    if (const Edge edge = EdgeOf(element)) {
      for (const CurveSlot& slot : SlotsOf(edge)) {
        if (slot.attached()) Count(Untrimmed(slot.attached().value()).kind());
      }
    }
  }

  int category() const {
    if (!has_facets_) return QK_geom_category_classic;
    return has_ordinary_ ? QK_geom_category_mixed : QK_geom_category_facet;
  }

 private:
  void Count(QK_CLASS_t kind) {
    (kind == QK_CLASS_mesh || kind == QK_CLASS_pline ? has_facets_ : has_ordinary_) = true;
  }

  bool has_facets_ = false, has_ordinary_ = false;
};

// The shells of a body, region or shell; none of anything else.
std::optional<std::vector<Shell>> ShellsOf(Topol topol) {
  switch (topol.kind()) {
    case QK_CLASS_body:
      return Body(topol.tag()).shells();
    case QK_CLASS_region:
      return Region(topol.tag()).shells();
    case QK_CLASS_shell:
      return std::vector{Shell(topol.tag())};
    default:
      return std::nullopt;
  }
}

// The elements of shells are their faces, wire edges and lone vertices, and so are their carriers
// but for the vertices, which count for nothing. So both categories come from one pass, in no
// order.
std::optional<int> CategoryOfShells(Topol topol) {
  const std::optional<std::vector<Shell>> shells = ShellsOf(topol);
  if (!shells) return std::nullopt;
  Tally tally;
  for (const Shell shell : *shells) {
    for (const Face face : shell.faces()) tally.Count(face);
    for (const Edge edge : shell.wire_edges()) tally.Count(edge);
  }
  return tally.category();
}

// The bodies that use the geometry on a face, edge or fin.
std::vector<Body> BodiesUsing(Tag geom) {
  std::vector<Body> bodies;
  for (const Tag face : store.Referrers(geom, Role::kFaceSurface))
    bodies.push_back(Face(face).body());
  for (const Role role : {Role::kEdgeCurve, Role::kEdgeNominal}) {
    for (const Tag edge : store.Referrers(geom, role)) bodies.push_back(Edge(edge).body());
  }
  for (const Tag fin : store.Referrers(geom, Role::kFinCurve)) {
    if (const Edge edge = Fin(fin).edge()) bodies.push_back(edge.body());
  }
  return bodies;
}

// A body of many faces is asked about again and again, by each operation on one of its curves or
// surfaces, so the category of each body asked about is kept until something changes that could
// change it: topology anywhere, or geometry that the faces or edges of a body use.
int CategoryOfBody(Body body) {
  static const int feed = store.OpenFeed();
  static std::unordered_map<Tag, int> known;
  const std::optional<std::vector<Tag>> changed = store.TakeChanged(feed);
  if (!changed) known.clear();
  for (const Tag tag : changed.value_or(std::vector<Tag>())) {
    if (known.empty()) break;
    const QK_CLASS_t kind = store.LastKind(tag);
    if (IsTopolClass(kind)) {
      known.clear();
    } else if (IsGeomClass(kind) && store.Find(tag)) {
      // Geometry that dies was let go by its users first, and they have changed.
      for (const Body user : BodiesUsing(tag)) known.erase(user.tag());
    }
  }
  const auto [place, fresh] = known.try_emplace(body.tag());
  if (fresh) place->second = *CategoryOfShells(body);
  return place->second;
}

}  // namespace

int CategoryOf(std::span<const Topol> elements) {
  Tally tally;
  for (const Topol element : elements) tally.Count(element);
  return tally.category();
}

Categories CategoriesOf(Topol topol) {
  if (const Body body = topol.As<Body>()) {
    const int category = CategoryOfBody(body);
    return {category, category};
  }
  if (const std::optional<int> category = CategoryOfShells(topol)) return {*category, *category};
  return {CategoryOf(CarriersOf(topol)), CategoryOf(ElementsOf(topol))};
}

}  // namespace qk
