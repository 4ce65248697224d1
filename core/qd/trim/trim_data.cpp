/*
 * Turns the kernel's flat trim record into sets of loops of SP-curves, runs repairs over the
 * loops, and flattens the result into a new record. The constructor groups neighbouring entries by
 * their set and loop numbers. The repairs all go through AllLoops, which visits the loops in
 * order. ToTrimData then numbers what is left from scratch, so the numbers of the original record
 * are not kept.
 */
#include "core/qd/trim/trim_data.h"

#include "core/kernel/memory.h"

namespace qmr {
namespace {

template <class T>
KernelArray<T> ArrayFor(int count) {
  // A count of zero allocates nothing, so the array is released as null.
  KernelArray<T> array;
  if (int code = count > 0 ? array.Allocate(count) : 0) throw CQDSeriousErrorException(code);
  return array;
}

}  // namespace

QIM_TrimData::QIM_TrimData(const QK_SURF_trim_data_t& record) {
  size_t loop_set = 0;  // A set that starts within a loop does not take that loop over.
  // The first SP-curve starts a set and a loop whatever its numbers, -1 included, so that it always
  // has a loop to go into.
  for (int i = 0; i < record.n_spcurves; ++i) {
    // Only neighbouring entries are compared, so a number that comes back later starts a new set
    // or loop. With sets 1, 1, 2, 2 and loops 1, 1, 1, 2, the third curve opens the second set but
    // still goes into the first set's loop; the fourth opens a loop in the second set.
    if (i == 0 || record.trim_set[i] != record.trim_set[i - 1]) sets_.emplace_back();
    if (i == 0 || record.trim_loop[i] != record.trim_loop[i - 1]) {
      sets_.back().loops.emplace_back();
      loop_set = sets_.size() - 1;
    }
    sets_[loop_set].loops.back().Append(record.spcurves[i], record.intervals[i]);
  }
}

bool QIM_TrimData::ToTrimData(QK_SURF_trim_data_t& record) const {
  int count = 0;
  for (const QIM_TrimSet& set : sets_) {
    for (const QIM_TrimLoop& loop : set.loops) count += Count(loop.curves());
  }
  // All four arrays are allocated before the record is touched, so a throw here leaves the record
  // as it was.
  auto spcurves = ArrayFor<Tag>(count);
  auto intervals = ArrayFor<QK_INTERVAL_t>(count);
  auto loop_numbers = ArrayFor<int>(count), set_numbers = ArrayFor<int>(count);

  int i = 0, loop_number = 0, set_number = 0;
  for (const QIM_TrimSet& set : sets_) {
    ++set_number;
    for (const QIM_TrimLoop& loop : set.loops) {
      // Not reset for each set. A set with loops of two curves and one, then a set with one loop
      // of one, gives loops 1, 1, 2, 3 and sets 1, 1, 1, 2.
      ++loop_number;
      for (const auto& curve : loop.curves()) {
        spcurves[i] = curve->working_tag();
        intervals[i] = curve->GetInterval();
        loop_numbers[i] = loop_number;
        set_numbers[i++] = set_number;
      }
    }
  }
  record = {count, spcurves.Release(), intervals.Release(), loop_numbers.Release(),
            set_numbers.Release()};
  return true;
}

// What was done to loops before the one that answers false stays done, and the loops after it are
// not visited. A set without loops counts as true.
bool QIM_TrimData::AllLoops(const auto& step) {
  return std::ranges::all_of(
      sets_, [&](QIM_TrimSet& set) { return std::ranges::all_of(set.loops, step); });
}

bool QIM_TrimData::RemoveShortSPCurves(double min_length) {
  // The loop's method returns nothing; the comma makes the step true, so that every loop is
  // visited.
  return AllLoops([&](QIM_TrimLoop& loop) { return loop.RemoveShortSPCurves(min_length), true; });
}

bool QIM_TrimData::RemoveCoincidentSPCurves(double tolerance) {
  return AllLoops([&](QIM_TrimLoop& loop) { return loop.RemoveCoincidentSPCurves(tolerance); });
}

bool QIM_TrimData::RemoveSpikes(double tolerance) {
  // With loops of 5, 3 and 6 SP-curves, the loop of 3 answers false and the loop of 6 is left
  // alone.
  return AllLoops([&](QIM_TrimLoop& loop) { return loop.RemoveSpikes(tolerance); });
}

bool QIM_TrimData::RepairJunctions(double tolerance, int mask) {
  return AllLoops([&](QIM_TrimLoop& loop) { return loop.RepairJunctions(tolerance, mask), true; });
}

// Reverses the curves within each loop; the order of the loops and sets stays the same.
bool QIM_TrimData::Reverse() { return AllLoops(&QIM_TrimLoop::Reverse); }

}  // namespace qmr
