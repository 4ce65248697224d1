// Between sewing passes: knitting the edges of ambiguous problem groups whose partners are beyond
// doubt, and regrouping the bodies so that no group holds two that compete for the same edges.
#include <algorithm>
#include <optional>
#include <ranges>

#include "core/algo/edge/knit.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/range_result.h"
#include "core/kernel/topol.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/model/edges.h"
#include "core/qd/qd_face.h"
#include "core/sew/sheet_sewer.h"
#include "qk/sew.h"

namespace qmr {
namespace {

// Where along a sliver's edge the opposite edge is looked for.
inline constexpr double kSliverSearchFraction = 0.45;
// A partner is nearer than this share of the gap's width, and this many times nearer than any
// other.
inline constexpr double kPartnerShareOfWidth = 0.05;
inline constexpr double kRunnerUpFactor = 20;
inline constexpr double kFarDeviation = 1000.0;
// The knit covers the gap with a little to spare.
inline constexpr double kKnitToleranceFactor = 1.01;
// Edges less precise than this are no edges to knit.
inline constexpr double kLeastKnitPrecision = 1.0;
inline constexpr double kUnknownPrecision = 2000.0;

bool IsGapRecord(const SewProblem& record) { return record.code == QK_sew_problem_ambiguous; }

// When `face` is a sliver along `edge`, the edge across it: the nearest other edge of the face to a
// point of `edge`, where that is nearer than their precisions and the sliver's width allow. Null
// when there is none; false when the face cannot be asked.
bool FindOppositeSliverEdge(Tag face, double width, Tag edge, Tag& other) {
  other = kNullTag;
  std::vector<Tag> edges;
  if (ToQKApi::Face::AskEdges(face, edges)) return false;
  if (edges.size() < 2) return true;
  Vector3 point;
  if (!PointAtEdgeFraction(edge, kSliverSearchFraction, point)) return false;
  std::erase(edges, edge);
  double edge_precision = 0, nearest_precision = 0;
  QKRangeResult nearest;
  if (ToQKApi::Edge::AskPrecision(edge, edge_precision) ||
      ToQKApi::Topol::RangeArrayVector(edges, point, &nearest))
    return false;
  // Only a nearest point inside the edge, not at one of its vertices, is across the sliver.
  if (nearest.sub_entity == kNullTag) {
    if (ToQKApi::Edge::AskPrecision(nearest.entity, nearest_precision)) return false;
    if (edge_precision + nearest_precision > nearest.distance - width) other = nearest.entity;
  }
  return true;
}

// The largest of the precisions of the edge and its vertices.
double EdgeKnitPrecision(Tag edge) {
  Tag start = kNullTag, end = kNullTag;
  double precision = 0;
  if (ToQKApi::Edge::AskVertexPair(edge, start, end) ||
      ToQKApi::Edge::AskPrecision(edge, precision))
    return kUnknownPrecision;
  for (const Tag vertex : {start, end}) {
    double vertex_precision = 0;
    if (vertex == kNullTag) continue;
    if (ToQKApi::Vertex::AskPrecision(vertex, vertex_precision)) return kUnknownPrecision;
    precision = std::max(precision, vertex_precision);
  }
  return precision;
}

struct KnitPair {
  Tag edge, partner;
  double gap;
};

// The bodies whose edges each ambiguous record names, and all of them together.
void CollectGapBodies(const SewProblems& problems, std::set<Tag>& all,
                      std::vector<std::set<Tag>>& per_record) {
  for (const SewProblem& record : problems) {
    if (!IsGapRecord(record)) continue;
    std::set<Tag>& bodies = per_record.emplace_back();
    for (const Tag entity : record.entities) {
      bool is_edge = false;
      Tag body = kNullTag;
      if (ToQKApi::Edge::IsEdge(entity, is_edge) || !is_edge ||
          ToQKApi::Edge::AskBody(entity, body))
        continue;
      bodies.insert(body);
      all.insert(body);
    }
  }
}

bool SetsShareTag(const std::set<Tag>& a, const std::set<Tag>& b) {
  return std::ranges::any_of(a, [&](Tag tag) { return b.contains(tag); });
}

}  // namespace

// A pair of edges on one face marks the two sides of a gap, as wide as they are apart. Failing
// that, from 14.1.0, an edge of a sliver face whose opposite edge runs along another edge of the
// record. An ambiguous record, with two such, gives nothing.
bool SheetSewer::FindGapEdges(const SewProblem& record, Tag& edge_a, Tag& edge_b,
                              double& width) const {
  edge_a = edge_b = kNullTag;
  if (!IsGapRecord(record)) return false;
  const std::vector<Tag>& edges = record.entities;
  std::vector<Tag> faces(edges.size(), kNullTag);
  for (size_t i = 0; i < edges.size(); ++i) {
    if (ToQKApi::Edge::AskSingleFace(edges[i], faces[i])) faces[i] = kNullTag;
  }
  bool found = false;
  for (size_t i = 0; i < edges.size(); ++i) {
    if (faces[i] == kNullTag) continue;
    for (size_t j = i + 1; j < edges.size(); ++j) {
      if (faces[j] != faces[i]) continue;
      if (found) return false;
      found = true;
      edge_a = edges[i];
      edge_b = edges[j];
      width = QKOrDefault::Edge::FindDeviation(edges[i], edges[j]);
    }
  }
  if (found || !VersionAtLeast(version_, Release(14, 1))) return found;

  for (size_t i = 0; i < edges.size(); ++i) {
    if (faces[i] == kNullTag) continue;
    double sliver_width = 0;
    Tag other = kNullTag;
    bool laminar = false;
    if (!QD_Face(faces[i]).IsSliver(tolerance_, sliver_width) ||
        !FindOppositeSliverEdge(faces[i], sliver_width, edges[i], other) || other == kNullTag ||
        ToQKApi::Edge::HasTypeToken(other, laminar) || !laminar)
      continue;
    for (size_t j = 0; j < edges.size(); ++j) {
      if (j == i || QKOrDefault::Edge::FindDeviation(other, edges[j]) > tolerance_) continue;
      if (found) return false;
      found = true;
      edge_a = edges[i];
      width = sliver_width;
      break;
    }
  }
  return found;
}

// The nearest other edge of the record, when it is well inside the gap and far nearer than the
// next.
bool SheetSewer::FindKnitPartner(const SewProblem& record, double width, Tag edge, Tag& partner,
                                 double& gap) const {
  double best = kFarDeviation, second = kFarDeviation;
  gap = kFarDeviation;
  for (const Tag other : record.entities) {
    if (other == edge) continue;
    const double deviation = QKOrDefault::Edge::FindDeviation(edge, other);
    if (deviation >= second) continue;
    if (deviation < best) {
      second = best;
      partner = other;
      best = deviation;
    } else {
      second = deviation;
    }
  }
  if (record.entities.empty() || width * kPartnerShareOfWidth <= best ||
      second <= kRunnerUpFactor * best)
    return false;
  gap = best;
  return true;
}

void SheetSewer::KnitGapPairs(std::vector<Tag>& bodies, const SewProblems& problems) {
  std::set<Tag> used;
  std::vector<KnitPair> pairs;
  const auto partner_of = [&](const SewProblem& record, double width,
                              Tag edge) -> std::optional<KnitPair> {
    Tag partner = kNullTag;
    double gap = 0;
    if (!FindKnitPartner(record, width, edge, partner, gap) || used.contains(partner))
      return std::nullopt;
    return KnitPair{edge, partner, gap};
  };
  for (const SewProblem& record : problems) {
    Tag edge_a = kNullTag, edge_b = kNullTag;
    double width = 0;
    if (!FindGapEdges(record, edge_a, edge_b, width) || edge_a == kNullTag ||
        used.contains(edge_a) || used.contains(edge_b))
      continue;
    const std::optional<KnitPair> first = partner_of(record, width, edge_a);
    if (!first) continue;
    if (edge_b == kNullTag) {
      used.insert({first->edge, first->partner});
      pairs.push_back(*first);
      continue;
    }
    const std::optional<KnitPair> second = partner_of(record, width, edge_b);
    if (!second) continue;
    used.insert({first->edge, first->partner, second->edge, second->partner});
    pairs.push_back(*first);
    pairs.push_back(*second);
  }

  for (const auto [edge, partner, gap] : pairs) {
    Tag body_1 = kNullTag, body_2 = kNullTag;
    if (ToQKApi::Edge::AskBody(edge, body_1) || ToQKApi::Edge::AskBody(partner, body_2)) continue;
    const double precision_1 = EdgeKnitPrecision(edge), precision_2 = EdgeKnitPrecision(partner);
    if (precision_1 > kLeastKnitPrecision || precision_2 > kLeastKnitPrecision) continue;
    const double tolerance = std::max({kKnitToleranceFactor * gap, precision_1, precision_2});
    if (!KnitEdgePair(edge, partner, tolerance, /*skip_edge_repair=*/false) || body_1 == body_2)
      continue;
    bool first_alive = false;
    ToQKApi::IsEntityBool(body_1, first_alive);
    std::erase(bodies, first_alive ? body_2 : body_1);
  }
}

std::vector<std::set<Tag>> GroupBodiesForSewing(std::span<const Tag> bodies,
                                                const SewProblems& problems) {
  std::set<Tag> all;
  std::vector<std::set<Tag>> per_record;
  CollectGapBodies(problems, all, per_record);
  const auto conflicts = [&](Tag body, const std::set<Tag>& group) {
    return all.contains(body) && std::ranges::any_of(per_record, [&](const std::set<Tag>& record) {
             return record.contains(body) && SetsShareTag(record, group);
           });
  };
  std::vector<std::set<Tag>> groups;
  for (const Tag body : bodies) {
    const auto free = std::ranges::find_if(
        groups, [&](const std::set<Tag>& group) { return !conflicts(body, group); });
    if (free == groups.end()) {
      groups.push_back({body});
    } else {
      free->insert(body);
    }
  }
  return groups;
}

bool SheetSewer::SewGroups(const std::vector<std::set<Tag>>& groups, std::vector<Tag>& out) {
  out.clear();
  bool all_sewn = true;
  for (const std::set<Tag>& group : groups) {
    const std::vector<Tag> members(group.begin(), group.end());
    SewOutput output;
    const int code =
        SewOnce(members, tolerance_, /*allow_disjoint=*/false, duplicates_token_, output);
    if (code == QK_ERROR_none) {
      out.insert(out.end(), output.sewn.begin(), output.sewn.end());
      out.insert(out.end(), output.unsewn.begin(), output.unsewn.end());
      continue;
    }
    // A group that cannot be sewn still belongs to the result, as it was.
    out.insert(out.end(), members.begin(), members.end());
    if (code != QK_ERROR_bad_value && code != QK_ERROR_too_few_bodies) all_sewn = false;
  }
  return all_sewn;
}

}  // namespace qmr
