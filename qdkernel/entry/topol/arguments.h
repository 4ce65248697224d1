// Arguments and results that the calls on topology share.
#pragma once

#include "qdkernel/entry/entry.h"
#include "qdkernel/topol/euler.h"

namespace qk {

// Geometry that is to go on `owner`, and so must be of its partition.
template <class T>
T GeometryArgFor(Topol owner, Tag tag) {
  const T geom = Arg<T>(tag);
  Require(geom.partition() == owner.partition(), QK_ERROR_wrong_partition, tag);
  return geom;
}

// At least one entity, and all of one body.
template <class T>
std::vector<T> ArgsOfOneBody(int count, const Tag* tags) {
  std::vector<T> topols = Args<T>(count, tags);
  Require(!topols.empty(), QK_ERROR_bad_value);
  for (const T topol : topols) {
    Require(topol.body() == topols.front().body(), QK_ERROR_not_in_same_part, topol.tag());
  }
  SortUnique(topols);
  return topols;
}

// Anything up to the exact precision means exact.
inline double PrecisionArg(double precision) {
  Require(FromApi(precision) >= 0, QK_ERROR_bad_value);
  return std::max(precision, kExactPrecision);
}

inline void HandBackSplit(const EdgeSplit& split, QK_VERTEX_t* new_vertex, QK_EDGE_t* new_edge) {
  HandBackIfWanted(split.vertex, new_vertex);
  HandBackIfWanted(split.edge, new_edge);
}

}  // namespace qk
