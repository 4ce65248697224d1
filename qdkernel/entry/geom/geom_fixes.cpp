// Finding and mending degeneracies and self-intersections.
#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/geom/fault/curve_repair.h"
#include "qdkernel/geom/fault/degeneracy.h"
#include "qdkernel/geom/fault/self_intersection.h"
#include "qdkernel/geom/fault/surface_repair.h"
#include "qk/geom_faults.h"

using namespace qk;

namespace {

template <class T>
void ReleaseCounted(int& count, T*& array) {
  Release(array);
  count = 0;
}

// Each curve gets its own new entity, in the order of the input. With an empty list no entity is
// made, which is how a failed self-intersection fix reaches the caller as an empty array.
void HandBackNewCurves(const std::vector<CurvePtr>& curves, int* count, QK_CURVE_t** tags) {
  std::vector<CurveEntity> entities;
  for (const CurvePtr& curve : curves) entities.push_back(CurveEntity::Create(curve));
  HandBack(entities, count, tags);
}

// Both surface fixes take their argument through this check, so a mesh is refused before any
// mending starts. The finding calls use SurfaceArg directly and don't apply it.
const Surface& MendableArg(Tag tag) {
  const Surface& surface = SurfaceArg(tag);
  Require(surface.kind() != QK_CLASS_mesh, QK_ERROR_not_for_meshes, tag);
  return surface;
}

// Creating the entity is a side effect, so call this once for each surface that is really handed
// back.
QK_SURF_fixed_t NewFixedSurface(const MendedSurface& mended) {
  return {SurfaceEntity::Create(mended.surface).tag(), QK_fix_surf_usable, mended.deviation};
}

// Folds the two accepted methods into a flag: true for may_split, false for reshape. Any other
// value is an error and doesn't fall through to false.
bool MaySplitArg(int method) {
  Require(method == QK_fix_may_split || method == QK_fix_reshape, QK_ERROR_bad_option);
  return method == QK_fix_may_split;
}

}  // namespace

QK_ERROR_code_t QK_CURVE_find_degens(QK_CURVE_t curve, const QK_CURVE_find_degens_o_t*,
                                     QK_CURVE_degens_t* degens) {
  return Entry(__func__, [&] {
    std::vector<QK_CURVE_degen_t> records;
    for (const auto& [part, position] : FindDegeneracies(CurveArg(curve))) {
      // The parameter handed back is the middle of the degenerate part: a part from 2 to 4 gives
      // 3. QK_CURVE_fix_degens later reads that one value from the record and ignores the interval
      // and the position.
      records.push_back({ToApi(position), part.mid(), ToApi(part)});
    }
    HandBack(records, &Pointee(degens).n_degens, &Pointee(degens).degens);
  });
}

QK_ERROR_code_t QK_CURVE_degens_f(QK_CURVE_degens_t* degens) {
  return Entry(__func__, [&] { ReleaseCounted(Pointee(degens).n_degens, Pointee(degens).degens); });
}

QK_ERROR_code_t QK_CURVE_find_self_int(QK_CURVE_t curve, const QK_CURVE_find_self_int_o_t*,
                                       QK_CURVE_self_ints_t* self_ints) {
  return Entry(__func__, [&] {
    // Resolved ahead of the search, because the loop below allocates a block for each record and a
    // rejected output pointer should be noticed before any of them exists.
    QK_CURVE_self_ints_t& out = Pointee(self_ints);
    std::vector<QK_CURVE_self_int_t> records;
    for (const auto& [loop, position] : FindSelfContacts(CurveArg(curve))) {
      // A curve contact is described by one interval, its loop, so the pair count is fixed at 1.
      // The interval sits in a block of its own, which QK_CURVE_self_ints_f frees record by
      // record.
      records.push_back({ToApi(position), 1, ArrayForCaller<QK_INTERVAL_t>(std::array{loop})});
    }
    HandBack(records, &out.n_self_ints, &out.self_ints);
  });
}

QK_ERROR_code_t QK_CURVE_self_ints_f(QK_CURVE_self_ints_t* self_ints) {
  return Entry(__func__, [&] {
    // The binding refers to the caller's own members, so releasing through these names changes the
    // caller's structure. It depends on the structure having just these two members, the count
    // first.
    auto& [count, records] = Pointee(self_ints);
    // The inner blocks go first: their addresses are stored in the records, and releasing the
    // record array beforehand would lose them.
    for (const QK_CURVE_self_int_t& record : ArrayArg(count, records)) FreeBlock(record.pairs);
    ReleaseCounted(count, records);
  });
}

QK_ERROR_code_t QK_SURF_find_degens(QK_SURF_t surf, const QK_SURF_find_degens_o_t*,
                                    QK_SURF_degens_t* degens) {
  return Entry(__func__, [&] {
    std::vector<QK_SURF_degen_t> records;
    for (const auto& [part, position] : FindDegeneracies(SurfaceArg(surf))) {
      // Unlike the curve record, this one has no single parameter, just the position and the uv
      // box of the degenerate part.
      records.push_back({ToApi(position), ToApi(part)});
    }
    HandBack(records, &Pointee(degens).n_degens, &Pointee(degens).degens);
  });
}

QK_ERROR_code_t QK_SURF_degens_f(QK_SURF_degens_t* degens) {
  return Entry(__func__, [&] { ReleaseCounted(Pointee(degens).n_degens, Pointee(degens).degens); });
}

QK_ERROR_code_t QK_SURF_find_self_int(QK_SURF_t surf, const QK_SURF_find_self_int_o_t*,
                                      QK_SURF_self_ints_t* self_ints) {
  return Entry(__func__, [&] {
    QK_SURF_self_ints_t& out = Pointee(self_ints);
    std::vector<QK_SURF_self_int_t> records;
    for (const auto& [regions, position] : FindSelfContacts(SurfaceArg(surf))) {
      // A surface contact may involve several regions, so the count comes from the list: two
      // regions give a count of 2 and a block of two boxes. That block belongs to the record and
      // is freed in QK_SURF_self_ints_f.
      records.push_back(
          {ToApi(position), static_cast<int>(regions.size()), ArrayForCaller<QK_UVBOX_t>(regions)});
    }
    HandBack(records, &out.n_self_ints, &out.self_ints);
  });
}

QK_ERROR_code_t QK_SURF_self_ints_f(QK_SURF_self_ints_t* self_ints) {
  return Entry(__func__, [&] {
    auto& [count, records] = Pointee(self_ints);
    // Same order as for curves: the boxes of each record are freed while the record array can
    // still be read.
    for (const QK_SURF_self_int_t& record : ArrayArg(count, records)) FreeBlock(record.uvboxes);
    ReleaseCounted(count, records);
  });
}

QK_ERROR_code_t QK_CURVE_fix_degens(QK_CURVE_t curve, const QK_CURVE_degens_t* degens,
                                    const QK_CURVE_fix_degens_o_t* options,
                                    QK_CURVE_fix_degens_r_t* result) {
  return Entry(__func__, [&] {
    // Both pointers are checked before the first use of degens, which is read long before result
    // is written.
    RequirePointers(degens, result);
    const double tolerance =
        PositiveArg(OptionsOr(options, QK_CURVE_fix_degens_o_default()).tolerance);
    std::vector<double> places;
    // Just the parameter of each record counts, so records put together by hand need no valid
    // interval or position for this call.
    for (const auto& record : ArrayArg(degens->n_degens, degens->degens))
      places.push_back(FromApi(record.t));
    const std::vector<CurvePtr> curves = WithoutDegeneracies(CurveArg(curve), places, tolerance);
    // An empty list means that the mending failed, and here that is an error. The
    // self-intersection fix below reports the same outcome through its status instead. Testing
    // before the hand-back means that no entity is created on failure.
    Require(!curves.empty(), QK_ERROR_tolerance_not_met, curve);
    HandBackNewCurves(curves, &result->n_curves, &result->curves);
  });
}

QK_ERROR_code_t QK_CURVE_fix_degens_r_f(QK_CURVE_fix_degens_r_t* result) {
  return Entry(__func__, [&] { ReleaseCounted(Pointee(result).n_curves, Pointee(result).curves); });
}

QK_ERROR_code_t QK_CURVE_fix_self_int(QK_CURVE_t curve, const QK_CURVE_self_ints_t* self_ints,
                                      const QK_CURVE_fix_self_int_o_t* options,
                                      QK_CURVE_fix_self_int_r_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(self_ints, result);
    const auto o = OptionsOr(options, QK_CURVE_fix_self_int_o_default());
    const Curve& value = CurveArg(curve);
    std::vector<Interval> loops;
    // Records and their pairs are flattened into one list: a record with two pairs and another
    // with one give three loops. Each pair is checked against the range of this curve, so records
    // found on a different curve may be refused.
    for (const auto& record : ArrayArg(self_ints->n_self_ints, self_ints->self_ints)) {
      for (const QK_INTERVAL_t& pair : ArrayArg(record.n_pairs, record.pairs)) {
        loops.push_back(IntervalArg(value.range(), pair));
      }
    }
    // MaySplitArg must stay to the left of the operator. It also validates the method, and with
    // `extended` first a true value would skip that check and let a bad method through.
    const std::vector<CurvePtr> curves =
        WithoutLoops(value, loops, PositiveArg(o.tolerance), MaySplitArg(o.method) || o.extended);
    HandBackNewCurves(curves, &result->n_curves, &result->curves);
    // Failure is no error here: the call succeeds with no curves, and these two fields tell the
    // caller what happened.
    result->status = curves.empty() ? QK_fix_failed : QK_fix_succeeded;
    result->completeness = curves.empty() ? QK_fix_some_remain : QK_fix_all_removed;
  });
}

QK_ERROR_code_t QK_CURVE_fix_self_int_r_f(QK_CURVE_fix_self_int_r_t* result) {
  return Entry(__func__, [&] { ReleaseCounted(Pointee(result).n_curves, Pointee(result).curves); });
}

QK_ERROR_code_t QK_SURF_fix_degens(QK_SURF_t surf, const QK_SURF_degens_t* degens,
                                   const QK_SURF_fix_degens_o_t* options, QK_SURF_fixed_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(degens, result);
    const double tolerance =
        PositiveArg(OptionsOr(options, QK_SURF_fix_degens_o_default()).tolerance);
    std::vector<SurfaceFlaw> flaws;
    for (const QK_SURF_degen_t& record : ArrayArg(degens->n_degens, degens->degens)) {
      // A degenerate part becomes a flaw with exactly one region, whereas a self-intersection can
      // give a flaw with several.
      flaws.push_back({{FromApi(record.uvbox)}, FromApi(record.position)});
    }
    // An empty optional is a regular outcome: the caller then gets a null tag marked unusable, and
    // no entity is created.
    const std::optional<MendedSurface> mended = WithoutFlaws(MendableArg(surf), flaws, tolerance);
    *result = mended ? NewFixedSurface(*mended) : QK_SURF_fixed_t{kNullTag, QK_fix_surf_unusable};
  });
}

QK_ERROR_code_t QK_SURF_fix_self_int(QK_SURF_t surf, const QK_SURF_self_ints_t* self_ints,
                                     const QK_SURF_fix_self_int_o_t* options,
                                     QK_SURF_fix_self_int_r_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(self_ints, result);
    const auto o = OptionsOr(options, QK_SURF_fix_self_int_o_default());
    const Surface& surface = MendableArg(surf);
    // Worked out before any mending, so a bad method is refused even when the surface can be
    // mended whole and the flag is not needed.
    const bool may_split = MaySplitArg(o.method);
    std::vector<SurfaceFlaw> flaws;
    for (const auto& record : ArrayArg(self_ints->n_self_ints, self_ints->self_ints)) {
      // The reference holds just for this pass of the loop. Adding the next flaw may move the
      // vector's contents, so don't keep it any longer.
      SurfaceFlaw& flaw = flaws.emplace_back(SurfaceFlaw{{}, FromApi(record.position)});
      for (const auto& box : ArrayArg(record.n_uvboxes, record.uvboxes))
        flaw.regions.push_back(FromApi(box));
    }
    std::vector<MendedSurface> mended;
    // A single mended surface is tried first, whatever the method. PositiveArg is applied here,
    // and the split below relies on it when it uses the same tolerance unchecked.
    if (const auto whole = WithoutFlaws(surface, flaws, PositiveArg(o.tolerance)))
      mended = {*whole};
    // Splitting is the fallback, reached when the whole surface could not be mended and the method
    // permits several patches. With reshape the list stays empty and the status becomes failed.
    if (mended.empty() && may_split) mended = SplitIntoSoundPatches(surface, flaws, o.tolerance);
    std::vector<QK_SURF_fixed_t> records;
    for (const MendedSurface& patch : mended) records.push_back(NewFixedSurface(patch));
    HandBack(records, &result->n_surfs, &result->surfs);
    result->status = mended.empty() ? QK_fix_failed : QK_fix_succeeded;
  });
}

QK_ERROR_code_t QK_SURF_fix_self_int_r_f(QK_SURF_fix_self_int_r_t* result) {
  return Entry(__func__, [&] { ReleaseCounted(Pointee(result).n_surfs, Pointee(result).surfs); });
}
