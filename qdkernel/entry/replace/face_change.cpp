#include "qk/face_change.h"

#include "qdkernel/edit/blend/change_faces.h"
#include "qdkernel/edit/replace/absorb_face.h"
#include "qdkernel/edit/replace/offset_faces.h"
#include "qdkernel/entry/choices.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/entry/topol/arguments.h"
#include "qdkernel/store/report.h"
#include "qdkernel/topol/removal.h"

using namespace qk;

namespace {

void Preset(QK_TOPOL_track_r_t* tracking, QK_TOPOL_local_r_t* result) {
  if (tracking) *tracking = {};
  if (result) *result = {QK_local_failed, 0, nullptr};
}

// In the order given, which other arrays follow.
std::vector<Face> DistinctFacesArg(int count, const QK_FACE_t* faces) {
  Require(std::ssize(ArgsOfOneBody<Face>(count, faces)) == count, QK_ERROR_bad_value);
  return Args<Face>(count, faces);
}

ReplaceOptions OptionsArg(double tolerance, int check_face_face) {
  Require(FromApi(tolerance) > 0, QK_ERROR_bad_tolerance);
  return {.tolerance = std::max(tolerance, kLinearResolution),
          .find_clashes = Chooses(check_face_face, QK_check_face_face_no, QK_check_face_face_yes)};
}

double ToleranceArg(const double* tolerances, int index) {
  const double tolerance = tolerances ? FromApi(tolerances[index]) : 0;
  Require(tolerance >= 0, QK_ERROR_bad_tolerance);
  return tolerance;
}

std::map<Edge, EdgeWish> WishesArg(const QK_edge_data_t& data, bool held) {
  const bool binding = Chooses(data.curve_use, QK_edge_curves_guide, QK_edge_curves_as_given);
  std::map<Edge, EdgeWish> wishes;
  int i = 0;
  for (const Edge edge : Args<Edge>(data.n_edges, data.edges)) {
    const auto curve = OptionalArg<CurveEntity>(data.curves ? data.curves[i] : kNullTag);
    wishes[edge] = {curve ? curve.shared() : nullptr, binding, ToleranceArg(data.tolerances, i++),
                    held};
  }
  return wishes;
}

std::map<Vertex, VertexWish> WishesArg(const QK_vertex_data_t& data, bool held) {
  const auto positions = ArrayArg(data.n_vertices, data.positions);
  std::map<Vertex, VertexWish> wishes;
  int i = 0;
  for (const Vertex vertex : Args<Vertex>(data.n_vertices, data.vertices)) {
    wishes[vertex] = {FromApi(positions[i]), ToleranceArg(data.tolerances, i), held};
    ++i;
  }
  return wishes;
}

void HoldEdgesBetween(const std::vector<Face>& faces, std::map<Edge, EdgeWish>& wishes) {
  const std::set<Face> kept(faces.begin(), faces.end());
  for (const Face face : faces) {
    for (const Fin fin : face.fins()) {
      if (kept.contains(fin.mate().face())) wishes.emplace(fin.edge(), EdgeWish{.held = true});
    }
  }
}

BlendClaim ClaimArg(const QK_FACE_change_blend_t& blend) {
  Require(blend.shape == QK_blend_rolling_ball, QK_ERROR_bad_option);
  Require(FromApi(blend.radius) >= 0, QK_ERROR_bad_value);
  BlendClaim claim{.unders = Args<Face>(blend.n_unders, blend.unders)};
  if (blend.radius > 0) claim.radius = blend.radius;
  for (const int side : ArrayArg(blend.sides ? blend.n_unders : 0, blend.sides)) {
    const bool convex = Chooses(side, QK_blend_side_outer, QK_blend_side_material);
    Require(claim.convex.value_or(convex) == convex, QK_ERROR_unsupported);
    claim.convex = convex;
  }
  return claim;
}

FaceChange ChangeArg(Face face, const QK_FACE_change_t& change) {
  if (!Chooses(change.kind, QK_FACE_change_kind_none, QK_FACE_change_kind_blend)) return {face};
  return {face, ClaimArg(OptionsOr(change.blend, QK_FACE_change_blend_default()))};
}

void ReportUnsolved(const Entities& culprits) {
  for (const Entity culprit : culprits) {
    ReportTrack(culprit.As<Vertex>() ? QK_track_unsolved_vertices
                : culprit.As<Edge>() ? QK_track_unsolved_edge
                                     : QK_track_unsolved_faces,
                culprit);
  }
}

void HandBackOutcome(const ReplaceResult& outcome, QK_TOPOL_track_r_t* tracking,
                     QK_TOPOL_local_r_t* result) {
  HandBack(outcome.tracking, tracking);
  HandBack(static_cast<const LocalResult&>(outcome), result);
}

}  // namespace

QK_ERROR_code_t QK_FACE_replace_surfs_3(int n_faces, const QK_FACE_t faces[],
                                        const QK_SURF_t surfs[], const QK_LOGICAL_t senses[],
                                        double tolerance, const QK_FACE_replace_surfs_o_t* options,
                                        QK_TOPOL_track_r_t* tracking, QK_TOPOL_local_r_t* result) {
  Preset(tracking, result);
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_FACE_replace_surfs_o_default());
    RequirePointers(surfs, senses);
    std::vector<Replacement> replacements;
    for (const Face face : DistinctFacesArg(n_faces, faces)) {
      const std::size_t i = replacements.size();
      replacements.push_back({face, GeometryArgFor<SurfaceEntity>(face, surfs[i]), senses[i] != 0});
    }

    ReplaceOptions chosen = OptionsArg(tolerance, given.check_face_face);
    chosen.edges = WishesArg(given.edge_data, /*held=*/false);
    chosen.vertices = WishesArg(given.vertex_data, /*held=*/false);
    chosen.lenient = Chooses(given.rebuild, QK_replace_edges_normal, QK_replace_edges_lenient);
    chosen.merge = Chooses(given.merge, QK_replace_merge_no, QK_replace_merge_yes);
    if (Chooses(given.keep, QK_replace_keep_none, QK_replace_keep_between)) {
      HoldEdgesBetween(Args<Face>(given.n_kept_faces, given.kept_faces), chosen.edges);
    }
    HandBackOutcome(ReplaceSurfaces(replacements, chosen), tracking, result);
  });
}

QK_ERROR_code_t QK_FACE_change(int n_faces, const QK_FACE_t faces[], const int mapping[],
                               int n_changes, const QK_FACE_change_t changes[], double tolerance,
                               const QK_FACE_change_o_t* options, QK_TOPOL_track_r_t* tracking,
                               QK_TOPOL_local_r_t* result) {
  Preset(tracking, result);
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_FACE_change_o_default());
    RequirePointers(mapping, changes);
    std::vector<FaceChange> wanted;
    for (const Face face : DistinctFacesArg(n_faces, faces)) {
      const int index = mapping[wanted.size()];
      Require(index >= 0 && index < n_changes, QK_ERROR_bad_value);
      wanted.push_back(ChangeArg(face, changes[index]));
    }

    const QK_held_edges_t& held = given.held_edges;
    const bool avoid_clashes =
        Chooses(given.clashes, QK_local_clashes_ignore, QK_local_clashes_avoid);
    const bool report = Chooses(given.report, QK_FACE_change_report_no, QK_FACE_change_report_yes);
    ReplaceOptions chosen = OptionsArg(tolerance, given.check_face_face);
    chosen.edges = WishesArg(
        {held.n_edges, held.edges, held.curves, held.tolerances, held.curve_use}, /*held=*/true);
    chosen.vertices = WishesArg(given.held_vertices, /*held=*/true);
    chosen.find_clashes |= avoid_clashes;
    for (const auto& [edge, wish] : chosen.edges) {
      for (const Vertex vertex : {edge.start(), edge.end()}) {
        if (vertex) chosen.vertices.emplace(vertex, VertexWish{{}, wish.tolerance, /*held=*/true});
      }
    }

    const ReplaceResult outcome = ChangeFaces(wanted, chosen);
    if (!outcome.changed_model() || (avoid_clashes && outcome.status == QK_local_clashing_faces)) {
      if (report) ReportUnsolved(outcome.entities);
      Refuse(QK_ERROR_face_change_refused);
    }
    if (!outcome.grown_vertices.empty()) {
      ReportTrack(QK_track_vertex_precision, outcome.grown_vertices);
    }
    HandBackOutcome(outcome, tracking, result);
  });
}

QK_ERROR_code_t QK_FACE_offset_2(int n_faces, const QK_FACE_t faces[], const double distances[],
                                 double tolerance, const QK_FACE_offset_o_t* options,
                                 QK_TOPOL_track_r_t* tracking, QK_TOPOL_local_r_t* result) {
  Preset(tracking, result);
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_FACE_offset_o_default());
    const std::span<const double> offsets = ArrayArg(n_faces, distances);
    for (const double distance : offsets) FromApi(distance);
    HandBackOutcome(OffsetFaces(DistinctFacesArg(n_faces, faces), offsets,
                                OptionsArg(tolerance, given.check_face_face)),
                    tracking, result);
  });
}

QK_ERROR_code_t QK_FACE_delete_2(int n_faces, const QK_FACE_t faces[],
                                 const QK_FACE_delete_o_t* options, QK_TOPOL_track_r_t* tracking) {
  Preset(tracking, nullptr);
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_FACE_delete_o_default());
    const std::vector<Face> doomed = ArgsOfOneBody<Face>(n_faces, faces);
    const bool avoid_clashes =
        Chooses(given.clashes, QK_local_clashes_ignore, QK_local_clashes_avoid);
    Tracking changes;
    if (Chooses(given.heal, QK_FACE_heal_none, QK_FACE_heal_neighbours)) {
      for (const Face face : doomed) {
        Require(AbsorbFace(face, avoid_clashes, changes), QK_ERROR_failed, face.tag());
      }
    } else {
      changes.Deleted(doomed);
      DeleteFaces(doomed);
    }
    HandBack(changes, tracking);
  });
}
