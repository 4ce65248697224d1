// Short edges and tiny faces planted in real parts, found and removed.
#include <algorithm>

#include "core/features/chains/small_edge_chain_finder.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "tests/core/features/small_models.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;

constexpr double kLargestTolerance = 1e-4, kFitting = 1e-6;
constexpr size_t kMostPlanted = 6;
constexpr double kVolumeAccuracy = 1e-4;

// Straight edges between planes, far from each other's vertices, long enough to keep their
// neighbours long. (Where an edge runs along a side of its surface, as on a seam, it is no chain.)
Tags StraightEdges(Tag body, double tolerance) {
  Tags chosen, used_vertices;
  for (Tag edge : EdgesOf(body)) {
    if (chosen.size() == kMostPlanted) break;
    Tag curve;
    if (ToQKApi::Edge::AskCurve(edge, curve) || curve == kNullTag ||
        ClassOf(curve) != QK_CLASS_line || LengthOf(edge) < 100 * tolerance ||
        std::ranges::any_of(FacesOf(edge), [](Tag face) {
          Tag surf;
          return ToQKApi::Face::AskSurf(face, surf) || ClassOf(surf) != QK_CLASS_plane;
        }))
      continue;
    const Tags vertices = VerticesOf(edge);
    if (vertices.size() != 2 || vertices[0] == vertices[1] ||
        std::ranges::any_of(vertices, [&](Tag v) {
          return std::ranges::find(used_vertices, v) != used_vertices.end();
        }))
      continue;
    chosen.push_back(edge);
    used_vertices.insert(used_vertices.end(), vertices.begin(), vertices.end());
  }
  return chosen;
}

// Cuts a piece of the planted length off the start of each edge. Returns the pieces.
Tags PlantShortEdges(Tag body, double size) {
  Tags pieces;
  for (Tag edge : StraightEdges(body, 10 * size)) {
    const QK_VECTOR_t a = PositionOf(VerticesOf(edge)[0]), b = PositionOf(VerticesOf(edge)[1]);
    const double f = size / LengthOf(edge);
    Tag vertex, rest;
    if (ToQKApi::Edge::ImprintPosition(edge, Vector3(std::lerp(a.x, b.x, f), std::lerp(a.y, b.y, f),
                                                     std::lerp(a.z, b.z, f)),
                                       vertex, rest))
      continue;
    pieces.push_back(edge);
  }
  return pieces;
}

// A disc of the planted radius inside each of the first planar faces that have room for it.
Tags PlantDiscs(Tag body, double size) {
  Tags discs;
  for (Tag face : FacesOf(body)) {
    if (discs.size() == kMostPlanted) break;
    Tag surf;
    Vector3 location, normal, centre;
    double u, v;
    if (ToQKApi::Face::AskSurf(face, surf) || ClassOf(surf) != QK_CLASS_plane ||
        ToQKApi::AskPlane(surf, location, normal) ||
        ToQKApi::Face::FindInteriorPoint(face, centre, u, v))
      continue;
    // Room: no edge of the face within ten tolerances of the centre.
    double nearest = 1e9;
    for (Tag edge : EdgesOf(face)) {
      double distance;
      if (!ToQKApi::Geom::RangeVectorDistance(edge, centre, distance))
        nearest = std::min(nearest, distance);
    }
    if (nearest < 100 * size) continue;
    const Vector3 ref = std::abs(normal.x) < 0.9 ? VectorUnit(VectorCross(normal, {1, 0, 0}))
                                                 : VectorUnit(VectorCross(normal, {0, 1, 0}));
    const Tags before = FacesOf(body);
    ImprintCircle(face, centre, normal, ref, size);
    for (Tag after : FacesOf(body))
      if (std::ranges::find(before, after) == before.end()) discs.push_back(after);
  }
  return discs;
}

size_t CountFaults(Tag body) { return FaultsOf(body).size(); }

// Small enough that the part's own edges are not small.
double ToleranceFor(Tag body) {
  double shortest = kLargestTolerance;
  for (Tag edge : EdgesOf(body)) shortest = std::min(shortest, LengthOf(edge) / 2);
  return shortest;
}

class PlantedFeatures : public testing::TestWithParam<std::string> {
 protected:
  ScopedOperation operation_;
  Tag body_ = ReceiveModel(GetParam());
  double volume_ = VolumeOf(body_);
  size_t faults_ = CountFaults(body_);
  double tolerance_ = ToleranceFor(body_);
};

TEST_P(PlantedFeatures, AreFoundAndRemoved) {
  const Tags short_edges = PlantShortEdges(body_, tolerance_ / 10);
  const Tags discs = PlantDiscs(body_, tolerance_ / 10);
  if (short_edges.empty() && discs.empty()) GTEST_SKIP() << "no room to plant";

  SmallEdgeChainFinder chains(FacesOf(body_), tolerance_, tolerance_, kFitting, kLatestVersion);
  ASSERT_TRUE(chains.FindChains());
  size_t edges_found = 0;
  for (Tag edge : short_edges) {
    edges_found += std::ranges::any_of(chains.chains, [&](const SmallEdgeChain& chain) {
      return std::ranges::find(chain.edges, edge) != chain.edges.end();
    });
  }
  std::vector<Tag> small_faces;
  std::vector<double> sizes;
  SmallFaceFinder(body_, tolerance_, kLatestVersion).FindSmallFaces(small_faces, sizes);
  size_t discs_found = 0;
  for (Tag disc : discs) discs_found += std::ranges::find(small_faces, disc) != small_faces.end();
  EXPECT_EQ(edges_found, short_edges.size());
  EXPECT_EQ(discs_found, discs.size());

  ASSERT_TRUE(chains.RemoveChains());
  size_t edges_removed = 0;
  for (Tag edge : short_edges) edges_removed += !IsAlive(edge);
  size_t discs_removed = 0;
  for (Tag disc : discs)
    discs_removed += RemoveSmallFace(disc, kLatestVersion, tolerance_, true) == 0;

  const size_t planted = short_edges.size() + discs.size();
  EXPECT_GE(edges_removed + discs_removed, 0.95 * planted);
  EXPECT_LE(CountFaults(body_), faults_);
  EXPECT_NEAR(VolumeOf(body_) / volume_, 1, kVolumeAccuracy);
  std::printf("%s at %g: %zu short edges, %zu found, %zu removed; %zu discs, %zu found, %zu removed\n",
              GetParam().c_str(), tolerance_, short_edges.size(), edges_found, edges_removed,
              discs.size(), discs_found, discs_removed);
}

INSTANTIATE_TEST_SUITE_P(Models, PlantedFeatures, testing::ValuesIn(ModelsIn("solids")),
                         [](const auto& info) {
                           std::string name = info.param.substr(info.param.find('/') + 1);
                           name = name.substr(0, name.find('.'));
                           std::ranges::replace(name, '-', '_');
                           return name;
                         });
// The parts live outside the repository, and may be absent.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PlantedFeatures);

}  // namespace
}  // namespace qmr
