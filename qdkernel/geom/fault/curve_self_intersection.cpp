/*
 * Finds where a spline curve touches or crosses itself. Within halves cells until each is simple
 * or advances one way, Between compares the two halves made at each split, and Solve measures the
 * pairs of stretches that may still meet. The contacts gather in one list, which also stops the
 * search when it is full and is sorted at the end by the start of each loop.
 */
#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fault/self_intersection.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qk/classes.h"

namespace qk {
namespace {

constexpr size_t kMostContacts = 64;

// A stretch whose tangents all lie on one side of a plane cannot come back to itself.
bool Advances(const DirectionCone& tangents) { return tangents.spread < kHalfPi; }

class CurveSearch {
 public:
  explicit CurveSearch(const Curve& curve)
      : curve_(curve),
        whole_(curve.root_cell().part()),
        ends_meet_(Distance(curve.Position(whole_.low), curve.Position(whole_.high)) <=
                   kLinearResolution) {
    Within(curve.root_cell());
    std::ranges::sort(contacts_, {}, [](const CurveSelfContact& c) { return c.loop.low; });
  }

  const std::vector<CurveSelfContact>& contacts() const { return contacts_; }

 private:
  void Within(const CurveCell& cell) {
    if (cell.simple() || Advances(cell.tangents())) return;
    Within(cell.child(0));
    Within(cell.child(1));
    Between(cell.child(0), cell.child(1), kMaxRefinements);
  }

  // `a` comes before `b`. Cells that share an end always touch there, so they are split, even
  // below the simple ones, until they part or the shared end is all that is left.
  void Between(const CurveCell& a, const CurveCell& b, int refinements) {
    if (contacts_.size() >= kMostContacts || !MayComeWithin(a, b, kLinearResolution)) return;
    const bool consecutive = a.part().high == b.part().low;
    const bool across_seam =
        ends_meet_ && a.part().low == whole_.low && b.part().high == whole_.high;
    // Neighbours whose tangents advance together meet at the shared end and nowhere else.
    if ((consecutive || across_seam) && Advances(a.tangents().United(b.tangents()))) return;
    const bool both_simple = a.simple() && b.simple();
    if (both_simple && !consecutive && !across_seam) return Solve(a.part(), b.part());

    const double a_size = a.box().diagonal(), b_size = b.box().diagonal();
    // The budget is spent just on splits below the simple cells. It is passed by value, so each
    // branch counts down its own copy.
    if (both_simple && (std::max(a_size, b_size) < kLinearResolution || --refinements < 0)) return;
    // If one cell is simple, the other is split; if they are alike, the larger is.
    const bool split_a = a.simple() == b.simple() ? a_size >= b_size : b.simple();
    for (int i : {0, 1}) Between(split_a ? a.child(i) : a, split_a ? b : b.child(i), refinements);
  }

  void Solve(Interval a, Interval b) {
    const CurvePair pair = Nearest(curve_, a, curve_, b);
    const Interval loop{pair.t[0], pair.t[1]};
    const Vec3& position = pair.position[0];
    double excursion = Excursion(loop, position);
    if (ends_meet_) {
      // Where the ends meet, the way round the other side is a loop too. The smaller reach of the
      // two counts, so a contact at the closing point itself has an excursion near zero.
      excursion = std::min(excursion, std::max(Excursion({whole_.low, loop.low}, position),
                                               Excursion({loop.high, whole_.high}, position)));
    }
    const auto known = [&](const CurveSelfContact& contact) {
      return Distance(contact.position, position) <= 10 * kLinearResolution;
    };
    if (IsSelfContact(pair.distance, excursion) && std::ranges::none_of(contacts_, known)) {
      contacts_.push_back({loop, position});
    }
  }

  double Excursion(Interval part, const Vec3& from) const {
    double farthest = 0;
    // Samples can understate the reach but never overstate it.
    for (double fraction : {0.0, 0.21, 0.5, 0.67, 1.0}) {
      farthest = std::max(farthest, Distance(curve_.Position(part.At(fraction)), from));
    }
    return farthest;
  }

  static constexpr int kMaxRefinements = 60;

  const Curve& curve_;
  // Initialised before ends_meet_, which reads it, so the order of these members matters.
  Interval whole_;
  bool ends_meet_;
  std::vector<CurveSelfContact> contacts_;
};

}  // namespace

std::vector<CurveSelfContact> FindSelfContacts(const Curve& curve) {
  const QK_CLASS_t kind = Untrimmed(curve).kind();
  if (kind != QK_CLASS_bcurve && kind != QK_CLASS_spcurve) return {};
  // The list belongs to the temporary search and is copied into the result before that is
  // destroyed.
  return CurveSearch(curve).contacts();
}

}  // namespace qk
