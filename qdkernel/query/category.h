// Whether topology rests on ordinary geometry or on meshes and polylines.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// The faces and wire edges in or round the entity.
std::vector<Topol> CarriersOf(Topol topol);

// The QK_geom_category_ token of the surfaces of faces and the curves of edges and fins. What has
// no geometry counts for nothing, and nothing at all counts as ordinary.
int CategoryOf(std::span<const Topol> elements);

struct Categories {
  int carried;  // CategoryOf(CarriersOf(topol))
  int own;      // CategoryOf(ElementsOf(topol))
};
// Both categories of the entity, found in one pass and without gathering the entities in order
// when the entity is a body, region or shell.
Categories CategoriesOf(Topol topol);

}  // namespace qk
