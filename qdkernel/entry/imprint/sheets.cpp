// The calls that trim, unite and fill sheets.
#include "qdkernel/check/edge_fit.h"
#include "qdkernel/check/loop_layout.h"
#include "qdkernel/check/self_contact.h"
#include "qdkernel/edit/boolean/unite.h"
#include "qdkernel/edit/hole/fill_hole.h"
#include "qdkernel/edit/imprint/trimmed_sheet.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/entry/topol/arguments.h"
#include "qk/boolean.h"
#include "qk/fill_hole.h"
#include "qk/trimmed_sheet.h"

using namespace qk;

namespace {

// Gathers the parallel arrays of the trim data into one Trim for each curve, in the order given.
// Failures about a curve carry its tag, so the caller can tell which one was refused.
std::vector<Trim> TrimArgs(const QK_SURF_trim_data_t& data) {
  const std::span intervals = ArrayArg(data.n_spcurves, data.intervals);
  std::vector<Trim> trims;
  for (const CurveEntity curve : Args<CurveEntity>(data.n_spcurves, data.spcurves)) {
    // The size before the push is the index of this curve in the parallel arrays.
    const std::size_t i = trims.size();
    Require(curve.kind() == QK_CLASS_spcurve, QK_ERROR_wrong_class, curve.tag());
    Require(!FromApi(intervals[i]).empty(), QK_ERROR_bad_value, curve.tag());
    // The loop and set arrays are optional; without them every curve belongs to loop 0 and set 0.
    trims.push_back({curve, FromApi(intervals[i]), data.trim_loop ? data.trim_loop[i] : 0,
                     data.trim_set ? data.trim_set[i] : 0});
  }
  return trims;
}

// A check that is switched off counts as passed, so a face passes outright when all three are off.
// The first check that fails spares the later ones.
bool Passes(Face face, const QK_SURF_make_sheet_trimmed_o_t& checks) {
  const auto fits = [](Edge edge) { return EdgeFitFaults(edge).empty(); };
  return (!checks.check_fit || std::ranges::all_of(face.edges(), fits)) &&
         (!checks.check_self_contact || FindSelfContacts(face).empty()) &&
         (!checks.check_loops || (!HasCornersOutOfOrder(face) && BoundsOneRegion(face)));
}

// A body with faces that is to become part of `target`.
Body ToolArg(Body target, QK_BODY_t tag) {
  const Body tool = Arg<Body>(tag);
  // The target cannot be its own tool, and a body without faces has nothing to contribute.
  Require(tool != target && !tool.faces().empty(), QK_ERROR_unsuitable_entity, tag);
  Require(tool.partition() == target.partition(), QK_ERROR_wrong_partition, tag);
  return tool;
}

double ToleranceArg(double tolerance) {
  // A tolerance finer than kLinearResolution is raised to it.
  return std::max(PrecisionArg(tolerance), kLinearResolution);
}

}  // namespace

QK_ERROR_code_t QK_SURF_make_sheet_trimmed(QK_SURF_t surf, QK_SURF_trim_data_t trim_data,
                                           double precision,
                                           const QK_SURF_make_sheet_trimmed_o_t* options,
                                           QK_BODY_t* body, int* status) {
  return Entry(__func__, [&] {
    // Tested before any work, since a finished sheet could not be handed back without this
    // pointer.
    RequirePointers(body);
    const auto surface = Arg<SurfaceEntity>(surf);
    Require(surface.kind() != QK_CLASS_mesh, QK_ERROR_not_for_meshes, surf);
    const auto checks = OptionsOr(options, QK_SURF_make_sheet_trimmed_o_default());
    const Body sheet = MakeTrimmedSheet(surface, TrimArgs(trim_data), PrecisionArg(precision));
    const bool good =
        std::ranges::all_of(sheet.faces(), [&](Face face) { return Passes(face, checks); });
    // Faults found by the checks do not fail the call: the sheet is handed back all the same, and
    // only the status tells that it is faulty.
    HandBackIfWanted(good ? QK_trimmed_sheet_ok : QK_trimmed_sheet_faulty, status);
    HandBack(sheet, body);
  });
}

QK_ERROR_code_t QK_BODY_boolean_2(QK_BODY_t target, int n_tools, const QK_BODY_t* tools,
                                  const QK_BODY_boolean_o_t* options, QK_TOPOL_track_r_t* tracking,
                                  QK_boolean_r_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(result);
    const auto given = OptionsOr(options, QK_BODY_boolean_o_default());
    // Faces never merge across an old boundary, and bodies that lie apart are united as they lie.
    Require(given.function == QK_boolean_unite && !given.matched_region && !given.merge_imprinted &&
                given.allow_disjoint,
            QK_ERROR_bad_option);
    const Body body = Arg<Body>(target);
    Require(!body.faces().empty(), QK_ERROR_unsuitable_entity, target);
    std::vector<Body> others;
    for (const QK_BODY_t tool : ArrayArg(n_tools, tools)) {
      // The tools accepted so far are searched, so a body that is listed twice is refused at its
      // second place.
      Require(std::ranges::count(others, Body(tool)) == 0, QK_ERROR_bad_value, tool);
      others.push_back(ToolArg(body, tool));
    }
    Require(!others.empty(), QK_ERROR_too_few_bodies);

    Tracking track;
    // The larger of the two tolerances given is the one that counts, and ToleranceArg applies its
    // lower limit to that.
    const bool united =
        Unite(body, others, ToleranceArg(std::max(given.tolerance, given.max_tolerance)), track);
    // A union that does not succeed is reported in the result and not as an error of the call. The
    // tracking is still handed back, and the list of bodies stays null with a count of zero.
    HandBack(track, tracking);
    *result = {united ? QK_boolean_ok : QK_boolean_failed, 0, nullptr, 0};
    // The target is the one body listed, because the tools have become part of it.
    if (united) HandBack(std::array{body}, &result->n_bodies, &result->bodies);
  });
}

QK_ERROR_code_t QK_boolean_r_f(QK_boolean_r_t* result) {
  return Entry(__func__, [&] {
    // The block comes from QK_BODY_boolean_2. Clearing the result afterwards removes the pointer
    // to it.
    FreeBlock(Pointee(result).bodies);
    *result = {};
  });
}

QK_ERROR_code_t QK_BODY_fill_hole(QK_BODY_t body, int n_edges, const QK_EDGE_t* edges,
                                  double tolerance, const QK_BODY_fill_hole_o_t* options,
                                  QK_TOPOL_track_r_t* tracking, int* status, int* n_faces,
                                  QK_FACE_t** faces) {
  return Entry(__func__, [&] {
    // The status is set ahead of the steps that can fail, so after an error it tells how far the
    // call came: no patch until faces are made, a faulty patch until they are found sound, and ok
    // at the very end.
    HandBackIfWanted(QK_fill_hole_no_patch, status);
    const QK_BODY_fill_hole_o_t& given = Pointee(options);
    const bool has_sheet = given.method == QK_fill_hole_trim_sheet;
    Require(has_sheet || given.method == QK_fill_hole_make_patch, QK_ERROR_bad_option);
    const std::vector<Edge> rim = ArgsOfOneBody<Edge>(n_edges, edges);
    // One edge is enough for this test, as ArgsOfOneBody has already required the edges to share a
    // body.
    Require(rim.front().body() == Arg<Body>(body), QK_ERROR_not_in_same_part, rim.front().tag());
    // A laminar edge has a face on one side only, so there is room for the filling to join it.
    for (const Edge edge : rim) Require(edge.is_laminar(), QK_ERROR_unsuitable_entity, edge.tag());

    // The caller's sheet is looked at only for the trimming method, and must then meet the same
    // conditions as a tool of a boolean: another body, with faces, in the same partition.
    const std::vector<Face> made =
        has_sheet ? FillWithSheet(rim, ToolArg(Body(body), given.sheet), ToleranceArg(tolerance))
                  : FillWithPatch(rim, ToleranceArg(tolerance));
    Require(!made.empty(), QK_ERROR_failed, body);
    HandBackIfWanted(QK_fill_hole_faulty_patch, status);
    // The test between faces is made only on request; the other tests of the filling do not depend
    // on that option.
    Require(IsSoundFilling(made, given.face_face == QK_check_face_face_yes), QK_ERROR_failed, body);

    Tracking track;
    track.Created(made);
    HandBack(track, tracking);
    HandBackListIfWanted(made, n_faces, faces);
    HandBackIfWanted(QK_fill_hole_ok, status);
  });
}
