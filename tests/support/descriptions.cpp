/*
 * Turns a body's topology into a Description, numbering the body, its shell, the vertices and the
 * edges before the faces, so that an index exists before a relation uses it.
 */
#include "tests/support/descriptions.h"

#include <algorithm>
#include <map>
#include <random>

namespace support {

Description Scrambled(Tag body, unsigned seed) {
  std::mt19937 random(seed);
  Description description;
  std::map<Tag, int> index;
  const int shell = description.AddBelow(description.Add(QK_CLASS_body), QK_CLASS_shell);
  for (const Tag vertex : VerticesOf(body)) index[vertex] = description.Add(QK_CLASS_vertex);
  for (const Tag edge : EdgesOf(body)) {
    index[edge] = description.Add(QK_CLASS_edge);
    for (const Tag vertex : VerticesOf(edge))
      description.relations.push_back({index[edge], index[vertex], QK_sense_none});
  }
  for (const Tag face : FacesOf(body)) {
    // Each face gets this single loop, which takes all its edges, however many loops the face has
    // in the body.
    const int loop =
        description.AddBelow(description.AddBelow(shell, QK_CLASS_face), QK_CLASS_loop);
    Tags edges = EdgesOf(face);
    std::ranges::shuffle(edges, random);
    for (const Tag edge : edges)
      description.relations.push_back(
          {loop, index[edge], random() % 2 ? QK_sense_positive : QK_sense_negative});
  }
  return description;
}

}  // namespace support
