// Measurements of the fins round a break, by which the loop rebuilds choose what to do.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "core/algo/order/cyclic_order.h"
#include "core/algo/query/lengths.h"
#include "core/algo/sampling/loop_samples.h"
#include "core/clean/repairbody/repair_body.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/oriented_box.h"
#include "core/math/geometry/quadric.h"
#include "core/math/model/vertices.h"
#include "qk/errors.h"
#include "qk/tokens.h"
#include "qk/types.h"

namespace qmr {
namespace {

// Measures the two fins of a loop on either side of a break and answers through reference
// arguments. ImprintBreakVertices settles a vertex on each side; ClassifyBreak needs both, takes
// the fins that end and start at them, and has GroupFinsAtSphere order those four round a sphere
// that encloses the vertices. FindCoincidentStretch walks both sides for as long as they meet,
// then lets ImprintFacingVertex match up the far ends. The remaining methods look at the other
// loops of the face, the periods of its surface and the width of vertices. Release constants
// compared with version_ keep the results of older versions.
constexpr int kClosedFinPairs = Release(31, 0);
constexpr int kStretchTolerance = Release(33, 1);
constexpr int kSkipSharedNeighbour = Release(31, 1, 3);
constexpr int kUsableBreakSphere = Release(33, 1);
constexpr int kFinLengthSamples = 10;
constexpr int kLoopSampleSpans = 5000;
constexpr double kWideVertexShare = 0.33;
constexpr double kSnapFactor = 2.0;  // Of the tolerance, for a vertex to stand in for an imprint.

// The break groups: how many groups the four fins round the break leave it in.
constexpr int kFourGroups = 0, kThreeGroups = 1, kThreeGroupsAtOneVertex = 2, kTwoGroupsOfThree = 3,
              kTwoGroupsOfTwo = 4, kTwoGroupsByVertex = 5, kOneGroup = 6, kUnclassified = 7;

using Triple = std::array<int, 3>;

// For a pair of the four fins that shares a group: the orders that give arrangement 1, then those
// that give arrangement 0.
struct SharedPairOrders {
  // Indexes into the four fins of ClassifyBreak: 0 ends and 1 starts at vertex A, 2 ends and 3
  // starts at vertex B.
  int first, second;
  Triple one[2], zero[2];
};
// Two fins in one group may come in either order, so each arrangement has two readings, given as
// what follows fin 0. For the pair 0 and 3, the cycle 0, 1, 2, 3 with those two exchanged reads 0,
// 3, 1, 2 from fin 0, which gives the second triple.
constexpr SharedPairOrders kSharedPairOrders[] = {
    {0, 3, {{1, 2, 3}, {3, 1, 2}}, {{3, 2, 1}, {2, 1, 3}}},
    {1, 2, {{1, 2, 3}, {2, 1, 3}}, {{3, 2, 1}, {3, 1, 2}}},
    {2, 3, {{1, 2, 3}, {1, 3, 2}}, {{3, 2, 1}, {2, 3, 1}}},
    {0, 1, {{1, 2, 3}, {2, 3, 1}}, {{3, 2, 1}, {1, 3, 2}}},
};

}  // namespace

// Both ends of the chain are counted, so from equal to to gives 1. A failed query about an edge
// spoils the result but the count goes on; only a failed step ends the walk early.
bool QD_RepairBody::ScanFinChain(Tag from, Tag to, int& count, int& typed_count,
                                 double& max_precision) {
  count = typed_count = 0;
  max_precision = 0;
  bool result = true;
  for (Tag fin = from;;) {
    ++count;
    bool laminar = false;
    if (ToQKApi::Fin::EdgeHasTypeToken(fin, laminar) != 0) result = false;
    if (laminar) ++typed_count;
    double precision = QK_EXACT_PRECISION;
    if (ToQKApi::Fin::AskEdgePrecision(fin, precision) != 0) result = false;
    max_precision = std::max(max_precision, precision);
    if (fin == to) return result;
    // Coming back to the first fin means that to is not in this loop; without the test the walk
    // would never end.
    if (ToQKApi::Fin::AskNextInLoop(fin, fin) != 0 || fin == from) return false;
  }
}

// A vertex that is passed in is kept, and only a null one is imprinted. Nothing is undone here:
// when side B fails, the vertex already made on side A stays.
bool QD_RepairBody::ImprintBreakVertices(const Vector3& position, Tag& fin_a, Tag& fin_b,
                                         Tag& vertex_a, Tag& vertex_b, bool move_fins) {
  double precision_a, precision_b;
  if (ToQKApi::Fin::AskPrecisionAt(fin_a, position, precision_a) != 0 ||
      ToQKApi::Fin::AskPrecisionAt(fin_b, position, precision_b) != 0)
    return false;
  const double allowance = precision_a + precision_b;
  const auto imprint = [&](Tag& fin, Tag& vertex, bool is_a) {
    if (vertex != kNullTag) {
      if (!move_fins) {
        Tag end = kNullTag;
        if (ToQKApi::Fin::AskEndVertex(fin, true, end) == 0 && end != vertex)
          ToQKApi::Fin::AskPreviousInLoop(fin, fin);
      }
      return true;
    }
    Tag new_vertex = kNullTag, neighbour = kNullTag;
    const int code = ToQKApi::Fin::ImprintVertex(fin, position, allowance, new_vertex, neighbour);
    if (code == 0) {
      vertex = new_vertex;
      bool positive = false;
      ToQKApi::Fin::IsPositive(fin, positive);
      // The cut leaves two pieces, and the sense of the fin decides which one the caller goes on
      // with. Without move_fins both sides follow the same rule; with it side A takes the opposite
      // piece.
      if (is_a ? positive == move_fins : !positive) fin = neighbour;
      return true;
    }
    if (code != QK_ERROR_at_vertex) return false;
    Tag start, end;
    if (ToQKApi::Fin::AskVertexPair(fin, start, end) != 0) return false;
    // The large starting values make an end that cannot be measured lose. With a tolerance of
    // 0.01, an end 0.015 away stands in for the imprint and one 0.02 away does not.
    double to_start = 1000.0, to_end = 1000.0;
    VertexPointDistance(start, position, to_start);
    VertexPointDistance(end, position, to_end);
    if (to_start < to_end && to_start < kSnapFactor * tolerance_) {
      vertex = start;
    } else if (to_end < kSnapFactor * tolerance_) {
      vertex = end;
    } else {
      return false;
    }
    return true;
  };
  return imprint(fin_a, vertex_a, true) && imprint(fin_b, vertex_b, false);
}

// X walks backwards from fin_a while Y walks forwards from fin_b, and px and ny are the fins that
// each would step to next. The stretch ends where neither step is clear, and closes is set when
// the two walks run into each other.
bool QD_RepairBody::FindCoincidentStretch(Tag& fin_b, Tag& fin_a, Tag& end_b, Tag& end_a,
                                          double& max_gap, bool& closes) {
  closes = false;
  max_gap = 0;
  Tag x = fin_a, y = fin_b, px, ny;
  double precision_x, precision_y;
  if (ToQKApi::Fin::AskPreviousInLoop(x, px) != 0 || ToQKApi::Fin::AskNextInLoop(y, ny) != 0 ||
      ToQKApi::Fin::AskEdgePrecision(x, precision_x) != 0 ||
      ToQKApi::Fin::AskEdgePrecision(y, precision_y) != 0)
    return false;
  // From 33.1 the first pair may lie further apart: precisions of 0.001 and 0.002 with a tolerance
  // of 0.01 allow 0.013.
  const double first_tolerance =
      VersionAtLeast(version_, kStretchTolerance) ? precision_x + precision_y + tolerance_ : 0;
  bool meet = false;
  double gap = 0;
  if (!FinsMeet(x, y, meet, first_tolerance, nullptr, &gap) || !meet) return false;
  max_gap = gap;
  const bool skip_shared = VersionAtLeast(version_, kSkipSharedNeighbour);
  bool result = true;
  for (;;) {
    if (px == fin_a || ny == fin_b) break;
    if (px == y || ny == x || x == y) {
      closes = true;
      break;
    }
    Tag closer = kNullTag;
    bool xy = false, x_ny = false, y_px = false, px_ny = false;
    double gap_x_ny = 0, gap_y_px = 0, gap_px_ny = 0;
    if (!FinsMeet(x, y, xy, 0, &closer) || !xy) return false;
    if (!FinsMeet(x, ny, x_ny, 0, nullptr, &gap_x_ny) ||
        !FinsMeet(y, px, y_px, 0, nullptr, &gap_y_px))
      return false;
    // Both walks may have the same fin next. From 31.1.3 it is not compared with itself, so px_ny
    // stays false and the walks cannot step onto it together.
    if (!(px == ny && skip_shared) && !FinsMeet(px, ny, px_ny, 0, nullptr, &gap_px_ny))
      return false;
    bool step_x = false, step_y = false;
    if (closer == x) {
      step_x = true;
    } else if (closer == y) {
      step_y = true;
    } else if (px_ny) {
      max_gap = std::max(max_gap, gap_px_ny);
      step_x = step_y = true;
    } else if (x_ny) {
      // X meets the next Y and Y meets the next X, but the two next fins do not meet each other.
      // Nothing says which side should move, so the stretch ends here.
      if (y_px) break;
      max_gap = std::max(max_gap, gap_x_ny);
      step_y = true;
    } else if (y_px) {
      max_gap = std::max(max_gap, gap_y_px);
      step_x = true;
    } else {
      break;
    }
    if (step_x) {
      x = px;
      if (ToQKApi::Fin::AskPreviousInLoop(x, px) != 0) {
        result = false;
        break;
      }
    }
    if (step_y) {
      y = ny;
      if (ToQKApi::Fin::AskNextInLoop(y, ny) != 0) return false;
    }
  }
  // The imprint may replace x or y by the other piece of a cut fin. If a walk never left its first
  // fin, the caller's fin has to follow that change.
  const bool x_was_a = x == fin_a, y_was_b = y == fin_b;
  // Only the far ends of the stretch: the start of X and the end of Y.
  ImprintFacingVertex(x, y, -1, 1);
  if (x_was_a) fin_a = x;
  if (y_was_b) fin_b = y;
  end_a = x;
  end_b = y;
  return result;
}

// A direction of -1 offers only the start of its fin, 1 only the end, and any other value both.
// Vertices that already lie near one of the other fin are dropped, and the other fin is cut only
// if exactly one is left.
void QD_RepairBody::ImprintFacingVertex(Tag& fin_1, Tag& fin_2, int direction_1, int direction_2) {
  Tag ends_1[2], ends_2[2];
  if (ToQKApi::Fin::AskVertices(fin_1, ends_1) != 0 ||
      ToQKApi::Fin::AskVertices(fin_2, ends_2) != 0)
    return;
  // A candidate is a vertex of one fin, with whether it is that fin's end.
  struct Candidate {
    Tag vertex;
    bool is_end;
    bool of_first;
    bool marked = true;
    Vector3 nearest;
  };
  std::vector<Candidate> candidates;
  const auto add = [&](const Tag ends[2], int direction, bool of_first) {
    if (direction != 1 && ends[0] != kNullTag) candidates.push_back({ends[0], false, of_first});
    if (direction != -1 && ends[1] != kNullTag) candidates.push_back({ends[1], true, of_first});
  };
  add(ends_1, direction_1, true);
  add(ends_2, direction_2, false);
  for (Candidate& a : candidates)
    for (Candidate& b : candidates) {
      if (!a.of_first || b.of_first) continue;
      bool near = false;
      if (ToQKApi::Vertex::AreWithinPrecisions(a.vertex, b.vertex, near, 0) == 0 && near)
        a.marked = b.marked = false;
    }
  int marked = 0;
  Candidate* chosen = nullptr;
  for (Candidate& candidate : candidates) {
    if (!candidate.marked) continue;
    Vector3 position;
    QKRangeResult range;
    if (ToQKApi::Vertex::AskPosition(candidate.vertex, position) != 0 ||
        ToQKApi::Topol::RangeVector(candidate.of_first ? fin_2 : fin_1, position, &range) != 0 ||
        range.sub_entity != kNullTag) {
      // It faces a vertex, or cannot be placed.
      candidate.marked = false;
      continue;
    }
    candidate.nearest = range.position;
    ++marked;
    // The pointer stays valid because nothing is added to the vector after this loop begins.
    chosen = &candidate;
  }
  if (marked != 1) return;
  Tag& other = chosen->of_first ? fin_2 : fin_1;
  Tag new_vertex, neighbour;
  if (ToQKApi::Fin::ImprintVertex(other, chosen->nearest, tolerance_, new_vertex, neighbour) != 0)
    return;
  bool positive = false;
  ToQKApi::Fin::IsPositive(other, positive);
  if (positive == chosen->is_end) other = neighbour;
}

// Each return of false leaves kind unclassified and arrangement at 4, the value for an order that
// is not recognised. Only an oversized sphere clears usable, which tells that case from a failed
// query.
bool QD_RepairBody::ClassifyBreak(Tag fin_a, Tag fin_b, Tag vertex_a, Tag vertex_b,
                                  int& arrangement, int& kind, bool& usable, Tag* partner_a,
                                  Tag* partner_b) {
  kind = kUnclassified;
  arrangement = 4;
  usable = true;
  if (partner_a) *partner_a = kNullTag;
  if (partner_b) *partner_b = kNullTag;
  Tag ends_a[2], ends_b[2];
  if (vertex_a == kNullTag || vertex_b == kNullTag ||
      ToQKApi::Fin::AskVertices(fin_a, ends_a) != 0 ||
      ToQKApi::Fin::AskVertices(fin_b, ends_b) != 0)
    return false;
  // The fin that ends at the vertex, then the one that starts there.
  const auto pair_round = [&](Tag fin, const Tag ends[2], Tag vertex, Tag other, bool is_a,
                              Tag& ending, Tag& starting) {
    Tag previous, next;
    if (ToQKApi::Fin::AskPreviousInLoop(fin, previous) != 0 ||
        ToQKApi::Fin::AskNextInLoop(fin, next) != 0)
      return false;
    // A fin that starts and ends at one vertex cannot be placed by comparing vertices, so from
    // 31.0 its neighbours decide. For side A the break is at the fin's start if the next fin is
    // the other side's, and at its end if not.
    if (ends[0] == ends[1] && VersionAtLeast(version_, kClosedFinPairs)) {
      const bool before = is_a ? next == other : next == fin;
      ending = before ? previous : fin;
      starting = before ? fin : next;
      return true;
    }
    if (ends[1] == vertex) {
      ending = fin;
      starting = next;
    } else if (ends[0] == vertex) {
      ending = previous;
      starting = fin;
    } else {
      return false;
    }
    return true;
  };
  Tag fins[4];
  if (!pair_round(fin_a, ends_a, vertex_a, fin_b, true, fins[0], fins[1]) ||
      !pair_round(fin_b, ends_b, vertex_b, fin_a, false, fins[2], fins[3]))
    return false;
  // A length that cannot be found counts as 0, so from 33.1 a sphere of any positive radius then
  // makes the break unusable.
  double lengths[4];
  for (int i = 0; i < 4; ++i)
    if (!ApproxFinLengthByChords(fins[i], lengths[i], kFinLengthSamples)) lengths[i] = 0;
  Tag surf;
  bool face_sense = true;
  Vector3 position_a, position_b, centre;
  double precision_a, precision_b, radius;
  if (ToQKApi::Fin::AskOrientedSurf(fin_a, surf, face_sense) != 0 ||
      ToQKApi::Vertex::AskPositionAndPrecision(vertex_a, position_a, precision_a) != 0 ||
      ToQKApi::Vertex::AskPositionAndPrecision(vertex_b, position_b, precision_b) != 0 ||
      !SphereEnclosingTwoSpheres(position_a, precision_a, position_b, precision_b, centre, radius))
    return false;
  if (VersionAtLeast(version_, kUsableBreakSphere) &&
      std::any_of(lengths, lengths + 4, [&](double length) { return radius > length; })) {
    usable = false;
    return false;
  }
  // True marks the fins that end at the break.
  const bool away[4] = {true, false, true, false};
  int groups[4] = {-1, -1, -1, -1}, order[4] = {-1, -1, -1, -1};
  GroupFinsAtSphere(fins, away, surf, centre, radius, groups, order);
  // The groups and orders are still -1 if GroupFinsAtSphere gave up, since it writes all of them
  // or none.
  if (groups[0] < 0 || order[0] < 0) return false;
  std::map<int, int> group_sizes;
  for (int group : groups) ++group_sizes[group];
  switch (group_sizes.size()) {
    case 4:
      kind = kFourGroups;
      break;
    case 3:
      kind = kThreeGroups;
      break;
    case 1:
      kind = kOneGroup;
      break;
    default:
      kind = std::any_of(group_sizes.begin(), group_sizes.end(),
                         [](const auto& size) { return size.second == 3; })
                 ? kTwoGroupsOfThree
                 : kTwoGroupsOfTwo;
  }
  int o[4] = {order[0], order[1], order[2], order[3]};
  // On a reversed face the cycle runs the other way. Exchanging the second and fourth places turns
  // 0, 1, 2, 3 into 0, 3, 2, 1 and keeps the first in place.
  if (!face_sense) std::swap(o[1], o[3]);
  if (kind == kFourGroups) {
    const std::array<int, 4> read = {o[0], o[1], o[2], o[3]};
    if (read == std::array{0, 1, 2, 3}) {
      arrangement = 1;
    } else if (read == std::array{0, 3, 2, 1}) {
      arrangement = 0;
    } else if (read == std::array{0, 2, 1, 3}) {
      arrangement = 2;
    } else if (read == std::array{0, 3, 1, 2}) {
      arrangement = 3;
      return true;
    }
  } else if (kind == kThreeGroups && o[0] == 0) {
    // With three groups just one pair shares a group. The pairs 0 with 2 and 1 with 3 have no row,
    // so they leave arrangement at 4.
    const Triple triple = {o[1], o[2], o[3]};
    for (const SharedPairOrders& row : kSharedPairOrders) {
      if (groups[row.first] != groups[row.second]) continue;
      if (std::find(std::begin(row.one), std::end(row.one), triple) != std::end(row.one)) {
        arrangement = 1;
      } else if (std::find(std::begin(row.zero), std::end(row.zero), triple) !=
                 std::end(row.zero)) {
        arrangement = 0;
      }
      break;
    }
  }
  // This has to follow the reading of the order, which looks for kThreeGroups and would pass over
  // the narrower kind.
  if (kind == kThreeGroups && (groups[0] == groups[1] || groups[2] == groups[3]))
    kind = kThreeGroupsAtOneVertex;
  if (kind == kTwoGroupsOfTwo && groups[0] == groups[1] && groups[2] == groups[3])
    kind = kTwoGroupsByVertex;
  const int index_a = fins[0] == fin_a ? 0 : 1, index_b = fins[2] == fin_b ? 2 : 3;
  const auto first_other_in_group = [&](int index) {
    for (int i = 0; i < 4; ++i)
      if (i != index && groups[i] == groups[index]) return fins[i];
    return kNullTag;
  };
  // Fins in one group are each other's partners; otherwise each takes the first other fin of its
  // own group, or null if it is alone. With groups 0, 1, 1, 2, fin_a in slot 1 and fin_b in slot
  // 3, partner_a is slot 2 and partner_b is null.
  if (groups[index_a] == groups[index_b]) {
    if (partner_a) *partner_a = fin_b;
    if (partner_b) *partner_b = fin_a;
  } else {
    if (partner_a) *partner_a = first_other_in_group(index_a);
    if (partner_b) *partner_b = first_other_in_group(index_b);
  }
  return true;
}

void QD_RepairBody::GroupFinsAtSphere(const Tag fins[4], const bool away[4], Tag surf,
                                      const Vector3& centre, double radius, int groups[4],
                                      int order[4]) {
  std::vector<Tag> curves(4);
  std::vector<Interval> intervals(4);
  std::vector<double> precisions(4);
  // Whether the break is at the start of the curve, not of the fin. A fin that ends at the break
  // gives false if its curve runs the same way, and true if the curve is reversed.
  std::vector<bool> starts(4);
  for (int i = 0; i < 4; ++i) {
    bool same_sense = true;
    if (ToQKApi::Fin::AskGeometryWithInterval(fins[i], curves[i], intervals[i], same_sense) != 0 ||
        curves[i] == kNullTag || ToQKApi::Fin::AskEdgePrecision(fins[i], precisions[i]) != 0)
      return;
    // A fin that leaves the break runs away from it from its start.
    starts[i] = away[i] != same_sense;
  }
  std::vector<int> cyclic, merged;
  if (OrderCurvesAtSurfacePoint(version_, curves, intervals, precisions, starts, centre, radius,
                                surf, cyclic, &merged) == kCurvesNotOrdered ||
      cyclic.size() != 4 || merged.size() != 4)
    return;
  for (int i = 0; i < 4; ++i) {
    groups[i] = merged[i];
    order[i] = cyclic[i];
  }
}

bool QD_RepairBody::CheckOtherLoops(Tag fin, bool& flag) {
  flag = true;
  Tag loop, face;
  std::vector<Tag> loops;
  if (ToQKApi::Fin::AskLoop(fin, loop) != 0 || ToQKApi::Loop::AskFace(loop, face) != 0 ||
      ToQKApi::Face::AskLoops(face, loops) != 0)
    return false;
  if (loops.size() < 2) return true;
  int winding = 0;
  for (Tag other : loops) {
    if (other == loop) continue;
    int type = 0;
    if (ToQKApi::Loop::AskType(other, type) != 0) return false;
    if (type == QK_LOOP_type_outer || type == QK_LOOP_type_outer_pole) {
      flag = false;
      return true;
    }
    if (type == QK_LOOP_type_winding) ++winding;
  }
  // Only the other loops were counted, and exactly two winding ones clear the flag; none, one or
  // three leave it set.
  flag = winding != 2;
  return true;
}

bool QD_RepairBody::FaceLoopKind(Tag fin, int& kind) {
  constexpr int kOpenFace = 1, kClosedFace = 4;
  kind = kClosedFace;
  Tag face, surf;
  int loops = 0;
  if (ToQKApi::Fin::AskFace(fin, face) != 0 || ToQKApi::Face::CountLoops(face, loops) != 0 ||
      loops == 0)
    return false;
  if (loops > 1) return true;
  bool u_periodic = false, v_periodic = false, u_sides[2] = {}, v_sides[2] = {};
  if (ToQKApi::Face::AskSurf(face, surf) != 0 ||
      ToQKApi::Surf::AskParamInfo(surf, u_periodic, v_periodic, u_sides, v_sides) != 0)
    return false;
  if (u_periodic && v_periodic) {
    kind = kClosedFace;
  } else if (u_periodic) {
    // With one periodic parameter the flags of the other decide, and both have to be set for the
    // face to count as closed.
    kind = v_sides[0] && v_sides[1] ? kClosedFace : kOpenFace;
  } else if (v_periodic) {
    kind = u_sides[0] && u_sides[1] ? kClosedFace : kOpenFace;
  } else {
    kind = kOpenFace;
  }
  return true;
}

// What is kept is packed to the front, so a lone survivor is always in vertex_a. If the loop
// cannot be sampled or boxed, found is false and both vertices stay as they were.
void QD_RepairBody::KeepWideVertices(Tag fin, double tolerance, int version, Tag& vertex_a,
                                     Tag& vertex_b, bool& found) {
  found = false;
  if (vertex_a == kNullTag && vertex_b == kNullTag) return;
  Tag loop;
  std::vector<Vector3> points;
  if (ToQKApi::Fin::AskLoop(fin, loop) != 0 ||
      !SampleLoopPolyline(loop, tolerance, points, version, false, kLoopSampleSpans))
    return;
  OrientedBox box;
  if (!box.FitPoints(points, /*as_polyline=*/true)) return;
  // The half axes add up to half the diagonal of the box, so the limit is 0.33 of the diagonal.
  // Half axes of 3, 4 and 0 give a diagonal of 10, and a vertex is kept from a precision of 3.3
  // upwards.
  const double size =
      kWideVertexShare * 2 * VectorLength(box.half_axes[0] + box.half_axes[1] + box.half_axes[2]);
  const auto is_narrow = [&](Tag vertex) {
    double precision = 0;
    if (vertex == kNullTag) return true;
    if (ToQKApi::Vertex::AskPrecision(vertex, precision) != 0) precision = 0;
    return precision < size;
  };
  // Vertex B is judged first, so that only a wide one or null can move into the place of A.
  if (is_narrow(vertex_b)) vertex_b = kNullTag;
  if (is_narrow(vertex_a)) {
    vertex_a = vertex_b;
    vertex_b = kNullTag;
  }
  found = vertex_a != kNullTag;
}

}  // namespace qmr
