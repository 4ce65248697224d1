#include "qdkernel/query/category.h"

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

int CategoryOf(std::span<const Topol> elements) {
  bool has_facets = false, has_ordinary = false;
  const auto count = [&](QK_CLASS_t kind) {
    (kind == QK_CLASS_mesh || kind == QK_CLASS_pline ? has_facets : has_ordinary) = true;
  };
  for (const Topol element : elements) {
    if (const Face face = element.As<Face>(); face && face.surface()) count(face.surface().kind());
    if (const Edge edge = EdgeOf(element)) {
      for (const CurveSlot& slot : SlotsOf(edge)) {
        if (slot.attached()) count(Untrimmed(slot.attached().value()).kind());
      }
    }
  }
  if (!has_facets) return QK_geom_category_classic;
  return has_ordinary ? QK_geom_category_mixed : QK_geom_category_facet;
}

}  // namespace qk
