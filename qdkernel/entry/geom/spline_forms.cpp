// The standard forms of B-curves and B-surfaces.
#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qk/curve_forms.h"
#include "qk/surf_forms.h"

using namespace qk;

namespace {

// Turns distinct knots with multiplicities into a checked KnotVector. For degree 3 with 4
// vertices, values 0 and 1 with multiplicity 4 each make 8 knots, and 8 - 3 - 1 gives the 4
// vertices required. The two flags are set after the checks, so they have no part in them.
KnotVector KnotsArg(int degree, int n_vertices, std::span<const double> values,
                    const int* multiplicities, bool periodic, bool closed) {
  // Also guarantees a positive vertex count, which the callers rely on when they size the vertex
  // array afterwards.
  Require(degree >= 1 && degree <= kMaxDegree && n_vertices > degree, QK_ERROR_bad_value);
  std::vector<Knot> distinct;
  for (int multiplicity : ArrayArg(static_cast<int>(values.size()), multiplicities)) {
    Require(multiplicity >= 1 && multiplicity <= degree + 1, QK_ERROR_bad_knots);
    // The number of knots collected so far is the index of the current multiplicity, which pairs
    // each one with its value. At degree 3 a multiplicity can be 1 to 4.
    distinct.push_back({values[distinct.size()], multiplicity});
  }
  KnotVector knots = KnotVector::FromDistinct(degree, distinct);
  Require(knots.vertex_count() == n_vertices && knots.IsWellFormed(), QK_ERROR_bad_knots);
  knots.periodic = periodic;
  knots.closed = closed;
  return knots;
}

// `dimension` leaves out the weight.
std::vector<Vec4> VerticesArg(size_t count, const double* numbers, int dimension, bool rational) {
  RequirePointers(numbers);
  std::vector<Vec4> vertices(count);
  for (Vec4& vertex : vertices) {
    // The numbers are read in sequence without padding: a rational vertex in three dimensions
    // takes four, the weight last, and a plain one in two dimensions takes two.
    for (int i = 0; i < dimension; ++i) vertex.xyz[i] = FromApi(*numbers++);
    // Without weights nothing is read for w, and 1 makes the vertex count as unweighted.
    vertex.w = rational ? FromApi(*numbers++) : 1;
  }
  return vertices;
}

// Mirrors VerticesArg, so an array from an ask call has the layout that the create call reads.
double* VerticesForCaller(std::span<const Vec4> vertices, int dimension, bool rational) {
  std::vector<double> numbers;
  // Room for a weight is reserved in any case, so without weights this is slightly more than
  // needed.
  numbers.reserve(vertices.size() * (dimension + 1));
  for (const Vec4& vertex : vertices) {
    for (int i = 0; i < dimension; ++i) numbers.push_back(vertex.xyz[i]);
    if (rational) numbers.push_back(vertex.w);
  }
  return ArrayForCaller<double>(numbers);
}

void HandBackKnots(const KnotVector& knots, int* count, double** values, int** multiplicities) {
  // Repeated knots are merged: 0, 0, 0, 1, 1, 1 goes back as values 0 and 1 with multiplicities 3
  // and 3. The single count of 2 serves both arrays. The views below read from this vector, so it
  // must outlive both hand-backs.
  const std::vector<Knot> distinct = knots.Distinct();
  HandBack(distinct | std::views::transform(&Knot::value), count, values);
  HandBackParallel(distinct | std::views::transform(&Knot::multiplicity), multiplicities);
}

}  // namespace

QK_ERROR_code_t QK_BCURVE_create(const QK_BCURVE_sf_t* form, QK_BCURVE_t* bcurve) {
  return Entry(__func__, [&] {
    const QK_BCURVE_sf_t& f = Pointee(form);
    BCurveData data;
    data.rational = f.is_rational;
    // The caller's dimension includes the weight. A rational curve with 4 is three-dimensional,
    // and one with 3 is a two-dimensional curve with weights.
    data.dimension = f.vertex_dim - (data.rational ? 1 : 0);
    Require(data.dimension == 2 || data.dimension == 3, QK_ERROR_bad_value);
    // Knots come before vertices because KnotsArg rejects a zero or negative vertex count, which
    // VerticesArg would convert to an unsigned size.
    data.knots = KnotsArg(f.degree, f.n_vertices, ArrayArg(f.n_knots, f.knots), f.multiplicities,
                          f.is_periodic, f.is_closed);
    data.vertices = VerticesArg(f.n_vertices, f.vertices, data.dimension, data.rational);
    HandBackNew<BCurve>(bcurve, std::move(data));
  });
}

QK_ERROR_code_t QK_BCURVE_ask(QK_BCURVE_t bcurve, QK_BCURVE_sf_t* form) {
  return Entry(__func__, [&] {
    const BCurveData& data = ValueArg<BCurve>(bcurve).data();
    // Filled as a local copy and handed over in one step at the end, so the caller's form is not
    // left half written if something fails on the way. The arrays in it are allocated for the
    // caller.
    QK_BCURVE_sf_t f = QK_BCURVE_sf_default();
    f.degree = data.knots.degree;
    f.n_vertices = data.knots.vertex_count();
    // Adds the weight back in, the reverse of the subtraction in QK_BCURVE_create.
    f.vertex_dim = data.dimension + (data.rational ? 1 : 0);
    f.is_rational = ToApi(data.rational);
    f.vertices = VerticesForCaller(data.vertices, data.dimension, data.rational);
    HandBackKnots(data.knots, &f.n_knots, &f.knots, &f.multiplicities);
    f.is_periodic = ToApi(data.knots.periodic);
    f.is_closed = ToApi(data.knots.closed);
    HandBack(f, form);
  });
}

QK_ERROR_code_t QK_BCURVE_ask_knots(QK_CURVE_t curve, const QK_BCURVE_ask_knots_o_t*, int* n_knots,
                                    double** knots, int** multiplicities) {
  return Entry(__func__, [&] {
    const SpCurve* sp_curve = CurveArg(curve).As<SpCurve>();
    // An SP-curve answers with the knots of its curve in parameter space. Anything else has to be
    // a B-curve itself.
    const BCurve& bcurve = sp_curve ? *sp_curve->uv_curve() : ValueArg<BCurve>(curve);
    HandBackKnots(bcurve.knots(), n_knots, knots, multiplicities);
  });
}

QK_ERROR_code_t QK_BSURF_create(const QK_BSURF_sf_t* form, QK_BSURF_t* bsurf) {
  return Entry(__func__, [&] {
    const QK_BSURF_sf_t& f = Pointee(form);
    BSurfaceData data;
    data.rational = f.is_rational;
    // Surfaces exist in three dimensions only, so unlike for curves the flag alone settles the
    // dimension.
    Require(f.vertex_dim == (data.rational ? 4 : 3), QK_ERROR_bad_value);
    data.knots = {KnotsArg(f.u_degree, f.n_u_vertices, ArrayArg(f.n_u_knots, f.u_knots),
                           f.u_multiplicities, f.is_u_periodic, f.is_u_closed),
                  KnotsArg(f.v_degree, f.n_v_vertices, ArrayArg(f.n_v_knots, f.v_knots),
                           f.v_multiplicities, f.is_v_periodic, f.is_v_closed)};
    // Widened before multiplying, since the product of two int counts could overflow. Both counts
    // are known to be positive by now, as KnotsArg has checked them.
    const size_t count = static_cast<size_t>(f.n_u_vertices) * f.n_v_vertices;
    // Vertices are stored in the order given, and QK_BSURF_ask writes them in the stored order, so
    // neither call rearranges the grid.
    data.vertices = VerticesArg(count, f.vertices, 3, data.rational);
    HandBackNew<BSurface>(bsurf, std::move(data));
  });
}

QK_ERROR_code_t QK_BSURF_ask(QK_BSURF_t bsurf, QK_BSURF_sf_t* form) {
  return Entry(__func__, [&] {
    const BSurfaceData& data = ValueArg<BSurface>(bsurf).data();
    // Relies on the u direction being first, as QK_BSURF_create stores it.
    const auto& [u, v] = data.knots;
    QK_BSURF_sf_t f = QK_BSURF_sf_default();
    f.u_degree = u.degree;
    f.v_degree = v.degree;
    f.n_u_vertices = u.vertex_count();
    f.n_v_vertices = v.vertex_count();
    f.vertex_dim = data.rational ? 4 : 3;
    f.is_rational = ToApi(data.rational);
    f.vertices = VerticesForCaller(data.vertices, 3, data.rational);
    HandBackKnots(u, &f.n_u_knots, &f.u_knots, &f.u_multiplicities);
    HandBackKnots(v, &f.n_v_knots, &f.v_knots, &f.v_multiplicities);
    f.is_u_periodic = ToApi(u.periodic);
    f.is_v_periodic = ToApi(v.periodic);
    f.is_u_closed = ToApi(u.closed);
    f.is_v_closed = ToApi(v.closed);
    HandBack(f, form);
  });
}
