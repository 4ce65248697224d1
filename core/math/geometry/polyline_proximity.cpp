/*
 * Walks two polylines down together, dropping pairs of pieces whose boxes lie apart and halving
 * the longer piece of the others until single segments are left. A piece needs its box fitted
 * before it is compared, since splitting sets only the points and the first index.
 */
#include "core/math/geometry/polyline_proximity.h"

#include <utility>

#include "core/math/geometry/oriented_box.h"

namespace qmr {
namespace {

struct BoxedPiece : PolylinePiece {
  bool FitBox() { return box.FitPoints(points, true); }

  OrientedBox box;
};

struct ProximitySearch {
  // False means that a box could not be fitted, not that the pieces are apart. Pairs recorded
  // before that stay in the lists.
  bool Compare(const BoxedPiece& a, const BoxedPiece& b) {
    if (!a.box.Overlaps(b.box, tolerance)) return true;
    const bool halve_a = a.points.size() >= b.points.size();
    BoxedPiece first, second;
    // The piece with more points is the one split, so when it has too few, both are single
    // segments.
    if (!SplitPolylineInHalf(halve_a ? a : b, first, second)) {
      segments_a.push_back(a.first_segment);
      segments_b.push_back(b.first_segment);
      return true;
    }
    if (!first.FitBox() || !second.FitBox()) return false;
    return halve_a ? Compare(first, b) && Compare(second, b)
                   : Compare(a, first) && Compare(a, second);
  }

  double tolerance;
  std::vector<int> segments_a, segments_b;
};

}  // namespace

bool SplitPolylineInHalf(const PolylinePiece& piece, PolylinePiece& first, PolylinePiece& second) {
  first = second = {};
  if (piece.points.size() < 3) return false;
  // Five points give 0 to 2 and 2 to 4, the second half starting two segments further on.
  const int middle = static_cast<int>(piece.points.size() / 2);
  first = {piece.points.first(middle + 1), piece.first_segment};
  second = {piece.points.subspan(middle), piece.first_segment + middle};
  return true;
}

bool FindPolylineProximity(std::span<const Vector3> a, std::span<const Vector3> b, double tolerance,
                           bool& found, std::vector<int>* segments_a,
                           std::vector<int>* segments_b) {
  BoxedPiece whole_a{{a}}, whole_b{{b}};
  ProximitySearch search{tolerance};
  const bool complete = whole_a.FitBox() && whole_b.FitBox() && search.Compare(whole_a, whole_b);
  // Read before the list is moved out below.
  found = !search.segments_a.empty();
  if (segments_a) *segments_a = std::move(search.segments_a);
  if (segments_b) *segments_b = std::move(search.segments_b);
  return complete;
}

}  // namespace qmr
