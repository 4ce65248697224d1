// Runs of short, nearly straight edges along a sheet's loop, put on one fitted curve; and vertices
// widened to reach the curves of their edges.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// Codes of the chain merge besides the kernel's. Each stops only the chain it arises in.
inline constexpr int kChainEdgeWithoutVertices = 90000;
inline constexpr int kChainEdgeClosed = 90001;
inline constexpr int kWholeLoopChainTooShort = 90004;
inline constexpr int kFittedSPCurveFaulty = 90005;
inline constexpr int kChainCurveNotFitted = 90007;  // Not an SP-curve, or a faulty fitted B-curve.
inline constexpr int kParameterCurveNotBCurve = 90008;

// The working state of one loop. An edge is short when its curve is at most `length_limit` long;
// two fins of one chain turn by at most `angle_limit` radians between their chords.
class LoopEdgeChains {
 public:
  LoopEdgeChains(Tag loop, double length_limit, double angle_limit)
      : loop_(loop), length_limit_(length_limit), angle_limit_(angle_limit) {}

  // Whether every edge is short and the loop is shorter than twice the limit. An empty loop is.
  int IsSmallLoop(bool& small) const;

  // Fits one SP-curve through the fin ends of each run of two or more short fins, and puts the run
  // on it. Always 0: a chain that cannot be merged is left as it was.
  int MergeLoopEdgeChains();

  const std::vector<std::vector<Tag>>& chains() const { return chains_; }

  void CollectChains();
  // A single chain round the whole loop is split in two halves.
  void SplitWholeLoopChain();
  int JoinChainCurve(const std::vector<Tag>& chain, Tag& curve) const;
  int AttachChainCurve(const std::vector<Tag>& chain, Tag curve) const;

 private:
  int FitUvCurve(const std::vector<Vector3>& points, Tag surf, Tag& curve) const;
  int FitUvCurveOnPeriodicSurface(const std::vector<Vector3>& points, Tag surf, Tag& curve) const;

  Tag loop_;
  double length_limit_;
  double angle_limit_;
  std::vector<std::vector<Tag>> chains_;
};

// The turn between the chords of a fin and the one before it; 0 where either lacks two vertices.
double TurnAngle(Tag fin, Tag previous);

// The B-curve through the points, which must pass the geometry check.
int InterpolatePoints(const std::vector<Vector3>& points, Tag& curve);

// Gives the fin's edge a precision, from 1e-6 up to 1e-3, so that its fins get curves of their own.
int MakeFinTolerant(Tag fin);

// For each vertex that an edge check finds off its edges' curves, its precision becomes its
// greatest distance from them. Returns the last code.
int FixOffCurveVertices(Tag body);
int FitVertexPrecisionToCurves(Tag vertex);

}  // namespace qmr
