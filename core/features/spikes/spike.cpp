#include "core/features/spikes/spike.h"

#include <algorithm>
#include <numbers>

#include "core/algo/query/lengths.h"
#include "core/algo/vertex/common_vertex.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/kernel/topol.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/model/curve_tangent.h"
#include "core/math/model/edges.h"
#include "core/math/vector.h"

namespace qmr {
namespace {

using namespace ToQKApi;
using std::numbers::pi;

constexpr int kFewestLoopFins = 4;
constexpr int kSamplesOfShorterEdge = 6;
// Shorter fins are never the partner of another in the growth of a spike.
constexpr double kPartnerLengthFactor = 3.0;
// The turning of a spike, and the angle at which its two open ends leave, in radians.
constexpr double kLeastTurning = 0.8 * pi;
constexpr double kLeastCrossAngle = 0.9 * pi;
constexpr double kTurningOfLongStart = 1.2 * pi;
constexpr double kLongStartFactor = 5.0;

double FinLength(Tag fin) {
  double length = 0;
  GetFinLength(fin, length);
  return length;
}

// The curve that the fin runs along, and whether it runs with it: its own, or else its edge's.
// Null when it has neither.
Tag OrientedFinCurve(Tag fin, bool& same_sense) {
  Tag curve = kNullTag;
  same_sense = true;
  if (Fin::AskOrientedCurve(fin, curve, same_sense) == 0 && curve) return curve;
  same_sense = true;
  if (Edge::AskOrientedCurve(QKOrDefault::Fin::AskEdge(fin), curve, same_sense) != 0)
    return kNullTag;
  bool positive = true;
  Fin::IsPositive(fin, positive);
  same_sense = same_sense == positive;
  return curve;
}

// The tangent of the curve of the fin at one of its ends, along the fin, taken at the point of the
// curve nearest to the end's vertex.
Vector3 FinTangentAt(Tag fin, Tag curve, bool same_sense, bool at_end) {
  Tag vertex = kNullTag;
  Vector3 position, tangent;
  Fin::AskEndVertex(fin, at_end, vertex);
  Vertex::AskPosition(vertex, position);
  // Along the fin, the end is approached from before and the start left towards after.
  const bool from_left = at_end == same_sense;
  CurveTangentAtPoint(curve, position, /*reversed=*/!from_left, tangent);
  return same_sense ? tangent : -tangent;
}

}  // namespace

void Spike::AddFin(Tag fin) {
  fins.push_back(fin);
  edges.push_back(QKOrDefault::Fin::AskEdge(fin));
}

void Spike::PrependFin(Tag fin) {
  fins.insert(fins.begin(), fin);
  edges.insert(edges.begin(), QKOrDefault::Fin::AskEdge(fin));
}

int IsSpikeBetweenFins(Tag fin_1, Tag fin_2, double tolerance, bool& is_spike, double& width) {
  is_spike = false;
  const Tag edge_1 = QKOrDefault::Fin::AskEdge(fin_1), edge_2 = QKOrDefault::Fin::AskEdge(fin_2);
  if (edge_1 == edge_2) {
    DebugTrace(0, "Fins of same edge - not categorizing as spike\n");
    return 0;
  }
  double deviation = 0;
  if (Edge::FindDeviation(edge_1, edge_2, deviation, false, 1.0) != 0) {
    if (int code = Edge::FindDeviation(edge_2, edge_1, deviation, false, 1.0)) return code;
  }
  if (deviation > tolerance) return 0;

  const bool first_longer = FinLength(fin_1) >= FinLength(fin_2);
  const Tag long_edge = first_longer ? edge_1 : edge_2, short_edge = first_longer ? edge_2 : edge_1;
  Tag short_curve = kNullTag;
  Interval interval;
  if (!AskEdgeCurveOrFinCurve(short_edge, short_curve)) return kFailed;
  if (int code = Edge::FindInterval(short_edge, interval)) return code;
  // Every sample of the shorter edge lies within the tolerance of the longer edge, ends included.
  for (int i = 0; i < kSamplesOfShorterEdge; ++i) {
    const double t =
        interval.low + (double(i) / (kSamplesOfShorterEdge - 1)) * (interval.high - interval.low);
    Vector3 point;
    double distance = 0;
    if (int code = Curve::Eval(short_curve, t, point)) return code;
    if (int code = Topol::RangeVectorDistance(long_edge, point, distance)) return code;
    if (distance > tolerance) return 0;
    width = std::max(width, distance);
  }
  is_spike = true;
  return 0;
}

static int SpikeTurning(const Spike& spike, double& turning) {
  turning = 0;
  int code = 0;
  for (size_t i = 0; i + 1 < spike.fins.size(); ++i) {
    double angle = 0;
    code = EdgeAngleAtCommonVertex(QKOrDefault::Fin::AskEdge(spike.fins[i]),
                                   QKOrDefault::Fin::AskEdge(spike.fins[i + 1]), angle);
    turning += code == 0 ? pi - angle : pi;
  }
  return code;
}

// The angle between the directions in which the spike's two open ends run: nearly pi for a clean
// spike.
static int SpikeCrossAngle(const Spike& spike, double& angle) {
  bool out_sense = true, back_sense = true;
  const Tag out_curve = OrientedFinCurve(spike.fins.front(), out_sense),
            back_curve = OrientedFinCurve(spike.fins.back(), back_sense);
  if (!out_curve || !back_curve) {
    DebugTrace(0, "Missing geom\n");
    return kFailed;
  }
  return AngleBetweenVectors(FinTangentAt(spike.fins.front(), out_curve, out_sense, false),
                             FinTangentAt(spike.fins.back(), back_curve, back_sense, true), angle);
}

namespace {

class LoopSpikeSearch {
 public:
  LoopSpikeSearch(std::vector<Tag> fins, double tolerance, int version)
      : fins_(std::move(fins)), tolerance_(tolerance), version_(version) {}

  void Run(std::vector<Spike>& spikes) {
    const int n = std::ssize(fins_);
    int f = 0;
    // Each fin starts a search once at most, so the scan ends.
    for (int steps = 0; steps <= n; ++steps) {
      const int g = Next(f);
      bool wrapped = g == 0, is_spike = false;
      width_ = 0;
      IsSpikeBetweenFins(fins_[f], fins_[g], tolerance_, is_spike, width_);
      Tag tip = kNullTag;
      if (is_spike && (AskCommonVertex(QKOrDefault::Fin::AskEdge(fins_[f]),
                                       QKOrDefault::Fin::AskEdge(fins_[g]), tip) != 0 ||
                       !tip)) {
        DebugTrace(0, "Strange spike - not categorizing as spike\n");
        is_spike = false;
      }
      if (!is_spike) {
        f = g;
        if (wrapped) return;
        continue;
      }
      Spike spike{.tip = tip, .width = width_, .tolerance = tolerance_, .version = version_};
      first_ = f;
      last_ = g;
      spike.AddFin(fins_[f]);
      spike.AddFin(fins_[g]);
      wrapped = Grow(spike, true) || wrapped;
      if (spike.fins.front() == spike.fins.back()) return spikes.push_back(std::move(spike));
      wrapped = Grow(spike, false) || wrapped;
      const bool closed = spike.fins.front() == spike.fins.back();
      spikes.push_back(std::move(spike));
      if (closed || wrapped) return;
      f = last_;
    }
  }

 private:
  int Next(int i) const { return (i + 1) % std::ssize(fins_); }
  int Previous(int i) const { return (i + std::ssize(fins_) - 1) % std::ssize(fins_); }

  bool PairsWithSpike(const Spike& spike, Tag fin) {
    for (Tag partner : spike.fins) {
      if (FinLength(partner) < kPartnerLengthFactor * tolerance_) continue;
      bool is_spike = false;
      IsSpikeBetweenFins(partner, fin, tolerance_, is_spike, width_);
      if (is_spike) return true;
    }
    return false;
  }

  // Adds the fins beyond the spike's last one, or before its first, for as long as they pair with
  // one of its fins. Returns whether the growth passed the start of the loop.
  bool Grow(Spike& spike, bool forward) {
    bool wrapped = false;
    for (int steps = 0; steps < std::ssize(fins_); ++steps) {
      const int next = forward ? Next(last_) : Previous(first_);
      wrapped = wrapped || next == (forward ? 0 : Previous(0));
      if (!PairsWithSpike(spike, fins_[next])) break;
      spike.width = std::max(spike.width, width_);
      if (forward) {
        spike.AddFin(fins_[next]);
        last_ = next;
      } else {
        spike.PrependFin(fins_[next]);
        first_ = next;
      }
      if (next == (forward ? first_ : last_)) break;
    }
    return wrapped;
  }

  std::vector<Tag> fins_;
  double tolerance_;
  int version_;
  double width_ = 0;  // The running greatest distance between the sides.
  int first_ = 0, last_ = 0;
};

// Drops the spikes that turn too little, make up their whole loop, or cross over.
int FilterSpikes(std::vector<Spike>& spikes, double tolerance) {
  int code = 0;
  for (auto spike = spikes.begin(); spike != spikes.end();) {
    if (spike->fins.empty()) return kFailed;
    Tag loop = kNullTag;
    int loop_fins = 0;
    Fin::AskLoop(spike->fins.front(), loop);
    Loop::CountFins(loop, loop_fins);
    double turning = 0, cross = 0;
    bool keep = false;
    if (loop_fins <= std::ssize(spike->fins)) {
      DebugTrace(0, "Spike filtered as whole loop is spiky\n");
    } else if (code = SpikeTurning(*spike, turning); turning < kLeastTurning) {
      DebugTrace(0, "Spike filtered due to low turning\n");
    } else {
      code = SpikeCrossAngle(*spike, cross);
      keep = true;
      if (cross < kLeastCrossAngle && spike->fins.size() > 2 && turning > kTurningOfLongStart &&
          FinLength(spike->fins[0]) > kLongStartFactor * tolerance &&
          FinLength(spike->fins[1]) < tolerance) {
        DebugTrace(0, "Stripping spike of start fin,revising validation angles\n");
        spike->fins.erase(spike->fins.begin());
        spike->edges.erase(spike->edges.begin());
        SpikeTurning(*spike, turning);
        code = SpikeCrossAngle(*spike, cross);
        if (turning < kLeastTurning) {
          DebugTrace(0, "Spike filtered due to low turning\n");
          keep = false;
        }
      }
      if (keep && cross < kLeastCrossAngle) {
        DebugTrace(0, "Seemingly crisscross spike - skipping\n");
        keep = false;
      }
    }
    spike = keep ? spike + 1 : spikes.erase(spike);
  }
  return code;
}

int FindSpikesInLoop(Tag loop, double tolerance, int version, std::vector<Spike>& spikes) {
  std::vector<Tag> fins;
  // A loop whose fins cannot be listed is a search that failed, not a loop without spikes.
  if (int code = Loop::AskFins(loop, fins)) return code;
  if (std::ssize(fins) < kFewestLoopFins) return 0;
  LoopSpikeSearch(std::move(fins), tolerance, version).Run(spikes);
  return FilterSpikes(spikes, tolerance);
}

}  // namespace

int ValidateInputSpike(std::span<const Tag> edges, Spike& spike) {
  const auto invalid = [] {
    DebugTrace(0, "Invalid spike passed in\n");
    return kLeftAlone;
  };
  if (edges.size() < 2) return invalid();
  const auto loops_of = [](Tag edge, std::array<Tag, 2>& loops, std::vector<Tag>& fins) {
    if (Edge::AskFins(edge, fins) != 0 || fins.size() != 2) return false;
    return Fin::AskLoop(fins[0], loops[0]) == 0 && Fin::AskLoop(fins[1], loops[1]) == 0;
  };
  std::array<Tag, 2> a{}, b{};
  std::vector<Tag> fins;
  if (!loops_of(edges[0], a, fins) || !loops_of(edges[1], b, fins)) return invalid();
  // The loop that the two edges share, whichever fin of each lies in it. The tests are in order
  // of precedence. The order in which the kernel lists the fins of an edge says nothing of the
  // loops, so the fins of both edges in the spike's loop may come first, or both second; the last
  // two tests take such a spike rather than refuse it.
  const auto shared_loop = [&] {
    if ((a[0] == a[1] && b[0] != b[1]) || (a[0] == b[1] && b[0] != a[1])) return a[0];
    if ((b[0] == b[1] && a[0] != a[1]) || (b[0] == a[1] && a[0] != b[1])) return b[0];
    if (a[0] == b[0] && a[1] != b[1]) return a[0];
    if (a[1] == b[1] && a[0] != b[0]) return a[1];
    return kNullTag;
  };
  const Tag loop = shared_loop();
  if (!loop) return invalid();
  for (Tag edge : edges) {
    std::array<Tag, 2> loops{};
    if (!loops_of(edge, loops, fins) || loops[0] == loops[1]) return invalid();
    const Tag fin = loops[0] == loop ? fins[0] : loops[1] == loop ? fins[1] : kNullTag;
    if (!fin) return invalid();
    spike.AddFin(fin);
    if (!spike.tip) Fin::AskEndVertex(fin, true, spike.tip);
  }
  return 0;
}

SpikeRemover::SpikeRemover(std::span<const Tag> faces, double tolerance, std::vector<Spike>& spikes,
                           std::vector<double>& widths, std::vector<bool>& removed, int version)
    : tolerance_(tolerance),
      version_(version),
      spikes_(spikes),
      widths_(widths),
      removed_(removed) {
  if (Face::AskLoopsOfFaceList(faces, loops_) != 0) loops_.clear();
}

SpikeRemover::SpikeRemover(Tag body, double tolerance, std::vector<Spike>& spikes,
                           std::vector<double>& widths, std::vector<bool>& removed, int version)
    : tolerance_(tolerance),
      version_(version),
      spikes_(spikes),
      widths_(widths),
      removed_(removed) {
  if (Body::AskLoops(body, loops_) != 0) loops_.clear();
}

int SpikeRemover::IdentifySpikes() {
  int code = 0;
  for (Tag loop : loops_) {
    std::vector<Spike> found;
    code = FindSpikesInLoop(loop, tolerance_, version_, found);
    for (Spike& spike : found) {
      const int index = std::ssize(spikes_);
      for (Tag edge : spike.edges) TinyFeatureEdgeAttrib(edge).AddSpike(index);
      TinyFeatureVertexAttrib(spike.tip).AddSpike(index);
      spikes_.push_back(std::move(spike));
      widths_.push_back(0);
    }
  }
  return code;
}

}  // namespace qmr
