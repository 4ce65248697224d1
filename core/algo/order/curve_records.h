// What the cyclic order keeps of each curve that leaves the point, and how two such curves are
// told apart.
#pragma once

#include <optional>
#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// A place on a curve. The parameter is unknown until the point is parameterised.
struct CurvePlace {
  Vector3 point;
  std::optional<double> t;
};

struct CurveRecord {
  Tag curve = kNullTag;
  Tag surf = kNullTag;
  bool starts_at_point = true;  // The curve runs away from the point as its parameter rises.
  double precision = 0;

  CurvePlace current;  // Moves away from the point as the curves are told apart.
  CurvePlace saved;    // Where the curve leaves the point.
  CurvePlace far_end;
  Interval range;  // From the saved place to the far end, in parameter order.

  // The direction of the current place seen from the centre, in the frame of the tangent plane:
  // unit (x, y), its angle from the reference, and the distance in that plane.
  double x = 0, y = 0, angle = 0, distance = 0;

  int rank = 0;        // The record that stands for this curve: itself unless merged.
  int group = 0;       // Records of one group are not yet told apart.
  int unresolved = 0;  // How many ties the record is still in.
};

// The tangent plane at the point, and the angle from which the others are measured.
struct CyclicFrame {
  Vector3 centre, e1, e2, normal;
  double reference = 0;
};

// The passes of the refinement: the first finds curves that coincide, the third marches.
inline constexpr int kFirstPass = 1;
inline constexpr int kLastPass = 3;

// Whether x comes before y counter-clockwise. The answers are kXBefore, kXAfter, kSameCurve, and
// the ties kTied or, where x's angle is the smaller, kTiedXSmaller.
enum DirectionOrder : int {
  kXAfter = 0,
  kXBefore = 1,
  kSameCurve = 2,
  kTied = 3,
  kTiedXSmaller = 4,
};
int CompareCurveDirections(std::vector<CurveRecord>& records, int y, int x, int pass);

// kCoincideAsRecorded, kCoincideAgainstRecords, kCoincideAnyhow (without one direction along each
// other), kApart, or kTangentsUnknown.
enum Coincidence : int {
  kCoincideAsRecorded = 0,
  kCoincideAgainstRecords = 1,
  kCoincideAnyhow = 2,
  kApart = 3,
  kTangentsUnknown = 4,
};
int CompareCoincidentCurves(const std::vector<CurveRecord>& records, int i, int j);

// Samples curve a over the interval and compares its tangents with those of b at the nearest
// places: `together` unless they cross, and `same_direction` when they run alike. False when too
// few places can be compared.
bool CompareTangentsAlongCurves(Tag curve_a, Tag curve_b, const Interval& interval_a,
                                bool& together, bool& same_direction);

// The sides of one curve from another, seen along it about the surface normal.
enum MarchSide : int { kLeftSide = 0, kRightSide = 1, kSideUndecided = 2 };

// On which side of curve b curve a runs, marching along a from its current place.
int CompareBySideMarch(const std::vector<CurveRecord>& records, int a, int b);

// The reference of a march: the curve on whose side the march curve is tested.
struct MarchReference {
  Tag curve = kNullTag;
  Interval range;
  std::optional<Interval> period;
  CurvePlace far_end;
  double tolerance = 0;
  Tag surf = kNullTag;
  int side = kSideUndecided;
};

// Marches along the curve over the interval, at steps that grow from `step`, until it leaves the
// reference's tolerance. Returns the reference's side.
int MarchAndTestSide(MarchReference& reference, Tag curve, double step, bool forward,
                     const Interval& interval);

// Whether t, moved by whole periods where there is a period, lies in the interval.
bool ParamInIntervalPeriodic(double t, const Interval& interval,
                             const std::optional<Interval>& period);

}  // namespace qmr
