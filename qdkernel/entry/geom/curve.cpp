/*
 * Answers questions about one curve of whatever class: its range, points and derivatives, length,
 * tightest bend, chords, and whether it follows a line of constant parameter on a surface. A
 * typical call runs inside Entry, turns the tag into a Curve, checks parameters against the
 * untrimmed basis, leaves the work to a measuring function and then hands back the results.
 * Nothing is kept between calls, but the arrays from QK_CURVE_find_vectors stay with the caller
 * until QK_CURVE_find_vectors_r_f.
 */
#include "qk/curve.h"

#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/curvature.h"
#include "qdkernel/geom/measure/isoparametric.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/measure/nearest.h"

using namespace qk;

namespace {

// A curve that is shorter stands still.
constexpr double kLeastLength = kLinearResolution / 1e4;

// A trimmed curve can be evaluated wherever its basis can.
Interval PartArg(const Curve& curve, const QK_INTERVAL_t& interval) {
  // A curve trimmed to 2 to 3 on a basis of 0 to 10 therefore takes an interval of 0 to 5.
  return IntervalArg(Untrimmed(curve).range(), interval);
}

// Writes n_derivs + 1 vectors, the position first, so the caller's array must have room for that
// many. With n_derivs 0 it writes the position alone.
void HandBackJet(const Curve& curve, double t, int n_derivs, Side side, QK_VECTOR_t* values) {
  RequirePointers(values);
  Require(n_derivs >= 0 && n_derivs <= kMaxDerivative, QK_ERROR_bad_value);
  const CurveJet jet = curve.Evaluate(ParameterArg(Untrimmed(curve).range(), t), n_derivs, side);
  // Four entries, so kMaxDerivative must not go above 3 unless this array grows with it.
  const std::array all{jet.p, jet.d1, jet.d2, jet.d3};
  for (int i = 0; i <= n_derivs; ++i) values[i] = ToApi(all[i]);
}

void HandBackJetAndTangent(QK_CURVE_t tag, double t, int n_derivs, Side side, QK_VECTOR_t* values,
                           QK_VECTOR_t* tangent) {
  const Curve& curve = CurveArg(tag);
  // Tested here because HandBackJet writes the values before the tangent is reached, and a null
  // tangent must fail before that.
  RequirePointers(tangent);
  HandBackJet(curve, t, n_derivs, side, values);
  *tangent = ToApi(curve.Tangent(t, side));
}

// A limit of 0 is none.
double ChordLimitArg(double limit) {
  // NaN fails this comparison and is refused too. An infinite limit passes and means the same as
  // 0.
  Require(limit >= 0, QK_ERROR_bad_value);
  return limit > 0 ? limit : kInfinity;
}

// Enough chords to show the shape, and some even where it is straight.
ChordLimits OwnChoiceOfChords(const Curve& curve, double length) {
  constexpr double kAngle = kPi / 18;
  constexpr double kLeastChords = 16;
  // A polyline gets the default limits, with neither an angle nor a length set here.
  if (Untrimmed(curve).kind() == QK_CLASS_pline) return {};
  // The angle is 10 degrees. The length is a sixteenth of the whole, so a curve of length 32 has
  // chords of at most 2 even where the angle asks for none.
  return {.angle = kAngle, .length = length / kLeastChords};
}

}  // namespace

QK_ERROR_code_t QK_CURVE_ask_param(QK_CURVE_t curve, QK_PARAM_sf_t* param) {
  return Entry(__func__, [&] { HandBack(FormOf(CurveArg(curve).range()), param); });
}

QK_ERROR_code_t QK_CURVE_ask_interval(QK_CURVE_t curve, QK_INTERVAL_t* interval) {
  return Entry(__func__, [&] { HandBack(CurveArg(curve).interval(), interval); });
}

QK_ERROR_code_t QK_CURVE_convert_parm_to_ki(QK_CURVE_t curve, double t, double* converted) {
  return Entry(__func__, [&] {
    // Called for its refusal of a tag that is not a live curve. The parameter itself is handed
    // back unchanged.
    CurveArg(curve);
    HandBack(FromApi(t), converted);
  });
}

QK_ERROR_code_t QK_CURVE_eval(QK_CURVE_t curve, double t, int n_derivs, QK_VECTOR_t* values) {
  return Entry(__func__, [&] { HandBackJet(CurveArg(curve), t, n_derivs, Side::kAny, values); });
}

QK_ERROR_code_t QK_CURVE_eval_with_tangent(QK_CURVE_t curve, double t, int n_derivs,
                                           QK_VECTOR_t* values, QK_VECTOR_t* tangent) {
  return Entry(__func__,
               [&] { HandBackJetAndTangent(curve, t, n_derivs, Side::kAny, values, tangent); });
}

QK_ERROR_code_t QK_CURVE_eval_with_tan_handed(QK_CURVE_t curve, double t, int n_derivs, int hand,
                                              QK_VECTOR_t* values, QK_VECTOR_t* tangent) {
  return Entry(__func__, [&] {
    Require(hand == QK_hand_left || hand == QK_hand_right, QK_ERROR_bad_value);
    // Where two pieces of a curve meet, derivatives can differ from side to side. The left hand
    // takes them from below the parameter, the right hand from above.
    const Side side = hand == QK_hand_left ? Side::kBelow : Side::kAbove;
    HandBackJetAndTangent(curve, t, n_derivs, side, values, tangent);
  });
}

QK_ERROR_code_t QK_CURVE_parameterise_vector(QK_CURVE_t curve, QK_VECTOR_t position, double* t) {
  return Entry(__func__, [&] {
    const std::optional<double> found =
        Parameterise(CurveArg(curve), FromApi(position), kParameteriseReach);
    // A position out of reach of the curve is an error, so the caller never gets the parameter of
    // a merely nearest point.
    Require(found.has_value(), QK_ERROR_not_on_curve, curve);
    HandBack(*found, t);
  });
}

QK_ERROR_code_t QK_CURVE_find_length(QK_CURVE_t curve, QK_INTERVAL_t interval, double* length,
                                     QK_INTERVAL_t* bounds) {
  return Entry(__func__, [&] {
    constexpr double kRelativeError = 1e-9;
    const Curve& value = CurveArg(curve);
    const Interval part = PartArg(value, interval);
    // PartArg lets an interval run along an unbounded curve. One that reaches either end of the
    // curve's own interval is refused here, before Length is asked to measure it.
    const bool unbounded = value.range().high == Bound::kUnbounded &&
                           (part.low <= value.interval().low || part.high >= value.interval().high);
    Require(!unbounded, QK_ERROR_bad_parameter, curve);
    const double found = Length(value, part);
    Require(found > kLeastLength, QK_ERROR_zero_length, curve);
    HandBack(found, length);
    // The bounds are a fixed fraction of the result, not an error that Length reports: a length of
    // 1000 gives 1000 plus and minus 0.000001.
    HandBackIfWanted(Interval{found, found}.Grown(found * kRelativeError), bounds);
  });
}

QK_ERROR_code_t QK_CURVE_find_min_radius(QK_CURVE_t curve, QK_INTERVAL_t interval, int* n_radii,
                                         double* radius, QK_VECTOR_t* position, double* t) {
  return Entry(__func__, [&] {
    const Curve& value = CurveArg(curve);
    const std::optional<TightestBend> bend = FindTightestBend(value, PartArg(value, interval));
    // Finding no bend is a success with a count of 0, and the other three outputs then stay as
    // they were. The count itself is required.
    HandBack(bend ? 1 : 0, n_radii);
    if (!bend) return;
    HandBackIfWanted(bend->radius, radius);
    HandBackIfWanted(value.Position(bend->t), position);
    HandBackIfWanted(bend->t, t);
  });
}

QK_ERROR_code_t QK_CURVE_output_vectors(QK_CURVE_t curve, QK_INTERVAL_t interval,
                                        QK_LOGICAL_t want_parameters, double chord_height,
                                        double chord_angle, double chord_length, int* n_vectors,
                                        QK_VECTOR_t** vectors, double** parameters) {
  return Entry(__func__, [&] {
    const Curve& value = CurveArg(curve);
    // An interval of 0 to 0 stands for the whole curve. It has to be replaced before PartArg,
    // which would refuse it as empty.
    const bool whole = interval.low == 0 && interval.high == 0;
    const Interval part = PartArg(value, whole ? ToApi(value.interval()) : interval);
    const double length = Length(value, part);
    Require(length >= kLinearResolution, QK_ERROR_zero_length, curve);
    // The kernel chooses when all three limits are 0. Otherwise each 0 lifts its own limit: a
    // height of 0.1 with two zeros gives 0.1, infinity and infinity.
    const ChordLimits limits =
        chord_height == 0 && chord_angle == 0 && chord_length == 0
            ? OwnChoiceOfChords(value, length)
            : ChordLimits{ChordLimitArg(chord_height), ChordLimitArg(chord_angle),
                          ChordLimitArg(chord_length)};
    std::vector<CurveSample> samples = SampleChords(value, part, limits);
    HandBack(samples | std::views::transform(&CurveSample::position), n_vectors, vectors);
    // With no samples, ArrayForCaller gives null, so a parameters pointer is still set. This must
    // come after the positions are handed back, because their view reads the same samples.
    if (!want_parameters) samples.clear();
    HandBackParallel(samples | std::views::transform(&CurveSample::t), parameters);
  });
}

QK_ERROR_code_t QK_CURVE_find_vectors(QK_CURVE_t curve, QK_INTERVAL_t interval, double tolerance,
                                      const QK_CURVE_find_vectors_o_t* options,
                                      QK_CURVE_find_vectors_r_t* result) {
  return Entry(__func__, [&] {
    // Unlike most options these have no defaults, since they carry the measures themselves.
    RequirePointers(options, result);
    Require(FromApi(tolerance) >= 0, QK_ERROR_bad_value);
    const bool by_ratio = options->measure_type == QK_find_vectors_by_ratio;
    Require(by_ratio || options->measure_type == QK_find_vectors_by_distance, QK_ERROR_bad_option);
    const Curve& value = CurveArg(curve);
    const Interval part = PartArg(value, interval);
    const double length = Length(value, part);
    std::vector<double> parameters;
    std::vector<Vec3> positions;
    // Each measure is located on its own from the start of the part, so measures may repeat or
    // come in any order, and the results keep that order. No measures give a count of 0 and null
    // arrays.
    for (double measure : ArrayArg(options->n_measures, options->measures)) {
      const double distance = by_ratio ? measure * length : measure;
      // The tolerance is a distance for both measure types. On a length of 8 with tolerance 0.01,
      // a ratio of 0.25 becomes 2, and distances from -0.01 to 8.01 pass.
      Require(Interval{0, length}.Contains(distance, tolerance), QK_ERROR_bad_value);
      parameters.push_back(ParameterAtLength(value, part.low, distance, part));
      positions.push_back(value.Position(parameters.back()));
    }
    *result = {options->n_measures, ArrayForCaller<QK_VECTOR_t>(positions),
               ArrayForCaller<double>(parameters)};
  });
}

QK_ERROR_code_t QK_CURVE_find_vectors_r_f(QK_CURVE_find_vectors_r_t* result) {
  return Entry(__func__, [&] {
    // Pointee refuses a null record before anything is released.
    Release(Pointee(result).vectors);
    Release(result->parameters);
    result->n_vectors = 0;
  });
}

QK_ERROR_code_t QK_CURVE_is_isoparam(QK_CURVE_t curve, QK_INTERVAL_t interval, QK_SURF_t surf,
                                     const QK_CURVE_is_isoparam_o_t*, int* result, double* value,
                                     int* direction, QK_INTERVAL_t* extent, int* sense) {
  return Entry(__func__, [&] {
    const Curve& path = CurveArg(curve);
    const std::optional<IsoStretch> iso =
        AsIsoStretch(path, PartArg(path, interval), SurfaceArg(surf));
    HandBack(iso ? QK_isoparam_yes : QK_isoparam_no, result);
    // A curve that is not isoparametric is an answer, not a failure, and leaves the remaining
    // outputs untouched.
    if (!iso) return;
    HandBackIfWanted(iso->value, value);
    HandBackIfWanted(iso->direction == kU ? QK_direction_u : QK_direction_v, direction);
    // The stretch follows the curve and may run backwards. From 5 to 2 gives an extent of 2 to 5,
    // and the sense then keeps the direction that the extent loses.
    HandBackIfWanted(Interval::Spanning(iso->from, iso->to), extent);
    HandBackIfWanted(iso->to >= iso->from ? QK_isoparam_sense_with : QK_isoparam_sense_against,
                     sense);
  });
}
