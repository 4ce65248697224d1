// The last stage of a sliver's removal, once its ends are points: an unslit, or a split into
// slivers that are removed in turn.
#include <algorithm>
#include <optional>
#include <set>

#include "core/algo/sampling/deviation.h"
#include "core/algo/topology/face_split.h"
#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/features/slivers/sliver_removal.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/topol.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"
#include "core/qd/qd_face.h"
#include "qk/errors.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// An edge this exact is made tolerant before the unslit, at the second value.
constexpr double kExactEdge = QK_EXACT_PRECISION;
constexpr double kUnslitPrecision = 5e-8;
// SP-curves are fitted within these, the looser only when the tighter fails.
constexpr double kFirstSpcurveTolerance = 1e-6, kLastSpcurveTolerance = 1e-4;
constexpr double kVertexRepairTolerance = 1e-4;
// Added to a measured deviation so that the edge's precision ends above it: 3e-6 becomes 3.02e-6.
constexpr double kPrecisionMargin = 2e-8;
// A vertex that cannot be made where the split of a sliver should start.
constexpr int kImprintFailed = 957;
// The split of a sliver reaches across at most this many tolerances.
constexpr double kSplitReach = 3.0;
constexpr int kDeviationSamples = 4;

// Chains describe the topology at the time they were built, so each further removal starts from an
// empty record. Tolerance and version carry over, but the choices do not: `{}` turns all three on,
// whatever the old record had.
SliverFaceRecord FreshRecord(const SliverFaceRecord& record, Tag face,
                             SliverFaceRecord::Choices choices) {
  return SliverFaceRecord(face, record.tolerance, record.version, choices);
}

// An SP-curve of the edge for the fin of it that is not on `face`, ready to attach after the
// unslit.
struct PendingSpcurve {
  Tag fin = kNullTag;
  // Belongs to no fin until it is attached. AttachPendingSpcurve deletes it on the paths that end
  // before the attach.
  Tag spcurve = kNullTag;
  // Whether the edge's curve runs the way of the fin; if not, the SP-curve is reversed before it
  // is attached.
  bool same_sense = true;
};

int PrepareSpcurve(Tag edge, Tag face, PendingSpcurve& pending) {
  Tag curve = kNullTag;
  bool oriented = true;
  if (Edge::AskOrientedCurve(edge, curve, oriented) != 0 || !curve) {
    DebugTrace(0, "Missing geom\n");
    return kFailed;
  }
  std::vector<Tag> fins;
  Edge::AskFins(edge, fins);
  // One fin must be on the sliver and one on the neighbour that gets the curve, so an edge on the
  // border of a sheet, with a single fin, is refused.
  if (fins.size() != 2) {
    DebugTrace(0, "Abnormal edge-topology\n");
    return kFailed;
  }
  Tag fin_face = kNullTag;
  Fin::AskFace(fins[0], fin_face);
  // The sliver's own fin goes with the face, so the curve is made for the fin across the edge, on
  // the surface of that fin's face.
  pending.fin = fin_face == face ? fins[1] : fins[0];
  Tag other_face = kNullTag, surf = kNullTag;
  Fin::AskFace(pending.fin, other_face);
  bool positive = true;
  Fin::IsPositive(pending.fin, positive);
  // A curve that runs with the edge runs against a negative fin: true and false differ, which
  // gives false.
  pending.same_sense = oriented == positive;
  Interval interval;
  Face::AskSurf(other_face, surf);
  Edge::FindInterval(edge, interval);
  int code = kFailed;
  // Tries 1e-6, 1e-5 and 1e-4. The factor 1.5 keeps the last try in when repeated multiplication
  // lands a hair above 1e-4, and still shuts out 1e-3.
  for (double tolerance = kFirstSpcurveTolerance; tolerance <= kLastSpcurveTolerance * 1.5;
       tolerance *= 10) {
    code = Curve::MakeSingleSpcurve(curve, interval, surf, true, tolerance, pending.spcurve);
    if (code == 0) break;
  }
  if (code == kFailed) {
    DebugTrace(0, "Could not create unique spcurve\n");
    return kFailed;
  }
  if (code != 0) pending.spcurve = kNullTag;
  return 0;
}

// Nothing when the removal goes on; else the code that it ends with.
std::optional<int> AttachPendingSpcurve(PendingSpcurve& pending) {
  // The fin was noted before the unslit, which may have destroyed it; the curve then has nowhere
  // to go.
  if (!IsEntityAlive(pending.fin)) {
    DebugTrace(0, "Unexpected condition after unslit\n");
    DeleteEntity(pending.spcurve);
    return kFailed;
  }
  Tag own = kNullTag;
  if (Fin::AskCurve(pending.fin, own) == 0 && own) {
    DebugTrace(0, "Pleasent unexpected condition after unslit\n");
    DeleteEntity(pending.spcurve);
    // A fin that already has a curve ends the whole removal as a success: the caller returns this
    // 0 at once, without the retrim and without adding to `touched_edges`.
    return 0;
  }
  if (!pending.same_sense) {
    Tag reversed = kNullTag;
    if (Curve::MakeReversed(pending.spcurve, reversed) != 0) {
      DebugTrace(0, "Unable to create reversed curve\n");
      DeleteEntity(pending.spcurve);
      return kFailed;
    }
    if (DeleteEntity(pending.spcurve) != 0) DebugTrace(0, "Unable to delete spcurve\n");
    pending.spcurve = reversed;
  }
  Interval interval;
  // The interval is asked of the curve that is really attached, since reversing can change the
  // parameters. A failed attach is traced and the removal goes on.
  Curve::AskInterval(pending.spcurve, interval);
  if (Fin::AttachCurve(pending.fin, pending.spcurve, interval, true) != 0)
    DebugTrace(0, "Error in attaching fin-curve\n");
  return std::nullopt;
}

// The kernel would not unslit a face at the boundary of a sheet: it is deleted from the sheet
// instead, and the edge that is left is the other of the two.
int DeleteFromSheetInstead(Tag face, const std::vector<Tag>& edges, Tag& remaining) {
  bool laminar[2] = {};
  for (int i = 0; i < 2; ++i) {
    if (Edge::HasTypeToken(edges[i], laminar[i]) != 0) return kFailed;
  }
  // Exactly one of the two edges must be on the border. That edge goes with the face, and the
  // inner one stays as the new border.
  if (laminar[0] == laminar[1] || Face::DeleteFromSheet(face, false, false) != 0) return kFailed;
  // The edge meant to stay may have been the border one, and the caller goes on working with
  // `remaining`, so it is switched to the survivor.
  if (!IsEntityAlive(remaining)) remaining = remaining == edges[0] ? edges[1] : edges[0];
  return 0;
}

// The nearest fin of `side` to the vertex, or a fin that ends where a vertex was imprinted for it.
int FindSplitPartnerFin(const SliverFaceRecord& record, Tag vertex, const SliverChain& side,
                        Tag& partner) {
  partner = kNullTag;
  Vector3 position;
  if (int code = Vertex::AskPosition(vertex, position)) return code;
  QKRangeResult nearest;
  if (int code = Topol::RangeArrayVector(side.fins, position, &nearest)) return code;
  // With a tolerance of 1e-5, a partner more than 3e-5 away is refused, as the cut would then
  // cross something wider than a sliver.
  if (nearest.distance > kSplitReach * record.tolerance) return kFailed;
  const Tag fin = nearest.entity;
  if (nearest.sub_entity && ClassOf(nearest.sub_entity) == QK_CLASS_vertex) {
    Tag end = kNullTag;
    Fin::AskEndVertex(fin, true, end);
    // The partner must end at the split vertex. When the nearest vertex is the start of this fin,
    // the fin before it in the loop is the one that ends there.
    if (end == nearest.sub_entity) {
      partner = fin;
      return 0;
    }
    Tag previous = kNullTag;
    Fin::AskPreviousInLoop(fin, previous);
    // If the fin before is not on this side, the nearest vertex is the corner where the side
    // begins, and a cut to it would leave nothing of the side for one of the parts.
    if (std::ranges::count(side.fins, previous) == 0) return kFailed;
    partner = previous;
    return 0;
  }
  Tag new_vertex = kNullTag, adjacent = kNullTag;
  // The code is passed on unchanged, because SplitSliver answers kImprintFailed with a retry and
  // other codes with failure.
  if (int code = Fin::ImprintVertex(fin, nearest.position, record.tolerance, new_vertex, adjacent))
    return code;
  bool positive = true;
  if (int code = Fin::IsPositive(fin, positive)) return code;
  // The imprint cuts the fin in two, and the sense of the fin decides which piece ends at the new
  // vertex: the old one if positive, the adjacent one if not.
  partner = positive ? fin : adjacent;
  return 0;
}

// A small edge left where the split could not start goes, and the sliver is tried again.
int RemoveSmallEdgeAndRetry(const SliverFaceRecord& record, Tag first_fin,
                            std::vector<Tag>& touched_edges) {
  // `first_fin` ends at the vertex where the cut should have started, so `middle` is the fin that
  // leaves it. It must be the one marked small, with neither neighbour marked so.
  Tag middle = kNullTag, last = kNullTag;
  Fin::AskNextInLoop(first_fin, middle);
  Fin::AskNextInLoop(middle, last);
  const auto is_small = [](Tag fin) {
    return TinyFeatureEdgeAttrib(QKOrDefault::Fin::AskEdge(fin)).AskSmallEdgeLength().has_value();
  };
  if (!is_small(middle) || is_small(first_fin) || is_small(last) || record.choices.check_spokes)
    return kFailed;
  DebugTrace(0, "Removing small edge in sliver after imprint failure\n");
  if (int code = RepairSingleVertex(QKOrDefault::Fin::AskEdge(middle))) {
    DebugTrace(0, "Error %d in small edge removal\n", code);
    return kFailed;
  }
  DebugTrace(0, "Small Edge removed\n");
  // The chains are out of date once the edge is gone. This retry has the spoke check on, although
  // the branch is reached only with it off, and a kLeftAlone from it counts as failure.
  SliverFaceRecord again = FreshRecord(record, record.face, {});
  if (RemoveSliver(again, touched_edges) != 0) {
    DebugTrace(0, "Created sliver face not removed\n");
    return kFailed;
  }
  return 0;
}

// Faces next to the edge that the unslit left, and that are slivers now, go too. Each that cannot
// be removed is left as it was.
int RemoveNewSliverFaces(const SliverFaceRecord& record, Tag& edge,
                         std::vector<Tag>& touched_edges) {
  std::vector<Tag> faces;
  int code = Edge::AskFaces(edge, faces);
  for (Tag face : faces) {
    // A face that carries the sliver attribute was known before, so it is passed over; only one
    // that has become a sliver without being marked is taken.
    if (TinyFeatureFaceAttrib(face).IsSliver() || !QD_Face(face).IsSliverAt(record.tolerance))
      continue;
    DebugTrace(0, "Newly created Sliver face\n");
    int loops = 0;
    code = Face::CountLoops(face, loops);
    if (loops != 1) {
      DebugTrace(0, "%d looped sliver, skipping removal\n", loops);
      continue;
    }
    // Each attempt has its own mark, kept only on success, so one that fails halfway does not
    // spoil the removal already done.
    ScopedMark mark;
    if (!mark.made()) continue;
    SliverFaceRecord fresh = FreshRecord(record, face, {});
    // Collected apart from `touched_edges`, so that edges of a failed attempt, which the rollback
    // undoes, do not get into the caller's list.
    std::vector<Tag> own_edges;
    if (RemoveSliver(fresh, own_edges) != 0) continue;
    mark.Keep();
    touched_edges.insert(touched_edges.end(), own_edges.begin(), own_edges.end());
    // The edge lay on the face just removed and may be gone. Null tells the caller not to append
    // it; the edges collected above take its place.
    edge = kNullTag;
  }
  return code;
}

int RetrimEdgeAfterUnslit(const SliverFaceRecord& record, Tag edge) {
  double before = 0;
  Edge::AskPrecision(edge, before);
  if (int code = RepairTouchedEdge(record.version, edge, record.tolerance)) return code;
  // `before` was read ahead of the repair: an edge that was exact then skips the vertex repair and
  // the measuring below.
  if (before == kExactEdge) return 0;
  Tag ends[2] = {};
  Edge::AskVertices(edge, ends);
  if (ends[0]) RepairEntityGeometry(ends[0], kVertexRepairTolerance, false, true, false);
  if (ends[1] && ends[1] != ends[0])
    RepairEntityGeometry(ends[1], kVertexRepairTolerance, false, true, false);
  Tag nominal = kNullTag;
  Interval interval;
  if (Edge::AskNmnlGeometryRaw(edge, nominal, interval) != 0 || !nominal) return 0;
  // The fin curves are measured against the stretch of the nominal curve that the edge uses, so
  // that no other part of a closed or longer curve passes for their nearest.
  Tag trimmed = kNullTag;
  // A failure here is reported as kLeftAlone, which RemoveSliver turns into kFailed because the
  // face is already gone.
  if (int code = Curve::MakeTrimmedCopy(nominal, interval, trimmed)) {
    DebugTrace(0, "unable to create trim curve error %d\n", code);
    return kLeftAlone;
  }
  const GeomTagGuard trimmed_guard(trimmed);
  double deviation = 0;
  std::vector<Tag> fins;
  Edge::AskFins(edge, fins);
  for (Tag fin : fins) {
    Tag curve = kNullTag;
    Interval fin_interval;
    if (Fin::AskCurve(fin, curve) != 0 || !curve || Fin::FindInterval(fin, fin_interval) != 0)
      continue;
    // The worst fin decides. Fins without a curve or interval are skipped, and if none is left the
    // deviation stays 0.
    deviation = std::max(deviation,
                         SampledDeviationFromGeom(curve, fin_interval, trimmed, kDeviationSamples));
  }
  double precision = 0;
  Edge::AskPrecision(edge, precision);
  // The precision is raised where needed but not lowered: 5e-8 against a deviation of 3e-6 becomes
  // 3.02e-6, while 1e-5 stays.
  if (precision > deviation) return 0;
  if (int code = Edge::SetPrecision(edge, deviation + kPrecisionMargin, false)) {
    DebugTrace(0, "Error in precision setting after sliver removal\n");
    return code;
  }
  return 0;
}

}  // namespace

int CollapseSliverByUnslit(const SliverFaceRecord& record, Tag edge,
                           std::vector<Tag>& touched_edges) {
  const Tag face = record.face;
  std::vector<Tag> edges;
  if (Face::AskEdges(face, edges) != 0 || edges.size() != 2) {
    DebugTrace(0, "Unsuitable face to collapse\n");
    return kFailed;
  }
  // An edge that is tolerant already keeps the initial true; false means that an exact edge could
  // not be made tolerant.
  bool made_tolerant[2] = {true, true}, split = false;
  for (int i = 0; i < 2; ++i) {
    double precision = kExactEdge;
    Edge::AskPrecision(edges[i], precision);
    if (precision > kExactEdge) continue;
    std::set<Tag> new_edges;
    made_tolerant[i] =
        Edge::SetPrecisionCollect(edges[i], kUnslitPrecision, &new_edges, nullptr, true) == 0;
    split = split || !new_edges.empty();
  }
  // Setting the precision can break an edge into several, and then the sides are no longer one
  // edge each. The chains must be built again, and the new run may choose the split.
  if (split) {
    SliverFaceRecord again = FreshRecord(
        record, face,
        {.check_spokes = record.choices.check_spokes, .retrim_edges = record.choices.retrim_edges});
    return RemoveSliver(again, touched_edges);
  }
  std::optional<PendingSpcurve> pending;
  // When just one edge stayed exact, it is the one to keep, whatever the caller passed. Its curve
  // for the neighbour is prepared now, while the sliver still exists to tell the two fins apart.
  if (made_tolerant[0] != made_tolerant[1]) {
    edge = made_tolerant[0] ? edges[1] : edges[0];
    pending.emplace();
    if (PrepareSpcurve(edge, face, *pending) != 0) return kFailed;
  }
  Tag remaining = edge;
  if (const int code = Face::EulerUnslit(face, edge); code != 0) {
    // Only the refusal for a border edge has a way round; any other kernel code ends the removal.
    if (code != QK_ERROR_laminar_edge || DeleteFromSheetInstead(face, edges, remaining) != 0) {
      DebugTrace(0, "Error %d in unslit\n", code);
      return kFailed;
    }
  }
  DebugTrace(0, "Sliver %d removed successfully\n", face);
  if (pending) {
    if (const std::optional<int> code = AttachPendingSpcurve(*pending)) return *code;
  }

  std::vector<Tag> fins;
  if (Edge::AskFins(remaining, fins) == 0 && fins.size() == 2) {
    Tag loops[2] = {};
    Fin::AskLoop(fins[0], loops[0]);
    Fin::AskLoop(fins[1], loops[1]);
    // Both fins in one loop mean that the edge no longer separates anything and may be redundant.
    // If the kernel deletes it, there is nothing to retrim or to hand on.
    if (loops[0] == loops[1]) {
      Topol::DeleteRedundantOne(remaining);
      if (!IsEntityAlive(remaining)) {
        DebugTrace(0, "Wire Edge removed after sliver removal\n");
        return 0;
      }
    }
  }
  if (record.choices.retrim_edges) {
    if (int code = RetrimEdgeAfterUnslit(record, remaining)) return code;
  }
  // Must come before the append, because it sets `remaining` to null when a further removal has
  // replaced that edge.
  const int code = RemoveNewSliverFaces(record, remaining, touched_edges);
  if (remaining) touched_edges.push_back(remaining);
  return code;
}

int SplitSliver(const SliverFaceRecord& record, std::vector<Tag>& touched_edges) {
  if (record.lengthwise.size() != 2) return kFailed;
  const SliverChain &first = record.Side(0), &second = record.Side(1);
  // The cut starts at an inner vertex of a side, so one side needs at least two fins. With three
  // fins against one, the cut leaves one fin in one part and two in the other; that part is split
  // again until each has one a side.
  if (first.fins.size() <= 1 && second.fins.size() <= 1) return kFailed;
  const bool first_has_more = first.fins.size() > second.fins.size();
  const SliverChain& side = first_has_more ? first : second;
  const SliverChain& other = first_has_more ? second : first;
  const Tag f1 = side.fins.front();
  Tag vertex = kNullTag, partner = kNullTag;
  int code = Fin::AskEndVertex(f1, true, vertex);
  if (code == 0) code = FindSplitPartnerFin(record, vertex, other, partner);
  if (code == kImprintFailed) return RemoveSmallEdgeAndRetry(record, f1, touched_edges);
  if (code != 0) {
    DebugTrace(0, "Error in splitting face\n");
    return kFailed;
  }
  Tag new_face = kNullTag;
  if (!SplitFaceByEdge(f1, partner, record.tolerance, new_face, false)) {
    DebugTrace(0, "Error in splitting face\n");
    return kFailed;
  }
  // At a tolerance of 1e-5, a piece that is a sliver only at 3e-5 is accepted with a trace, and a
  // wider one fails the removal.
  if (!QD_Face(new_face).IsSliverAt(record.tolerance)) {
    if (!QD_Face(new_face).IsSliverAt(kSplitReach * record.tolerance)) {
      DebugTrace(0, "Face chopped from sliver is not sliver!\n");
      return kFailed;
    }
    DebugTrace(0, "Face chopped from sliver is not sliver at tol but is sliver at thrice tol!\n");
  }
  DebugTrace(0, "Sliver splitted into two\n");
  // Since 16.0 the parts skip the spoke check; where it was asked for, the outer call made it
  // round the whole sliver before any change. They also skip the merge into a neighbour and go
  // straight to their chains.
  const SliverFaceRecord::Choices choices{
      .check_spokes =
          VersionAtLeast(record.version, Release(16, 0)) ? false : record.choices.check_spokes,
      .retrim_edges = record.choices.retrim_edges,
      .try_chain_collapse = false};
  // The parts share the cut edge, so removing the first changes the second. Its chains are
  // therefore built inside its own RemoveSliver call, not in advance.
  for (Tag part : {record.face, new_face}) {
    SliverFaceRecord fresh = FreshRecord(record, part, choices);
    // The face is already cut, so a part that is merely left alone fails the whole removal too.
    if (RemoveSliver(fresh, touched_edges) != 0) {
      DebugTrace(0, "Created sliver face not removed\n");
      return kFailed;
    }
  }
  return 0;
}

}  // namespace qmr
