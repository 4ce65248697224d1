// What the bodies of the edge, fin and vertex wrappers share.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/math/interval.h"
#include "qk/topology.h"

namespace qmr::ToQKApi {

// The start and the end vertex of an edge or fin.
using VertexPair = std::array<Tag, 2>;

bool Includes(const auto& tags, Tag tag) { return std::ranges::find(tags, tag) != std::end(tags); }

// Without nulls, and the vertex of a closed edge once.
inline std::vector<Tag> DistinctVertices(const VertexPair& ends) {
  std::vector<Tag> vertices;
  for (Tag vertex : ends) {
    if (vertex != kNullTag && !Includes(vertices, vertex)) vertices.push_back(vertex);
  }
  return vertices;
}

// The vertices of the edge or fin `a` that `b` has too; null where there are fewer than two.
inline int AskSharedVertices(int (*ask_vertices)(Tag, Tag[2]), Tag a, Tag b, Tag& first,
                             Tag& second) {
  first = second = kNullTag;
  VertexPair of_a, of_b;
  if (int code = ask_vertices(a, of_a.data())) return code;
  if (int code = ask_vertices(b, of_b.data())) return code;
  for (Tag vertex : DistinctVertices(of_a)) {
    if (Includes(of_b, vertex)) (first == kNullTag ? first : second) = vertex;
  }
  return QK_ERROR_none;
}

// A dead tag is not, and is no error.
inline int IsLiveOfClass(Tag tag, QK_CLASS_t wanted_class, bool& is_one) {
  if (int code = IsEntityBool(tag, is_one); code || !is_one) return code;
  QK_CLASS_t found_class;
  const int code = AskClass(tag, found_class);
  is_one = found_class == wanted_class;
  return code;
}

// The answer of QK_EDGE_ask_geometry, or of its like for fins and nominal curves.
struct BoundedCurve {
  // A failure leaves the record as it was.
  int Ask(decltype(QK_EDGE_ask_geometry)* inquiry, Tag topol, bool want_interval = true) {
    QK_LOGICAL_t sense = same_sense;
    const int code = CallOn(inquiry, topol, want_interval, &curve, &curve_class, AsKernel(ends),
                            AsKernel(&interval), &sense);
    kernel_sense = sense;
    same_sense = IsTrue(sense);
    return code;
  }

  // Which end of the interval, and of `ends`, is at the start or the end of the topology.
  int EndAt(bool at_end) const { return same_sense == at_end ? 1 : 0; }

  Tag curve = kNullTag;
  QK_CLASS_t curve_class = QK_CLASS_null;
  Vector3 ends[2];
  Interval interval;
  bool same_sense = false;
  QK_LOGICAL_t kernel_sense = QK_LOGICAL_false;  // As the kernel gave it.
};

// The precision of an edge or vertex before and after the kernel has optimised it, and what the
// kernel says that it achieved.
struct PrecisionChange {
  bool Improved() const { return before - after > kLinearResolution; }
  bool GainNotApplied() const {
    return before - reported > kLinearResolution && std::abs(after - before) < QK_EXACT_PRECISION;
  }

  double before = 0, reported = 0, after = 0;
};

}  // namespace qmr::ToQKApi
