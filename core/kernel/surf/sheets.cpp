// Sheet bodies on a surface.
#include <algorithm>

#include "core/frame/tracker.h"
#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "qk/derived_geom.h"

namespace qmr::ToQKApi::Surf {
namespace {

// One infinite end out of four is enough. The code can be dropped because a failed ask gives
// extendable bounds, which count as bounded here.
bool IsUnbounded(Tag surf) {
  int bounds[4];
  AskBoundTokens(surf, &bounds[0], &bounds[2]);
  return std::ranges::count(bounds, QK_bound_infinite) > 0;
}

}  // namespace

int MakeSheetBody(Tag surf, Tag& body) {
  body = kNullTag;
  // Only behaviour from 34.0.5 on refuses an unbounded surface; before that it goes on to its
  // parameter box like the others.
  if (IsUnbounded(surf) && BehaviourVersion() >= Release(34, 0, 5))
    return QMR_ERROR_unsuitable_entity;
  UVBox box;
  if (int code = AskUVBox(surf, box)) return code;
  return MakeSheetBodyInBox(surf, box, body);
}

// All or nothing: the first surface that fails or yields no body has the bodies made so far
// deleted, and `bodies` keeps its old contents. Success replaces them, in the order of `surfs`.
int MakeSheetBodies(std::span<const Tag> surfs, std::vector<Tag>& bodies) {
  std::vector<Tag> made;
  for (Tag surf : surfs) {
    Tag body;
    const int code = MakeSheetBody(surf, body);
    if (code != QK_ERROR_none || body == kNullTag) {
      DeleteEntities(made);
      return code;
    }
    made.push_back(body);
  }
  bodies = std::move(made);
  return QK_ERROR_none;
}

int MakeSheetBodyInBox(Tag surf, const UVBox& box, Tag& body) {
  return AskValue(body, QK_SURF_make_sheet_body, surf, box);
}

int MakeSheetTrimmed(Tag surf, double tolerance, std::span<const Tag> curves,
                     std::span<const Interval> intervals, Tag& body) {
  body = kNullTag;
  // Each curve needs its interval; a shorter list would be read past its end.
  if (intervals.size() < curves.size()) return QK_ERROR_bad_value;
  // The record is made of the kernel's memory, every array zeroed, as the kernel makes its own.
  const int count = Count(curves);
  KernelArray<Tag> spcurves;
  KernelArray<QK_INTERVAL_t> ranges;
  KernelArray<int> loops, sets;
  if (int code = spcurves.Allocate(count)) return code;
  if (int code = ranges.Allocate(count)) return code;
  if (int code = loops.Allocate(count)) return code;
  if (int code = sets.Allocate(count)) return code;
  std::ranges::copy(curves, spcurves.begin());
  // `ranges` has room for one interval per curve, so surplus intervals are cut off before the
  // copy. `loops` and `sets` are not filled: their zeros put every curve in loop 0 of set 0.
  std::ranges::copy(intervals.first(curves.size()), ranges.begin());
  const QKTrimData trim{count, spcurves.data(), ranges.data(), loops.data(), sets.data()};

  QK_SURF_make_sheet_trimmed_o_t options = QK_SURF_make_sheet_trimmed_o_default();
  options.check_loops = options.check_self_contact = QK_LOGICAL_false;
  int verdict;
  const int code =
      AskValue(verdict, QK_SURF_make_sheet_trimmed, surf, trim, tolerance, &options, &body);
  // The verdict decides, not the code alone, since the kernel can hand back a body together with a
  // bad verdict.
  if (verdict == QK_trimmed_sheet_ok) return code;
  // The caller is not left holding the tag of the body that failed its check.
  DeleteEntity(std::exchange(body, kNullTag));
  return kFailed;
}

// The verdict is passed on unjudged and the body kept whatever it says, unlike in
// MakeSheetTrimmed, so the caller must look at it.
int MakeSheetTrimmedTracked(Tag surf, const QKTrimData& trim, double tolerance,
                            const QK_SURF_make_sheet_trimmed_o_t& options, Tag& body, int& verdict,
                            FeatureGroupRecords& records) {
  // The tracker has to know the surface and curves before the body is made. Being a set, it takes
  // a curve used twice only once.
  std::set<Tag> geoms = {surf};
  for (Tag curve : ArrayOf(trim.n_spcurves, trim.spcurves)) geoms.insert(curve);
  QMR_Tracker tracker;
  tracker.SetEntities(geoms);

  body = kNullTag;
  const int code =
      AskValue(verdict, QK_SURF_make_sheet_trimmed, surf, trim, tolerance, &options, &body);
  if (code != QK_ERROR_none || body == kNullTag) return code;

  std::set<Tag> products;
  for (Tag geom : geoms) {
    std::vector<Tag> users;
    // Geometry whose users cannot be found is passed over; the rest is still linked and recorded.
    if (AskUserTopols(geom, users) != QK_ERROR_none) continue;
    products.insert(users.begin(), users.end());
    tracker.LinkEntities(geom, users);
  }
  tracker.RecordsForEntities(products, records);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Surf
