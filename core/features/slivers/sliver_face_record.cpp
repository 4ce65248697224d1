#include "core/features/slivers/sliver_face_record.h"

#include <algorithm>
#include <numbers>

#include "core/algo/query/lengths.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/algo/vertex/common_vertex.h"
#include "core/frame/errors.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/kernel/values.h"
#include "core/math/model/edges.h"
#include "core/math/vector.h"

namespace qmr {
namespace {

using namespace ToQKApi;
using std::numbers::pi;

// Fins that turn less than this from one to the next continue each other.
constexpr double kSmoothTurn = pi / 10;
// Samples of an edge lie this fraction of the tolerance from it.
constexpr double kChordFraction = 0.3333;
// Longer fins are left out of the length of a chain.
constexpr double kUnmeasurableLength = 1e6;
// Chains within this many tolerances of the longest are long sides too.
constexpr double kLengthwiseSlack = 1.5;

// Whether the edges of two fins turn so little at their common vertex that they run on smoothly.
bool RunOnByEdgeAngle(Tag previous, Tag fin) {
  double angle = 0;
  if (EdgeAngleAtCommonVertex(QKOrDefault::Fin::AskEdge(previous), QKOrDefault::Fin::AskEdge(fin),
                              angle) != 0)
    angle = 0;
  return pi - angle < kSmoothTurn;
}

// The direction in which a fin leaves its start, or arrives at its end, from samples of its edge.
int FinDirection(Tag fin, double tolerance, bool at_start, Vector3& direction) {
  std::vector<Vector3> points;
  bool positive = true;
  if (int code = Fin::IsPositive(fin, positive)) return code;
  if (!SampleEdgePoints(QKOrDefault::Fin::AskEdge(fin), tolerance * kChordFraction, points) ||
      points.size() < 2)
    return QK_ERROR_unsuitable_entity;
  const size_t n = points.size();
  // At the start of a positive fin the edge is left forwards; at its end it is left backwards.
  direction = at_start == positive ? points[1] - points[0] : points[n - 2] - points[n - 1];
  direction = VectorUnit(direction);
  return 0;
}

}  // namespace

std::array<Tag, 2> SliverChain::ChainEndVertices() const {
  if (fins.empty()) return {kNullTag, kNullTag};
  Tag first[2] = {}, last[2] = {};
  AskFinEdgeVertices(fins.front(), first);
  AskFinEdgeVertices(fins.back(), last);
  return {first[0], last[1]};
}

int SliverFaceRecord::BuildChains() {
  std::vector<Tag> loops, fins;
  if (Face::AskLoops(face, loops) != 0 || loops.size() != 1 ||
      Loop::AskFins(loops.front(), fins) != 0 || fins.empty())
    return kFailed;
  chains.push_back({.fins = {fins.front()}});
  const bool by_samples = VersionAtLeast(version, Release(16, 0));
  for (size_t i = 1; i < fins.size(); ++i) {
    bool runs_on;
    if (by_samples) {
      Vector3 back, forward;
      if (int code = FinDirection(fins[i - 1], tolerance, false, back)) return code;
      if (int code = FinDirection(fins[i], tolerance, true, forward)) return code;
      double angle = 0;
      AngleBetweenVectors(back, forward, angle);
      runs_on = pi - angle < kSmoothTurn;
    } else {
      runs_on = RunOnByEdgeAngle(fins[i - 1], fins[i]);
    }
    if (runs_on) {
      chains.back().fins.push_back(fins[i]);
    } else {
      chains.push_back({.fins = {fins[i]}});
    }
  }
  return 0;
}

void SliverFaceRecord::JoinFirstAndLastChains() {
  if (chains.size() < 2 || chains.front().fins.empty() || chains.back().fins.empty()) return;
  double angle = 0;
  if (EdgeAngleAtCommonVertex(QKOrDefault::Fin::AskEdge(chains.front().fins.front()),
                              QKOrDefault::Fin::AskEdge(chains.back().fins.back()), angle) != 0)
    angle = 0;
  if (pi - angle > kSmoothTurn) return;
  std::ranges::copy(chains.front().fins, std::back_inserter(chains.back().fins));
  chains.erase(chains.begin());
}

void SliverFaceRecord::ClassifyChains() {
  for (SliverChain& chain : chains) {
    chain.length = 0;
    for (Tag fin : chain.fins) {
      double length = 0;
      GetFinLength(fin, length);
      if (length < kUnmeasurableLength) chain.length += length;
    }
  }
  if (chains.empty()) return;
  const auto longest = std::ranges::max_element(chains, {}, &SliverChain::length);
  const int first = static_cast<int>(longest - chains.begin());
  lengthwise.push_back(first);
  for (int i = 0; i < std::ssize(chains); ++i) {
    if (i == first) continue;
    (longest->length - chains[i].length < kLengthwiseSlack * tolerance ? lengthwise : widthwise)
        .push_back(i);
  }
}

}  // namespace qmr
