/*
 * Intersects curves and surfaces and returns the meetings as parallel lists. The arguments are
 * first cut down to the ranges that the geometry has, and optional boxes become optional values in
 * which nothing means no limit. Both calls that involve a curve turn contacts into lists through
 * Meetings, which also applies the box. The surface call passes its limits to the intersection
 * itself, can then keep only what lies nearest to a position, and makes a curve entity for each
 * branch if the caller wants them.
 */
#include "qk/intersect.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/geom/intersect/contact.h"
#include "qdkernel/geom/intersect/surface_surface.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/topol/geometry_entity.h"

using namespace qk;

namespace {

// The part of the interval that the curve has.
Interval StretchArg(const Curve& curve, const QK_INTERVAL_t& given) {
  const Interval part = FromApi(given);
  Require(!part.empty(), QK_ERROR_bad_value);
  // The low end is kept and the length cut to one period, so no point is covered twice: with
  // period 10, the interval 3 to 18 becomes 3 to 13.
  if (curve.periodic()) return {part.low, std::min(part.high, part.low + curve.period())};
  // An interval that reaches beyond the curve is clipped without an error: 0 to 5 on a curve from
  // 2 to 9 becomes 2 to 5. Only an interval wholly outside is refused.
  Require(part.Overlaps(curve.interval()), QK_ERROR_bad_parameter);
  return part.Intersection(curve.interval());
}

std::optional<Box3> OptionalBox(QK_LOGICAL_t have_box, const QK_BOX_t& given) {
  if (!have_box) return std::nullopt;
  const Box3 box = FromApi(given);
  Require(!box.empty(), QK_ERROR_bad_value);
  return box;
}

std::optional<UvBox> OptionalUvBox(QK_LOGICAL_t have_box, const QK_UVBOX_t& given,
                                   const Surface& surface) {
  // One flag covers the boxes of both surfaces, so a box of zeros is how a caller leaves one of
  // them unlimited.
  if (!have_box || FromApi(given) == UvBox{{0, 0}, {0, 0}}) return std::nullopt;
  UvBox part = FromApi(given);
  for (const int direction : {kU, kV}) {
    const ParameterRange& range = surface.range(direction);
    // A periodic direction is left as given, since the box may lie across the seam there.
    if (!range.periodic) part[direction] = part[direction].Intersection(range.interval);
  }
  Require(!part.empty(), QK_ERROR_bad_value);
  return part;
}

// Contacts as the parallel lists of the interface.
template <class Other>
struct Meetings {
  // The same index in all four lists means the same meeting. The local function add keeps this
  // true by extending all of them or none.
  std::vector<Vec3> positions;
  std::vector<double> ts;
  std::vector<Other> others;
  std::vector<int> types;

  Meetings(const std::vector<Contact<Other>>& contacts, const std::optional<Box3>& box) {
    const auto add = [&](const Touch<Other>& touch, int type) {
      // The ends of an overlap are tested one by one, so a box that cuts through it can leave a
      // start without its end, or the reverse.
      if (box && !box->Contains(touch.point, kLinearResolution)) return;
      positions.push_back(touch.point);
      ts.push_back(touch.t);
      others.push_back(touch.other);
      types.push_back(type);
    };
    for (const Contact<Other>& contact : contacts) {
      // An overlap takes two entries, so the count can exceed the number of contacts: one crossing
      // and one overlap give three.
      if (contact.kind == ContactKind::kOverlap) {
        add(contact.first, QK_intersection_overlap_start);
        add(contact.last, QK_intersection_overlap_end);
      } else {
        add(contact.closest, contact.kind == ContactKind::kTangent ? QK_intersection_tangent
                                                                   : QK_intersection_crossing);
      }
    }
  }
};

// Keeps what is as near to the position as the nearest result, give or take the tie. Distances of
// 2, 2.5 and 4 with a tie of 1 leave the first two.
void KeepNearest(SurfaceIntersection& found, const Vec3& position, double tie) {
  const auto to_point = [&](const Vec3& point) { return Distance(point, position); };
  const auto to_branch = [&](const Branch& branch) {
    // Only the branch's own interval is measured, as the rest of its curve is not part of the
    // intersection.
    return Nearest(*branch.curve, position, branch.interval).distance;
  };
  // Points and branches compete for one least distance, so a near point can remove every branch.
  // If nothing was found it stays infinite, and there is nothing to erase.
  double least = kInfinity;
  for (const Vec3& point : found.points) least = std::min(least, to_point(point));
  for (const Branch& branch : found.branches) least = std::min(least, to_branch(branch));
  std::erase_if(found.points, [&](const Vec3& point) { return to_point(point) > least + tie; });
  std::erase_if(found.branches, [&](const Branch& b) { return to_branch(b) > least + tie; });
}

}  // namespace

QK_ERROR_code_t QK_CURVE_intersect_curve(QK_CURVE_t curve_1, QK_INTERVAL_t interval_1,
                                         QK_CURVE_t curve_2, QK_INTERVAL_t interval_2,
                                         const QK_CURVE_intersect_curve_o_t* options,
                                         int* n_meetings, QK_VECTOR_t** positions, double** ts_1,
                                         double** ts_2, int** types) {
  return Entry(__func__, [&] {
    const Curve& a = Arg<CurveEntity>(curve_1).value();
    const Curve& b = Arg<CurveEntity>(curve_2).value();
    const auto o = OptionsOr(options, QK_CURVE_intersect_curve_o_default());
    const Meetings<double> meetings(
        IntersectCurves(a, StretchArg(a, interval_1), b, StretchArg(b, interval_2)),
        OptionalBox(o.have_box, o.box));
    HandBack(meetings.positions, n_meetings, positions);
    // The lists after the positions have the same length, so they go out without a count of their
    // own.
    HandBackParallel(meetings.ts, ts_1);
    HandBackParallel(meetings.others, ts_2);
    HandBackParallel(meetings.types, types);
  });
}

QK_ERROR_code_t QK_SURF_intersect_curve(QK_SURF_t surface, QK_CURVE_t curve, QK_INTERVAL_t interval,
                                        const QK_SURF_intersect_curve_o_t* options, int* n_meetings,
                                        QK_VECTOR_t** positions, QK_UV_t** uvs, double** ts,
                                        int** types) {
  return Entry(__func__, [&] {
    const Surface& target = Arg<SurfaceEntity>(surface).value();
    const Curve& tool = Arg<CurveEntity>(curve).value();
    const auto o = OptionsOr(options, QK_SURF_intersect_curve_o_default());
    // The curve comes first, so ts holds its parameters and others holds the uv places on the
    // surface.
    const Meetings<Vec2> meetings(IntersectCurveSurface(tool, StretchArg(tool, interval), target),
                                  OptionalBox(o.have_box, o.box));
    HandBack(meetings.positions, n_meetings, positions);
    HandBackParallel(meetings.others, uvs);
    HandBackParallel(meetings.ts, ts);
    HandBackParallel(meetings.types, types);
  });
}

QK_ERROR_code_t QK_SURF_intersect_surf(QK_SURF_t surface_1, QK_SURF_t surface_2,
                                       const QK_SURF_intersect_surf_o_t* options, int* n_points,
                                       QK_VECTOR_t** points, int* n_curves, QK_CURVE_t** curves,
                                       QK_INTERVAL_t** intervals, int** types) {
  return Entry(__func__, [&] {
    const Surface& a = Arg<SurfaceEntity>(surface_1).value();
    const Surface& b = Arg<SurfaceEntity>(surface_2).value();
    const auto o = OptionsOr(options, QK_SURF_intersect_surf_o_default());
    // Both counts are required, and this is tested before any curve entity is created.
    RequirePointers(n_points, n_curves);
    SurfaceIntersection found = IntersectSurfaces(
        a, b,
        {OptionalBox(o.have_box, o.box), OptionalUvBox(o.have_uvboxes, o.uvbox_1, a),
         OptionalUvBox(o.have_uvboxes, o.uvbox_2, b)});
    if (o.have_position) KeepNearest(found, FromApi(o.position), FromApi(o.tolerance));

    std::vector<CurveEntity> made;
    std::vector<Interval> parts;
    std::vector<int> kinds;
    for (const Branch& branch : found.branches) {
      // A caller who asks only for the count could never delete the curves.
      made.push_back(curves ? CurveEntity::Create(branch.curve) : CurveEntity());
      parts.push_back(branch.interval);
      kinds.push_back(branch.tangent ? QK_intersection_tangent : QK_intersection_crossing);
    }
    HandBack(found.points, n_points, points);
    // There is one entry for each branch even when no entities were created, so the count is right
    // in both cases.
    HandBack(made, n_curves, curves);
    HandBackParallel(parts, intervals);
    HandBackParallel(kinds, types);
  });
}
