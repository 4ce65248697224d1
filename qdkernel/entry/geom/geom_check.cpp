// The geometry check and the searches for discontinuities.
#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/fault/faults.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qk/geom_faults.h"

using namespace qk;

namespace {

// The weakest first.
constexpr std::pair<int, Continuity> kLevels[] = {{QK_continuity_g1, Continuity::kG1},
                                                  {QK_continuity_c1, Continuity::kC1},
                                                  {QK_continuity_c2, Continuity::kC2}};

// One break in smoothness, in the terms of the public interface.
struct Discontinuity {
  double t;
  // The weakest level broken, as a QK_continuity_ token.
  int level;
  // Stays 0 for a curve; the surface search fills in a QK_direction_ token.
  int direction = 0;
};

// What `find` gives for the level, each with the weakest level that it breaks; if there is a
// `part`, those strictly inside it, moved into its period.
std::vector<Discontinuity> Graded(int level, const ParameterRange& range,
                                  std::optional<Interval> part,
                                  FunctionRef<std::vector<double>(Continuity)> find) {
  // The position in kLevels matters as well as the match, since the loop below walks back from it
  // to weaker levels.
  const auto asked = std::ranges::find(kLevels, level, &std::pair<int, Continuity>::first);
  Require(asked != std::end(kLevels), QK_ERROR_bad_option);
  std::vector<Discontinuity> found;
  for (double t : find(asked->second)) found.push_back({t, level});
  // Each pass overwrites the level with a weaker one. If C2 is asked and finds 1, 2 and 3, C1
  // finds 2 and 3, and G1 finds 3, the levels end as C2, C1 and G1. Nothing found at the asked
  // level saves the other searches.
  for (auto weaker = asked; !found.empty() && weaker-- != std::begin(kLevels);) {
    const std::vector<double> worse = find(weaker->second);
    for (Discontinuity& one : found) {
      // Needs the search to return its parameters in ascending order, and a break to have exactly
      // the same value at each level. One that differs in the last bit would keep its stronger
      // level.
      if (std::ranges::binary_search(worse, one.t)) one.level = weaker->first;
    }
  }
  if (!part) return found;
  // Must come before the test against the part. With a period of 1 and a part from 0.8 to 1.2, a
  // break at 0.1 moves to 1.1 and is kept; unmoved, it would be dropped.
  for (Discontinuity& one : found) one.t = range.Near(one.t, part->mid());
  std::erase_if(found, [&](const Discontinuity& one) {
    // The negative tolerance shrinks the part, so a break at either end does not count as inside.
    return !part->Contains(one.t, -kParameterResolution);
  });
  // Moving by periods can upset the order: 0.1 and 0.9 become 1.1 and 0.9 in the example above.
  std::ranges::sort(found, {}, &Discontinuity::t);
  return found;
}

QK_check_fault_t RecordOf(const GeometryFault& fault, Tag checked) {
  // Depends on the close-knot states having consecutive values, with no other state between the
  // first and the last.
  const bool close_knots =
      fault.state >= QK_check_close_knots && fault.state <= QK_check_close_knots_v;
  if (!close_knots) return {fault.state, checked, kNullTag, ToApi(fault.position)};
  // The entity that holds the faulty geometry comes first here and the checked one second, while
  // other faults put the checked one first. These states must come with a culprit, since it is
  // dereferenced.
  return {fault.state, ShapeEntity::Holding(*fault.culprit).tag(), checked, ToApi(fault.position)};
}

}  // namespace

QK_ERROR_code_t QK_GEOM_check(QK_GEOM_t geom, const QK_GEOM_check_o_t* options, int* n_faults,
                              QK_check_fault_t** faults) {
  return Entry(__func__, [&] {
    const QK_GEOM_check_o_t o = OptionsOr(options, QK_GEOM_check_o_default());
    std::vector<QK_check_fault_t> records;
    // Arg still refuses a dead tag or a wrong class. Geometry that is not a shape, or a check that
    // is turned off, succeeds with a count of 0 and a null array.
    if (ShapeEntity::Accepts(Arg<GeomEntity>(geom).kind()) && o.geom != QK_check_geom_no) {
      // Any choice other than basic gets the full look at the shape.
      const Scrutiny scrutiny = o.geom == QK_check_geom_basic ? Scrutiny::kData : Scrutiny::kShape;
      for (const GeometryFault& fault : FaultsAndKinksOf(*ShapeEntity(geom).geometry(), scrutiny)) {
        if (fault.is_detail() && o.states != QK_check_states_detailed) continue;
        // The first fault is kept whatever the limit, so a max_faults of 0 still tells bad
        // geometry from good. A limit of 3 keeps the first three, and details skipped above do not
        // use it up.
        if (records.empty() || std::ssize(records) < o.max_faults)
          records.push_back(RecordOf(fault, geom));
      }
    }
    HandBack(records, n_faults, faults);
  });
}

QK_ERROR_code_t QK_BCURVE_find_g1_discontinuity(QK_BCURVE_t bcurve, int* n_parameters,
                                                double** parameters) {
  return Entry(__func__, [&] {
    HandBack(FindDiscontinuities(ValueArg<BCurve>(bcurve), Continuity::kG1), n_parameters,
             parameters);
  });
}

QK_ERROR_code_t QK_BSURF_find_g1_discontinuity(QK_BSURF_t bsurf, int* n_u, double** u, int* n_v,
                                               double** v) {
  return Entry(__func__, [&] {
    // Both counts are tested before the u results are written, or a null n_v would fail the call
    // with half of its outputs changed.
    RequirePointers(n_u, n_v);
    const BSurface& surface = ValueArg<BSurface>(bsurf);
    HandBack(FindDiscontinuities(surface, kU, Continuity::kG1), n_u, u);
    HandBack(FindDiscontinuities(surface, kV, Continuity::kG1), n_v, v);
  });
}

QK_ERROR_code_t QK_CURVE_find_discontinuity(QK_CURVE_t curve,
                                            const QK_CURVE_find_discontinuity_o_t* options,
                                            int* n_parameters, double** parameters, int** levels) {
  return Entry(__func__, [&] {
    // Null options mean the defaults.
    const auto o = OptionsOr(options, QK_CURVE_find_discontinuity_o_default());
    const Curve& value = CurveArg(curve);
    const std::vector<Discontinuity> found = Graded(
        o.level, value.range(), o.have_interval ? std::optional(FromApi(o.interval)) : std::nullopt,
        [&](Continuity level) { return FindDiscontinuities(value, level); });
    HandBack(found | std::views::transform(&Discontinuity::t), n_parameters, parameters);
    // Both arrays are read from the same list, so entry i of the levels belongs to entry i of the
    // parameters.
    HandBackParallel(found | std::views::transform(&Discontinuity::level), levels);
  });
}

QK_ERROR_code_t QK_SURF_find_discontinuity(QK_SURF_t surf,
                                           const QK_SURF_find_discontinuity_o_t* options,
                                           int* n_parameters, double** parameters, int** directions,
                                           int** levels) {
  return Entry(__func__, [&] {
    const auto o = OptionsOr(options, QK_SURF_find_discontinuity_o_default());
    const Surface& surface = SurfaceArg(surf);
    std::vector<Discontinuity> found;
    // Results for u come before those for v and are not merged by parameter. Breaks at u 1 and 4
    // and at v 2 give 1, 4, 2, and the directions array tells them apart.
    for (int d : {kU, kV}) {
      // Each direction is held to its own side of the box, so a break in u is judged by the u
      // limits alone.
      const auto part = o.have_uvbox ? std::optional(FromApi(o.uvbox)[d]) : std::nullopt;
      const auto find = [&](Continuity level) { return FindDiscontinuities(surface, d, level); };
      for (const Discontinuity& one : Graded(o.level, surface.range(d), part, find)) {
        found.push_back({one.t, one.level, d == kU ? QK_direction_u : QK_direction_v});
      }
    }
    HandBack(found | std::views::transform(&Discontinuity::t), n_parameters, parameters);
    HandBackParallel(found | std::views::transform(&Discontinuity::direction), directions);
    HandBackParallel(found | std::views::transform(&Discontinuity::level), levels);
  });
}
