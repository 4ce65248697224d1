/*
 * Cuts faces along curves or lines of constant parameter and reports the new edges and faces.
 * Curves and their intervals first become checked Stretch values. QK_FACE_imprint_curve takes a
 * curve that already lies on the surface and imprints it directly, while the calls for several
 * curves go through ImprintProjections, which projects the stretches to a face and then cuts it.
 * An Imprinter serves one face and collects what was made, which is passed on as lists or as
 * tracking.
 */
#include "qk/imprint.h"

#include "qdkernel/edit/imprint/projection.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/entry/topol/arguments.h"
#include "qdkernel/geom/fault/self_intersection.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/query/domain/face_domain.h"

using namespace qk;

namespace {

// A curve with the part of it to use. On a periodic curve the part may start anywhere and run past
// the end of the curve's own interval.
struct Stretch {
  CurvePtr curve;
  Interval part;
};

// The edges of a stretch that met itself would cut the face along a loop of their own.
bool CrossesItself(const Curve& curve, Interval part) {
  // A part of a periodic curve can run across the seam, so a parameter is tried again one period
  // higher. With period 10 and the part 8 to 12, t = 1 counts because 11 lies inside.
  const auto inside = [&](double t) {
    return part.Contains(t) || (curve.periodic() && part.Contains(t + curve.period()));
  };
  // Both parameters of a contact must lie in the part; with only one of them inside, the part
  // passes that point just once.
  return std::ranges::any_of(FindSelfContacts(curve), [&](const CurveSelfContact& contact) {
    return inside(contact.loop.low) && inside(contact.loop.high);
  });
}

Stretch StretchArg(QK_CURVE_t tag, const QK_INTERVAL_t& interval) {
  const CurvePtr curve = Arg<CurveEntity>(tag).shared();
  const Interval part = FromApi(interval);
  // Refuses a part without length as well as one whose ends are reversed.
  Require(part.length() > 0, QK_ERROR_bad_value);
  // A periodic curve limits only the length, to one period, whereas on other curves both ends must
  // lie in the interval. Each test allows kParameterResolution for rounding.
  const bool in_range = curve->periodic()
                            ? part.length() <= curve->period() + kParameterResolution
                            : curve->interval().Contains(part.low, kParameterResolution) &&
                                  curve->interval().Contains(part.high, kParameterResolution);
  Require(in_range, QK_ERROR_bad_parameter, tag);
  Require(!CrossesItself(*curve, part), QK_ERROR_unsupported, tag);
  return {curve, part};
}

std::vector<Stretch> StretchArgs(int count, const QK_CURVE_t* curves,
                                 const QK_INTERVAL_t* intervals) {
  std::vector<Stretch> stretches;
  for (const QK_CURVE_t curve : ArrayArg(count, curves)) {
    // One stretch is added in each pass, so the size so far is the index of the current curve.
    // With a count of zero the intervals are not looked at.
    stretches.push_back(StretchArg(curve, ArrayArg(count, intervals)[stretches.size()]));
  }
  return stretches;
}

Imprinter ImprintProjections(Face face, std::span<const Stretch> stretches, double tolerance,
                             double max_distance) {
  Require(FromApi(tolerance) >= 0, QK_ERROR_bad_value);
  Imprinter imprinter(face);
  std::vector<Incision> incisions;
  // All projections are made before the first cut. Imprinting can divide the face, and a later
  // curve would then be projected to what is left of it instead of the whole.
  for (const auto& [curve, part] : stretches) {
    Append(incisions, Project(face, *curve, part, tolerance, max_distance));
  }
  for (const Incision& incision : incisions) imprinter.Imprint(incision);
  return imprinter;
}

}  // namespace

QK_ERROR_code_t QK_FACE_imprint_curve(QK_FACE_t face, QK_CURVE_t curve, QK_INTERVAL_t interval,
                                      int* n_new_edges, QK_EDGE_t** new_edges, int* n_new_faces,
                                      QK_FACE_t** new_faces) {
  return Entry(__func__, [&] {
    Imprinter imprinter(Arg<Face>(face));
    const auto [value, part] = StretchArg(curve, interval);
    // Nothing is projected in this call, so the stretch itself has to lie on the surface within
    // kLinearResolution.
    Require(LiesOn(*value, part, SurfaceOf(Face(face)), kLinearResolution), QK_ERROR_not_on_surface,
            curve);
    imprinter.Imprint({value, part});
    HandBackListIfWanted(imprinter.new_edges(), n_new_edges, new_edges);
    HandBackListIfWanted(imprinter.new_faces(), n_new_faces, new_faces);
  });
}

QK_ERROR_code_t QK_FACE_imprint_cus_normal(int n_faces, const QK_FACE_t* faces, int n_curves,
                                           const QK_CURVE_t* curves, const QK_INTERVAL_t* intervals,
                                           double tolerance,
                                           const QK_FACE_imprint_cus_normal_o_t* options,
                                           QK_TOPOL_track_r_t* tracking) {
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_FACE_imprint_cus_normal_o_default());
    // Projecting within the tolerance takes an end that falls short of the boundary to it.
    Require(given.complete == QK_imprint_complete_edge, QK_ERROR_bad_option);
    const double max_distance = given.have_max_distance ? FromApi(given.max_distance) : kInfinity;
    // The curves are checked once, before the first face is changed, and serve for all the faces.
    const std::vector<Stretch> stretches = StretchArgs(n_curves, curves, intervals);
    Tracking track;
    for (const Face face : ArgsOfOneBody<Face>(n_faces, faces)) {
      const Imprinter imprinter = ImprintProjections(face, stretches, tolerance, max_distance);
      track.Created(imprinter.new_edges());
      // While there is still one face, the curves have added edges but divided nothing, so no
      // derived faces are recorded.
      if (imprinter.faces().size() > 1) track.Derived(face, imprinter.new_faces());
    }
    HandBack(track, tracking);
  });
}

QK_ERROR_code_t QK_BODY_imprint_curves_normal(QK_BODY_t body, int n_curves,
                                              const QK_CURVE_t* curves,
                                              const QK_INTERVAL_t* intervals, double tolerance,
                                              int* n_new_edges, QK_EDGE_t** new_edges,
                                              int* n_new_faces, QK_FACE_t** new_faces) {
  return Entry(__func__, [&] {
    const std::vector<Stretch> stretches = StretchArgs(n_curves, curves, intervals);
    std::vector<Edge> edges;
    std::vector<Face> faces;
    for (const Face face : Arg<Body>(body).faces()) {
      // No distance limit applies here, so one curve can mark several faces of the body, near and
      // far; the two lists gather the results of them all.
      const Imprinter imprinter = ImprintProjections(face, stretches, tolerance, kInfinity);
      Append(edges, imprinter.new_edges());
      Append(faces, imprinter.new_faces());
    }
    HandBackListIfWanted(edges, n_new_edges, new_edges);
    HandBackListIfWanted(faces, n_new_faces, new_faces);
  });
}

QK_ERROR_code_t QK_FACE_split_at_param(QK_FACE_t face, double param, int direction,
                                       const QK_FACE_split_at_param_o_t*, int* n_edges,
                                       QK_EDGE_t** edges, int* n_new_faces, QK_FACE_t** new_faces) {
  return Entry(__func__, [&] {
    Imprinter imprinter(Arg<Face>(face));
    // Needed before the choice below, which would take any value other than QK_direction_u as v.
    Require(direction == QK_direction_u || direction == QK_direction_v, QK_ERROR_bad_option);
    // The edges handed back are those that ImprintIsoLine returns, not the imprinter's own list as
    // in QK_FACE_imprint_curve.
    const std::vector<Edge> on_line =
        ImprintIsoLine(imprinter, direction == QK_direction_u ? kU : kV, FromApi(param));
    HandBackListIfWanted(on_line, n_edges, edges);
    HandBackListIfWanted(imprinter.new_faces(), n_new_faces, new_faces);
  });
}
