/*
 * Sews sheet bodies along their edges and knits pairs of edges within one body. The calls turn
 * tags and option tokens into the kernel's own types, refuse bad input, and then pass the work to
 * Sew or Knit. Sew reports edges it had trouble with as problem records. Knit gives back the index
 * of a pair it refused, which QK_BODY_knit turns into an error and QK_BODY_apply_knit_pattern into
 * a status.
 */
#include "qk/sew.h"

#include <algorithm>

#include "qdkernel/edit/sew/knit.h"
#include "qdkernel/edit/sew/sew.h"
#include "qdkernel/entry/entry.h"
#include "qdkernel/entry/results.h"

namespace qk {
namespace {

// Refuse does not return, which is why the default case needs no value.
Ambiguity AmbiguityOf(int token) {
  switch (token) {
    case QK_sew_ambiguous_leave:
      return Ambiguity::kLeave;
    case QK_sew_ambiguous_clearest:
      return Ambiguity::kClearest;
    case QK_sew_ambiguous_nearest:
      return Ambiguity::kNearest;
    default:
      Refuse(QK_ERROR_bad_option);
  }
}

SewOptions SewOptionsOf(const QK_BODY_sew_bodies_o_t& given, double tolerance) {
  SewOptions options{.tolerances = {tolerance},
                     .ambiguity = AmbiguityOf(given.ambiguous),
                     .remove_duplicates = given.duplicates == QK_sew_duplicates_remove,
                     .allow_general = given.result_type == QK_sew_type_any,
                     .allow_disjoint = given.allow_disjoint != QK_LOGICAL_false};
  // Tested against zero and not for being positive, so that a negative count goes on to ArrayArg
  // and is not quietly taken for no list.
  if (given.tolerances && given.n_tolerances != 0) {
    const std::span<const double> rising = ArrayArg(given.n_tolerances, given.tolerances);
    options.tolerances.assign(rising.begin(), rising.end());
  }
  // Runs after the list has been taken over, so it checks the tolerances that will be used. Zero
  // is refused too, unlike in ToleranceArg.
  for (const double value : options.tolerances) Require(FromApi(value) > 0, QK_ERROR_bad_tolerance);
  return options;
}

// Keeps the caller's order in what it returns; only a copy is sorted, to find duplicates. For {a,
// b, a} the copy shrinks to two while the list has three, so the call is refused.
std::vector<Body> DistinctBodies(int n_bodies, const QK_BODY_t* tags) {
  std::vector<Body> bodies = Args<Body>(n_bodies, tags);
  Require(!bodies.empty(), QK_ERROR_too_few_bodies);
  std::vector<Body> sorted = bodies;
  SortUnique(sorted);
  Require(sorted.size() == bodies.size(), QK_ERROR_bad_value);
  for (const Body body : bodies) {
    // Comparing with the first body is enough to show that all share one partition; the error
    // names the first body that does not.
    Require(body.partition() == bodies.front().partition(), QK_ERROR_wrong_partition, body.tag());
  }
  return bodies;
}

// Refuses an empty list and any edge of another body, naming that edge.
std::vector<Edge> EdgesOfBody(Body body, int n_edges, const QK_EDGE_t* tags) {
  std::vector<Edge> edges = Args<Edge>(n_edges, tags);
  Require(!edges.empty(), QK_ERROR_bad_value);
  for (const Edge edge : edges) Require(edge.body() == body, QK_ERROR_not_in_same_part, edge.tag());
  return edges;
}

}  // namespace
}  // namespace qk

using namespace qk;

QK_ERROR_code_t QK_BODY_sew_bodies(int n_bodies, const QK_BODY_t* bodies, double tolerance,
                                   const QK_BODY_sew_bodies_o_t* options, int* n_sewn,
                                   QK_BODY_t** sewn, int* n_unsewn, QK_BODY_t** unsewn,
                                   int* n_problems, QK_BODY_sew_problem_t** problems) {
  return Entry(__func__, [&] {
    // The counts are required before Sew runs, so a missing one is refused before any body is
    // altered. The arrays may be left out.
    RequirePointers(n_sewn, n_unsewn, n_problems);
    const SewResult result =
        Sew(DistinctBodies(n_bodies, bodies),
            SewOptionsOf(OptionsOr(options, QK_BODY_sew_bodies_o_default()), tolerance));
    std::vector<QK_BODY_sew_problem_t> records;
    for (const auto& [kind, edges] : result.problems) {
      // The edge array is made only if the caller takes the records; otherwise nobody would hold
      // the pointer to release it. The count is filled in either way.
      records.push_back({kind, problems ? ArrayForCaller<QK_EDGE_t>(edges) : nullptr,
                         static_cast<int>(edges.size())});
    }
    HandBack(result.sewn, n_sewn, sewn);
    HandBack(result.unsewn, n_unsewn, unsewn);
    HandBack(records, n_problems, problems);
  });
}

QK_ERROR_code_t QK_BODY_knit(QK_BODY_t body, int n_pairs, const QK_EDGE_t* edges,
                             const QK_EDGE_t* matches, const QK_BODY_knit_o_t*,
                             QK_TOPOL_track_r_t* tracking) {
  return Entry(__func__, [&] {
    const Body target = Arg<Body>(body);
    Tracking tracked;
    // Both lists are read with the same count, so edges[i] pairs with matches[i]. The result is
    // the index of the refused pair, or nothing on success.
    const std::optional<int> refused = Knit(target, EdgesOfBody(target, n_pairs, edges),
                                            EdgesOfBody(target, n_pairs, matches), tracked);
    // The index also fits the caller's own array: a result of 2 names edges[2] in the error.
    if (refused) Refuse(QK_ERROR_cannot_glue, edges[*refused]);
    HandBack(tracked, tracking);
  });
}

QK_ERROR_code_t QK_BODY_apply_knit_pattern(QK_BODY_t body, const QK_BODY_knit_pattern_t* pattern,
                                           const QK_BODY_apply_knit_pattern_o_t*,
                                           QK_BODY_knit_result_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(pattern, result);
    const Body target = Arg<Body>(body);
    const std::vector<Edge> edges = EdgesOfBody(target, pattern->n_edges, pattern->edges);
    const std::vector<Edge> matches = Args<Edge>(pattern->n_edges, pattern->matches);
    // Matches may belong to another body, unlike in QK_BODY_knit, but must lie in the target's
    // partition.
    for (const Edge match : matches) {
      Require(match.partition() == target.partition(), QK_ERROR_wrong_partition, match.tag());
    }
    Tracking unwanted;
    const std::optional<int> refused = Knit(target, edges, matches, unwanted);
    std::vector<Edge> unknit;
    // A refused pair is not an error here. Both of its edges are handed back with the status
    // QK_knit_refused, and the call itself succeeds.
    if (refused) unknit = {edges[*refused], matches[*refused]};
    HandBack(unknit, &result->n_unknit_edges, &result->unknit_edges);
    result->status = refused ? QK_knit_refused : QK_knit_done;
  });
}
