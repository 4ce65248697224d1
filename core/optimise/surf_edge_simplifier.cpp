#include "core/optimise/surf_edge_simplifier.h"

#include <algorithm>
#include <optional>

#include "core/algo/face/fault_census.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/neighbour_match.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/interval.h"
#include "core/simplify/edge_curves/edge_curve_simplifier.h"
#include "qk/entity.h"
#include "qk/euler.h"

namespace qmr {

using namespace ToQKApi;

namespace {

constexpr int kFaceCheckRelease = Release(28, 0);
constexpr int kRefinedArcsRelease = Release(34, 0);

// Points sampled on each curve to fit its replacement.
constexpr int kCurveSamples = 25;

// What a chain's edges have when their new curves are fitted.
struct ChainEdges {
  std::vector<Tag> curves;
  std::vector<Interval> ranges;
  std::vector<bool> with_fin;  // The curve runs with the edge's fin in the face.
  std::vector<bool> analytic;  // A line, circle or ellipse already.
  std::vector<bool> reversed;  // The fin is negative.
  Tag loop = kNullTag;
};

bool AreNeighboursInLoop(Tag fin, Tag other) {
  Tag next = kNullTag, previous = kNullTag;
  return (!Fin::AskNextInLoop(fin, next) && next == other) ||
         (!Fin::AskPreviousInLoop(fin, previous) && previous == other);
}

// False when an inquiry fails or the chain leaves the loop of its first edge.
bool GatherChainEdges(const EdgeChain& chain, Tag face, ChainEdges& gathered) {
  Tag previous_fin = kNullTag;
  for (Tag edge : chain) {
    Tag curve = kNullTag, fin = kNullTag, second = kNullTag, loop = kNullTag;
    Interval range;
    bool curve_sense = true, positive = true, analytic = false;
    if (Edge::AskCurveIntervalAndSense(edge, curve, range, curve_sense) ||
        Edge::AskFinsOnFaceBySense(edge, face, fin, second, positive))
      return false;
    // A seam has two fins in the face: take the one that follows the chain.
    if (second && previous_fin && AreNeighboursInLoop(previous_fin, second)) {
      fin = second;
      positive = !positive;
    }
    if (Curve::IsLineCircleOrEllipse(curve, analytic) || QK_FIN_ask_loop(fin, &loop)) return false;
    if (!gathered.loop) gathered.loop = loop;
    if (loop != gathered.loop) return false;
    gathered.curves.push_back(curve);
    gathered.ranges.push_back(range);
    gathered.with_fin.push_back(curve_sense == positive);
    gathered.analytic.push_back(analytic);
    gathered.reversed.push_back(!positive);
    previous_fin = fin;
  }
  return true;
}

// Whether the new curve of entry i is that of a neighbour, the chain read as a ring.
bool IsSharedCurve(const std::vector<Tag>& new_curves, size_t i) {
  const size_t n = new_curves.size();
  if (!new_curves[i] || n < 2) return false;
  return new_curves[i] == new_curves[(i + n - 1) % n] || new_curves[i] == new_curves[(i + 1) % n];
}

// Fits the edge's neighbours to the new curve, and attaches it. Whatever fails leaves the edge
// with what was done before.
bool TakeNewCurve(Tag edge, Tag curve, bool reversed, double edge_tolerance) {
  bool tolerant = false;
  if (Edge::IsTolerant(edge, tolerant) || (tolerant && Edge::ResetPrecision(edge))) return false;
  if (reversed && QK_EDGE_reverse(edge)) return false;
  if (!MatchNeighbourEdgesToCurve(edge, curve, edge_tolerance)) return false;
  if (AttachEdgeCurveUnchecked(edge, curve, edge_tolerance, true) != 0) return false;
  // Once attached the curve is the edge's: the edge counts as changed, and the curve is not one
  // to delete, even when its vertices cannot be asked.
  Tag vertices[2] = {kNullTag, kNullTag};
  if (Edge::AskVertices(edge, vertices)) return true;
  for (int end = 0; end < 2; ++end) {
    if (!vertices[end] || (end == 1 && vertices[1] == vertices[0])) continue;
    Vertex::OptimisePrecision(vertices[end], false, false);
  }
  return true;
}

enum class FaceCheck { kSound, kFaulty, kFailed };

// Faulty: the face's fins touch, or the new curves left round it a fault that was not there.
FaceCheck CheckFace(Tag face, FaultCensus& census) {
  bool touching = false;
  if (Face::HasFault13804(face, touching)) return FaceCheck::kFailed;
  return touching || census.Worsened({.faces = {&face, 1}}) ? FaceCheck::kFaulty
                                                            : FaceCheck::kSound;
}

// Who gives a chain's edges new curves, and what it keeps of them, when it goes back to a mark.
class ChangedEdgesAtMark {
 public:
  explicit ChangedEdgesAtMark(std::set<Tag>& changed) : changed_(changed), at_mark_(changed) {}
  // The edges whose new curves the rollback took back are no longer changed.
  bool RollBack(ScopedMark& mark) {
    changed_ = at_mark_;
    return mark.RollBack();
  }

 private:
  std::set<Tag>& changed_;
  const std::set<Tag> at_mark_;
};

}  // namespace

bool QIM_SurfEdgeSimplifier::Simplify(std::set<Tag>& changed_edges) {
  changed_edges.clear();
  std::vector<EdgeChain> chains;
  FaceChains face_chains;
  if (!CollectEdgeChains(chains, face_chains)) return false;
  bool result = false;

  if (!VersionAtLeast(version_, kFaceCheckRelease)) {
    std::vector<Tag> chain_faces(chains.size(), kNullTag);
    for (const auto& [face, indices] : face_chains)
      for (int index : indices) chain_faces[index] = face;
    for (size_t i = 0; i < chains.size(); ++i)
      if (SimplifyChain(chains[i], chain_faces[i], changed_edges)) result = true;
  } else {
    FaultCensus census;
    for (const auto& [face, indices] : face_chains) {
      ScopedMark mark;
      ChangedEdgesAtMark at_mark(changed_edges);
      census.Before({.faces = {&face, 1}});
      bool simplified = false;
      for (int index : indices)
        if (SimplifyChain(chains[index], face, changed_edges)) simplified = true;
      bool failed = false;
      if (simplified) {
        const FaceCheck check = CheckFace(face, census);
        failed = check == FaceCheck::kFailed;
        if (check != FaceCheck::kSound) at_mark.RollBack(mark);
      }
      mark.Keep();
      if (!failed) result = true;
    }
  }
  return result || chains.empty();
}

bool QIM_SurfEdgeSimplifier::SimplifyChain(const EdgeChain& chain, Tag face,
                                           std::set<Tag>& changed_edges) {
  ChainEdges gathered;
  if (!GatherChainEdges(chain, face, gathered)) return false;
  Tag surface = kNullTag;
  if (Loop::AskSurf(gathered.loop, surface)) return false;
  if (chain.size() == 1 && gathered.analytic[0]) return true;

  SurfEdgeCurveSimplifier fitter(gathered.curves, gathered.ranges, gathered.with_fin, surface,
                                 version_);
  fitter.refine_results = VersionAtLeast(version_, kRefinedArcsRelease);

  ScopedMark mark;
  ChangedEdgesAtMark at_mark(changed_edges);
  // From the release that checks each face once, Simplify looks after the faults.
  std::optional<FaultCensus> census;
  if (!VersionAtLeast(version_, kFaceCheckRelease)) {
    census.emplace();
    census->Before({.faces = {&face, 1}});
  }
  std::vector<Tag> new_curves;
  bool result = fitter.SimplifyEdgeCurvesOnSurf(new_curves, kCurveSamples, surface_fit_tolerance_);
  if (result) {
    std::set<Tag> kept = {kNullTag};
    for (size_t i = 0; i < chain.size() && i < new_curves.size(); ++i) {
      const Tag curve = new_curves[i];
      if (!curve) continue;
      // An edge that has a simple curve keeps it, unless its neighbours share the new one.
      if (!IsSharedCurve(new_curves, i) && gathered.analytic[i]) {
        if (curve == gathered.curves[i]) kept.insert(curve);
        continue;
      }
      if (!TakeNewCurve(chain[i], curve, gathered.reversed[i], edge_tolerance_)) continue;
      changed_edges.insert(chain[i]);
      kept.insert(curve);
    }
    std::set<Tag> unused;
    for (Tag curve : new_curves)
      if (!kept.contains(curve)) unused.insert(curve);
    for (Tag curve : unused) QK_GEOM_delete_single(curve);

    if (!VersionAtLeast(version_, kFaceCheckRelease)) {
      const FaceCheck check = CheckFace(face, *census);
      if (check == FaceCheck::kFailed) result = false;
      if (check == FaceCheck::kFaulty) at_mark.RollBack(mark);
    }
  }
  if (!result) at_mark.RollBack(mark);
  mark.Keep();
  return result;
}

bool QIM_LaminarLoopSimplifier::CollectEdgeChains(std::vector<EdgeChain>& chains,
                                                  FaceChains& face_chains) {
  chains.clear();
  std::vector<std::vector<Tag>> loops;
  if (Body::FindLaminarLoopsOfFaces(faces_, loops)) return false;
  for (const std::vector<Tag>& loop : loops)
    if (!CollectLoopChains(loop, chains, face_chains)) return false;
  return true;
}

bool CollectLoopChains(const std::vector<Tag>& loop_edges, std::vector<EdgeChain>& chains,
                       FaceChains& face_chains) {
  const size_t n = loop_edges.size();
  std::vector<bool> done(n, false);
  // An edge qualifies when its face has an analytic surface; nothing answers false.
  const auto qualifies = [&](size_t i) {
    Tag face = kNullTag;
    bool analytic = false;
    return !Edge::AskSingleFace(loop_edges[i], face) && !Face::IsAnalyticSurf(face, analytic) &&
           analytic;
  };
  // Whether two edges join; nothing when that cannot be told.
  const auto joins = [&](size_t a, size_t b) -> std::optional<bool> {
    bool passes = false;
    if (Edge::SharedVertexPassesTypeTest(loop_edges[a], loop_edges[b], passes)) return {};
    return passes;
  };

  bool result = true;
  for (size_t i = 0; i < n && result; ++i) {
    if (done[i]) continue;
    if (!qualifies(i)) {
      done[i] = true;
      continue;
    }
    std::vector<size_t> backwards;
    bool abandoned = false;
    if (i == 0) {
      size_t last = 0;
      for (size_t j = n - 1; j > 0 && !done[j]; --j) {
        if (!qualifies(j)) {
          done[j] = true;
          break;
        }
        const std::optional<bool> joined = joins(j, last);
        if (!joined) {
          abandoned = true;
          break;
        }
        if (!*joined) break;
        backwards.push_back(j);
        done[j] = true;
        last = j;
      }
    }
    if (abandoned) continue;
    std::ranges::reverse(backwards);
    EdgeChain chain;
    for (size_t j : backwards) chain.push_back(loop_edges[j]);
    chain.push_back(loop_edges[i]);
    done[i] = true;
    size_t last = i;
    for (size_t k = (i + 1) % n; k != i && !done[k]; k = (k + 1) % n) {
      if (!qualifies(k)) {
        done[k] = true;
        break;
      }
      const std::optional<bool> joined = joins(last, k);
      if (!joined) {
        abandoned = true;
        break;
      }
      if (!*joined) break;
      chain.push_back(loop_edges[k]);
      done[k] = true;
      last = k;
    }
    if (abandoned) continue;
    Tag face = kNullTag;
    if (Edge::AskSingleFace(chain.front(), face))
      result = false;
    else
      face_chains[face].insert(static_cast<int>(chains.size()));
    chains.push_back(std::move(chain));
  }
  return result;
}

bool QIM_MergeableEdgesimplifier::CollectEdgeChains(std::vector<EdgeChain>& chains,
                                                    FaceChains& face_chains) {
  std::set<Tag> visited;
  bool result = true;
  for (Tag face : faces_) {
    bool analytic = false;
    if (Face::IsAnalyticSurf(face, analytic)) return false;
    if (!analytic) continue;
    std::vector<Tag> loops;
    if (Face::AskLoops(face, loops)) return false;
    for (Tag loop : loops) {
      std::vector<Tag> fins;
      if (Loop::AskFins(loop, fins)) {
        result = false;
        continue;
      }
      for (Tag fin : fins) {
        Tag edge = kNullTag;
        if (Fin::AskEdge(fin, edge)) {
          result = false;
          break;
        }
        if (!visited.insert(edge).second) continue;
        Tag face_1 = kNullTag, face_2 = kNullTag, surf_1 = kNullTag, surf_2 = kNullTag;
        bool analytic_surf = false;
        if (Edge::AskFacePair(edge, face_1, face_2) || Face::AskSurf(face_1, surf_1) ||
            Face::AskSurf(face_2, surf_2) || surf_1 != surf_2 ||
            Surf::IsAnalytic(surf_1, analytic_surf) || !analytic_surf)
          continue;
        EdgeChain chain;
        if (!WalkMergeableChain(fin, chain)) {
          result = false;
          break;
        }
        face_chains[face].insert(static_cast<int>(chains.size()));
        visited.insert(chain.begin(), chain.end());
        chains.push_back(std::move(chain));
      }
    }
  }
  return result;
}

bool WalkMergeableChain(Tag fin, EdgeChain& chain) {
  chain.clear();
  // Whether a chain may pass the vertex at that end of the fin; nothing on a kernel failure.
  const auto passes = [](Tag at, bool at_end) -> std::optional<bool> {
    Tag vertex = kNullTag;
    bool passing = false;
    if (Fin::AskEndVertex(at, at_end, vertex) || Vertex::CheckEdgeTypeToken3650(vertex, passing))
      return {};
    return passing;
  };

  // A loop that the chain may pass all round starts again at the given fin.
  Tag start = fin;
  for (;;) {
    const std::optional<bool> passing = passes(start, false);
    if (!passing || !*passing) break;
    Tag previous = kNullTag;
    if (QK_FIN_ask_previous_in_loop(start, &previous) || !previous) break;
    start = previous;
    if (start == fin) break;
  }
  Tag edge = kNullTag;
  if (Fin::AskEdge(start, edge)) {
    chain.push_back(kNullTag);
    return false;
  }
  chain.push_back(edge);
  for (Tag at = start;;) {
    const std::optional<bool> passing = passes(at, true);
    if (!passing) return false;
    if (!*passing) return true;
    Tag next = kNullTag;
    if (QK_FIN_ask_next_in_loop(at, &next)) return false;
    if (!next || next == start) return true;
    if (Fin::AskEdge(next, edge)) return false;
    chain.push_back(edge);
    at = next;
  }
}

}  // namespace qmr
