/*
 * Measures by sampling how far the curves of an edge stray from its surfaces and from each other,
 * and fits the precision of the edge to the result. Raising goes through PrecisionRaiser, which
 * starts with a plain set and ends with collapsing the edge, so a caller has to check that the
 * edge still exists. Lowering compares only the curves with each other. Making an edge exact is
 * tried under a mark and kept only if the shape has hardly moved.
 */
#include "core/algo/edge/edge_precision.h"

#include <algorithm>

#include "core/algo/edge/edge_curves.h"
#include "core/algo/edge/small_faces.h"
#include "core/algo/query/lengths.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/common_vertex.h"
#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/general.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"
#include "core/math/model/vertices.h"

namespace qmr {
namespace {

// Factors on a deviation: for the precision, for a second try, and for the vertices that hold it.
constexpr double kMargin = 1.1;
constexpr double kRetryMargin = 1.2;
constexpr double kVertexMargin = 1.5;

constexpr double kFittingPrecision = 1e-7;  // For an edge whose geometry agrees.
constexpr double kLeastPrecision = 5e-8;
constexpr double kTightPrecision = 1e-6;

// Lengths of edges.
constexpr double kMeasuredByVertices = 1e-6;  // From this on.
constexpr double kCollapsibleLength = 1e-4;
constexpr double kCoveredLength = 2e-4;  // Collapsible too, when the vertex balls cover it.
constexpr double kLongEdge = 0.01;
constexpr double kShortEdgeShare = 0.1;  // Of the tolerance.

constexpr int kPointsPerSpan = 2;
constexpr int kResetSamples = 15;

// A face that does not answer is passed over, unless it is the last.
int AskSurfaces(Tag edge, std::vector<Tag>& surfs) {
  std::vector<Tag> faces;
  int code = ToQKApi::Edge::AskFaces(edge, faces);
  for (Tag face : faces) {
    Tag surf;
    code = ToQKApi::Face::AskSurf(face, surf);
    if (!code && surf != kNullTag) surfs.push_back(surf);
  }
  return code;
}

// Of the curves from the surfaces and, when the precision covers that, from each other.
int MeasureDeviation(Tag edge, std::span<const Tag> surfs, double precision, int samples,
                     double& deviation) {
  std::vector<Tag> curves;
  std::vector<Interval> ranges;
  if (int code = CollectEdgeCurvesWithIntervals(edge, /*include_nominal=*/true, curves, ranges))
    return code;
  // Stays zero for an edge without curves, which then passes as one that fits.
  deviation = 0;
  for (size_t i = 0; i < curves.size(); ++i) {
    for (Tag surf : surfs)
      deviation =
          std::max(deviation, SampledDeviationWithDistances(curves[i], ranges[i], surf, samples));
  }
  // Once the surfaces alone demand more than the present precision, the curves are not compared
  // with each other. With a precision of 1e-6 and a surface deviation of 3e-6, the caller gets
  // 3e-6 even if two curves lie further apart.
  if (deviation > precision) return QK_ERROR_none;
  for (size_t i = 0; i < curves.size(); ++i) {
    for (size_t j = i + 1; j < curves.size(); ++j) {
      deviation =
          std::max(deviation, SampledDeviationFromGeom(curves[i], ranges[i], curves[j], samples));
    }
  }
  return QK_ERROR_none;
}

// Gives an edge a precision, by ever more drastic means.
class PrecisionRaiser {
 public:
  PrecisionRaiser(Tag edge, double wanted, double tolerance, bool smooth_curves)
      : edge_(edge), wanted_(wanted), tolerance_(tolerance), smooth_curves_(smooth_curves) {}

  // None when the edge has its precision; otherwise the result of SetEdgePrecisionToGeometry.
  std::optional<int> Run() const {
    // The steps run from the mildest to the most destructive, and the first that works ends the
    // run. An empty result promises that the edge is still there with a precision set. A collapse
    // gives a code instead, so that the caller returns without touching the edge again.
    if (SetDirectly()) return std::nullopt;

    double length = GetEdgeLength(edge_);
    if (length >= kMeasuredByVertices) {
      if (int code = EdgeVertexGap(edge_, length)) return code;
    }
    // With 3e-5 wanted and a tolerance of 1e-3, an edge 2e-5 long is collapsed at once, while one
    // 5e-5 long goes on to the repair.
    if (IsCollapsible(length)) return CollapseEdge();

    std::vector<Tag> neighbours;
    CollectNeighbourEdges(edge_, neighbours);
    for (Tag neighbour : neighbours) {
      if (IsInTheWay(neighbour)) RepairSingleVertex(neighbour);
    }
    // Tried only after the short neighbours have been dealt with, since they can be what made the
    // kernel refuse.
    if (!ToQKApi::Edge::RepairTracked(edge_, /*may_discard_curve=*/false, /*reserved=*/true,
                                      tolerance_))
      return std::nullopt;

    const int code = CollapseIfCovered(length);
    if (code) DebugTrace(0, "Warning: Could not set edge precision\n");
    return code;
  }

 private:
  bool SetDirectly() const {
    // The alternatives are evaluated in turn, each only when those before it have failed. The last
    // one gives up smoothing and asks for a little more room: a wanted 2e-6 becomes 2.4e-6.
    return !ToQKApi::Edge::SetPrecision(edge_, wanted_, smooth_curves_) ||
           (BehaviourFrom(33, 1, 1) &&
            SetEdgePrecisionWithSmallFaceRemoval(edge_, wanted_, tolerance_, BehaviourVersion(),
                                                 smooth_curves_)) ||
           !ToQKApi::Edge::SetPrecision(edge_, kRetryMargin * std::min(wanted_, tolerance_),
                                        /*smooth_curves=*/false);
  }

  bool IsCollapsible(double length) const {
    return length < std::min({wanted_, tolerance_, kCollapsibleLength});
  }

  // A collapse that meets a twin edge succeeds with nothing done, which is of no use here.
  int CollapseEdge() const {
    return !RepairSingleVertex(edge_) && !IsEntity(edge_) ? QK_ERROR_none : kFailed;
  }

  bool IsInTheWay(Tag neighbour) const {
    // The collapse of an earlier neighbour may have taken this one with it.
    if (!IsEntity(neighbour)) return false;
    double length = GetEdgeLength(neighbour);
    // A neighbour whose length cannot be found by either measure is left alone, as collapsing it
    // could move the model by an unknown amount.
    if (length >= kUnmeasuredLength && EdgeVertexGap(neighbour, length)) return false;
    if (IsCollapsible(length)) return true;

    Tag ends[2], shared;
    QKOrThrow::Edge::AskVertices(neighbour, ends);
    const double at_start = QKOrThrow::Vertex::AskPrecision(ends[0]),
                 at_end = QKOrThrow::Vertex::AskPrecision(ends[1]);
    FindCommonVertex(edge_, neighbour, shared);
    const double far_precision = shared == ends[0] ? at_end : at_start;
    // The first test asks whether the balls and the widened edge swallow the neighbour, the second
    // whether one ball round the whole of it stays under the tolerance. Take precisions of 1e-5 at
    // the shared end and 2e-5 at the far end, 3e-5 wanted, a length of 5e-5 and a tolerance of
    // 1e-4: 6e-5 exceeds the length and 4.5e-5 is below the tolerance, so it is in the way.
    return std::min(at_start, at_end) + far_precision + wanted_ > length &&
           length / 2 + std::max(at_start, at_end) < tolerance_;
  }

  // The last resort, for an edge that the balls which it needs at its ends would swallow.
  int CollapseIfCovered(double length) const {
    Tag ends[2];
    if (int code = ToQKApi::Edge::AskVertices(edge_, ends)) return code;
    // An edge without a vertex at both ends has nothing to collapse into.
    if (ends[0] == kNullTag || ends[1] == kNullTag) return kFailed;
    double radii[2] = {};
    for (int end : {0, 1}) {
      if (int code = ToQKApi::Vertex::AskPrecision(ends[end], radii[end])) return code;
      radii[end] = std::max(radii[end], std::min(tolerance_, kVertexMargin * wanted_));
    }
    // The balls must overlap, and a ball round both of them must stay within the tolerance. With a
    // tolerance of 1e-4, 4e-5 wanted and vertices at 1e-5, both radii become 6e-5. The limits are
    // then 1.2e-4, 8e-5 and 2e-4, so an edge of 7e-5 collapses and one of 9e-5 gives kFailed.
    const bool covered =
        length < std::min({radii[0] + radii[1], 2 * (tolerance_ - std::max(radii[0], radii[1])),
                           kCoveredLength});
    return covered ? CollapseEdge() : kFailed;
  }

  Tag edge_;
  // The wanted value is 1.1 times a deviation that may equal the tolerance, so it can exceed the
  // tolerance by a tenth. That is why the limits above take the smaller of the two.
  double wanted_, tolerance_;
  bool smooth_curves_;
};

// The curve that stands for the edge's present shape: a copy, since making it exact drops it.
GeomTagGuard CopyReferenceCurve(Tag edge, Interval& range) {
  Tag curve;
  if (!ToQKApi::Edge::AskNmnlCurve(edge, curve) && curve != kNullTag) {
    ToQKApi::Curve::AskInterval(curve, range);
  } else {
    ToQKApi::Edge::AskCurveOrFinCurve(edge, curve);
    ToQKApi::Edge::FindInterval(edge, range);
  }
  GeomTagGuard copy;
  ToQKApi::CopyEntity(curve, copy.out());
  return copy;
}

bool ResetWithin(Tag edge, double max_deviation) {
  Interval old_range, range;
  // Has to come before the reset, after which the old shape can no longer be asked for.
  const GeomTagGuard old_curve = CopyReferenceCurve(edge, old_range);
  ScopedMark mark;
  Tag curve;
  if (ToQKApi::Edge::ResetPrecision(edge) || ToQKApi::Edge::AskCurve(edge, curve) ||
      ToQKApi::Edge::FindInterval(edge, range))
    return false;
  // Measured both ways, because samples from one curve alone miss where the other runs on. If the
  // new curve covered half of the old one, its own samples would all fit, and only those from the
  // old curve would show the loss.
  return mark.KeepIf(
      SampledDeviationFromGeom(old_curve.tag(), old_range, curve, kResetSamples) <= max_deviation &&
      SampledDeviationFromGeom(curve, range, old_curve.tag(), kResetSamples) <= max_deviation);
}

}  // namespace

int SetEdgePrecisionToGeometry(Tag edge, double tolerance, const EdgePrecisionChoices& choices) {
  double precision = 0, deviation;
  std::vector<Tag> surfs;
  if (int code = ToQKApi::Edge::AskPrecision(edge, precision)) return code;
  if (int code = AskSurfaces(edge, surfs)) return code;
  if (int code = MeasureDeviation(edge, surfs, precision, choices.samples, deviation)) return code;
  const auto set = [&](double value) {
    return ToQKApi::Edge::SetPrecision(edge, value, choices.smooth_curves);
  };

  if (deviation <= precision) {
    // An exact edge that fits is still given a small precision, or the tolerance if that is
    // smaller still.
    if (precision < kFittingPrecision) return set(std::min(kFittingPrecision, tolerance));
    return choices.report_unchanged ? kFailed : QK_ERROR_none;
  }
  if (deviation > tolerance) {
    // Only ever widens here, and the code returned is the same whether or not the kernel accepts
    // the value.
    if (tolerance > precision)
      ToQKApi::Edge::SetPrecision(edge, tolerance, /*smooth_curves=*/false);
    return QK_ERROR_bad_tolerance;
  }

  const double wanted = kMargin * deviation;
  if (choices.single_face_pre_step && surfs.size() == 1) {
    if (precision > kTightPrecision && wanted <= kTightPrecision) {
      ToQKApi::Edge::SetPrecision(edge, kTightPrecision, /*smooth_curves=*/false);
    } else if (kTightPrecision < wanted && wanted < tolerance) {
      set(wanted);
    }
  }
  // Comes after the tolerance check, so an exact edge that deviates too far still reports
  // QK_ERROR_bad_tolerance.
  if (choices.tolerant_only && precision <= kLinearResolution) return QK_ERROR_none;
  if (const auto result = PrecisionRaiser(edge, wanted, tolerance, choices.smooth_curves).Run())
    return *result;

  // A precision so small would leave the edge exact.
  if (wanted >= QK_EXACT_PRECISION || precision > QK_EXACT_PRECISION) return QK_ERROR_none;
  const double length = GetEdgeLength(edge);
  // With a tolerance of 1e-5, an edge 0.05 long gets 1e-5, and one 0.005 long gets 1e-6. An edge
  // whose length could not be measured is treated like a short one.
  return set(kLongEdge < length && length < kUnmeasuredLength ? tolerance
                                                              : kShortEdgeShare * tolerance);
}

bool EdgePrecisionCanBeReduced(Tag edge, int version, bool* lowered) {
  if (lowered) *lowered = false;
  double precision = 0;
  if (ToQKApi::Edge::AskPrecision(edge, precision)) return false;
  if (precision <= QK_EXACT_PRECISION) return true;
  std::vector<Tag> curves;
  std::vector<Interval> ranges;
  if (CollectEdgeCurvesWithIntervals(edge, /*include_nominal=*/true, curves, ranges) ||
      curves.empty())
    return false;

  double needed = VersionAtLeast(version, Release(28, 0)) ? kLeastPrecision : kFittingPrecision;
  // Each curve is compared with those before it, so every pair is met once: of three curves, the
  // third is held against the first two and then the second against the first. A single curve
  // skips the loop and needs only the floor.
  for (size_t i = curves.size() - 1; i > 0; --i) {
    needed = std::max(needed,
                      SampledDeviationFromOthers(curves[i], ranges[i], std::span(curves).first(i),
                                                 kPointsPerSpan, /*refine=*/true));
  }
  // The margin also applies to the floor: two curves that agree within 5e-8 end at 5.5e-8.
  if (curves.size() > 1) needed *= kMargin;

  // Also true when the curves need more than the edge has, as the difference is then negative.
  // This keeps the function from ever raising a precision.
  if (precision - needed < kLinearResolution) return true;
  if (ToQKApi::Edge::SetPrecision(edge, needed, /*smooth_curves=*/false)) return false;
  if (lowered) *lowered = true;
  return true;
}

bool TryResetEdgePrecision(Tag edge, double min_precision, double max_deviation) {
  double precision = QK_EXACT_PRECISION;
  if (ToQKApi::Edge::AskPrecision(edge, precision) || precision <= min_precision) return false;
  if (ResetWithin(edge, max_deviation)) return true;
  // ResetWithin has not kept its reset at this point, so the optimising works on the tolerant
  // edge.
  ToQKApi::Edge::Optimise(edge, max_deviation, /*enforce=*/false);
  return false;
}

bool TightenEdgePrecision(Tag edge, double tolerance) {
  double precision = 0;
  if (ToQKApi::Edge::AskPrecision(edge, precision) || precision <= kTightPrecision) return true;
  Tag nominal;
  if (!ToQKApi::Edge::AskNmnlCurve(edge, nominal) && nominal != kNullTag) {
    SetEdgePrecisionToGeometry(edge, tolerance,
                               {.tolerant_only = true, .single_face_pre_step = true});
  } else {
    ToQKApi::Edge::SetPrecision(edge, kTightPrecision, /*smooth_curves=*/false);
  }
  return true;
}

}  // namespace qmr
