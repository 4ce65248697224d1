/*
 * Cleans the edges and loops that bound the faces of a body. Separate passes close gaps in loops,
 * trim spikes from edge curves or glue folded edges together, and take away small loops, short
 * edges and loop spikes. All passes share the body and the tolerances fixed in the constructor.
 * Each one asks the body for its loops or edges again, because an earlier pass may have deleted or
 * replaced them. Work on single loops goes to helper objects, and those kept in loop_removers_ are
 * rebuilt for each pass that uses them.
 */
#include "core/clean/sheet/boundary/face_boundary_remover.h"

#include <algorithm>
#include <cmath>

#include "core/algo/edge/edge_repair.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/fin_curve.h"
#include "core/algo/sampling/deviation.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/sheet/boundary/loop_edge_chains.h"
#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/loop.h"
#include "core/kernel/memory.h"
#include "core/kernel/vertex.h"
#include "core/math/resolution.h"
#include "qk/refit.h"
#include "qk/topology_edit.h"

namespace qmr {

namespace {

constexpr double kAngularToleranceOfHairPins = 1e-5;
constexpr double kLeftGap = 1e-6;
// A curve shorter than this many spike tolerances has no spike worth trimming.
constexpr double kShortestSpikedCurve = 4.0;
// The tip of a spike is where the curve turns on this radius or less, and it lies within this share
// of the interval of the middle of the two points that match an end.
constexpr double kSpikeTipRadius = 1e-6;
constexpr double kTipShare = 0.05;
// Used twice in TrimEdgeSpike: as the first tolerance tried for the new curve, and as the
// deviation above which the edge is repaired afterwards.
constexpr double kExactFit = 1e-8;
constexpr int kDeviationSamples = 10;
// Chains of short edges turn by at most this many angular tolerances, and are merged up to this
// many least lengths.
constexpr double kChainAngleShare = 3.0;
constexpr double kChainLengthShare = 10.0;

}  // namespace

FaceBoundaryFeatureRemover::FaceBoundaryFeatureRemover(Tag body, double tolerance,
                                                       bool use_repair_tolerance,
                                                       double repair_tolerance,
                                                       double angular_tolerance, double min_length,
                                                       double spike_tolerance, bool collect_faces)
    : collect_faces_(collect_faces),
      body_(body),
      tolerance_(tolerance),
      use_repair_tolerance_(use_repair_tolerance),
      repair_tolerance_(repair_tolerance),
      angular_tolerance_(angular_tolerance),
      min_length_(min_length),
      spike_tolerance_(spike_tolerance) {}

// One tolerance stands in for the repair tolerance, the least length and the spike tolerance. The
// angular tolerance is 1e-5, so chains may turn by 3e-5 in RemoveSmallFeatures.
FaceBoundaryFeatureRemover::FaceBoundaryFeatureRemover(Tag body, double tolerance,
                                                       bool collect_faces)
    : FaceBoundaryFeatureRemover(body, tolerance, false, tolerance, kAngularToleranceOfHairPins,
                                 tolerance, tolerance, collect_faces) {}

bool FaceBoundaryFeatureRemover::CloseLoopGaps() {
  std::vector<Tag> loops;
  ToQKApi::Body::AskLoops(body_, loops);
  QK_LOOP_close_gaps_o_t options = QK_LOOP_close_gaps_o_default();
  options.vertices = QK_close_gaps_move_vertices;
  options.method = QK_close_gaps_trim;
  options.tolerance = kLeftGap;
  options.update = QK_close_gaps_update_default;
  for (Tag loop : loops) {
    KernelArray<Tag> moved;
    // A loop whose gaps could not be closed moved no vertex, and its face is still re-checked.
    QK_LOOP_close_gaps(loop, &options, moved.count_out(), moved.out());
    int fins = 0;
    // Loops of one or two fins still have their gaps closed, but their vertices keep their
    // precision and their face is not added to the report.
    if (ToQKApi::Loop::CountFins(loop, fins) != 0 || fins <= 2) continue;
    for (Tag vertex : moved) ToQKApi::Vertex::OptimisePrecisionTo(vertex, tolerance_, false, false);
    Tag face = kNullTag;
    if (collect_faces_ && ToQKApi::Loop::AskFace(loop, face) == 0 && face != kNullTag)
      CleanReportEntitySet().insert(face);
  }
  return true;
}

// Treats each edge in two steps: a closed edge may be a hair pin and is folded together, then the
// curve is searched for a spike at either end. An edge with its own curve is trimmed once, a
// tolerant one fin by fin.
void FaceBoundaryFeatureRemover::RemoveEdgeSpikes() {
  std::vector<Tag> edges;
  ToQKApi::Body::AskEdges(body_, edges);
  for (Tag edge : edges) {
    Tag curve = kNullTag, ends[2] = {kNullTag, kNullTag};
    bool periodic = true;
    if (ToQKApi::Edge::AskCurveOrFinCurve(edge, curve) == 0 && curve != kNullTag &&
        ToQKApi::Edge::AskVertices(edge, ends) == 0 &&
        (ends[1] == kNullTag || ends[1] == ends[0]) &&
        ToQKApi::Curve::IsPeriodic(curve, periodic) == 0 && !periodic)
      RemoveHairPin(edge);

    Tag own_curve = kNullTag;
    if (ToQKApi::Edge::AskCurve(edge, own_curve) == 0 && own_curve != kNullTag) {
      TrimEdgeSpike(edge, own_curve);
      continue;
    }
    // A tolerant edge: the spike is trimmed from each fin's curve.
    std::vector<Tag> fins;
    ToQKApi::Edge::AskFins(edge, fins);
    for (Tag fin : fins) {
      Tag fin_curve = kNullTag, face = kNullTag, surf = kNullTag, spcurve = kNullTag;
      bool same_sense = true;
      Interval interval, trimmed, range;
      double length = 0;
      // The order matters: the trimmed interval must be known before the surface curve is made
      // over it, and the range comes from that new curve. A failure at any step leaves the fin
      // with its old curve. With a spike tolerance of 1e-5, curves shorter than 4e-5 are skipped.
      if (ToQKApi::Fin::AskOrientedCurve(fin, fin_curve, same_sense) != 0 ||
          fin_curve == kNullTag || ToQKApi::Fin::FindInterval(fin, interval) != 0 ||
          ToQKApi::Curve::FindLength(fin_curve, interval, length) != 0 ||
          length < kShortestSpikedCurve * spike_tolerance_ ||
          !FindSpikeTrimInterval(fin_curve, interval, trimmed, spike_tolerance_) ||
          ToQKApi::Fin::AskFace(fin, face) != 0 || ToQKApi::Face::AskSurf(face, surf) != 0 ||
          ToQKApi::Curve::MakeSingleSpcurve(fin_curve, trimmed, surf, same_sense, tolerance_,
                                            spcurve) != 0 ||
          ToQKApi::Curve::AskInterval(spcurve, range) != 0)
        continue;
      AttachFinCurveUnchecked(fin, spcurve, range);
    }
  }
}

// False means that the edge could not be measured or is too short. True also covers an edge
// without a spike and one for which no new curve could be made, so it does not prove that the edge
// changed.
bool FaceBoundaryFeatureRemover::TrimEdgeSpike(Tag edge, Tag curve) {
  Interval interval, trimmed;
  double length = 0;
  if (ToQKApi::Edge::FindInterval(edge, interval) != 0 ||
      ToQKApi::Curve::FindLength(curve, interval, length) != 0 ||
      length < kShortestSpikedCurve * spike_tolerance_)
    return false;
  if (!FindSpikeTrimInterval(curve, interval, trimmed, spike_tolerance_)) return true;
  Tag bcurve = kNullTag;
  bool exact = false;
  if (ToQKApi::Curve::MakeBCurveReportExact(curve, trimmed, false, false, kExactFit, bcurve,
                                            exact) != 0 ||
      bcurve == kNullTag) {
    // The first try asks for a fit within 1e-8. If that fails, tolerance_ is accepted, and the
    // deviation measured below then decides whether the edge and its vertices need repair.
    bcurve = kNullTag;
    if (ToQKApi::Curve::MakeBCurveReportExact(curve, trimmed, false, false, tolerance_, bcurve,
                                              exact) != 0 ||
        bcurve == kNullTag)
      return true;
  }
  const double deviation = SampledDeviationFromGeom(bcurve, trimmed, curve, kDeviationSamples);
  AttachEdgeCurveUnchecked(edge, bcurve, WorkingTolerance(), true);
  if (deviation > kExactFit) RepairEdgeAndVertices(edge, false, WorkingTolerance());
  return true;
}

// Looks for an end of the curve that the curve passes a second time, with a very sharp turn
// halfway between the two passes. Such a turn is the tip of a spike, and the part of the range
// beyond it is returned in trimmed. The low end is tried first, and only one spike is cut per
// call.
bool FaceBoundaryFeatureRemover::FindSpikeTrimInterval(Tag curve, const Interval& range,
                                                       Interval& trimmed, double spike_tolerance) {
  int count = 0;
  double radius = 0, tip = 0;
  if (ToQKApi::Curve::FindMinRadiusInInterval(curve, range, count, radius, tip) != 0 || count < 1 ||
      radius > kSpikeTipRadius)
    return false;
  for (const double end : {range.low, range.high}) {
    Vector3 position;
    std::vector<Vector3> nearest;
    std::vector<double> distances, parameters;
    // Exactly two places on the curve must lie near the end point: the end itself and the second
    // pass. One means the curve does not come back, and more than two leave no clear pair.
    if (ToQKApi::Curve::Eval(curve, end, position) != 0 ||
        ToQKApi::Geom::FindLocalRanges(curve, position, nearest, distances, parameters) != 0 ||
        distances.size() != 2 || parameters.size() < 4 || distances[0] >= spike_tolerance ||
        distances[1] >= spike_tolerance)
      continue;
    // The parameters come as a low and high value for each place, so indices 0 and 2 are the
    // starts of the two.
    const double u0 = parameters[0], u1 = parameters[2];
    if (std::abs((u0 + u1) / 2 - tip) / (range.high - range.low) >= kTipShare) continue;
    // Take the range 0 to 10, a tip at 1, u0 = 0 and u1 = 2. The midpoint 1 is on the tip, within
    // the allowed 0.5, and u1 lies past it, so 2 to 10 is kept. Near the high end, a tip at 9 and
    // u1 = 8 keep 0 to 8.
    trimmed = u1 > tip ? Interval(u1, range.high) : Interval(range.low, u1);
    return true;
  }
  return false;
}

// Splits the edge at the middle of its interval, checks that the halves lie together, glues their
// fins and deletes the vertex at the fold. Both halves must have exactly one fin, since gluing
// pairs one with the other.
bool FaceBoundaryFeatureRemover::RemoveHairPin(Tag edge) {
  Interval interval;
  Tag curve = kNullTag;
  Vector3 middle;
  if (ToQKApi::Edge::FindInterval(edge, interval) != 0 ||
      ToQKApi::Edge::AskCurveOrFinCurve(edge, curve) != 0 ||
      ToQKApi::Curve::Eval(curve, (interval.low + interval.high) * 0.5, middle) != 0)
    return false;
  // The split has already changed the body when a later step fails, so everything after this mark
  // is rolled back unless all steps succeed. Keep must be called on success.
  ScopedMark mark;
  Tag vertex = kNullTag, half = kNullTag;
  double deviation = 0;
  std::vector<Tag> fins, half_fins;
  const bool glued = ToQKApi::Edge::ImprintPosition(edge, middle, vertex, half) == 0 &&
                     ToQKApi::Edge::FindDeviation(edge, half, deviation, false, 1.0) == 0 &&
                     deviation - spike_tolerance_ < kLinearResolution &&
                     ToQKApi::Edge::AskFins(edge, fins) == 0 && fins.size() == 1 &&
                     ToQKApi::Edge::AskFins(half, half_fins) == 0 && half_fins.size() == 1 &&
                     ToQKApi::Fin::GluePair(fins.front(), half_fins.front(), false) == 0 &&
                     ToQKApi::Vertex::EulerDelete(vertex) == 0;
  if (!glued) {
    mark.RollBack();
    return false;
  }
  mark.Keep();
  return true;
}

// Deletes small loops first, then merges chains of short edges, then removes the short edges that
// remain. The result comes from that last pass alone.
bool FaceBoundaryFeatureRemover::RemoveSmallFeatures() {
  const double chain_angle = kChainAngleShare * angular_tolerance_;
  std::vector<Tag> loops;
  ToQKApi::Body::AskLoops(body_, loops);
  for (Tag loop : loops) {
    bool small = false;
    if (LoopEdgeChains(loop, min_length_, chain_angle).IsSmallLoop(small) == 0 && small)
      QK_LOOP_delete_from_sheet_body(1, &loop);
  }

  // Curves are refitted only on a boundary that the face check finds sound.
  std::vector<Tag> faces;
  ToQKApi::Body::AskFaces(body_, faces);
  const bool sound = std::ranges::all_of(faces, [](Tag face) {
    int count = 0;
    return ToQKApi::Face::CountCheckFaults(face, count) == 0 && count == 0;
  });
  // The faces are checked after the small loops are gone, and one fault or failed check on any
  // face skips the merging for the whole body. The loops are asked for again because some may have
  // been deleted above.
  if (sound) {
    ToQKApi::Body::AskLoops(body_, loops);
    for (Tag loop : loops)
      LoopEdgeChains(loop, kChainLengthShare * min_length_, chain_angle).MergeLoopEdgeChains();
    FixOffCurveVertices(body_);
  }
  return RemoveShortLoopEdges();
}

// The old removers are dropped first, as they were built for loops that may no longer exist.
void FaceBoundaryFeatureRemover::BuildLoopRemovers() {
  loop_removers_.clear();
  std::vector<Tag> loops;
  ToQKApi::Body::AskLoops(body_, loops);
  for (Tag loop : loops) loop_removers_.push_back(std::make_unique<QIM_LoopFeatureRemover>(loop));
}

bool FaceBoundaryFeatureRemover::RemoveShortLoopEdges() {
  BuildLoopRemovers();
  // Stops at the first loop that fails, so the loops after it are left untouched in that pass. A
  // body without loops gives true.
  return std::ranges::all_of(loop_removers_, [&](const auto& remover) {
    return remover->RemoveShortEdges(min_length_, repair_tolerance_);
  });
}
// Builds its own removers, so it can be called before or after the pass for short edges.
bool FaceBoundaryFeatureRemover::RemoveLoopSpikes() {
  BuildLoopRemovers();
  return std::ranges::all_of(
      loop_removers_, [&](const auto& remover) { return remover->RemoveSpikes(spike_tolerance_); });
}

}  // namespace qmr
