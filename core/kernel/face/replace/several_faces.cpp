// Replacing the surfaces of several faces at once.
#include <algorithm>
#include <set>

#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/replace/replacement.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/vertex.h"

namespace qmr::ToQKApi::Face {
namespace {

// The kernel leaves an edge between the faces alone when it is not listed. A seam is not between
// faces, so one that is to be kept is listed with its curve.
int ListEdgesToRebuild(std::span<const Tag> faces, std::span<const Tag> kept_edges,
                       EdgeSection& section) {
  const std::set<Tag> kept(kept_edges.begin(), kept_edges.end());
  std::set<Tag> seen;
  for (Tag face : faces) {
    std::vector<Tag> edges;
    if (int code = AskEdges(face, edges)) return code;
    for (Tag edge : edges) {
      // An edge between two of the faces is met at both, but must go into the section once.
      if (!seen.insert(edge).second) continue;
      if (!kept.contains(edge)) {
        section.Add(edge, kNullTag, EdgePrecisionOrZero(edge));
      } else if (bool seam; Edge::HasSameFaceBothSides(edge, seam) == QK_ERROR_none && seam) {
        Tag curve;
        Edge::AskCurveOrFinCurve(edge, curve);
        section.Add(edge, curve, 0);
      }
    }
  }
  return QK_ERROR_none;
}

// All but those that only kept edges reach.
int ListVerticesToRebuild(std::span<const Tag> faces, std::span<const Tag> kept_edges,
                          const std::set<Tag>& on_kept_edges, std::span<const Tag> listed_edges,
                          VertexSection& section) {
  std::set<Tag> on_listed_edges;
  if (!kept_edges.empty()) {
    if (int code = Edge::AskVertexSetOfEdges(listed_edges, on_listed_edges)) return code;
  }
  std::vector<Tag> vertices;
  AskVertexListOfFaceList(faces, vertices);
  for (Tag vertex : vertices) {
    // A vertex where a kept edge meets a listed one must still be rebuilt. If edge 5 is kept and
    // edge 6 listed, their common vertex is in both sets and goes in; the far end of 5, in the
    // first set alone, does not. A kept seam is listed too, so its vertices go in.
    if (on_kept_edges.contains(vertex) && !on_listed_edges.contains(vertex)) continue;
    Vector3 position;
    if (int code = Vertex::AskPosition(vertex, position)) return code;
    section.Add(vertex, position, VertexPrecisionOrZero(vertex));
  }
  return QK_ERROR_none;
}

// Copies instead of erasing, so that edges, curves and tolerances stay in step by index. Tags in
// `dropped` that are no edges of the section have no effect: edges 11, 12, 13 without 12 and 40
// leave 11 and 13.
EdgeSection Without(const EdgeSection& section, std::span<const Tag> dropped) {
  EdgeSection rest;
  for (size_t i = 0; i < section.edges.size(); ++i) {
    if (std::ranges::count(dropped, section.edges[i]) == 0)
      rest.Add(section.edges[i], section.curves[i], section.tolerances[i]);
  }
  return rest;
}

}  // namespace

int ReplaceSurfs(std::span<const Tag> faces, std::span<const Tag> surfs,
                 std::span<const QK_LOGICAL_t> senses, double tolerance,
                 QKReplaceSurfsOptions& options, bool accept_partial, bool allow_retry,
                 bool retry_leniently, std::vector<Tag>* reported, int* status) {
  // Both outputs start as for a success, so that a second call does not add to the entities of the
  // first.
  if (reported && status) {
    reported->clear();
    *status = QK_local_ok;
  }
  Replacement replacement(faces, surfs, senses, tolerance, options);
  if (reported && status && replacement.code() != QK_ERROR_none) *status = QK_local_failed;
  // Success and an error code of the kernel end here. What goes on is a call that ran but ended
  // with another status.
  if (replacement.Succeeded() || replacement.code() != QK_ERROR_none)
    return replacement.Finish(replacement.code(), accept_partial);

  if (reported && status) {
    *status = replacement.result().status;
    // Copied before the result ends with `replacement`. The retry below is not given these
    // outputs, so they speak of the first try.
    std::ranges::copy(ReportedBy(replacement.result()), std::back_inserter(*reported));
  }
  int outcome = replacement.LeftFaultyFaces() ? kFaultyFaces : kFailed;
  if (allow_retry && retry_leniently && replacement.MayRetryLeniently()) {
    // A partial change that the caller accepts is left in place, and the retry works on top of it.
    if (!accept_partial) replacement.RollBack();
    options.rebuild = QK_replace_edges_lenient;
    outcome = ReplaceSurfs(faces, surfs, senses, tolerance, options, accept_partial,
                           /*allow_retry=*/false, /*retry_leniently=*/false);
  }
  // A retry that fails takes the partial change of the first try with it: a refusal leaves the
  // model as it was, unless it is a partial one that the caller accepts.
  return replacement.Finish(outcome, accept_partial);
}

int ReplaceSurfsEntry(std::span<const Tag> faces, std::span<const Tag> surfs,
                      std::span<const QK_LOGICAL_t> senses, double tolerance,
                      const ReplaceSurfsChoices& choices) {
  return ReplaceSurfsWithEdgeData(faces, surfs, senses, tolerance, choices,
                                  /*retry_leniently=*/false);
}

int ReplaceSurfsWithEdgeData(std::span<const Tag> faces, std::span<const Tag> surfs,
                             std::span<const QK_LOGICAL_t> senses, double tolerance,
                             const ReplaceSurfsChoices& choices, bool retry_leniently) {
  EdgeSection edges;
  if (int code = CollectReplaceEdgeData(faces, tolerance, choices.supply_curves, edges.edges,
                                        edges.curves, edges.tolerances))
    return code;
  VertexSection vertices;
  AskVertexListOfFaceList(faces, vertices.vertices);
  if (int code =
          AppendVertexData(vertices.vertices, tolerance, vertices.positions, vertices.tolerances))
    return code;

  // The options point into the sections, so both must be filled before this and outlive the tries.
  QKReplaceSurfsOptions options =
      OptionsFor(edges, vertices, choices.merge_faces, choices.check_face_face);
  const auto replace = [&](bool accept_partial) {
    return ReplaceSurfs(faces, surfs, senses, tolerance, options, accept_partial,
                        /*allow_retry=*/true, retry_leniently);
  };
  int outcome = replace(choices.accept_partial);
  // The lambda holds `options` by reference, so the same call now runs without the curves. This
  // try no longer accepts a partial change.
  if (choices.supply_curves && WithdrawCurves(outcome, edges, options))
    outcome = replace(/*accept_partial=*/false);
  if (choices.delete_on_failure && !ChangeStays(outcome, choices.accept_partial)) {
    // One surface may be given for several faces; it is deleted once.
    for (Tag surf : std::set<Tag>(surfs.begin(), surfs.end())) DeleteEntity(surf);
  }
  return outcome;
}

int ReplaceSurfsKeepingEdges(std::span<const Tag> faces, std::span<const Tag> surfs,
                             std::span<const QK_LOGICAL_t> senses, double tolerance,
                             const std::vector<Tag>* kept_edges) {
  const std::span<const Tag> kept = kept_edges ? *kept_edges : std::span<const Tag>();
  std::set<Tag> on_kept_edges;
  if (int code = Edge::AskVertexSetOfEdges(kept, on_kept_edges)) return code;
  EdgeSection edges;
  VertexSection vertices;
  // The edges come first, since the choice of vertices depends on which edges were listed.
  if (int code = ListEdgesToRebuild(faces, kept, edges)) return code;
  if (int code = ListVerticesToRebuild(faces, kept, on_kept_edges, edges.edges, vertices))
    return code;

  QKReplaceSurfsOptions options =
      OptionsFor(edges, vertices, /*merge_faces=*/false, /*check_face_face=*/false);
  options.keep = QK_replace_keep_between;
  options.n_kept_faces = Count(faces);
  options.kept_faces = faces.data();
  std::vector<Tag> reported;
  int status;
  const auto replace = [&] {
    return ReplaceSurfs(faces, surfs, senses, tolerance, options, /*accept_partial=*/false,
                        /*allow_retry=*/true,
                        /*retry_leniently=*/false, &reported, &status);
  };
  const int outcome = replace();
  // Only this status leads to a second try. The first change is already rolled back, as partial
  // ones are not accepted, so the second try starts from the same model.
  if (status != QK_local_bad_edge_data) return outcome;
  const EdgeSection usable = Without(edges, reported);
  // If none of the reported entities was a listed edge, a second try would be given the same data,
  // so the first outcome stands.
  if (usable.edges.size() == edges.edges.size()) return outcome;
  // `usable` must live until the last call, since the options now point at its arrays.
  options.edge_data = usable.View(QK_edge_curves_guide);
  return replace();
}

}  // namespace qmr::ToQKApi::Face
