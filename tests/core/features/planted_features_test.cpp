// Short edges and tiny faces planted in real parts, found and removed by the operations.
#include <algorithm>
#include <span>
#include <sstream>
#include <string>

#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "qdkernel.h"
#include "qmr.h"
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
    if (ToQKApi::Edge::ImprintPosition(
            edge, Vector3(std::lerp(a.x, b.x, f), std::lerp(a.y, b.y, f), std::lerp(a.z, b.z, f)),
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

// The body as text without the working attributes that a search may leave on what it found, and
// without the identifiers that those take up.
std::string ShapeText(Tag body) {
  std::istringstream lines(TextOf(body));
  std::string shape, line;
  while (std::getline(lines, line)) {
    if (line.starts_with("attdef ") || line.starts_with("attribute ") ||
        line.starts_with("identifiers "))
      continue;
    shape += line + '\n';
  }
  return shape;
}

// What the find operations answer on a body.
struct Found {
  Tags chain_edges;
  std::vector<double> chain_lengths;
  Tags small_faces;
  std::vector<double> face_sizes;
  // By the topology query.
  Tags queried_faces, queried_edges;
};

void QueryTheTopology(Tag body, double tolerance, Found& found) {
  auto options = QMR_TOPOL_find_small_ents_o_default();
  options.tolerance = tolerance;
  options.identify_small_edges = QMR_find_small_edge_yes;
  QMR_TOPOL_find_small_ents_r_t results{};
  EXPECT_EQ(QMR_TOPOL_find_small_ents(1, &body, &options, &results), QMR_ERROR_no_errors);
  for (const QMR_small_feature_r_t& feature : std::span(results.small_features, results.n_faults)) {
    if (feature.feature_type == QMR_small_entity_small_face)
      found.queried_faces.push_back(feature.topol);
    if (feature.feature_type != QMR_small_entity_edge_chain) continue;
    for (int i = 0; i < feature.n_sub_topol_arrays; ++i) {
      const std::span edges(feature.sub_topol_array[i], feature.n_sub_topol_array[i]);
      found.queried_edges.insert(found.queried_edges.end(), edges.begin(), edges.end());
    }
  }
  QMR_TOPOL_find_small_ents_r_f(&results);
}

Found FindThroughTheOperations(Tag body, double tolerance) {
  Found found;
  auto edge_options = QMR_BODY_find_small_edges_o_default();
  edge_options.tolerance = tolerance;
  int n_chains = 0;
  QMR_BODY_edge_chain_r_t* chains = nullptr;
  EXPECT_EQ(QMR_BODY_find_small_edges(body, &edge_options, &n_chains, &chains),
            QMR_ERROR_no_errors);
  for (int i = 0; i < n_chains; ++i) {
    for (int j = 0; j < chains[i].n_edges; ++j) {
      found.chain_edges.push_back(chains[i].edges[j]);
      found.chain_lengths.push_back(chains[i].length[j]);
    }
    QMR_BODY_edge_chain_r_f(&chains[i]);
  }
  QK_MEMORY_free(chains);

  auto face_options = QMR_BODY_find_small_faces_o_default();
  face_options.face_size = tolerance;
  int n_faces = 0;
  Tag* faces = nullptr;
  double* sizes = nullptr;
  EXPECT_EQ(QMR_BODY_find_small_faces(body, &face_options, &n_faces, &faces, &sizes),
            QMR_ERROR_no_errors);
  found.small_faces.assign(faces, faces + n_faces);
  found.face_sizes.assign(sizes, sizes + n_faces);
  QK_MEMORY_free(faces);
  QK_MEMORY_free(sizes);
  // The planted features are no slivers; the search is made so that its trace may be looked for.
  auto sliver_options = QMR_BODY_find_sliver_faces_o_default();
  sliver_options.tolerance = tolerance;
  EXPECT_EQ(QMR_BODY_find_sliver_faces(body, &sliver_options, &n_faces, &faces, &sizes),
            QMR_ERROR_no_errors);
  QK_MEMORY_free(faces);
  QK_MEMORY_free(sizes);
  QueryTheTopology(body, tolerance, found);
  return found;
}

// The small edges and small faces of the body removed; the entries that say so are counted.
int RemoveThroughTheOperation(Tag body, double tolerance) {
  auto options = QMR_BODY_remove_small_entity_o_default();
  options.remove_spikes = options.remove_sliver_faces = QK_LOGICAL_false;
  options.min_length = options.face_size = tolerance;
  options.fitting_tolerance = kFitting;
  QK_TOPOL_track_r_t tracking{};
  QMR_BODY_remove_small_entity_r_t results{};
  EXPECT_EQ(QMR_BODY_remove_small_entity(body, &options, &tracking, &results), QMR_ERROR_no_errors);
  const int removed = static_cast<int>(std::ranges::count(
      std::span(results.status, results.n_small_entities), QMR_small_entity_removed));
  QMR_BODY_remove_small_entity_r_f(&results);
  return removed;
}

TEST_P(PlantedFeatures, AreFoundAndRemoved) {
  const double size = tolerance_ / 10;
  const Tags short_edges = PlantShortEdges(body_, size);
  const Tags discs = PlantDiscs(body_, size);
  if (short_edges.empty() && discs.empty()) GTEST_SKIP() << "no room to plant";
  const std::string planted_shape = ShapeText(body_);

  const Found found = FindThroughTheOperations(body_, tolerance_);
  EXPECT_TRUE(ShapeText(body_) == planted_shape) << "a search changed the model";
  size_t edges_found = 0;
  for (Tag edge : short_edges) {
    const auto place = std::ranges::find(found.chain_edges, edge);
    if (place == found.chain_edges.end()) continue;
    ++edges_found;
    EXPECT_NEAR(found.chain_lengths[place - found.chain_edges.begin()], size, 1e-3 * size);
  }
  for (Tag edge : short_edges) EXPECT_NE(std::ranges::count(found.queried_edges, edge), 0);
  for (Tag disc : discs) EXPECT_NE(std::ranges::count(found.queried_faces, disc), 0);
  size_t discs_found = 0;
  for (Tag disc : discs) {
    const auto place = std::ranges::find(found.small_faces, disc);
    if (place == found.small_faces.end()) continue;
    ++discs_found;
    const double disc_size = found.face_sizes[place - found.small_faces.begin()];
    EXPECT_GT(disc_size, 0);
    EXPECT_LE(disc_size, 2 * size);
  }
  EXPECT_EQ(edges_found, short_edges.size());
  EXPECT_EQ(discs_found, discs.size());

  const int entries_removed = RemoveThroughTheOperation(body_, tolerance_);
  size_t edges_removed = 0;
  for (Tag edge : short_edges) edges_removed += !IsAlive(edge);
  size_t discs_removed = 0;
  for (Tag disc : discs) discs_removed += !IsAlive(disc);

  const size_t planted = short_edges.size() + discs.size();
  EXPECT_GE(edges_removed + discs_removed, 0.95 * planted);
  EXPECT_GE(entries_removed, 0.95 * planted);
  EXPECT_LE(CountFaults(body_), faults_);
  EXPECT_NEAR(VolumeOf(body_) / volume_, 1, kVolumeAccuracy);
  std::printf(
      "%s at %g: %zu short edges, %zu found, %zu removed; %zu discs, %zu found, %zu removed\n",
      GetParam().c_str(), tolerance_, short_edges.size(), edges_found, edges_removed, discs.size(),
      discs_found, discs_removed);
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
