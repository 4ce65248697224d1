// What the tests of simplification share.
#pragma once

#include <algorithm>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/inquiries.h"

namespace support {

// With the kernel's own step off, so that the library's passes do the work.
inline QMR_BODY_simplify_geom_o_t LibraryPassesOnly() {
  QMR_BODY_simplify_geom_o_t options = QMR_BODY_simplify_geom_o_default();
  options.simplify_rational_bgeometry = QK_LOGICAL_false;
  return options;
}

// Returns the new geometry, all of which must be alive.
inline Tags SimplifyBody(Tag body,
                         const QMR_BODY_simplify_geom_o_t& options = LibraryPassesOnly()) {
  int count = 0;
  Tag* geoms = nullptr;
  EXPECT_OK(QMR_BODY_simplify_geom(body, &options, &count, &geoms));
  const Tags made = Take(count, geoms);
  EXPECT_TRUE(std::ranges::all_of(made, IsAlive));
  return made;
}

inline int CountFacesOn(Tag body, QK_CLASS_t surf_class) {
  return std::ranges::count(FacesOf(body), surf_class,
                            [](Tag face) { return ClassOf(Ask(QK_FACE_ask_surf, face)); });
}

// Tolerant edges count as of QK_CLASS_null.
inline int CountEdgesOn(Tag body, QK_CLASS_t curve_class) {
  return std::ranges::count(EdgesOf(body), curve_class, [](Tag edge) {
    const Tag curve = Ask(QK_EDGE_ask_curve, edge);
    return curve ? ClassOf(curve) : QK_CLASS_null;
  });
}

}  // namespace support
