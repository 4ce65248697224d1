/*
 * Keeps the record of one narrow feature: sets its ends and sides from chains of edges, answers
 * questions about them and measures the whole. An end remembers the side edges it lies between and
 * derives its vertices from where they meet the edges across it. Edge lengths are asked of the
 * manager, which remembers them, while shared vertices, faces and boxes come from the kernel,
 * whose calls return nonzero on failure. Width and shorter side yield the aspect ratio by which a
 * manager can accept a feature, and a negative value carries "unknown" through all of these
 * measures.
 */
#include "core/features/narrow/narrow_feature.h"

#include <algorithm>
#include <deque>
#include <functional>

#include "core/features/narrow/edge_ends.h"
#include "core/features/narrow/narrow_feature_manager.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/topol.h"
#include "core/math/model/entities.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;

// Of a feature whose sides have no length.
constexpr double kEndlessAspectRatio = 1000.0;
// Negative, so a caller has to rule it out before comparing with a bound: -1 would otherwise pass
// as narrower than any of them.
constexpr double kUnknownAspectRatio = -1.0;

// The vertex at which a side's edge meets the next edge of an end. Where they share both, it is the
// one `at_end` of the side's edge.
bool FindJoint(Tag side_edge, Tag neighbour, bool at_end, Tag& joint) {
  // `joint` is written only on success, so a failed call leaves the caller's vertex as it was.
  Tag first, second;
  if (Edge::AskCommonVertexPair(side_edge, neighbour, first, second)) return false;
  if (second != kNullTag && Edge::AskEndVertex(side_edge, at_end, first)) return false;
  joint = first;
  return true;
}

// The same before 29.0.0, when the tags decided.
Tag JointByTag(Tag side_edge, Tag neighbour, bool larger) {
  // Two edges that share both vertices, say 40 and 57, give 40 or, with `larger`, 57. A single
  // shared vertex is returned whatever `larger` says.
  Tag first, second;
  if (Edge::AskCommonVertexPair(side_edge, neighbour, first, second)) return kNullTag;
  if (second == kNullTag) return first;
  return larger ? std::max(first, second) : std::min(first, second);
}

}  // namespace

// The edges stay set even if no vertices can be found for them, since the result of UpdateVertices
// is not passed on.
void NarrowFeatureEnd::Set(Tag start, Tag end, std::vector<Tag> middle) {
  start_edge = start;
  end_edge = end;
  middle_edges = std::move(middle);
  UpdateVertices();
}

bool NarrowFeatureEnd::UpdateVertices() {
  // With nothing across the end, the two side edges are each other's neighbours.
  const bool pointed = middle_edges.empty();
  const Tag after_start = pointed ? end_edge : middle_edges.front();
  const Tag before_end = pointed ? start_edge : middle_edges.back();
  if (!VersionAtLeast(version, Release(29, 0))) {
    start_vertex = JointByTag(start_edge, after_start, /*larger=*/false);
    end_vertex = JointByTag(end_edge, before_end, /*larger=*/true);
    return start_vertex != kNullTag && end_vertex != kNullTag;
  }
  const bool found = FindJoint(start_edge, after_start, /*at_end=*/true, start_vertex);
  // FindJoint stands before `found` so that the end vertex is brought up to date even when the
  // start vertex could not be.
  if (!pointed) return FindJoint(end_edge, before_end, /*at_end=*/false, end_vertex) && found;
  // A pointed end has one vertex, so the joint is not sought again from the other edge, which
  // might pick the other vertex where the two edges share both.
  if (found) end_vertex = start_vertex;
  return found;
}

bool NarrowFeature::SetFromSides(std::span<const Tag> tip_middle, std::span<const Tag> tail_middle,
                                 std::span<const Tag> inward, std::span<const Tag> outward,
                                 double known_width) {
  // A side without edges leaves the ends nothing to start or finish at.
  if (inward.empty() || outward.empty()) return false;
  // Each end runs from the last edge of one side to the first of the other. Inward {1, 2} and
  // outward {5, 6} give a tip from 2 to 5 and a tail from 6 to 1.
  tip.Set(inward.back(), outward.front(), {tip_middle.begin(), tip_middle.end()});
  if (!tail_middle.empty() || EdgesMeet(outward.back(), inward.front())) {
    tail.Set(outward.back(), inward.front(), {tail_middle.begin(), tail_middle.end()});
  } else {
    tail.Clear();
  }
  inward_edges.insert(inward_edges.end(), inward.begin(), inward.end());
  outward_edges.insert(outward_edges.end(), outward.begin(), outward.end());
  width = known_width;
  deleted_edges.clear();
  shorter_side_length = 0;
  removed = false;
  kind = kFeatureUnclassified;
  return true;
}

void NarrowFeature::FoldTailIntoSides(bool fold) {
  // Copied first, because Clear empties the list. Without `fold` these edges simply leave the
  // record.
  std::deque<Tag> middle(tail.middle_edges.begin(), tail.middle_edges.end());
  tail.Clear();
  if (!fold || inward_edges.empty() || outward_edges.empty()) return;

  int inward_lead = 0;  // How many more edges that side has received.
  const auto place = [&](Tag edge) {
    // The inward side grows at its front and the outward side at its back, so both stay in loop
    // order. An edge that fits both goes to the side that has received fewer, inward on a tie.
    // With tail edges a, b, c, a joins outward and c inward; b then meets both, the lead is 0, and
    // it goes inward.
    const bool fits_inward = EdgesMeet(edge, inward_edges.front());
    const bool fits_outward = EdgesMeet(edge, outward_edges.back());
    if (fits_inward && (!fits_outward || inward_lead <= 0)) {
      inward_edges.insert(inward_edges.begin(), edge);
      ++inward_lead;
    } else if (fits_outward) {
      outward_edges.push_back(edge);
      --inward_lead;
    }
    return fits_inward || fits_outward;
  };
  // Works from both ends of the list, since only the outermost edges can touch a side. It stops
  // after a round that places nothing, and edges still left then belong to no part of the feature.
  for (size_t before = 0; !middle.empty() && middle.size() != before;) {
    before = middle.size();
    if (place(middle.front())) middle.pop_front();
    if (!middle.empty() && place(middle.back())) middle.pop_back();
  }
}

bool NarrowFeature::IsEmpty() const {
  return tip.IsEmpty() && tail.IsEmpty() && inward_edges.empty() && outward_edges.empty();
}

bool NarrowFeature::ContainsEdge(Tag edge) const {
  std::vector<Tag> edges = BoundaryEdges();
  edges.insert(edges.end(), {tip.start_edge, tip.end_edge, tail.start_edge, tail.end_edge});
  // An end that is not set holds null edges, so without the first test a null tag would count as
  // contained.
  return edge != kNullTag && std::ranges::find(edges, edge) != edges.end();
}

void NarrowFeature::AskParts(std::vector<Tag>& tip_middle, std::vector<Tag>& inward,
                             std::vector<Tag>& outward, std::vector<Tag>& tail_middle) const {
  tip_middle = tip.middle_edges;
  inward = inward_edges;
  outward = outward_edges;
  tail_middle = tail.middle_edges;
}

std::vector<Tag> NarrowFeature::BoundaryEdges() const {
  std::vector<Tag> edges;
  for (const auto* part : {&inward_edges, &tip.middle_edges, &outward_edges, &tail.middle_edges})
    edges.insert(edges.end(), part->begin(), part->end());
  return edges;
}

Tag NarrowFeature::FirstInwardEdgeIfOpen() const {
  return IsClosed() || inward_edges.empty() ? kNullTag : inward_edges.front();
}

Tag NarrowFeature::LastOutwardEdgeIfOpen() const {
  return IsClosed() || outward_edges.empty() ? kNullTag : outward_edges.back();
}

void NarrowFeature::FindTipGap(bool& apart, Tag* edge_a, Tag* edge_b) const {
  std::vector<Tag> chain;
  // With either side edge missing the chain stays empty, and the answer is no gap and null edges.
  if (tip.start_edge != kNullTag && tip.end_edge != kNullTag) {
    chain = tip.middle_edges;
    chain.insert(chain.begin(), tip.start_edge);
    chain.push_back(tip.end_edge);
  }
  const auto gap = std::ranges::adjacent_find(chain, std::not_fn(EdgesMeet));
  const bool found = gap != chain.end();
  apart = found && tip.middle_edges.empty();
  if (edge_a) *edge_a = found ? gap[0] : kNullTag;
  if (edge_b) *edge_b = found ? gap[1] : kNullTag;
}

bool NarrowFeature::TipEdgesApart() const {
  bool apart;
  FindTipGap(apart);
  return apart;
}

std::set<Tag> NarrowFeature::BoundaryFaces() const {
  std::set<Tag> faces;
  // The empty set makes a failure look like too few faces to a caller that counts them, as the
  // gash test does.
  if (Edge::AskFacesOfEdgeList(BoundaryEdges(), faces, /*keep=*/false)) return {};
  return faces;
}

Tag NarrowFeature::AskFace(const NarrowFeatureManager& manager) const {
  Tag face;
  return manager.FeatureFace(index, face) ? face : kNullTag;
}

bool NarrowFeature::FindBox(Box3& box) const {
  if (!ToQKApi::Topol::FindBoxOfList(BoundaryEdges(), box)) return true;
  box = {};
  return false;
}

void NarrowFeature::RaiseWidth(double distance) {
  // Unknown is final here: a record whose width is still unset stays unknown whatever distance
  // comes in, so a known width has to be set before the first raise.
  if (distance < 0 || width < 0) {
    width = kUnknownLength;
  } else if (LengthExceeds(distance, width)) {
    width = distance;
  }
}

double NarrowFeature::SideLength(std::span<const Tag> side, NarrowFeatureManager& manager) {
  double length = 0;
  // One edge of unknown length makes the whole side unknown, and later edges cannot bring the sum
  // back. A side without edges measures 0.
  for (Tag edge : side) length = AddLengths(length, manager.EdgeLength(edge));
  return length;
}

double NarrowFeature::ShorterSideLength(NarrowFeatureManager& manager) {
  // Only a known length is kept; an unknown one is worked out again at the next call.
  if (shorter_side_length >= 0) return shorter_side_length;
  const double outward = SideLength(outward_edges, manager);
  const double inward = SideLength(inward_edges, manager);
  // A known side wins over an unknown one: outward 4 with inward unknown gives 4. The result is
  // unknown only if both are.
  return shorter_side_length = outward >= 0 && (inward < 0 || outward < inward) ? outward : inward;
}

double NarrowFeature::AspectRatio(NarrowFeatureManager& manager) {
  const double length = ShorterSideLength(manager);
  if (width < 0 || length < 0) return kUnknownAspectRatio;
  // Tested before the length, so a feature with neither width nor length has ratio 0, not the
  // endless one. Otherwise a width of 0.2 on a side of 4 gives 0.05.
  if (width < kLinearResolution) return 0;
  return length < kLinearResolution ? kEndlessAspectRatio : width / length;
}

void NarrowFeature::MarkRemoved() {
  if (removed) return;
  // Has to run after the model has changed, for only boundary edges that are dead by now stay in
  // the list. A second call keeps the first list.
  deleted_edges = BoundaryEdges();
  std::erase_if(deleted_edges, IsEntityAlive);
  removed = true;
}

}  // namespace qmr
