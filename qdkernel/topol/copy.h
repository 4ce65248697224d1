// Copying. A copy takes the attributes of its original, and copies keep the order of their
// originals' tags.
#pragma once

#include <span>
#include <unordered_map>

#include "qdkernel/topol/topology.h"

namespace qk {

// From originals to their copies.
class CopyMap {
 public:
  // Null for an entity that was not copied.
  template <class T>
  T operator[](T original) const {
    const auto found = copies_.find(original.tag());
    return found == copies_.end() ? T() : T(found->second);
  }

  void Add(Entity original, Entity copy) { copies_[original.tag()] = copy.tag(); }

 private:
  std::unordered_map<Tag, Tag> copies_;
};

// Copies a body, valid or not, with its groups and identifiers and with all the geometry that it
// holds or rests on, into the current partition unless one is given. The copy is `result[body]`.
CopyMap CopyBody(Body body, QK_PARTITION_t partition = 0);

// Copies faces, of any bodies, into `destination`, with their loops, fins, edges, vertices and all
// their geometry. The copies are joined as the originals are among themselves, and are in no shell.
CopyMap CopyFaces(std::span<const Face> faces, Body destination);

// A wire edge with its own vertices and geometry, in a hidden body. A tolerant edge lends it its
// first fin's curve.
Edge CopyFreeEdge(Edge edge);

struct GeometryCopyOptions {
  // Whether SP-curves and intersection curves stay on their surfaces, or get copies of these too.
  bool share_surfaces = true;
  bool attributes = true;
  Body body;                     // null: the copies are orphans
  QK_PARTITION_t partition = 0;  // for orphans; null is the current one
};

// Copies geometry with what it is made from. What the originals share, the copies share.
CopyMap CopyGeometry(std::span<const GeomEntity> geometry, const GeometryCopyOptions& options = {});

template <std::derived_from<GeomEntity> T>
T CopyOf(T geom, const GeometryCopyOptions& options = {}) {
  const GeomEntity original = geom;
  return CopyGeometry({&original, 1}, options)[geom];
}

}  // namespace qk
