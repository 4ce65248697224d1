#include "core/algo/edge/exact_edge.h"

#include <algorithm>

#include "core/algo/vertex/precision_ball.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"

namespace qmr {
namespace {

// The shares of the way from the precision to the tolerance, tried until the kernel takes one.
constexpr double kWideningShares[] = {1, 0.75, 0.5, 0.25, 0.125, 0.0625};
constexpr double kLegacyWideningStep = 3.0;

// A vertex that has grown by more than this factor is optimised.
constexpr double kVertexGrowth = 3.0;
constexpr double kLegacyVertexGrowth = 9.0;

constexpr size_t kMostCornerFaults = 2;  // In a face: one at each end of the edge.

bool FollowEachOther(Tag fin_1, Tag fin_2) {
  Tag next = kNullTag, previous = kNullTag;
  return (!ToQKApi::Fin::AskNextInLoop(fin_1, next) && next == fin_2) ||
         (!ToQKApi::Fin::AskPreviousInLoop(fin_1, previous) && previous == fin_2);
}

class ExactEdgeMaker {
 public:
  // `recompute` says that the edge has two surfaces to intersect.
  ExactEdgeMaker(Tag edge, bool recompute, double tolerance, int version)
      : edge_(edge), recompute_(recompute), tolerance_(tolerance), version_(version) {}

  bool Run() {
    int status = QK_reset_out_of_reach;
    if (ToQKApi::Edge::ResetPrecisionWithMethod(edge_, status, FirstMethod(),
                                                /*require_reset=*/From(33, 1)))
      return false;
    if (status == QK_reset_done) return true;
    if (status == QK_reset_no_surface || (status == QK_reset_no_gain && From(33, 0, 4)))
      return false;

    double precision = 0;
    if (ToQKApi::Edge::AskPrecision(edge_, precision)) return false;
    if (tolerance_ <= precision && !recompute_) return true;
    if (SnapshotVertices(edge_, vertices_)) return false;

    ScopedMark mark;
    if (IsLegacy()) {
      if (!WidenStepwiseAndReset(precision)) return false;
      OptimiseGrownVertices();
    } else {
      if (!WidenAndReset(precision)) return false;
      FitVerticesToCurveEnds();
    }
    return mark.KeepIf(MendFaces());
  }

 private:
  bool From(int major, int minor, int build = 0) const {
    return VersionAtLeast(version_, Release(major, minor, build));
  }
  bool IsLegacy() const { return !From(16, 1); }

  int FirstMethod() const {
    return recompute_ ? QK_reset_method_recompute : QK_reset_method_ordinary;
  }
  int SecondMethod() const {
    return recompute_ ? QK_reset_method_intersect : QK_reset_method_ordinary;
  }

  bool SetPrecision(double precision) const {
    return !ToQKApi::Edge::SetPrecision(edge_, precision, /*smooth_curves=*/false);
  }

  // Whether the edge became exact; none after a kernel error.
  std::optional<bool> Reset(int method) const {
    int status = QK_reset_out_of_reach;
    if (ToQKApi::Edge::ResetPrecisionWithMethod(edge_, status, method, /*require_reset=*/false))
      return std::nullopt;
    return status == QK_reset_done;
  }
  bool Resets(int method) const { return Reset(method).value_or(false); }

  bool WidenAndReset(double precision) const {
    const auto accepted = [&](double share) {
      return SetPrecision(precision + (tolerance_ - precision) * share);
    };
    return std::ranges::any_of(kWideningShares, accepted) && Resets(SecondMethod());
  }

  bool WidenStepwiseAndReset(double precision) const {
    const double steps =
        (std::log(tolerance_) - std::log(precision)) / std::log(kLegacyWideningStep);
    for (int step = 1; step <= steps; ++step) {
      precision *= kLegacyWideningStep;
      const std::optional<bool> exact =
          SetPrecision(precision) ? Reset(FirstMethod()) : std::nullopt;
      if (!exact) break;
      if (*exact) return true;
    }
    if ((tolerance_ <= precision || SetPrecision(tolerance_)) && Resets(SecondMethod()))
      return true;
    return recompute_ && Resets(QK_reset_method_ordinary);
  }

  bool HasOutgrown(const VertexSnapshot& snapshot, double radius) const {
    return radius > (IsLegacy() ? kLegacyVertexGrowth : kVertexGrowth) * snapshot.ball.radius;
  }

  static void Optimise(Tag vertex) {
    ToQKApi::Vertex::OptimisePrecision(vertex, /*widen=*/true, /*allow_set=*/false);
  }

  void OptimiseGrownVertices() const {
    for (const VertexSnapshot& snapshot : vertices_) {
      const auto ball = PrecisionBall::Of(snapshot.vertex);
      if (ball && HasOutgrown(snapshot, ball->radius)) Optimise(snapshot.vertex);
    }
  }

  // The widening took the vertices along. Each needs only its old ball and the new end.
  void FitVerticesToCurveEnds() const {
    Tag curve;
    Vector3 curve_ends[2];
    bool same_sense;
    if (ToQKApi::Edge::AskCurveEndsAndSense(edge_, curve, curve_ends, same_sense)) return;
    if (!same_sense) std::swap(curve_ends[0], curve_ends[1]);
    for (size_t end = 0; end < vertices_.size(); ++end) {
      const VertexSnapshot& snapshot = vertices_[end];
      const auto now = PrecisionBall::Of(snapshot.vertex);
      if (!now || now->radius < snapshot.ball.radius) continue;
      const auto fitted = snapshot.ball.With({curve_ends[end], kLinearResolution});
      if (!fitted) return;
      if (fitted->GiveTo(snapshot.vertex) || HasOutgrown(snapshot, fitted->radius))
        Optimise(snapshot.vertex);
    }
  }

  // An edge that has faults of its own is left to its own fixers.
  bool MendFaces() const {
    int n_faults;
    std::vector<Tag> faces;
    if (ToQKApi::Edge::CountCheckFaults(edge_, /*full=*/false, n_faults) || n_faults > 0 ||
        ToQKApi::Edge::AskFaces(edge_, faces))
      return true;
    return std::ranges::all_of(faces, [&](Tag face) { return MendCorners(face); });
  }

  // The new curve may cross its neighbours just outside a vertex, which can grow to hold that.
  bool MendCorners(Tag face) const {
    std::vector<CheckRecord> faults;
    if (ToQKApi::Face::CheckFaults(face, faults)) return false;
    if (faults.empty()) return true;
    const auto is_at_corner = [&](const CheckRecord& fault) {
      return fault.state == QK_check_fins_touch &&
             (!From(28, 0) || FollowEachOther(fault.entity_1, fault.entity_2));
    };
    return !IsLegacy() && faults.size() <= kMostCornerFaults &&
           std::ranges::all_of(faults, is_at_corner) &&
           std::ranges::all_of(faults, [&](const CheckRecord& fault) {
             return GrowNearerVertexTo(fault.position);
           });
  }

  // The balls are read afresh for each fault: two faults near one vertex must both end up inside
  // it, which growing the ball read before the first would not give.
  bool GrowNearerVertexTo(const Vector3& position) const {
    if (vertices_.empty()) return false;
    const auto first = PrecisionBall::Of(vertices_.front().vertex),
               last = PrecisionBall::Of(vertices_.back().vertex);
    if (!first || !last) return false;
    const bool first_is_nearer =
        VectorDistance(first->centre, position) < VectorDistance(last->centre, position);
    const VertexSnapshot& snapshot = first_is_nearer ? vertices_.front() : vertices_.back();
    const auto grown = (first_is_nearer ? first : last)->With({position, kLinearResolution});
    if (!grown || grown->radius > tolerance_ || grown->GiveTo(snapshot.vertex)) return false;
    if (!From(26, 0) && HasOutgrown(snapshot, grown->radius)) Optimise(snapshot.vertex);
    return true;
  }

  Tag edge_;
  bool recompute_;
  double tolerance_;
  int version_;
  std::vector<VertexSnapshot> vertices_;  // Before the edge was widened.
};

}  // namespace

bool FixEdgeCheckFaults(Tag edge, bool check_type, double tolerance, int version) {
  bool laminar = true;
  if (check_type && ToQKApi::Edge::HasTypeToken(edge, laminar)) return false;
  return ExactEdgeMaker(edge, /*recompute=*/!laminar, tolerance, version).Run();
}

}  // namespace qmr
