// Short ways for tests to ask the kernel about a model. A failing call fails the test.
#pragma once

#include <gmock/gmock.h>

#include <array>
#include <vector>

#include "qk/classes.h"
#include "qk/errors.h"
#include "qk/memory.h"
#include "qk/tokens.h"
#include "qk/types.h"

#define EXPECT_OK(call) EXPECT_EQ((call), QK_ERROR_none)
#define ASSERT_OK(call) ASSERT_EQ((call), QK_ERROR_none)

namespace support {

using Tag = QK_ENTITY_t;
using Tags = std::vector<Tag>;

// The value that an inquiry gives: Ask(QK_FIN_ask_edge, fin).
template <class T>
T Ask(QK_ERROR_code_t (*inquiry)(Tag, T*), Tag entity) {
  T value{};
  EXPECT_OK(inquiry(entity, &value));
  return value;
}

// Frees a kernel array and returns what it held.
template <class T>
std::vector<T> Take(int count, T* array) {
  std::vector<T> items(array, array + count);
  if (array) QK_MEMORY_free(array);
  return items;
}

// The list that an inquiry gives: Ask(QK_SURF_ask_faces, surface).
template <class T>
std::vector<T> Ask(QK_ERROR_code_t (*inquiry)(Tag, int*, T**), Tag entity) {
  int count = 0;
  T* array = nullptr;
  EXPECT_OK(inquiry(entity, &count, &array));
  return Take(count, array);
}

bool IsAlive(Tag entity);
QK_CLASS_t ClassOf(Tag entity);
int BodyTypeOf(Tag body);

Tags RegionsOf(Tag body);
Tags ShellsOf(Tag body_or_region);
Tags FacesOf(Tag topol);     // of a body, shell, edge or vertex
Tags LoopsOf(Tag topol);     // of a body or face
Tags FinsOf(Tag topol);      // of a body, face, loop or edge
Tags EdgesOf(Tag topol);     // of a body, face or loop; of a vertex, one for each edge end
Tags VerticesOf(Tag topol);  // of a body, face or loop; of an edge or fin, its start and its end

// The bodies of the session's current partition.
Tags BodiesOfCurrentPartition();

// The numbers of faces, edges and vertices.
using Counts = std::array<std::size_t, 3>;
Counts CountsOf(Tag body);

double PrecisionOf(Tag edge_or_vertex);
QK_VECTOR_t PositionOf(Tag vertex);
// The point of an edge's curve at the middle of its interval.
QK_VECTOR_t MiddleOf(Tag edge);

// Of a body or face: the vertex nearest the position, and the edge whose middle is.
Tag VertexNear(Tag topol, const QK_VECTOR_t& position);
Tag EdgeNear(Tag topol, const QK_VECTOR_t& position);
// The face of the body that the position lies on.
Tag FaceAt(Tag body, const QK_VECTOR_t& position);

double VolumeOf(Tag solid);
// Of a face, or of all the faces of a body.
double AreaOf(Tag topol);
double LengthOf(Tag edge_or_wire);

// The states that the full check finds in a body, face or edge, or in a curve or surface.
std::vector<int> FaultsOf(Tag topol);

// The places where a curve, or the lines where a surface, falls short of continuous curvature.
int CountC2Discontinuities(Tag curve_or_surf);

}  // namespace support
