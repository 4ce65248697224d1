/*
 * Reworks the geometry under existing topology: makes one curve from a chain of edges, closes gaps
 * in loops, fits or reparameterises face surfaces, simplifies geometry and lofts between profiles.
 * The entry points turn tags and options into typed values, refuse options they don't support, and
 * leave the geometric work to the refit functions. Lists of faces and edges are sorted and freed
 * of duplicates first, so results follow that sorted order and not the order of the caller's
 * array.
 */
#include "qk/refit.h"

#include "qdkernel/edit/refit/boundary_surface.h"
#include "qdkernel/edit/refit/close_gaps.h"
#include "qdkernel/edit/refit/edge_chain.h"
#include "qdkernel/edit/refit/loft.h"
#include "qdkernel/edit/refit/reparameterise.h"
#include "qdkernel/edit/refit/simplify_geom.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/entry/spline/arguments.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/store/memory.h"
#include "qk/loft.h"

using namespace qk;

namespace {

// Whether the chain runs as the options ask.
bool RunsAsWanted(std::span<const EdgeUse> chain, const QK_EDGE_make_curve_o_t& options) {
  // The order that OrderChain found is taken as it is, and neither fin nor edge is looked at.
  if (options.direction == QK_EDGE_make_curve_as_chain) return true;
  Require(options.direction == QK_EDGE_make_curve_as_fin, QK_ERROR_bad_option);
  // A fin takes precedence over an edge. The edge option is only read when no fin is given.
  const Fin fin = OptionalArg<Fin>(options.fin);
  const Edge edge = fin ? fin.edge() : Arg<Edge>(options.edge);
  const auto use = std::ranges::find(chain, edge, &EdgeUse::edge);
  // The reference edge must be one of the chain, as otherwise there is nothing to compare its
  // direction with.
  Require(use != chain.end(), QK_ERROR_bad_option, edge.tag());
  // An edge alone asks for a chain that uses it positively; a fin asks for its own sense. A
  // negative fin whose edge the chain uses negatively therefore gives true, and the curve isn't
  // reversed.
  return use->positive == (!fin || fin.positive());
}

// Relies on the numeric order of the method constants: a later method includes what the earlier
// ones switch on, and only the last sets `into_range`. Inserting or reordering methods changes
// these comparisons and the range check below.
GapClosing GapClosingArg(const QK_LOOP_close_gaps_o_t& options) {
  Require(options.method >= QK_close_gaps_trim && options.method <= QK_close_gaps_in_range,
          QK_ERROR_bad_option);
  return {.tolerance = ToleranceArg(options.tolerance),
          .in_uv = options.method >= QK_close_gaps_in_uv,
          .unwrap = options.method >= QK_close_gaps_unwrapped,
          .into_range = options.method == QK_close_gaps_in_range,
          .move_vertices = options.vertices == QK_close_gaps_move_vertices};
}

// Callers need both effects: a face listed twice is handled once, and the sorted order carries
// over to the arrays that are handed back.
std::vector<Face> DistinctFacesArg(int count, const QK_FACE_t* tags) {
  std::vector<Face> faces = Args<Face>(count, tags);
  SortUnique(faces);
  return faces;
}

}  // namespace

QK_ERROR_code_t QK_EDGE_make_curve(int n_edges, const QK_EDGE_t* edges, double tolerance,
                                   const QK_EDGE_make_curve_o_t* options,
                                   QK_ENTITY_track_r_t* tracking) {
  return Entry(__func__, [&] {
    RequirePointers(tracking);
    const std::vector<Edge> given = Args<Edge>(n_edges, edges);
    const std::vector<EdgeUse> chain = OrderChain(given);
    // Settled before the fit, so bad options are reported without the cost of fitting.
    const bool forwards = RunsAsWanted(chain, OptionsOr(options, QK_EDGE_make_curve_o_default()));
    const CurveFit fit = FitAlongCourses(CoursesOf(chain), ToleranceArg(tolerance));
    // Here a missed tolerance is an error, and it is raised before any curve is created.
    Require(fit.deviation <= tolerance, QK_ERROR_tolerance_not_met);
    Tracking tracks;
    // Reversing changes only the direction, so the deviation checked above still applies. The
    // single curve is tracked as derived from all the given edges.
    tracks.Derived(given, CreateBCurve(forwards ? fit.data : Reversed(fit.data)));
    HandBack(tracks, tracking);
  });
}

QK_ERROR_code_t QK_LOOP_close_gaps(QK_LOOP_t loop, const QK_LOOP_close_gaps_o_t* options,
                                   int* n_vertices, QK_VERTEX_t** vertices) {
  return Entry(__func__, [&] {
    const GapClosing closing = GapClosingArg(OptionsOr(options, QK_LOOP_close_gaps_o_default()));
    HandBack(CloseGaps(Arg<Loop>(loop), closing), n_vertices, vertices);
  });
}

// Works only on a face that has no surface yet. The logical argument is ignored, and `surf` may be
// left out.
QK_ERROR_code_t QK_FACE_attach_surf_fitting(QK_FACE_t face, QK_LOGICAL_t, QK_SURF_t* surf) {
  return Entry(__func__, [&] {
    const Face bare = Arg<Face>(face);
    Require(!bare.surface(), QK_ERROR_unsuitable_entity, face);
    Require(AttachFittedSurface(bare), QK_ERROR_no_surface_made, face);
    HandBackIfWanted(bare.surface(), surf);
  });
}

QK_ERROR_code_t QK_FACE_reparameterise_surf(int n_faces, const QK_FACE_t* faces,
                                            const QK_FACE_reparameterise_surf_o_t* options,
                                            QK_FACE_reparameterise_surf_r_t* results) {
  return Entry(__func__, [&] {
    RequirePointers(results);
    // Leaving the options out means arc length, the one method there is.
    Require(!options || options->method == QK_reparameterise_by_arc_length, QK_ERROR_bad_option);
    const std::vector<Face> distinct = DistinctFacesArg(n_faces, faces);
    const std::vector<Face> changed = Reparameterise(distinct);
    std::vector<int> statuses;
    for (const Face face : distinct) {
      // The binary search needs `changed` in the same sorted order as `distinct`; a change to
      // Reparameterise has to keep that.
      statuses.push_back(std::ranges::binary_search(changed, face) ? QK_reparameterise_done
                                                                   : QK_reparameterise_unchanged);
    }
    // One count serves both arrays. Faces A, B and A on input give two entries, and statuses[i]
    // belongs to faces[i] of the result, not of the input.
    HandBack(distinct, &results->n_faces, &results->faces);
    HandBackParallel(statuses, &results->statuses);
  });
}

// Frees both arrays, since QK_FACE_reparameterise_surf hands back the statuses without a count of
// their own.
QK_ERROR_code_t QK_FACE_reparameterise_surf_r_f(QK_FACE_reparameterise_surf_r_t* results) {
  return Entry(__func__, [&] {
    Release(Pointee(results).faces);
    Release(results->statuses);
    results->n_faces = 0;
  });
}

QK_ERROR_code_t QK_BODY_simplify_geom(QK_BODY_t body, const QK_BODY_simplify_geom_o_t*,
                                      int* n_geoms, QK_GEOM_t** geoms) {
  return Entry(__func__, [&] {
    const Body whole = Arg<Body>(body);
    HandBack(SimplifyGeometry(whole.faces(), whole.edges()), n_geoms, geoms);
  });
}

QK_ERROR_code_t QK_FACE_simplify_geom(int n_faces, const QK_FACE_t* faces,
                                      const QK_FACE_simplify_geom_o_t*, int* n_geoms,
                                      QK_GEOM_t** geoms) {
  return Entry(__func__, [&] {
    const std::vector<Face> distinct = DistinctFacesArg(n_faces, faces);
    std::vector<Edge> edges;
    for (const Face face : distinct) std::ranges::copy(face.edges(), std::back_inserter(edges));
    // Neighbouring faces share edges, so the same edge may have been collected from each of them.
    SortUnique(edges);
    HandBack(SimplifyGeometry(distinct, edges), n_geoms, geoms);
  });
}

QK_ERROR_code_t QK_BODY_make_lofted_body(int n_profiles, const QK_BODY_t* profiles,
                                         const QK_VERTEX_t* start_vertices,
                                         const QK_BODY_make_lofted_body_o_t* options,
                                         QK_BODY_tracked_loft_r_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(result);
    const auto wishes = OptionsOr(options, QK_BODY_make_lofted_body_o_default());
    // An end is free only if its magnitude is also the single one; any other setting is refused
    // below.
    const auto is_free = [](const QK_BODY_loft_end_t& end) {
      return end.condition == QK_loft_end_free && end.magnitude == QK_loft_magnitude_single;
    };
    // These options are accepted only at the listed values, so that a caller who asks for
    // something else gets an error and not a loft that quietly ignores the wish.
    Require(
        wishes.periodic == QK_periodic_no && is_free(wishes.start) && is_free(wishes.end) &&
            wishes.matching == QK_loft_match_by_start && wishes.simplify == QK_loft_simplify_no &&
            wishes.topology == QK_loft_topology_minimal && wishes.profiles == QK_loft_profiles_kept,
        QK_ERROR_bad_option);
    Require(n_profiles >= 2, QK_ERROR_bad_value);
    std::vector<Vertex> starts;
    // There is one entry per profile, and a null entry is allowed: it leaves the start of that
    // profile open.
    for (const Tag start : ArrayArg(n_profiles, start_vertices))
      starts.push_back(OptionalArg<Vertex>(start));
    // A loft that can't be made comes back as a null body and becomes a failed status, not an
    // error.
    const Body sheet =
        Loft(Args<Body>(n_profiles, profiles), starts,
             Args<Body>(wishes.n_guide_wires, wishes.guide_wires), PositiveArg(wishes.tolerance));
    *result = {sheet ? QK_loft_ok : QK_loft_failed, sheet.tag()};
  });
}

QK_ERROR_code_t QK_BODY_tracked_loft_r_f(QK_BODY_tracked_loft_r_t* result) {
  // The result holds no array to release, so resetting its fields is enough.
  return Entry(__func__, [&] { Pointee(result) = {}; });
}
