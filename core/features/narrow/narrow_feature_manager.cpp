/*
 * Drives the search for narrow features and keeps those that are found, with a memory of edge
 * lengths and face kinds. FindFeatures collects candidate loops, FindInLoop moves a cursor along
 * each of them, and features that pass TestCandidate are numbered and stored by AddFeature.
 * Records handed to the constructor skip that search and go straight to EndFind. While a feature
 * is sought or measured it calls back into the manager for what it needs, such as the length of an
 * edge.
 */
#include "core/features/narrow/narrow_feature_manager.h"

#include <algorithm>
#include <iterator>

#include "core/algo/face/narrowness.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;
namespace Topol = ToQKApi::Topol;

// For a manager that is given its features, which FindFeatures does not put to the test again.
constexpr double kNoAspectBound = -1.0;

// The place on an edge that is nearest to a position.
struct Foot {
  double distance;
  Vector3 position;
};

// Of the two ends, the nearer: the distance to an edge is its least, and a corner at which two edges
// meet must measure no distance between them, not the length of one.
std::optional<Foot> NearestVertexOf(Tag edge, const Vector3& position) {
  std::vector<Tag> vertices;
  std::vector<Vector3> ends;
  // An edge without vertices has no end to offer and yields nothing, like a failed query.
  if (Edge::AskVertexList(edge, vertices) || ToQKApi::Vertex::AskPositions(vertices, ends) ||
      ends.empty())
    return std::nullopt;
  const Foot first{VectorDistance(ends.front(), position), ends.front()};
  const Foot last{VectorDistance(ends.back(), position), ends.back()};
  // The first end also wins when the two distances differ by no more than the linear resolution.
  return LengthExceeds(first.distance, last.distance) ? last : first;
}

std::optional<Foot> DistanceToEdge(Tag edge, const Vector3& position, int version) {
  Foot foot;
  if (!Topol::FindRangeToPoint(edge, position, foot.distance, &foot.position)) return foot;
  // Before 32.0 a failed projection leaves no foot, and EdgeGap then reports that it cannot
  // measure.
  return VersionAtLeast(version, Release(32, 0)) ? NearestVertexOf(edge, position) : std::nullopt;
}

// The size of the loop when the edge is not there.
size_t PositionInLoop(std::span<const Tag> loop, Tag edge, size_t from) {
  // `from` may equal the size of the loop, which finds nothing, but must not be greater.
  return std::find(loop.begin() + from, loop.end(), edge) - loop.begin();
}

}  // namespace

NarrowFeatureManager::NarrowFeatureManager(Tag body, double tolerance, double second_tolerance,
                                           int version)
    : version_(version), body_(body), tolerance_(tolerance), second_tolerance_(second_tolerance) {}

NarrowFeatureManager::NarrowFeatureManager(std::span<const Tag> faces, double tolerance,
                                           double second_tolerance, int version)
    : NarrowFeatureManager(kNullTag, tolerance, second_tolerance, version) {
  faces_.assign(faces.begin(), faces.end());
  // Comes after the faces are stored, since the body is looked up from them.
  FindBody();
}

NarrowFeatureManager::NarrowFeatureManager(Tag body, std::span<const Tag> edges, double tolerance,
                                           double second_tolerance, int version)
    : NarrowFeatureManager(body, tolerance, second_tolerance, version) {
  edges_.assign(edges.begin(), edges.end());
  FindBody();
}

NarrowFeatureManager::NarrowFeatureManager(double tolerance, std::vector<NarrowFeature> features,
                                           int version)
    : NarrowFeatureManager(kNullTag, tolerance, kNoAspectBound, version) {
  features_ = std::move(features);
}

void NarrowFeatureManager::FindBody() {
  for (Tag edge : edges_) {
    // A body that is known already is kept. Otherwise the edges are tried in turn, then the faces,
    // until one gives a body.
    if (body_ == kNullTag) Edge::AskBody(edge, body_);
  }
  for (Tag face : faces_) {
    if (body_ == kNullTag) ToQKApi::Face::AskBody(face, body_);
  }
}

int NarrowFeatureManager::FindFeatures() {
  // Also true of features found by an earlier call: as long as there are any, the loops are not
  // searched again.
  if (features_.empty()) {
    if (!CollectCandidates()) return kPassFailed;
    for (int i = 0; i < std::ssize(candidate_loops_); ++i) FindInLoop(i, candidate_loops_[i]);
  }
  return EndFind() ? kPassDone : kPassFailed;
}

int NarrowFeatureManager::FindAndRemoveFeatures() {
  return FindFeatures() == kPassDone ? RemoveFeatures() : kPassFailed;
}

void NarrowFeatureManager::FindInLoop(int loop_index, std::span<const Tag> loop) {
  // Both positions start at 0. The cursor only moves forward, and `limit` is raised when a feature
  // has taken up the end of the loop.
  for (size_t cursor = 0, limit = 0; cursor < loop.size();) {
    NarrowFeature feature(version_);
    if (!feature.FindFromPosition(loop, cursor, limit, *this)) return;
    const size_t tip = PositionInLoop(loop, feature.tip.start_edge, cursor);
    // Sought from the cursor on, so a tip that lies before it, met by going round the head of the
    // loop, ends the search.
    if (tip == loop.size()) return;

    // One past the tip, accepted or not, so that each round advances and the loop must end.
    cursor = tip + 1;
    if (TestCandidate(feature, loop_index)) {
      AddFeature(feature, loop_index);
      // Sought past the tip: a loop that passes an edge twice may end the outward side on the tip's
      // own edge, and a search that went back to it would find the same feature for ever.
      cursor = PositionInLoop(loop, feature.LastOutwardEdgeIfOpen(), cursor);
      // An inward side that reaches back past the head of the loop is not to be searched again.
      const size_t mouth = PositionInLoop(loop, feature.FirstInwardEdgeIfOpen(), 0);
      // In a loop of 10 edges, let the inward side be 8, 9, 0 and the outward side 1, 2, 3. The
      // cursor is then 3 and the mouth 8, so the search goes on from 3 but stops short of 8. A
      // mouth before the cursor means that the inward side did not wrap.
      if (cursor < mouth && mouth < loop.size() && VersionAtLeast(version_, Release(34, 0, 5)))
        limit = mouth;
    }
    // With both a tip and a tail the feature leaves no mouth from which to search on, even if it
    // failed the test.
    if (feature.IsClosed()) return;
  }
}

void NarrowFeatureManager::AddFeature(NarrowFeature feature, int loop_index) {
  for (Tag edge : feature.BoundaryEdges()) used_edges_.insert(edge);
  // The index is the position in `features_`, so it must be taken before the record is appended,
  // and entries must not be reordered afterwards. Features given to the constructor do not pass
  // through here and keep the index they came with.
  feature.index = static_cast<int>(features_.size());
  feature_loop_[feature.index] = loop_index;
  features_.push_back(std::move(feature));
}

std::vector<NarrowFeature> NarrowFeatureManager::RemovedFeatures() const {
  std::vector<NarrowFeature> removed;
  std::ranges::copy_if(features_, std::back_inserter(removed), &NarrowFeature::IsRemoved);
  return removed;
}

bool NarrowFeatureManager::FeatureFace(int, Tag& face) const {
  // Having no face is a valid answer, not a failure. UpdateToModel then follows the edges without
  // restricting them to a face.
  face = kNullTag;
  return true;
}

double NarrowFeatureManager::EdgeLength(Tag edge) {
  if (const auto known = edge_lengths_.find(edge); known != edge_lengths_.end())
    return known->second;
  double length;
  // Only a length that was found is remembered, so an edge that failed is measured anew each time.
  return Edge::FindLength(edge, length) ? kUnknownLength : edge_lengths_[edge] = length;
}

int NarrowFeatureManager::FaceKind(Tag face) {
  if (const auto known = face_kinds_.find(face); known != face_kinds_.end()) return known->second;
  int kind;
  // True means success here, unlike the kernel calls, whose nonzero result is an error. A failure
  // is not remembered.
  return ClassifyFaceNarrowness(face, tolerance_, kind, version_) ? face_kinds_[face] = kind
                                                                  : kFeatureUnclassified;
}

int NarrowFeatureManager::EdgeGap(Tag edge_1, Tag edge_2, double& distance, Tag* end_edge,
                                  double* overlap_lengths, bool* reaches_ends) const {
  if (end_edge) *end_edge = kNullTag;
  const int code = Edge::FindDeviation(edge_1, edge_2, distance, /*check_overlap=*/true,
                                       /*ratio_tolerance=*/1, overlap_lengths, reaches_ends);
  // Any other result is final, be it success or an error. Only edges that do not run alongside
  // each other are measured by their nearest points below.
  if (code != QK_ERROR_not_alongside) return code;

  // Stands as the distance if no range is found, or if the nearest points are at an end of neither
  // edge. The code stays "not alongside" even when a distance is found, so callers have to look at
  // both.
  distance = kModelSize;
  QKRangeResult range;
  if (Topol::FindRange(edge_1, edge_2, &range)) return code;
  if (range.sub_entity == kNullTag && range.second.sub_entity == kNullTag) return code;

  const std::optional<Foot> on_1 = DistanceToEdge(edge_1, range.second.position, version_);
  const std::optional<Foot> on_2 = DistanceToEdge(edge_2, range.position, version_);
  if (!on_1 || !on_2) return QK_ERROR_cannot_measure;
  // Each foot is the place on one edge nearest to the other's range point. With distances 2 on the
  // first edge and 5 on the second, the first is taken; a tie within the resolution goes to the
  // second.
  const bool first = LengthExceeds(on_2->distance, on_1->distance);
  Foot nearer = first ? *on_1 : *on_2;
  // Measures from the chosen foot to the whole of the other edge, not just to its range point, so
  // the distance can come out smaller.
  if (VersionAtLeast(version_, Release(27, 1)) &&
      Topol::RangeVectorDistance(first ? edge_2 : edge_1, nearer.position, nearer.distance))
    return QK_ERROR_cannot_measure;
  distance = nearer.distance;
  if (end_edge) *end_edge = first ? edge_1 : edge_2;
  return code;
}

}  // namespace qmr
