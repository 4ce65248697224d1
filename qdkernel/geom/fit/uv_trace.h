// Following the nearest points of a curve on a surface.
#pragma once

#include <optional>
#include <vector>

#include "qdkernel/geom/surface.h"

namespace qk {

// The nearest point of the surface to the curve at `t`.
struct TraceNode {
  double t = 0;
  Vec2 uv;
  Vec2 before, after;  // the derivative of uv from either side
  Vec3 foot;           // the surface at uv
  Vec3 du, dv;         // and its partials
  Vec3 source;         // the curve at t
  // Whether a 2-D curve needs a corner here to be smooth on the surface.
  bool must_turn = false;

  double gap() const { return Distance(foot, source); }
  // The change of position for a small step in parameter space.
  Vec3 Push(Vec2 step) const { return du * step.u + dv * step.v; }
};

// Whether the short way between the places is over the seam of a surface that is closed but not
// periodic. No trace goes that way.
bool AreAcrossSeam(const Surface& surface, Vec2 a, Vec2 b);

class UvTrace {
 public:
  // A point that is this many tolerances from a pole, or fewer, is at it.
  static constexpr double kPoleReach = 0.4;

  // Nothing finer than `tolerance` is resolved.
  UvTrace(const Curve& curve, Interval part, const Surface& surface, double tolerance)
      : curve_(curve), part_(part), surface_(surface), tolerance_(tolerance) {}

  const Surface& surface() const { return surface_; }
  double tolerance() const { return tolerance_; }

  // Nodes from one end to the other, at every break of the curve and close enough to miss no
  // feature of it or of the surface. Their parameters run on across seams. `near` chooses the side
  // for a curve along the seam of a closed surface. Nothing where the nearest points race ahead of
  // the curve so fast that it would take thousands of nodes for each probe of the curve to follow.
  std::optional<std::vector<TraceNode>> March(std::optional<Vec2> near) const;

  // The node at `t`, whose parameters are about `guess`.
  TraceNode At(double t, Vec2 guess) const;

 private:
  bool IsEnd(double t) const { return t <= part_.low || t >= part_.high; }
  Vec2 Velocity(double t, Vec2 uv, const SurfaceJet& on, const CurveJet& jet) const;
  TraceNode OnBreak(TraceNode node, int direction, double value, bool rising) const;
  void AppendOverBreak(std::vector<TraceNode>& nodes, TraceNode next, int direction) const;
  TraceNode Anchor(double t, std::optional<Vec2> near) const;
  Vec2 Project(const Vec3& point, Vec2 guess) const;
  TraceNode NodeAt(double t, const CurveJet& jet, Vec2 uv) const;
  const Pole* PoleAt(const Vec3& point) const;
  TraceNode EndAtPole(const Pole& pole, double t, const TraceNode& inner) const;
  TraceNode Step(const TraceNode& from, double t, Vec2 guess) const;
  bool IsSafeStep(const TraceNode& from, const TraceNode& to, Vec2 guess) const;
  // Steps on to `t`, in halves where a step is not safe; false once there are `budget` nodes.
  bool Advance(std::vector<TraceNode>& nodes, double t, int depth, size_t budget) const;

  const Curve& curve_;
  Interval part_;
  const Surface& surface_;
  double tolerance_;
};

}  // namespace qk
