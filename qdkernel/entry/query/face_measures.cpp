#include "qk/face_measures.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/query/clash.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/face_intersection.h"
#include "qdkernel/query/face_parameters.h"
#include "qdkernel/query/samples.h"
#include "qdkernel/query/trimmed_surface.h"
#include "qdkernel/topol/copy.h"

using namespace qk;
using std::views::transform;

namespace {

std::optional<Box3> BoxIn(const QK_SURF_intersect_surf_o_t* options) {
  return options && options->have_box ? std::optional(FromApi(options->box)) : std::nullopt;
}

void HandBackIntersection(const SurfaceIntersection& found, int* n_vectors, QK_VECTOR_t** vectors,
                          int* n_curves, QK_CURVE_t** curves, QK_INTERVAL_t** intervals,
                          int** types) {
  RequirePointers(n_vectors, n_curves);
  const auto entity = [](const Branch& branch) {
    const ShapeEntity made = ShapeEntity::Holding(*branch.curve);
    return made ? made : CurveEntity::Create(branch.curve);
  };
  const auto type = [](const Branch& branch) {
    return branch.tangent ? QK_intersection_tangent : QK_intersection_crossing;
  };
  HandBack(transform(found.branches, entity), n_curves, curves);
  HandBackParallel(transform(found.branches, &Branch::interval), intervals);
  HandBackParallel(transform(found.branches, type), types);
  HandBack(found.points, n_vectors, vectors);
}

}  // namespace

QK_ERROR_code_t QK_FACE_contains_vectors(QK_FACE_t face_tag,
                                         const QK_FACE_contains_vectors_o_t* options,
                                         QK_TOPOL_t* topols) {
  return Entry(__func__, [&] {
    RequirePointers(options, topols);
    const Face face = Arg<Face>(face_tag);
    const double off_surface = options->is_on_surf ? kInfinity : kLinearResolution;
    std::vector<Tag> found;
    for (const QK_UV_t& uv : ArrayArg(options->n_uvs, options->uvs)) {
      found.push_back(LocateOnFace(face, FromApi(uv)).tag());
    }
    for (const QK_VECTOR_t& position : ArrayArg(options->n_vectors, options->vectors)) {
      found.push_back(LocateOnFace(face, FromApi(position), off_surface).tag());
    }
    std::ranges::copy(found, topols);
  });
}

QK_ERROR_code_t QK_FACE_find_interior_vec(QK_FACE_t face, const QK_FACE_find_interior_vec_o_t*,
                                          QK_VECTOR_t* position, QK_UV_t* uv) {
  return Entry(__func__, [&] {
    const std::optional<FacePoint> inside = InteriorPoint(Arg<Face>(face));
    Require(inside.has_value(), QK_ERROR_nothing_found, face);
    HandBackIfWanted(inside->position, position);
    HandBackIfWanted(inside->uv, uv);
  });
}

QK_ERROR_code_t QK_FACE_find_outer_loop(QK_FACE_t face, const QK_FACE_find_outer_loop_o_t*,
                                        QK_LOOP_t* loop) {
  return Entry(__func__, [&] { HandBack(OuterLoop(Arg<Face>(face)), loop); });
}

QK_ERROR_code_t QK_FACE_find_uvbox(QK_FACE_t face, QK_UVBOX_t* uvbox) {
  return Entry(__func__, [&] { HandBack(DomainOf(Arg<Face>(face))->box(), uvbox); });
}

QK_ERROR_code_t QK_FACE_is_uvbox(QK_FACE_t face, QK_LOGICAL_t* is_uvbox, QK_UVBOX_t* uvbox) {
  return Entry(__func__, [&] {
    const bool fills = FillsUvBox(Arg<Face>(face));
    HandBack(fills, is_uvbox);
    if (fills) HandBackIfWanted(DomainOf(Face(face))->box(), uvbox);
  });
}

QK_ERROR_code_t QK_FACE_is_periodic(QK_FACE_t face, int* u_periodic, int* v_periodic) {
  return Entry(__func__, [&] {
    RequirePointers(u_periodic, v_periodic);
    const auto token = [&](int direction) {
      const bool periodic = SurfaceOf(Arg<Face>(face)).range(direction).periodic;
      return periodic && DomainOf(Face(face))->Wraps(direction) ? QK_periodic_yes : QK_periodic_no;
    };
    std::tie(*u_periodic, *v_periodic) = std::pair(token(kU), token(kV));
  });
}

QK_ERROR_code_t QK_FACE_is_coincident(QK_FACE_t face_1, QK_FACE_t face_2, double tolerance,
                                      const QK_FACE_is_coincident_o_t*, int* result,
                                      QK_VECTOR_t* point) {
  return Entry(__func__, [&] {
    Require(tolerance >= 0, QK_ERROR_bad_value);
    const FaceCoincidence found =
        CompareFaces(Arg<Face>(face_1), Arg<Face>(face_2), std::max(tolerance, kLinearResolution));
    Pointee(result) = found.stray     ? QK_FACE_coincident_no
                      : found.opposed ? QK_FACE_coincident_opposed
                                      : QK_FACE_coincident_same;
    if (found.stray) HandBackIfWanted(*found.stray, point);
  });
}

QK_ERROR_code_t QK_FACE_intersect_curve(QK_FACE_t face, QK_CURVE_t curve, QK_INTERVAL_t interval,
                                        int* n_vectors, QK_VECTOR_t** vectors, QK_UV_t** uvs,
                                        double** ts, QK_TOPOL_t** topols, int** types) {
  return Entry(__func__, [&] {
    Require(interval.low < interval.high, QK_ERROR_bad_value);
    const std::vector<FaceHit> hits =
        IntersectFaceCurve(Arg<Face>(face), Arg<CurveEntity>(curve).value(), FromApi(interval));
    HandBack(transform(hits, &FaceHit::position), n_vectors, vectors);
    HandBackParallel(transform(hits, &FaceHit::uv), uvs);
    HandBackParallel(transform(hits, &FaceHit::t), ts);
    HandBackParallel(transform(hits, &FaceHit::topol), topols);
    HandBackParallel(transform(hits, &FaceHit::type), types);
  });
}

QK_ERROR_code_t QK_FACE_intersect_face(QK_FACE_t face_1, QK_FACE_t face_2,
                                       const QK_SURF_intersect_surf_o_t* options, int* n_vectors,
                                       QK_VECTOR_t** vectors, int* n_curves, QK_CURVE_t** curves,
                                       QK_INTERVAL_t** intervals, int** types) {
  return Entry(__func__, [&] {
    HandBackIntersection(IntersectFaces(Arg<Face>(face_1), Arg<Face>(face_2), BoxIn(options)),
                         n_vectors, vectors, n_curves, curves, intervals, types);
  });
}

QK_ERROR_code_t QK_FACE_intersect_surf(QK_FACE_t face, QK_SURF_t surf,
                                       const QK_SURF_intersect_surf_o_t* options, int* n_vectors,
                                       QK_VECTOR_t** vectors, int* n_curves, QK_CURVE_t** curves,
                                       QK_INTERVAL_t** intervals, int** types) {
  return Entry(__func__, [&] {
    HandBackIntersection(
        IntersectFaceSurface(Arg<Face>(face), Arg<SurfaceEntity>(surf).value(), BoxIn(options)),
        n_vectors, vectors, n_curves, curves, intervals, types);
  });
}

QK_ERROR_code_t QK_FACE_output_surf_trimmed(QK_FACE_t face_tag,
                                            const QK_FACE_output_surf_trimmed_o_t* options,
                                            QK_SURF_t* surf, QK_LOGICAL_t* sense,
                                            QK_SURF_trim_data_t* trim_data, QK_CURVE_t** curves,
                                            QK_INTERVAL_t** intervals, QK_TOPOL_t** topols) {
  // The curves go on to make sheets at the same tolerance, so they should use little of it.
  constexpr double kShareOfTolerance = 0.05;
  return Entry(__func__, [&] {
    RequirePointers(surf, sense, trim_data);
    const Face face = Arg<Face>(face_tag);
    Require(static_cast<bool>(face.surface()), QK_ERROR_missing_geometry, face_tag);
    const double tolerance =
        OptionsOr(options, QK_FACE_output_surf_trimmed_o_default()).curve_tolerance;
    Require(tolerance > 0, QK_ERROR_too_small);
    const SurfaceEntity copy = CopyOf(face.surface());
    const std::vector<TrimCurve> trims =
        TrimCurvesOf(face, copy.shared(), std::max(kShareOfTolerance * tolerance, kExactPrecision));

    const auto entity = [](const TrimCurve& trim) { return CurveEntity::Create(trim.curve); };
    const auto source = [](const TrimCurve& trim) { return RequireCourse(trim.fin).entity; };
    HandBack(transform(trims, entity), &trim_data->n_spcurves, &trim_data->spcurves);
    HandBackParallel(transform(trims, &TrimCurve::interval), &trim_data->intervals);
    HandBackParallel(transform(trims, &TrimCurve::loop), &trim_data->trim_loop);
    HandBackParallel(std::vector<int>(trims.size()), &trim_data->trim_set);
    HandBackParallel(transform(trims, source), curves);
    HandBackParallel(transform(trims, &TrimCurve::source), intervals);
    HandBackParallel(transform(trims, &TrimCurve::fin), topols);
    HandBack(copy, surf);
    HandBack(face.sense(), sense);
  });
}

QK_ERROR_code_t QK_LOOP_ask_type(QK_LOOP_t loop, int* type) {
  return Entry(__func__, [&] { HandBack(LoopType(Arg<Loop>(loop)), type); });
}

QK_ERROR_code_t QK_FIN_find_surf_parameters(QK_FIN_t fin, double t, QK_LOGICAL_t have_estimate,
                                            QK_UV_t estimate, QK_UV_t* uv) {
  constexpr double kSlack = 1e-9;  // of the interval, for the rounding of callers who step along it
  return Entry(__func__, [&] {
    const Interval interval = RequireCourse(Arg<Fin>(fin)).interval;
    Require(interval.Contains(t, kParameterResolution + kSlack * interval.length()),
            QK_ERROR_bad_parameter, fin);
    const Vec2 found = FinPath(Fin(fin)).At(t);
    HandBack(have_estimate ? SurfaceOf(Fin(fin).face()).Near(found, FromApi(estimate)) : found, uv);
  });
}

QK_ERROR_code_t QK_FIN_find_uvbox(QK_FIN_t fin, QK_UVBOX_t* uvbox) {
  return Entry(__func__, [&] { HandBack(FinPath(Arg<Fin>(fin)).Box(), uvbox); });
}
