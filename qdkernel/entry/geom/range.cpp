/*
 * Measures distances between two geometries or from positions to geometry, lists local minima and
 * tests coincidence. Each entity argument becomes a Target, which resolves the tag once to a
 * point, curve or surface and keeps the bound, if any, that restricts the search.
 * Target::NearestTo handles a position and Between handles a pair, while RangeLimits turns the
 * resulting distance into a status and decides whether the record is written. An infinite distance
 * stands for nothing found and passes through the same path as a real one.
 */
#include "qk/range.h"

#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/entry/geom/range_limits.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/nearest.h"

using namespace qk;

namespace {

// One side of a range call: a point, or a curve or surface with the part of it that counts.
class Target {
 public:
  explicit Target(Tag tag, const QK_range_bound_t& bound = QK_range_bound_default()) : tag_(tag) {
    const QK_CLASS_t kind = store.Get(Arg<GeomEntity>(tag).tag()).kind;
    if (IsCurveClass(kind)) curve_ = &CurveArg(tag);
    if (IsSurfaceClass(kind)) surface_ = &SurfaceArg(tag);
    // Without a bound the optional members stay empty and the whole geometry counts. A bound given
    // for a point is ignored, whatever its class.
    if (!bound.have_bound || is_point()) return;
    Require(bound.bound_class == (curve_ ? QK_CLASS_interval : QK_CLASS_uvbox),
            QK_ERROR_bad_option);
    if (surface_) {
      box_ = UvBoxArg(*surface_, bound.bound.uvbox);
      return;
    }
    const auto [low, high] = FromApi(bound.bound.interval);
    // The bound is checked against the untrimmed curve, so on a trimmed curve it may reach past
    // the trimmed ends as long as the underlying curve has those parameters.
    const ParameterRange& range = Untrimmed(*curve_).range();
    // Equal ends are accepted and restrict the search to a single parameter.
    Require(low <= high, QK_ERROR_bad_value);
    interval_ = {ParameterArg(range, low), ParameterArg(range, high)};
  }

  bool is_point() const { return !curve_ && !surface_; }
  Vec3 position() const { return PointEntity(tag_).position(); }
  const Curve* curve() const { return curve_; }
  const Surface* surface() const { return surface_; }
  // Call this on a curve target only: the fallback is evaluated even when a bound is set, so
  // curve_ must not be null. The same holds for box() and surface_.
  Interval interval() const { return interval_.value_or(curve_->interval()); }
  UvBox box() const { return box_.value_or(surface_->uv_box()); }

  // A curve passes its parameter as u with 0 for v, and a point leaves both at 0.
  QK_range_end_t End(const Vec3& position, Vec2 parameters = {}) const {
    return {tag_, kNullTag, ToApi(position), {parameters.u, parameters.v}};
  }

  // The distance is infinite where the search could stop at `reach`.
  QK_range_1_r_t NearestTo(const Vec3& point, double reach = kInfinity) const {
    if (is_point()) return {Distance(position(), point), End(position())};
    // A bounded search ignores `reach` and gives the true distance. The limits are applied to it
    // afterwards, so the status still comes out right.
    if (interval_) return Record(Nearest(*curve_, point, *interval_));
    if (box_) return Record(Nearest(*surface_, point, *box_));
    return curve_ ? Search(*curve_, point, reach) : Search(*surface_, point, reach);
  }

  QK_range_1_r_t NearestTo(const Vec3& point, const QK_range_guess_t* guess, double reach) const {
    // A guess is used just when it holds parameters and the target has any. The search from a
    // guess considers neither `reach` nor a bound, and the calls that pass guesses make their
    // targets without bounds.
    if (!guess || guess->form != QK_range_guess_params || is_point())
      return NearestTo(point, reach);
    const double first = FromApi(guess->parameters[0]);
    if (curve_) return Record(NearestFrom(*curve_, point, first));
    return Record(NearestFrom(*surface_, point, {first, FromApi(guess->parameters[1])}));
  }

  std::vector<QK_range_1_r_t> LocalMinima(const Vec3& point) const {
    // A point has exactly one minimum, itself.
    if (is_point()) return {NearestTo(point)};
    std::vector<QK_range_1_r_t> records;
    // Generic because the curve and surface searches return different point types, and the
    // overloads of Record tell them apart.
    const auto add = [&](const auto& minima) {
      for (const auto& minimum : minima) records.push_back(Record(minimum));
    };
    curve_ ? add(LocalNearest(*curve_, point, interval())) : add(LocalNearest(*surface_, point));
    return records;
  }

 private:
  QK_range_1_r_t Record(const CurvePoint& found) const {
    return {found.distance, End(found.position, {found.t, 0})};
  }
  QK_range_1_r_t Record(const SurfacePoint& found) const {
    return {found.distance, End(found.position, found.uv)};
  }

  template <class Value>
  QK_range_1_r_t Search(const Value& value, const Vec3& point, double reach) const {
    // An unlimited search must give a point, so the plain one is used. A limited one may come back
    // empty, which becomes an infinite distance. With an upper limit of 5, StatusOf reads that as
    // above_upper.
    if (reach == kInfinity) return Record(Nearest(value, point));
    const auto found = NearestWithin(value, point, reach);
    return found ? Record(*found) : QK_range_1_r_t{kInfinity};
  }

  Tag tag_;
  // At most one of these two is set, and both null marks a point, which is what is_point() tests.
  const Curve* curve_ = nullptr;
  const Surface* surface_ = nullptr;
  // Set just for a curve with a bound, as box_ is for a surface with one.
  std::optional<Interval> interval_;
  std::optional<UvBox> box_;
};

QK_range_2_r_t Between(const Target& a, const Target& b) {
  // A point on the first side works against any kind of second side, including another point.
  if (a.is_point()) {
    const QK_range_1_r_t found = b.NearestTo(a.position());
    return {found.distance, {a.End(a.position()), found.end}};
  }
  if (a.curve() && b.curve()) {
    const CurvePair pair = Nearest(*a.curve(), a.interval(), *b.curve(), b.interval());
    return {pair.distance,
            {a.End(pair.position[0], {pair.t[0], 0}), b.End(pair.position[1], {pair.t[1], 0})}};
  }
  if (a.curve() && b.surface()) {
    const auto [on_a, on_b] = Nearest(*a.curve(), a.interval(), *b.surface(), b.box());
    return {on_b.distance, {a.End(on_a.position, {on_a.t, 0}), b.End(on_b.position, on_b.uv)}};
  }
  // What remains is a curve with a point, or a surface with something. Two surfaces are refused
  // here. The other pairs are swapped and then match one of the cases above, so the recursion goes
  // one level deep.
  Require(!b.surface(), QK_ERROR_unsupported);
  const QK_range_2_r_t swapped = Between(b, a);
  // The ends are swapped back, so that the first one belongs to the first argument again.
  return {swapped.distance, {swapped.ends[1], swapped.ends[0]}};
}

}  // namespace

QK_ERROR_code_t QK_GEOM_range(QK_GEOM_t geom_1, QK_GEOM_t geom_2, const QK_GEOM_range_o_t* options,
                              int* status, QK_range_2_r_t* range) {
  return Entry(__func__, [&] {
    const QK_GEOM_range_o_t o = OptionsOr(options, QK_GEOM_range_o_default());
    const Target a(geom_1, o.bounds[0]), b(geom_2, o.bounds[1]);
    // The search runs without a reach, and the limits are applied to the finished result. Beyond
    // the upper limit the caller gets a status but no record.
    RangeLimits(o.limits).HandBack(Between(a, b), status, range);
  });
}

QK_ERROR_code_t QK_GEOM_range_vector(QK_GEOM_t geom, QK_VECTOR_t position,
                                     const QK_GEOM_range_vector_o_t* options, int* status,
                                     QK_range_1_r_t* range) {
  return Entry(__func__, [&] {
    const QK_GEOM_range_vector_o_t o = OptionsOr(options, QK_GEOM_range_vector_o_default());
    const RangeLimits limits(o.limits);
    limits.HandBack(Target(geom).NearestTo(FromApi(position), &o.guess, limits.reach()), status,
                    range);
  });
}

QK_ERROR_code_t QK_GEOM_range_vector_many(QK_GEOM_t geom, int n_positions,
                                          const QK_VECTOR_t* positions,
                                          const QK_GEOM_range_vector_many_o_t* options,
                                          int* statuses, QK_range_1_r_t* ranges) {
  return Entry(__func__, [&] {
    const auto o = OptionsOr(options, QK_GEOM_range_vector_many_o_default());
    const Target target(geom);
    const RangeLimits limits(o.limits);
    // Results are gathered first and written at the end, so an abort or error part way leaves the
    // caller's arrays untouched.
    std::vector<QK_range_1_r_t> records;
    for (const Vec3& point : PositionsArg(n_positions, positions)) {
      PollAbort();
      // The number of records so far is the index of the current position, so the caller's guesses
      // need one entry for each position.
      const QK_range_guess_t* guess = o.guesses ? &o.guesses[records.size()] : nullptr;
      records.push_back(target.NearestTo(point, guess, limits.reach()));
    }
    for (const QK_range_1_r_t& record : records) limits.HandBack(record, statuses++, ranges++);
  });
}

QK_ERROR_code_t QK_GEOM_range_array_vector(int n_geoms, const QK_GEOM_t* geoms,
                                           QK_VECTOR_t position,
                                           const QK_GEOM_range_array_vector_o_t* options,
                                           int* status, QK_range_1_r_t* range) {
  return Entry(__func__, [&] {
    Require(n_geoms > 0, QK_ERROR_bad_value);
    const RangeLimits limits(OptionsOr(options, QK_GEOM_range_array_vector_o_default()).limits);
    QK_range_1_r_t best{kInfinity};
    for (Tag geom : ArrayArg(n_geoms, geoms)) {
      // The reach shrinks as better results turn up. With an upper limit of 10 and true distances
      // of 7, 4 and 4, the searches get reaches of 10, 7 and 4.
      const double reach = std::min(best.distance, limits.reach());
      const QK_range_1_r_t found = Target(geom).NearestTo(FromApi(position), reach);
      // Strictly less, so on a tie the earlier geometry in the array wins.
      if (found.distance < best.distance) best = found;
    }
    limits.HandBack(best, status, range);
  });
}

QK_ERROR_code_t QK_GEOM_range_local_vector(QK_GEOM_t geom, QK_VECTOR_t position,
                                           const QK_GEOM_range_local_vector_o_t* options,
                                           int* n_ranges, QK_range_1_r_t** ranges) {
  return Entry(__func__, [&] {
    const RangeLimits limits(OptionsOr(options, QK_GEOM_range_local_vector_o_default()).limits);
    std::vector<QK_range_1_r_t> minima = Target(geom).LocalMinima(FromApi(position));
    // Keeps what lies above the lower limit and up to the upper one. With limits 1 and 5, minima
    // at 1, 3, 5 and 6 leave 3 and 5.
    std::erase_if(minima, [&](const QK_range_1_r_t& minimum) {
      return limits.StatusOf(minimum.distance) != QK_range_found;
    });
    HandBack(minima, n_ranges, ranges);
  });
}

QK_ERROR_code_t QK_GEOM_is_coincident(QK_GEOM_t geom_1, QK_GEOM_t geom_2,
                                      QK_LOGICAL_t* coincident) {
  return Entry(__func__, [&] {
    const Target a(geom_1), b(geom_2);
    if (a.curve() && b.curve()) return HandBack(AreCoincident(*a.curve(), *b.curve()), coincident);
    if (a.surface() && b.surface()) {
      return HandBack(AreCoincident(*a.surface(), *b.surface()), coincident);
    }
    // Both sides must be of the same sort. A curve with a surface, or a point with either, is a
    // wrong class and not merely a negative answer.
    Require(a.is_point() && b.is_point(), QK_ERROR_wrong_class, geom_2);
    HandBack(Distance(a.position(), b.position()) <= kLinearResolution, coincident);
  });
}
