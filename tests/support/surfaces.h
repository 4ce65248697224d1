// Free-form surfaces for tests, and sheets on them, made through the kernel's interface.
#pragma once

#include <vector>

#include "tests/support/inquiries.h"

namespace support {

// On the unit square with even knots, by default straight along v: each row holds the vertices of
// one u.
Tag MakeSplineSurface(const std::vector<std::vector<QK_VECTOR_t>>& rows, int u_degree = 1,
                      int v_degree = 1);

// A bicubic Bezier patch on the unit square from a 4 x 4 net, v varying fastest. A rational vertex
// is multiplied by its weight, which comes last.
Tag MakeBicubicPatch(std::vector<double> vertices, bool rational = false);

// The sheet over that part of the surface.
Tag SheetOn(Tag surface, const QK_UVBOX_t& box = {0, 0, 1, 1});

// A mesh of three vertex indices to a facet.
Tag MakeMesh(const std::vector<QK_VECTOR_t>& vertices, const std::vector<int>& facets);

// The one face of a new sheet, without loops, on such a mesh.
Tag MakeMeshFace(const std::vector<QK_VECTOR_t>& vertices, const std::vector<int>& facets);

}  // namespace support
