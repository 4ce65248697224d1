/*
 * Recognises blends among faces and groups those that run on into each other. Every query goes
 * through ShapeOf, which remembers its answer for each face, so later queries reuse the
 * recognition done by earlier ones.
 */
#include "qdkernel/edit/blend/blend_chains.h"

#include <set>

namespace qk {
namespace {

// Each of two radii may be out by the tolerance.
constexpr double kRadiusSpread = 2;

}  // namespace

const BlendShape* BlendFinder::ShapeOf(Face face) {
  // A face that is no blend is remembered too, as an empty optional. Map nodes do not move, so
  // shapes handed out stay valid while more are added.
  const auto [entry, is_new] = shapes_.try_emplace(face);
  if (is_new) {
    PollAbort();
    entry->second = RecogniseBlend(face, tolerance_);
  }
  return entry->second ? &*entry->second : nullptr;
}

std::vector<Face> BlendFinder::BlendsAmong(std::span<const Face> faces) {
  std::vector<Face> blends;
  std::ranges::copy_if(faces, std::back_inserter(blends),
                       [&](Face face) { return ShapeOf(face) != nullptr; });
  return blends;
}

bool BlendFinder::RunsOnInto(const BlendShape& shape, Face next) {
  const BlendShape* other = ShapeOf(next);
  return other && other->convex == shape.convex &&
         std::abs(other->radius - shape.radius) <= kRadiusSpread * tolerance_;
}

std::vector<std::vector<Face>> BlendFinder::Chains(std::span<const Face> faces, bool whole) {
  std::vector<std::vector<Face>> chains;
  std::set<Face> taken;
  for (const Face seed : BlendsAmong(faces)) {
    if (!taken.insert(seed).second) continue;
    std::vector<Face>& chain = chains.emplace_back(1, seed);
    // The chain grows during the loop, so it is walked by index; iterators would be invalidated.
    for (std::size_t i = 0; i < chain.size(); ++i) {
      for (const Edge edge : ShapeOf(chain[i])->cross_edges) {
        for (const Face next : edge.faces()) {
          const bool eligible = whole || std::ranges::binary_search(faces, next);
          // Each face is compared with the seed, so radii cannot drift: at tolerance 0.01, a chain
          // from 5.00 takes 5.015 but not 5.03 after it. Marking a face as taken comes last,
          // leaving rejected ones free for other chains.
          if (eligible && RunsOnInto(*ShapeOf(seed), next) && taken.insert(next).second) {
            chain.push_back(next);
          }
        }
      }
    }
    SortUnique(chain);
  }
  return chains;
}

std::vector<Face> BlendFinder::BlendsRestingOn(std::span<const Face> faces) {
  std::vector<Face> around;
  for (const Face face : faces) {
    for (const Edge edge : face.edges()) Append(around, edge.faces());
    // Faces that meet only at a vertex are candidates as well.
    for (const Vertex vertex : face.vertices()) Append(around, vertex.faces());
  }
  SortUnique(around);
  const auto bears_on_faces = [&](const BlendSide& side) {
    return std::ranges::find_first_of(side.unders, faces) != side.unders.end();
  };
  std::vector<Face> blends = BlendsAmong(around);
  std::erase_if(blends, [&](Face blend) {
    return std::ranges::none_of(ShapeOf(blend)->sides, bears_on_faces);
  });
  return blends;
}

}  // namespace qk
