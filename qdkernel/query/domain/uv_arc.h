// The path of a fin, or of a straight link, over the chart of a surface.
#pragma once

#include <optional>
#include <vector>

#include "qdkernel/query/domain/chart.h"
#include "qdkernel/topol/topology.h"

namespace qk {

class BCurve;

struct UvSample {
  double t;  // on the arc's curve
  Vec2 uv;
  Vec3 position;  // on the arc's curve, which may be a little off the surface
};

// A sample with its derivative by t.
struct UvJet : UvSample {
  Vec2 rate;
};

// A continuous path. Between two samples it turns little, and neither u nor v turns back.
struct UvArc {
  enum class Kind {
    kFin,   // follows a curve. All the other kinds are straight on the chart.
    kGap,   // joins ends that do not quite meet, or stands for a fin that has no curve
    kPole,  // runs along a side of the surface that is one point
    kCut,   // closes a face that wraps round; the face goes on beyond it
    kSide,  // runs along an open side of the surface, where no loop bounds the face
  };

  Kind kind = Kind::kGap;
  Fin fin;                        // null unless it follows or stands for one
  CurvePtr curve;                 // of a kFin arc
  const BCurve* plan = nullptr;   // the curve's own 2-D curve, if it lies on this very surface
  std::vector<UvSample> samples;  // at least two, in the direction of the fin: t may fall
  // The poles that the ends lie at, or null.
  const Pole *start_pole = nullptr, *end_pole = nullptr;

  static UvArc Straight(Kind kind, const Chart& chart, Vec2 from, Vec2 to);

  const UvSample& front() const { return samples.front(); }
  const UvSample& back() const { return samples.back(); }
  int segment_count() const { return static_cast<int>(samples.size()) - 1; }
  Interval interval() const { return Interval::Spanning(front().t, back().t); }
  UvBox Box() const;

  // The exact path at `t`, which lies between sample `segment` and the next.
  UvJet At(const Chart& chart, int segment, double t) const;
  UvJet At(const Chart& chart, double t) const { return At(chart, SegmentAt(t), t); }
  int SegmentAt(double t) const;
  // Where a segment whose ends lie either side of it has `value` as its parameter `direction`.
  UvSample Crossing(const Chart& chart, int segment, int direction, double value) const;

  void Shift(Vec2 by);
};

// The path of a fin's geometry on the surface, in the direction of the fin: one arc, or several
// where it passes through poles. An SP-curve on this very surface keeps its own parameters; any
// other curve is projected, and starts near `hint`. None when the fin has no geometry.
std::vector<UvArc> TraceFin(const Chart& chart, Fin fin, std::optional<Vec2> hint = std::nullopt);

}  // namespace qk
