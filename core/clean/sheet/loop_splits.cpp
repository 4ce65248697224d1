// A boundary that touches itself, cut at the touch point into two chains of edges, each of which
// bounds a trimmed sheet of its own; and the trimmed sheets that the loop repairs share.
#include <algorithm>
#include <ranges>

#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/clean/sheet/trim_sheet.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"

namespace qmr {

namespace {

bool IsEdgeOf(const std::vector<Tag>& edges, Tag edge) {
  return std::ranges::find(edges, edge) != edges.end();
}

// The edges of the boundary from the vertex `from` to the vertex `to`, going round the chain of
// vertices and edges as often as it takes.
std::vector<Tag> EdgesBetween(const std::vector<Tag>& chain, Tag from, Tag to) {
  // The chain alternates vertex and edge and repeats its first vertex at the end, so n is odd and
  // n - 1 entries make one round. In v0 e0 v1 e1 v2 e2 v0, going from v2 to v1 collects e2, wraps
  // to index 0, collects e0 and stops at v1.
  const int n = Count(chain);
  std::vector<Tag> edges;
  bool collecting = false;
  // Two rounds are enough: the first finds the start wherever it lies, and the second can reach
  // the end vertex from there.
  for (int i = 0; i < 2 * (n - 1); i += 2) {
    const int at = i < n - 1 ? i : i - (n - 1);
    const Tag vertex = chain[at];
    if (collecting && vertex == to) break;
    if (!collecting && vertex == from) collecting = true;
    if (collecting && at + 1 < n) edges.push_back(chain[at + 1]);
  }
  return edges;
}

// The two chains of the boundary on either side of the cut. A cut vertex that the walk did not
// pass leaves one chain empty and the other running round the loop, which is no split: a sheet of
// that chain would bound whatever region the kernel chains its curves round, not the face's.
bool CutBetween(const std::vector<Tag>& chain, Tag x, Tag y, std::vector<Tag>& a,
                std::vector<Tag>& b) {
  a = EdgesBetween(chain, x, y);
  b = EdgesBetween(chain, y, x);
  return !a.empty() && !b.empty();
}

}  // namespace

// Imprints the fault's position on the two nearest edges, walks the boundary and makes a sheet
// from the chain on either side. True does not promise a split: it is also returned when the edges
// cannot be found, an imprint fails or the face has several loops.
bool SheetFaceCleaner::SplitLoopAtTouchPoint(const CheckRecord& fault, double tolerance) {
  Tag nearest[2] = {kNullTag, kNullTag};
  if (!FindTwoNearestEdges(fault.position, nearest)) return true;
  Tag cut[2] = {kNullTag, kNullTag};
  // Each edge gets its own vertex at the touch point, and these two vertices are the cut that
  // parts the boundary into chains.
  for (int i = 0; i < 2; ++i) {
    Tag new_edge = kNullTag;
    if (ToQKApi::Edge::ImprintPosition(nearest[i], fault.position, cut[i], new_edge) != 0)
      return true;
  }
  // The walk follows one loop only; with others the imprints stay, and the next check decides.
  int loops = 0;
  if (ToQKApi::Face::CountLoops(face(), loops) != 0 || loops > 1) return true;
  std::vector<Tag> chain, chain_a, chain_b;
  if (!WalkBoundaryChain(chain) || !CutBetween(chain, cut[0], cut[1], chain_a, chain_b))
    return false;
  return MakeSheetsFromChains(chain_a, chain_b, tolerance);
}

// Handles a vertex that touches an edge elsewhere on the boundary. The vertex itself is one side
// of the cut, so only the edge it touches needs an imprint. When all the given edges already meet
// the vertex, a closed edge among them is left out instead.
bool SheetFaceCleaner::SplitLoopAtVertexOnEdge(const CheckRecord& fault, Tag vertex,
                                               const std::vector<Tag>& edges, double tolerance) {
  std::vector<Tag> at_vertex;
  if (ToQKApi::Vertex::AskOrientedEdges(vertex, at_vertex) != 0) return true;
  Tag candidate = kNullTag;
  for (Tag edge : edges) {
    // If several of the edges miss the vertex, the last one is taken.
    if (!IsEdgeOf(at_vertex, edge)) candidate = edge;
  }
  if (candidate != kNullTag) {
    Tag cut = kNullTag, new_edge = kNullTag;
    if (ToQKApi::Edge::ImprintPosition(candidate, fault.position, cut, new_edge) != 0) return true;
    std::vector<Tag> chain, chain_a, chain_b;
    if (!WalkBoundaryChain(chain) || !CutBetween(chain, cut, vertex, chain_a, chain_b))
      return false;
    return MakeSheetsFromChains(chain_a, chain_b, tolerance);
  }
  // An edge that starts and ends at the same vertex forms a loop by itself, and the face is
  // rebuilt from the remaining fins.
  for (Tag edge : edges) {
    Tag ends[2] = {kNullTag, kNullTag};
    if (ToQKApi::Edge::AskVertices(edge, ends) == 0 && ends[0] == ends[1])
      return RebuildWithoutEdge(edge, tolerance);
  }
  return false;
}

// Lists the boundary as vertex, edge, vertex and so on, beginning with the face's first edge in
// that edge's own direction, which need not be the loop's. Succeeds only if the walk comes back to
// its first vertex. A single closed edge is complete at once with three entries.
bool SheetFaceCleaner::WalkBoundaryChain(std::vector<Tag>& chain) {
  chain.clear();
  std::vector<Tag> edges;
  Tag ends[2] = {kNullTag, kNullTag};
  if (ToQKApi::Face::AskEdges(face(), edges) != 0 || edges.empty() ||
      ToQKApi::Edge::AskVertices(edges.front(), ends) != 0)
    return false;
  const Tag start = ends[0];
  Tag vertex = ends[1], edge = edges.front();
  chain = {start, edge, vertex};
  bool sound = true;
  // The step limit ends a walk that goes round without meeting its first vertex again.
  for (int steps = 0; vertex != start && sound && steps <= Count(edges); ++steps) {
    std::vector<Tag> around;
    if (ToQKApi::Vertex::AskOrientedEdges(vertex, around) != 0) return false;
    for (Tag next : around) {
      if (next == edge) continue;
      // An edge that cannot be told laminar would make the walk turn back, and close it wrongly.
      bool laminar = false;
      if (ToQKApi::Edge::HasTypeToken(next, laminar) != 0) return false;
      if (!laminar) continue;
      edge = next;
      chain.push_back(edge);
      break;
    }
    if (ToQKApi::Edge::AskVertices(edge, ends) != 0) return false;
    // The edge just taken must touch the current vertex, and the walk moves on to its other end.
    // An edge that touches at neither end makes the chain unsound and stops the walk.
    const bool at_start = ends[0] == vertex, at_end = ends[1] == vertex;
    sound = at_start || at_end;
    vertex = at_start ? ends[1] : ends[0];
    chain.push_back(vertex);
  }
  return vertex == start && sound;
}

// Takes the face's surface with its trimming curves, sorts the curves by chain and trims one copy
// of the surface with each set. The chains are independent: if one yields no sheet, the other is
// still tried. New sheets join extra_sheets_ and are then weighed by AcceptExtraSheets.
bool SheetFaceCleaner::MakeSheetsFromChains(const std::vector<Tag>& chain_a,
                                            const std::vector<Tag>& chain_b, double tolerance) {
  Tag surf = kNullTag;
  bool sense = true;
  std::vector<Interval> intervals;
  std::vector<Tag> curves, fins;
  const bool newer = VersionAtLeast(version_, Release(34, 0));
  // Each sheet is built on a copy of its own, so one chain's failure can delete its surface
  // without touching the other's.
  Tag copies[2] = {kNullTag, kNullTag};
  const bool gathered =
      ToQKApi::Face::OutputSurfTrimmed(face(), surf, sense, intervals, curves, fins, newer) == 0 &&
      ToQKApi::CopyEntity(surf, copies[0]) == 0 && ToQKApi::CopyEntity(surf, copies[1]) == 0;
  // A copy that bounds no sheet would stay behind in the session as loose geometry.
  const auto drop_copy = [&](int i) {
    if (copies[i] != kNullTag) ToQKApi::DeleteEntity(copies[i]);
  };
  // Gathering may stop after the first copy was made, so whichever copies exist are dropped.
  if (!gathered) {
    drop_copy(0);
    drop_copy(1);
  }
  if (gathered) {
    const std::vector<Tag>* chains[2] = {&chain_a, &chain_b};
    for (int i = 0; i < 2; ++i) {
      std::vector<Tag> chain_curves;
      std::vector<Interval> chain_intervals;
      if (!SelectChainTrimCurves(*chains[i], fins, curves, intervals, chain_curves,
                                 chain_intervals)) {
        drop_copy(i);
        continue;
      }
      // Against the surface's sense the chain runs the other way. Curves and intervals are
      // reversed together to keep each interval with its curve.
      if (!sense) {
        std::ranges::reverse(chain_curves);
        std::ranges::reverse(chain_intervals);
      }
      Tag sheet = kNullTag;
      if (ToQKApi::Surf::MakeSheetTrimmed(copies[i], tolerance, chain_curves, chain_intervals,
                                          sheet) == 0 &&
          sheet != kNullTag) {
        extra_sheets_.push_back(sheet);
      } else {
        // Without a sheet nothing takes over the surface copy or the chain's curves, so both are
        // deleted here.
        ToQKApi::DeleteEntity(copies[i]);
        ToQKApi::DeleteEntities(chain_curves);
      }
    }
  }
  // With no sheets at hand there is nothing to accept, and the result only says whether the
  // surface data could be gathered.
  if (extra_sheets_.empty()) return gathered;
  return AcceptExtraSheets(tolerance) && gathered;
}

// Fins, curves and intervals are parallel lists, so a match at k in fins picks the curve and
// interval at k. The output follows the order of the chain's edges, not that of the lists.
bool SheetFaceCleaner::SelectChainTrimCurves(const std::vector<Tag>& edges,
                                             const std::vector<Tag>& fins,
                                             const std::vector<Tag>& curves,
                                             const std::vector<Interval>& intervals,
                                             std::vector<Tag>& chain_curves,
                                             std::vector<Interval>& chain_intervals) {
  bool last_asked = true;
  for (Tag edge : edges) {
    std::vector<Tag> edge_fins;
    last_asked = ToQKApi::Edge::AskFins(edge, edge_fins) == 0;
    // An edge between two faces, or with no fin at all, has no single trimming curve to give and
    // is passed over.
    if (!last_asked || edge_fins.size() != 1) continue;
    for (size_t k = 0; k < fins.size() && k < curves.size() && k < intervals.size(); ++k) {
      if (fins[k] != edge_fins.front()) continue;
      chain_curves.push_back(curves[k]);
      chain_intervals.push_back(intervals[k]);
    }
  }
  return last_asked;
}

// Makes the extra sheets the current pieces, dropping slivers when something better exists. False
// means there was no sheet at all.
bool SheetFaceCleaner::AcceptExtraSheets(double tolerance) {
  // A sheet that cannot be tested counts as no sliver.
  std::vector<bool> sliver;
  for (Tag sheet : extra_sheets_) {
    const Tag face = SingleFaceOf(sheet);
    // A tolerance of 1e-5 tests for slivers at 2e-5.
    sliver.push_back(face != kNullTag && QD_Face(face).IsSliverAt(2 * tolerance));
  }
  // Slivers are deleted only if at least one sheet is not a sliver. Flags true, false, true leave
  // the middle sheet; true, true leave both, so the face is not lost altogether.
  if (std::ranges::find(sliver, false) != sliver.end()) {
    std::vector<Tag> kept;
    for (size_t i = 0; i < extra_sheets_.size(); ++i) {
      if (sliver[i]) {
        ToQKApi::DeleteEntity(extra_sheets_[i]);
      } else {
        kept.push_back(extra_sheets_[i]);
      }
    }
    extra_sheets_ = kept;
  }
  const std::vector<Tag>& accepted = extra_sheets_;
  // The pieces made before are replaced, but not deleted: they may be among the extra sheets.
  pieces_.assign(std::max<size_t>(accepted.size(), 2), kNullTag);
  std::ranges::copy(accepted, pieces_.begin());
  // The list is padded with null to two places but the count is not: one accepted sheet gives a
  // sheet, a null and a count of 1.
  piece_count_ = Count(accepted);
  return piece_count_ > 0;
}

// Builds one sheet from the fins of the face that do not lie on the given edge. If the sheet
// cannot be made, any extra sheets gathered earlier are still put forward.
bool SheetFaceCleaner::RebuildWithoutEdge(Tag edge, double tolerance) {
  std::vector<Tag> fins, kept;
  if (ToQKApi::Face::AskFins(face(), fins) != 0) return false;
  for (Tag fin : fins) {
    Tag fin_edge = kNullTag;
    if (ToQKApi::Fin::AskEdge(fin, fin_edge) != 0) return false;
    if (fin_edge != edge) kept.push_back(fin);
  }
  Tag sheet = kNullTag;
  if (MakeTrimSheetFromFins(kept, tolerance, false, sheet)) extra_sheets_.push_back(sheet);
  return AcceptExtraSheets(tolerance);
}

// A sheet can fail in two ways: Make returns a code, or it makes a sheet whose token says it did
// not pass. The second kind is deleted unless the caller accepts any status. The output is null
// after either failure.
bool SheetFaceCleaner::MakeTrimSheetFromFins(const std::vector<Tag>& fins, double tolerance,
                                             bool accept_any_status, Tag& sheet) {
  MakeTrimSheet maker(fins, tolerance, false);
  maker.ClearLeadingOptionFlags();
  int token = kTrimSheetChecked;
  std::vector<FeatureGroupRecord> records;
  if (maker.Make(sheet, token, records) != 0) {
    sheet = kNullTag;
    return false;
  }
  if (!accept_any_status && token != kTrimSheetChecked) {
    ToQKApi::DeleteEntity(sheet);
    sheet = kNullTag;
    return false;
  }
  // Moved only once the sheet is accepted, so the groups of a rejected sheet are not recorded.
  if (collect_feature_groups_) std::ranges::move(records, std::back_inserter(feature_groups_));
  return sheet != kNullTag;
}

// Builds a new sheet from a whole face, with the same handling of codes and tokens as the making
// from fins. The caller decides what becomes of the old body.
bool SheetFaceCleaner::RemakeFaceAsSheet(Tag face, Tag& sheet, double tolerance, bool reverse_loops,
                                         bool require_check) {
  sheet = kNullTag;
  bool is_face = false;
  // The tag may come straight from a fault record, where it can be an edge or another entity, so
  // its class is tested first.
  if (ToQKApi::Face::IsFace(face, is_face) != 0 || !is_face) return false;
  MakeTrimSheet maker(face, tolerance, reverse_loops);
  int token = kTrimSheetChecked;
  std::vector<FeatureGroupRecord> records;
  if (maker.Make(sheet, token, records) != 0) {
    sheet = kNullTag;
    return false;
  }
  if (require_check && token != kTrimSheetChecked) {
    ToQKApi::DeleteEntity(sheet);
    sheet = kNullTag;
    return false;
  }
  if (collect_feature_groups_) std::ranges::move(records, std::back_inserter(feature_groups_));
  return true;
}

bool SheetFaceCleaner::RemakeSingleFaceSheet(Tag body, Tag& sheet, double tolerance) {
  sheet = kNullTag;
  const Tag face = SingleFaceOf(body);
  return face != kNullTag && RemakeFaceAsSheet(face, sheet, tolerance, true, true);
}

// Null stands for a failed query, no faces or more than one, so callers need a single null test.
Tag SheetFaceCleaner::SingleFaceOf(Tag body) {
  std::vector<Tag> faces;
  if (ToQKApi::Body::AskFaces(body, faces) != 0 || faces.size() != 1) return kNullTag;
  return faces.front();
}

}  // namespace qmr
