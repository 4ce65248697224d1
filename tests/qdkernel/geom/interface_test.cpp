// The geometry calls as an application sees them.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "qdkernel.h"

namespace {

using testing::DoubleNear;
using testing::FieldsAre;

constexpr double kPi = std::numbers::pi;
// Origin, axis along z and reference direction along x.
constexpr QK_FRAME_t kFrame{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};

auto IsAt(double x, double y, double z, double within = 1e-12) {
  return FieldsAre(DoubleNear(x, within), DoubleNear(y, within), DoubleNear(z, within));
}

// Form is deduced from the create function alone, since a braced list takes no part in deduction.
// That lets callers write the form as plain braces. The tag is dropped, as just the code is of
// interest.
template <class Form>
QK_ERROR_code_t Try(QK_ERROR_code_t (*create)(const Form*, int*), const Form& form) {
  int tag = 0;
  return create(&form, &tag);
}

template <class Form>
int Make(QK_ERROR_code_t (*create)(const Form*, int*), const Form& form) {
  int tag = 0;
  EXPECT_EQ(create(&form, &tag), 0);
  return tag;
}

// A clamped spline with equal spans, whose form points into this.
struct Spline {
  // The form holds pointers into the vectors of this same object, so a copy would still point at
  // the vectors of the first. Changing an element afterwards shows through the form; growing a
  // vector could leave its pointer dangling.
  Spline(int degree, std::vector<double> coordinates) : vertices(std::move(coordinates)) {
    form.degree = degree;
    form.vertex_dim = 3;
    form.n_vertices = static_cast<int>(vertices.size()) / 3;
    // Counts distinct knots. Six vertices at degree 3 give 4 knots, 0 to 3, with multiplicities 4,
    // 1, 1, 4: ten in total, which is vertices + degree + 1. The range therefore ends at
    // n_vertices - degree.
    form.n_knots = form.n_vertices - degree + 1;
    for (int i = 0; i < form.n_knots; ++i) knots.push_back(i);
    multiplicities.assign(form.n_knots, 1);
    multiplicities.front() = multiplicities.back() = degree + 1;
    // The pointers are taken last, once the vectors have stopped growing.
    form.vertices = vertices.data();
    form.knots = knots.data();
    form.multiplicities = multiplicities.data();
  }

  std::vector<double> vertices, knots;
  std::vector<int> multiplicities;
  QK_BCURVE_sf_t form = QK_BCURVE_sf_default();
};

int MakeSpline(int degree, std::vector<double> coordinates) {
  // The temporary lives until the whole call is over, so the pointers in its form hold while the
  // curve is created.
  return Make(QK_BCURVE_create, Spline(degree, std::move(coordinates)).form);
}

TEST(GeometryCalls, BadInputIsAMildError) {
  const int circle = Make(QK_CIRCLE_create, {kFrame, 1});
  const int line = Make(QK_LINE_create, {{0, 0, 0}, {0, 0, 2}});
  Spline unordered(1, {0, 0, 0, 1, 0, 0, 1, 1, 0}), not_a_number(1, {0, 0, 0, NAN, 0, 0});
  // The knots become 0, 3, 2, and the form sees it because it points at this vector.
  unordered.knots[1] = 3;
  double number;
  QK_VECTOR_t vector;
  QK_BSURF_sf_t bsurf_form;
  // The calls run in order while this array is filled, and the codes are compared afterwards. The
  // torus has radii -2 and 1, whose sum is negative; the torus of the next test, with -0.1 and
  // 0.3, is accepted.
  const std::pair<QK_ERROR_code_t, QK_ERROR_code_t> outcomes[] = {
      {Try(QK_LINE_create, {{0, 0, 0}, {0, 0, 0}}), QK_ERROR_bad_direction},
      {Try(QK_PLANE_create, {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}}}), QK_ERROR_bad_direction},
      {Try(QK_CYL_create, {kFrame, -1}), QK_ERROR_bad_value},
      {Try(QK_SPHERE_create, {kFrame, NAN}), QK_ERROR_bad_value},
      {Try(QK_CONE_create, {kFrame, 0, kPi / 2}), QK_ERROR_bad_value},
      {Try(QK_TORUS_create, {kFrame, -2, 1}), QK_ERROR_bad_value},
      {Try(QK_BCURVE_create, unordered.form), QK_ERROR_bad_knots},
      {Try(QK_BCURVE_create, not_a_number.form), QK_ERROR_bad_value},
      {Try(QK_TRCURVE_create, {circle, {1, 1}}), QK_ERROR_empty_interval},
      {Try(QK_TRANSF_create, {{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}),
       QK_ERROR_bad_value},
      {QK_BSURF_ask(circle, &bsurf_form), QK_ERROR_wrong_class},
      {QK_CURVE_eval(MakeSpline(1, {0, 0, 0, 1, 0, 0}), 5, 0, &vector), QK_ERROR_bad_parameter},
      {QK_CURVE_find_length(circle, {0, 0}, &number, nullptr), QK_ERROR_empty_interval},
      {QK_CURVE_find_length(line, {-2000, 2000}, &number, nullptr), QK_ERROR_bad_parameter},
      {QK_CURVE_find_length(0, {0, 1}, &number, nullptr), QK_ERROR_not_an_entity},
      {QK_CURVE_parameterise_vector(circle, {1, 0, 1e-6}, &number), QK_ERROR_not_on_curve},
  };
  for (const auto& outcome : outcomes)
    EXPECT_EQ(outcome.first, outcome.second) << &outcome - outcomes;
}

TEST(GeometryCalls, FormsComeBackBitForBitHoweverFaulty) {
  const double c = std::cos(0.3), s = std::sin(0.3);
  // The reference direction is about 1e-12 off perpendicular to the axis. The form must come back
  // as given, so tidying the frame on the way in would break the byte comparison.
  const QK_TORUS_sf_t torus{{{1, 2, 3}, {s, 0, c}, {c, 1e-12, -s + 1e-12}}, -0.1, 0.3};
  QK_TORUS_sf_t torus_back;
  ASSERT_EQ(QK_TORUS_ask(Make(QK_TORUS_create, torus), &torus_back), 0);
  EXPECT_EQ(std::memcmp(&torus, &torus_back, sizeof torus), 0);

  Spline spline(2, {0.1, 0.7, 0.3, 0.1, 0.7, 0, 0.9, 0.2, -0.7, 0.3, 0.3, 1.1});
  // Both flags are set although the ends of the spline do not meet. They must come back as they
  // were given, and is_closed must not be inferred from is_periodic.
  spline.form.is_rational = spline.form.is_periodic = QK_LOGICAL_true;
  QK_BCURVE_sf_t back;
  ASSERT_EQ(QK_BCURVE_ask(Make(QK_BCURVE_create, spline.form), &back), 0);
  EXPECT_THAT(spline.vertices,
              testing::ElementsAreArray(back.vertices, back.n_vertices * back.vertex_dim));
  EXPECT_THAT(spline.multiplicities, testing::ElementsAreArray(back.multiplicities, back.n_knots));
  EXPECT_TRUE(back.is_periodic && !back.is_closed);
  // The three arrays are allocated separately for the caller, so each is freed by itself.
  for (void* array : std::initializer_list<void*>{back.vertices, back.knots, back.multiplicities})
    QK_MEMORY_free(array);
}

TEST(GeometryCalls, HandedTangentsSeeBothSidesOfACornerAndThroughAStandstill) {
  const int corner = MakeSpline(1, {0, 0, 0, 2, 0, 0, 2, 3, 0});
  QK_VECTOR_t position, tangent;
  // The corner sits at the knot 1. The left hand sees the leg along x and the right hand the leg
  // along y, both as unit vectors although the legs are 2 and 3 long.
  QK_CURVE_eval_with_tan_handed(corner, 1, 0, QK_hand_left, &position, &tangent);
  EXPECT_THAT(tangent, IsAt(1, 0, 0));
  QK_CURVE_eval_with_tan_handed(corner, 1, 0, QK_hand_right, &position, &tangent);
  EXPECT_THAT(tangent, IsAt(0, 1, 0));

  // Two vertices coincide at the start, so the first derivative is zero there and the second gives
  // the direction. Three coincide at the end, where the third derivative is the first that does
  // not vanish. The range is 0 to 3.
  const int resting = MakeSpline(3, {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0});
  QK_CURVE_eval_with_tangent(resting, 0, 0, &position, &tangent);
  EXPECT_THAT(tangent, IsAt(0, 1, 0));
  QK_CURVE_eval_with_tangent(resting, 3, 0, &position, &tangent);
  EXPECT_THAT(tangent, IsAt(1, 0, 0));
}

TEST(GeometryCalls, LimitsDecideTheStatusOfARange) {
  const int curve = MakeSpline(2, {0, 0, 0, 1, 0, 0, 2, 0, 0});
  const auto status_with = [&](std::optional<double> lower, std::optional<double> upper) {
    QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
    // The upper limit comes before the lower one in this list, each preceded by a flag saying
    // whether it applies. The curve is a straight piece of the x axis, so the true distance is
    // 0.25. Missing a limit shows in the status, while the call still returns 0.
    options.limits = {
        2, true, 1e-9, upper.has_value(), upper.value_or(0), lower.has_value(), lower.value_or(0)};
    int status = 0;
    QK_range_1_r_t range;
    EXPECT_EQ(QK_GEOM_range_vector(curve, {0.5, 0.25, 0}, &options, &status, &range), 0);
    return status;
  };
  EXPECT_EQ(status_with({}, {}), QK_range_found);
  EXPECT_EQ(status_with(0.1, 0.3), QK_range_found);
  EXPECT_EQ(status_with({}, 0.2), QK_range_above_upper);
  EXPECT_EQ(status_with(0.3, {}), QK_range_below_lower);
  // With both limits equal to the distance, the lower one decides.
  EXPECT_EQ(status_with(0.25, 0.25), QK_range_below_lower);
}

TEST(GeometryCalls, RangesBetweenGeometriesHonourBoundsAndTies) {
  // The circle is equally far from the axis all the way round, and the parallel lines are 3 apart
  // everywhere, so many pairs tie and any will do. The centre of the ball is 5 from the line
  // beside it, which leaves 4 after its radius.
  const int circle = Make(QK_CIRCLE_create, {kFrame, 1});
  const int axis = Make(QK_LINE_create, {{0, 0, 5}, {0, 0, 1}});
  const int beside = Make(QK_LINE_create, {{3, 0, 0}, {0, 0, -1}});
  const int ball = Make(QK_SPHERE_create, {{{0, 4, 7}, {0, 0, 1}, {1, 0, 0}}, 1});
  const int point = Make(QK_POINT_create, {{2, 0, 0}});
  QK_GEOM_range_o_t options = QK_GEOM_range_o_default();
  QK_range_2_r_t range;
  const auto distance = [&](int a, int b) {
    int status = 0;
    EXPECT_EQ(QK_GEOM_range(a, b, &options, &status, &range), 0);
    EXPECT_EQ(status, QK_range_found);
    return range.distance;
  };
  EXPECT_NEAR(distance(circle, axis), 1, 1e-12);
  EXPECT_NEAR(distance(axis, beside), 3, 1e-12);
  EXPECT_NEAR(distance(ball, beside), 4, 1e-12);
  // Near a minimum the distance hardly changes as the point moves, so the position is known less
  // sharply than the distance and gets a wider margin.
  EXPECT_THAT(range.ends[1].position, IsAt(3, 0, 7, 1e-6));

  // The lambda holds options by reference, so the bound applies from here on. The nearest point of
  // the full circle, at parameter 0, is now excluded. Distance falls steadily from 3 to 1.5 pi, so
  // the answer is the upper bound itself, compared exactly.
  options.bounds[1] = {QK_LOGICAL_true, QK_CLASS_interval, {.interval = {3, 1.5 * kPi}}};
  EXPECT_NEAR(distance(point, circle), std::sqrt(5.0), 1e-12);
  EXPECT_EQ(range.ends[1].parameters[0], 1.5 * kPi);
}

TEST(GeometryCalls, TheEndOfAHairpinSeesItselfAndTheOtherLeg) {
  // The second leg runs back past x = 0 at a parameter of about 0.94, where its height is about
  // 9.9e-8. That is why the second minimum is allowed to differ from 1e-7 by 5e-9.
  const int hairpin = MakeSpline(3, {0, 0, 0, 0.1, 0, 0, 0.1, 1e-7, 0, -0.02, 1e-7, 0});
  int count = 0;
  QK_range_1_r_t* minima = nullptr;
  ASSERT_EQ(QK_GEOM_range_local_vector(hairpin, {0, 0, 0}, nullptr, &count, &minima), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(minima[0].end.parameters[0], 0);
  EXPECT_NEAR(minima[1].distance, 1e-7, 5e-9);
  QK_MEMORY_free(minima);
}

TEST(GeometryCalls, FindsTheTightestBendOrNone) {
  const auto radius_of = [](int curve, QK_INTERVAL_t interval) -> std::optional<double> {
    // Starts at a value the call should not give, so an output left unset is not taken for a
    // result.
    int count = -1;
    double radius = 0;
    EXPECT_EQ(QK_CURVE_find_min_radius(curve, interval, &count, &radius, nullptr, nullptr), 0);
    return count == 1 ? std::optional(radius) : std::nullopt;
  };
  using testing::Optional;
  // At a cusp or a reversal the radius is reported as tiny but positive, not as zero or as
  // missing.
  const auto cusp = Optional(testing::AllOf(testing::Gt(0), testing::Lt(1e-7)));
  // The tightest radius of an ellipse is b^2 / a, here 1e-8 / 0.1 = 1e-7, at the ends of the long
  // axis. The interval 1 to 5 contains one of them, at pi.
  EXPECT_THAT(radius_of(Make(QK_ELLIPSE_create, {kFrame, 0.1, 1e-4}), {1, 5}),
              Optional(DoubleNear(1e-7, 1e-12)));
  // The vertices lie on one line in the direction (1, 2, 3), and the curve rests at its start but
  // never turns back, so there is no bend. The quadratic below is straight too, but it reverses,
  // and that counts as one.
  EXPECT_EQ(radius_of(MakeSpline(3, {1, 1, 1, 1, 1, 1, 1.1, 1.2, 1.3, 2, 3, 4}), {0, 1}),
            std::nullopt);
  EXPECT_THAT(radius_of(MakeSpline(3, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}), {0, 1}), cusp);
  EXPECT_THAT(radius_of(MakeSpline(2, {0, 0, 0, 1, 0, 0, 0.3, 0, 0}), {0, 1}), cusp);
}

TEST(GeometryCalls, OutputsAboutAsManyVectorsAsTheLimitsNeed) {
  const auto count_for = [](int curve, double angle, double length) {
    int count = 0;
    // The interval is passed as {0, 0}, yet the counts expected below are those of whole curves.
    EXPECT_EQ(
        QK_CURVE_output_vectors(curve, {0, 0}, false, 0, angle, length, &count, nullptr, nullptr),
        0);
    return count;
  };
  const int uneven = MakeSpline(3, {0, 0, 0, 0.05, 0, 0, 0.3, 0, 0, 1, 0, 0});
  QK_VECTOR_t corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  // A length of 1 in steps of at most 0.05 needs 20 chords, hence 21 vectors; the margin leaves
  // room for uneven spacing.
  EXPECT_NEAR(count_for(uneven, 0.2, 0.05), 22, 2);
  EXPECT_GT(count_for(uneven, 0, 0), 10);
  // A full turn in steps of pi / 8 takes 16 chords and 17 vectors, the start being repeated at the
  // end. The closed triangle below gives 4 for the same reason.
  EXPECT_EQ(count_for(Make(QK_CIRCLE_create, {kFrame, 1}), kPi / 8, INFINITY), 17);
  EXPECT_EQ(count_for(Make(QK_PLINE_create, {3, corners, true, 0}), 0, 0), 4);
}

TEST(GeometryCalls, RecognisesIsoCurvesAndCoincidence) {
  const int sphere = Make(QK_SPHERE_create, {kFrame, 1});
  // The axis is x and the reference direction is z, so the circle starts at the north pole and
  // goes down through -y. That half has longitude 1.5 pi, a line of constant u.
  const int meridian = Make(QK_CIRCLE_create, {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 1});
  int result = 0, direction = 0;
  double value = 0;
  QK_CURVE_is_isoparam(meridian, {0, kPi}, sphere, nullptr, &result, &value, &direction, nullptr,
                       nullptr);
  EXPECT_THAT(std::tie(result, direction, value),
              FieldsAre(QK_isoparam_yes, QK_direction_u, DoubleNear(1.5 * kPi, 1e-12)));
  // From 1 to 5 the curve passes the south pole at pi and comes up on the opposite longitude, so
  // no single u fits.
  QK_CURVE_is_isoparam(meridian, {1, 5}, sphere, nullptr, &result, &value, &direction, nullptr,
                       nullptr);
  EXPECT_EQ(result, QK_isoparam_no);

  const auto coincide = [](int a, int b) {
    // Neither true nor false, so an answer that was never written does not read as true.
    QK_LOGICAL_t answer = 2;
    EXPECT_EQ(QK_GEOM_is_coincident(a, b, &answer), 0);
    return answer == QK_LOGICAL_true;
  };
  // The line runs the opposite way and reaches beyond the spline, yet the two coincide. The two
  // splines merely share an end point, which is not enough.
  const int line = Make(QK_LINE_create, {{1, 0, -7}, {0, 0, -1}});
  const int first = MakeSpline(1, {1, 0, 0, 1, 0, 1}), second = MakeSpline(1, {1, 0, 1, 1, 0, 2});
  EXPECT_TRUE(coincide(line, first));
  EXPECT_FALSE(coincide(first, second));
  // Spinning the line x = 1 about z gives a piece of the unit cylinder, so surfaces of different
  // classes can coincide. The sphere touches that cylinder just along its equator.
  EXPECT_TRUE(coincide(Make(QK_CYL_create, {kFrame, 1}),
                       Make(QK_SPUN_create, {first, {{0, 0, 3}, {0, 0, 1}}})));
  EXPECT_FALSE(coincide(Make(QK_CYL_create, {kFrame, 1}), sphere));
}

TEST(GeometryCalls, GradesDiscontinuities) {
  // A corner at 1, and at 2 a mere change of speed.
  const int profile = MakeSpline(1, {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 3, 0});
  const int swept = Make(QK_SWEPT_create, {profile, {0, 0, 1}});
  QK_SURF_find_discontinuity_o_t options = QK_SURF_find_discontinuity_o_default();
  const auto found = [&] {
    int count = 0, *levels = nullptr;
    double* parameters = nullptr;
    EXPECT_EQ(QK_SURF_find_discontinuity(swept, &options, &count, &parameters, nullptr, &levels),
              0);
    std::vector<std::pair<double, int>> pairs;
    for (int i = 0; i < count; ++i) pairs.emplace_back(parameters[i], levels[i]);
    QK_MEMORY_free(parameters);
    QK_MEMORY_free(levels);
    return pairs;
  };
  using testing::ElementsAre, testing::Pair;
  EXPECT_THAT(found(), ElementsAre(Pair(1, QK_continuity_g1)));
  options.level = QK_continuity_c2;
  EXPECT_THAT(found(), ElementsAre(Pair(1, QK_continuity_g1), Pair(2, QK_continuity_c1)));
  // The box runs from 1 to 3 in u, so the corner at 1 lies on its border and is not reported; the
  // change of speed at 2 lies inside.
  options = {1, QK_continuity_c2, QK_LOGICAL_true, {1, 0, 3, 1}};
  EXPECT_THAT(found(), ElementsAre(Pair(2, QK_continuity_c1)));
}

TEST(GeometryCalls, EvaluatesGridsAndMeasuresAlongCurves) {
  const int floor = Make(QK_PLANE_create, {kFrame});
  const int wall = Make(QK_PLANE_create, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  QK_BLENDSF_sf_t fillet{{floor, wall}, {1, 1}, Make(QK_LINE_create, {{1, 0, 1}, {0, 1, 0}})};
  const double u[] = {0, 5}, v[] = {0, 1};
  QK_VECTOR_t grid[4];
  ASSERT_EQ(QK_SURF_eval_grid(Make(QK_BLENDSF_create, fillet), 2, u, 2, v, 0, 0, false, grid), 0);
  // The u index runs fastest. The ball rolls along a line at x = 1, z = 1, touching the floor at
  // (1, u, 0) for v = 0 and the wall at (0, u, 1) for v = 1.
  EXPECT_THAT(grid,
              testing::ElementsAre(IsAt(1, 0, 0), IsAt(1, 5, 0), IsAt(0, 0, 1), IsAt(0, 5, 1)));
  // The spine lies one unit to the positive side of the wall, so an offset of -1 does not fit it.
  fillet.offsets[1] = -1;
  EXPECT_EQ(Try(QK_BLENDSF_create, fillet), QK_ERROR_bad_value);

  const double half = 0.5;
  const QK_CURVE_find_vectors_o_t options{1, 1, &half, QK_find_vectors_by_ratio};
  QK_CURVE_find_vectors_r_t middle;
  // The length is 4, so half of it lies at x = 2, whereas the middle parameter gives x = 1.05. A
  // search that halved the parameter would fail here.
  const int uneven = MakeSpline(2, {0, 0, 0, 0.1, 0, 0, 4, 0, 0});
  ASSERT_EQ(QK_CURVE_find_vectors(uneven, {0, 1}, 1e-6, &options, &middle), 0);
  EXPECT_THAT(middle.vectors[0], IsAt(2, 0, 0, 1e-9));
  QK_CURVE_find_vectors_r_f(&middle);
}

TEST(GeometryCalls, TransformsCopiesOrInPlace) {
  int rotation = 0, copy = 0, failure = -1;
  // The axis passes through (1, 0, 0), so a quarter turn takes the origin to (1, -1, 0) and the x
  // direction to y.
  ASSERT_EQ(QK_TRANSF_create_rotation({1, 0, 0}, {0, 0, 1}, kPi / 2, &rotation), 0);
  const int circle = Make(QK_CIRCLE_create, {kFrame, 1});
  ASSERT_EQ(QK_GEOM_transform_2(1, &circle, rotation, nullptr, &copy), 0);
  // The last entry divides: 1 / 0.5 doubles sizes, and the centre moves to (0 + 1) / 0.5 = 2. This
  // is applied to the circle in place, after the copy was made, so the copy must keep its radius
  // of 1.
  const int scaling =
      Make(QK_TRANSF_create, {{{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0.5}}});
  APPTRA(&circle, &scaling, &failure);
  QK_CIRCLE_sf_t form;
  QK_CIRCLE_ask(copy, &form);
  EXPECT_THAT(form, FieldsAre(FieldsAre(IsAt(1, -1, 0), IsAt(0, 0, 1), IsAt(0, 1, 0)), 1));
  QK_CIRCLE_ask(circle, &form);
  EXPECT_THAT(form, FieldsAre(FieldsAre(IsAt(2, 0, 0), IsAt(0, 0, 1), IsAt(1, 0, 0)), 2));
  EXPECT_EQ(failure, 0);
}

TEST(GeometryCalls, WalksAndMeasuresAMesh) {
  const QK_VECTOR_t tent[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 1}};
  const int facets[] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
  const int mesh = Make(QK_MESH_create, {5, tent, 4, facets});

  int status = 0;
  QK_range_1_r_t range;
  QK_VECTOR_t position, normal;
  // The nearest facet lies in the plane x + z = 2. The point is off it by (1, 0, 1), which puts
  // its foot at (1.5, 1, 0.5).
  ASSERT_EQ(QK_GEOM_range_vector(mesh, {2.5, 1, 1.5}, nullptr, &status, &range), 0);
  QK_SURF_eval_with_normal(mesh, {range.end.parameters[0], range.end.parameters[1]}, 0, 0, false,
                           &position, &normal);
  EXPECT_THAT(position, IsAt(1.5, 1, 0.5));
  EXPECT_THAT(normal, IsAt(std::sqrt(0.5), 0, std::sqrt(0.5)));

  int on_border = 0;
  // A vertex counts as lying on the border if the fin it gives has no neighbour, shown by a zero
  // key. The four base corners do and the apex does not. The lambda captures nothing, so it can be
  // passed as a plain callback and counts through the pointer.
  const auto count_border = [](QK_MVERTEX_t vertex, void* count, int* go_on) {
    QK_MFIN_t fin, adjacent;
    QK_MVERTEX_ask_mfin(vertex, &fin);
    QK_MFIN_ask_mfin_adjacent(fin, &adjacent);
    *static_cast<int*>(count) += adjacent.key == 0;
    *go_on = QK_mesh_iteration_continue;
    return 0;
  };
  ASSERT_EQ(QK_MESH_do_for_all_mvertices(mesh, count_border, &on_border), 0);
  EXPECT_EQ(on_border, 4);

  QK_MESH_find_laminar_mfins_o_t options = QK_MESH_find_laminar_mfins_o_default();
  // One position, a corner of the base, is enough to pick out the border that passes through it.
  options.n_positions = 1;
  options.positions = &tent[2];
  QK_MESH_find_laminar_mfins_r_t borders;
  ASSERT_EQ(QK_MESH_find_laminar_mfins(mesh, &options, &borders), 0);
  ASSERT_EQ(borders.n_plines, 1);
  QK_PARAM_sf_t param;
  QK_CURVE_ask_param(borders.plines[0], &param);
  // The border is a closed square with four sides of length 2, and its parameter runs to 8, the
  // length round it.
  EXPECT_TRUE(param.closed && param.range.high == 8);
  QK_MESH_find_laminar_mfins_r_f(&borders);
}

}  // namespace
