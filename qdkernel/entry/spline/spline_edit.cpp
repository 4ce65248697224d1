/*
 * Edits spline curves and surfaces in place: the entity keeps its tag while its value is
 * exchanged. Most edits read the current data, compute new data from it and pass that to Replace,
 * which checks it before storing it, so an edit that fails on the way leaves the old shape as it
 * was. Surface edits in one direction mostly reuse the curve algorithms by applying them to the
 * rows through MapRows. Joining differs in that it creates a new curve, and QK_SURF_extend stores
 * its result itself because it also has to clean up dependents.
 */
#include "qk/spline_edit.h"

#include "qdkernel/entry/spline/arguments.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/spline/degree.h"
#include "qdkernel/geom/spline/extend.h"
#include "qdkernel/geom/spline/join.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/geom/spline/rows.h"
#include "qdkernel/topol/attachment.h"

using namespace qk;

namespace {

// The check comes before SetValue, so malformed data never reaches the entity. Treat references
// obtained from BCurveArg as stale after this call, since the value they came from has been
// exchanged.
void Replace(Tag bcurve, BCurveData data) {
  Require(data.IsWellFormed(), QK_ERROR_no_geometry_made, bcurve);
  ShapeEntity(bcurve).SetValue(std::make_shared<BCurve>(std::move(data)));
}

void Replace(Tag bsurf, BSurfaceData data) {
  Require(data.IsWellFormed(), QK_ERROR_no_geometry_made, bsurf);
  ShapeEntity(bsurf).SetValue(std::make_shared<BSurface>(std::move(data)));
}

// An empty `data` means that the algorithm couldn't stay within the tolerance. The entity then
// keeps its value.
template <class Data>
void ReplaceIfWithinTolerance(Tag geom, std::optional<Data> data) {
  Require(data.has_value(), QK_ERROR_tolerance_not_met, geom);
  Replace(geom, std::move(*data));
}

// The inner knot that `t` names, or else `t`.
double Snapped(const KnotVector& knots, double t) {
  for (const double knot : knots.InnerBreaks()) {
    // Returns the stored value itself, because knots are later looked up by exact equality and a
    // nearly equal one would not be found.
    if (std::abs(knot - t) <= kParameterResolution) return knot;
  }
  return t;
}

// Checks a knot that is to be inserted and returns the value to use, snapped to an existing knot
// if one is near enough.
double NewKnotArg(const KnotVector& knots, double knot) {
  // The negative margin shrinks the interval, so the ends and anything within the resolution of
  // them are refused.
  Require(knots.interval().Contains(FromApi(knot), -kParameterResolution), QK_ERROR_bad_parameter);
  knot = Snapped(knots, knot);
  // After the insertion the multiplicity is at most the degree, which keeps the curve connected.
  // In a cubic, a knot that occurs twice can take one more, while one that occurs three times is
  // refused.
  Require(knots.Multiplicity(knot) < knots.degree, QK_ERROR_bad_knots);
  return knot;
}

void AddKnot(Tag bsurf, int direction, double knot) {
  const BSurfaceData& data = BSurfaceArg(bsurf);
  // Worked out once from the shared knots, so that every row gets the same knot and the rows still
  // fit together.
  const double t = NewKnotArg(data.knots[direction], knot);
  Replace(bsurf, MapRows(data, direction, [&](const BCurveData& row) { return WithKnot(row, t); }));
}

// `sign` is +1 to raise and -1 to lower. From degree 3, an amount of 2 gives 5 or 1, and lowering
// by 3 gives 0, which is refused. An amount of 0 is allowed and keeps the degree.
int DegreeArg(const KnotVector& knots, int amount, int sign) {
  Require(amount >= 0 && amount <= kMaxDegree, QK_ERROR_bad_value);
  const int degree = knots.degree + sign * amount;
  Require(degree >= 1 && degree <= kMaxDegree, QK_ERROR_bad_value);
  return degree;
}

template <class Options>
double ToleranceOrResolution(const Options* options) {
  // Missing options and a tolerance of 0 both mean the linear resolution.
  return options && ToleranceArg(options->tolerance) > 0 ? options->tolerance : kLinearResolution;
}

Extension ShapeArg(int token) {
  Require(token == QK_extension_linear || token == QK_extension_smooth, QK_ERROR_bad_option);
  return token == QK_extension_linear ? Extension::kLinear : Extension::kSmooth;
}

// `length` is that of the curve before either end moved.
std::optional<BCurveData> ExtendedAt(const BCurveData& curve, bool high_end,
                                     const QK_BCURVE_extension_t& extension, double length) {
  const double amount = FromApi(extension.amount);
  // Comes first so that an end that isn't to move is accepted on closed curves too, whatever its
  // shape and measure say.
  if (amount == 0) return curve;
  if (curve.knots.closed || curve.knots.periodic) return std::nullopt;
  const Extension shape = ShapeArg(extension.shape);
  if (extension.measure == QK_BCURVE_extend_by_distance)
    return ExtendedBy(curve, high_end, amount, shape);
  if (extension.measure == QK_BCURVE_extend_by_ratio) {
    // Uses the original length at both ends: with a length of 10 and a ratio of 0.5 each end grows
    // by 5, though the curve is already 15 long when the second end is handled.
    return ExtendedBy(curve, high_end, amount * length, shape);
  }
  Require(extension.measure == QK_BCURVE_extend_by_parameter, QK_ERROR_bad_option);
  Interval range = curve.knots.interval();
  // Moves the chosen end of `range` and keeps its new value. For a range of 0 to 1 and an amount
  // of 0.25, the high end becomes 1.25 or the low end -0.25.
  const double end = high_end ? range.high += amount : range.low -= amount;
  if (amount > 0) return ExtendedTo(curve, end, shape);
  // A negative amount shortens the curve: -0.25 at the high end of 0 to 1 cuts it to 0 to 0.75. If
  // nothing usable is left, or the ends have crossed, there is no result.
  return range.length() > kParameterResolution ? std::optional(Cut(curve, range)) : std::nullopt;
}

// What the surface's range should become; sides that cannot move stay.
UvBox WantedBox(const Surface& surface, const QK_SURF_extend_o_t& options) {
  Require(options.measure == QK_SURF_extend_by_ratio, QK_ERROR_bad_option);
  const UvBox amounts{{options.u_low, options.u_high}, {options.v_low, options.v_high}};
  UvBox box = surface.uv_box();
  for (const int d : {kU, kV}) {
    // Surfaces can only grow here, unlike curves, whose amounts may be negative.
    Require(FromApi(amounts[d].low) >= 0 && FromApi(amounts[d].high) >= 0, QK_ERROR_bad_value);
    const ParameterRange& range = surface.range(d);
    // The amount is a share of the original interval, which `box` doesn't alter: 0.5 on both sides
    // of 0 to 4 gives -2 to 6.
    if (range.low == Bound::kExtendable) box[d].low -= amounts[d].low * range.interval.length();
    if (range.high == Bound::kExtendable) box[d].high += amounts[d].high * range.interval.length();
  }
  return box;
}

int Extend(SurfaceEntity entity, const QK_SURF_extend_o_t& options) {
  const Surface& surface = SmoothSurfaceArg(entity.tag());
  const UvBox wanted = WantedBox(surface, options);
  // Also the outcome when amounts were given but none of those sides can be extended.
  if (wanted == surface.uv_box()) return QK_SURF_extend_nothing;
  const SurfacePtr extended = ExtendedTowards(surface, wanted, ShapeArg(options.shape));
  if (!extended) return QK_SURF_extend_failed;
  // The two opposite corners, lowest and highest in u and v, stand for the whole box.
  const bool whole = extended->uv_box().Contains(wanted.At(0, 0), kLinearResolution) &&
                     extended->uv_box().Contains(wanted.At(1, 1), kLinearResolution);
  if (!whole && !options.allow_partial) return QK_SURF_extend_failed;

  // Collected before the value is exchanged, because afterwards the entity no longer refers to
  // what its old value depended on. Those left without a user are released once the new value is
  // in place.
  const std::vector<ShapeEntity> former = entity.dependents();
  entity.SetValue(extended);
  for (const ShapeEntity dependent : former) ReleaseIfUnused(dependent);
  return whole ? QK_SURF_extend_ok : QK_SURF_extend_partial;
}

}  // namespace

QK_ERROR_code_t QK_BCURVE_add_knot(QK_BCURVE_t bcurve, double knot) {
  return Entry(__func__, [&] {
    const BCurveData& data = BCurveArg(bcurve);
    Replace(bcurve, WithKnot(data, NewKnotArg(data.knots, knot)));
  });
}

QK_ERROR_code_t QK_BSURF_add_u_knot(QK_BSURF_t bsurf, double knot) {
  return Entry(__func__, [&] { AddKnot(bsurf, kU, knot); });
}

QK_ERROR_code_t QK_BSURF_add_v_knot(QK_BSURF_t bsurf, double knot) {
  return Entry(__func__, [&] { AddKnot(bsurf, kV, knot); });
}

QK_ERROR_code_t QK_BCURVE_clamp_knots(QK_BCURVE_t bcurve, const QK_BCURVE_clamp_knots_o_t*) {
  return Entry(__func__, [&] { Replace(bcurve, Clamped(BCurveArg(bcurve))); });
}

QK_ERROR_code_t QK_BSURF_clamp_knots(QK_BSURF_t bsurf, const QK_BSURF_clamp_knots_o_t*) {
  return Entry(__func__, [&] {
    // Clamps the rows in u first and then those of that result in v; the surface is replaced once,
    // after both.
    Replace(bsurf, MapRows(MapRows(BSurfaceArg(bsurf), kU, Clamped), kV, Clamped));
  });
}

QK_ERROR_code_t QK_BSURF_remove_knots(QK_BSURF_t bsurf, int direction,
                                      const QK_BSURF_remove_knots_o_t* options, int* n_knots,
                                      double** knots, int** multiplicities) {
  return Entry(__func__, [&] {
    const int d = UvDirectionArg(direction);
    // A clamped copy, so the surface stays untouched until the replacement below, and entirely so
    // if no knot is removed.
    const BSurfaceData data = MapRows(BSurfaceArg(bsurf), d, Clamped);
    const auto wishes = OptionsOr(options, QK_BSURF_remove_knots_o_default());
    KnotVector fewer = data.knots[d];
    std::vector<double> removed;
    std::vector<int> counts;
    for (const double value : ArrayArg(wishes.n_knots, wishes.knots)) {
      const double knot = Snapped(fewer, value);
      const int multiplicity = fewer.Multiplicity(knot);
      // Values that name no inner knot are skipped without an error, and so are the ends. A caller
      // sees this from what is handed back.
      if (multiplicity == 0 || !fewer.interval().Contains(knot, -kParameterResolution)) continue;
      removed.push_back(knot);
      // Removes one occurrence, or as many as it takes to get below the degree: in a cubic,
      // multiplicities 1 and 3 lose one, and 4 loses two.
      counts.push_back(std::max(1, multiplicity - fewer.degree + 1));
      // Equal knots are adjacent in the sorted values, so erasing from the first one removes just
      // this knot. The next value is looked up in the shortened vector.
      const auto first = std::ranges::find(fewer.values, knot);
      fewer.values.erase(first, first + counts.back());
    }
    if (!removed.empty()) {
      // A tolerance of 0 means no limit here, unlike in ToleranceOrResolution.
      const double tolerance = ToleranceArg(wishes.tolerance) > 0 ? wishes.tolerance : kInfinity;
      ReplaceIfWithinTolerance(bsurf, OnFewerKnots(data, d, fewer, tolerance));
    }
    // Both arrays have the same length, which is reported only once, through `n_knots`.
    HandBack(removed, n_knots, knots);
    HandBackParallel(counts, multiplicities);
  });
}

QK_ERROR_code_t QK_BCURVE_raise_degree(QK_BCURVE_t bcurve, int amount,
                                       const QK_BCURVE_raise_degree_o_t*) {
  return Entry(__func__, [&] {
    const BCurveData& data = BCurveArg(bcurve);
    Replace(bcurve, RaisedTo(data, DegreeArg(data.knots, amount, +1)));
  });
}

QK_ERROR_code_t QK_BSURF_raise_degree(QK_BSURF_t bsurf, int direction, int amount,
                                      const QK_BSURF_raise_degree_o_t*) {
  return Entry(__func__, [&] {
    const BSurfaceData& data = BSurfaceArg(bsurf);
    const int d = UvDirectionArg(direction), degree = DegreeArg(data.knots[d], amount, +1);
    Replace(bsurf, MapRows(data, d, [&](const BCurveData& row) { return RaisedTo(row, degree); }));
  });
}

QK_ERROR_code_t QK_BCURVE_lower_degree(QK_BCURVE_t bcurve, int amount,
                                       const QK_BCURVE_lower_degree_o_t* options) {
  return Entry(__func__, [&] {
    const BCurveData& data = BCurveArg(bcurve);
    const int degree = DegreeArg(data.knots, amount, -1);
    // Lowering may change the shape, so it can fail on the tolerance, whereas raising takes none.
    ReplaceIfWithinTolerance(bcurve, LoweredTo(data, degree, ToleranceOrResolution(options)));
  });
}

QK_ERROR_code_t QK_BSURF_lower_degree(QK_BSURF_t bsurf, int direction, int amount,
                                      const QK_BSURF_lower_degree_o_t* options) {
  return Entry(__func__, [&] {
    const BSurfaceData& data = BSurfaceArg(bsurf);
    const int d = UvDirectionArg(direction), degree = DegreeArg(data.knots[d], amount, -1);
    ReplaceIfWithinTolerance(bsurf, LoweredTo(data, d, degree, ToleranceOrResolution(options)));
  });
}

QK_ERROR_code_t QK_BCURVE_join(int n_bcurves, const QK_BCURVE_t* bcurves,
                               const QK_BCURVE_join_o_t* options, QK_BCURVE_t* joined,
                               int* n_joints, double** joints) {
  return Entry(__func__, [&] {
    RequirePointers(joined, n_joints);
    // The pieces are copied, and the curves that were passed in stay as they are.
    std::vector<BCurveData> pieces;
    for (const Tag bcurve : ArrayArg(n_bcurves, bcurves)) pieces.push_back(BCurveArg(bcurve));
    Require(!pieces.empty(), QK_ERROR_bad_value);
    const JoinedCurve result = Join(pieces);
    // The gap is checked before anything is created, so curves that don't meet leave no new entity
    // behind.
    Require(result.gap <= ToleranceOrResolution(options), QK_ERROR_curves_dont_meet);
    HandBack(CreateBCurve(result.data), joined);
    HandBack(result.joints, n_joints, joints);
  });
}

QK_ERROR_code_t QK_BCURVE_extend(QK_BCURVE_t bcurve, const QK_BCURVE_extend_o_t* options,
                                 int* status) {
  return Entry(__func__, [&] {
    RequirePointers(options, status);
    const BCurveData& data = BCurveArg(bcurve);
    // Measured before either end moves, as the ratio measure needs it for both.
    const double length = Length(CurveEntity(bcurve).value(), data.knots.interval());
    std::optional<BCurveData> extended = ExtendedAt(data, false, options->low, length);
    // The high end continues from the result of the low end. Nothing is stored until both have
    // succeeded, so a failure at one end never leaves the curve half extended.
    if (extended) extended = ExtendedAt(*extended, true, options->high, length);
    if (extended) Replace(bcurve, *extended);
    *status = extended ? QK_BCURVE_extend_ok : QK_BCURVE_extend_failed;
  });
}

QK_ERROR_code_t QK_SURF_extend(QK_SURF_t surf, const QK_SURF_extend_o_t* options, int* status) {
  return Entry(__func__, [&] {
    RequirePointers(options, status);
    *status = Extend(Arg<SurfaceEntity>(surf), *options);
  });
}
