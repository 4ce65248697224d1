// Sewing sheets together, under protection.
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/protected_call.h"
#include "qk/sew.h"

namespace qmr::ToQKApi::Body {
namespace {

using QKSewOptions = QK_BODY_sew_bodies_o_t;

// Empties the kernel's records into the library's.
void TakeProblems(const KernelArray<QK_BODY_sew_problem_t>& records,
                  std::vector<SewProblem>& problems) {
  for (QK_BODY_sew_problem_t& record : records) {
    // The edge list belongs to the record, so it is copied into the problem first and freed after.
    // Freeing it first would leave the span pointing at released memory.
    const std::span edges = ArrayOf(record.n_edges, record.edges);
    problems.push_back({record.problem, {edges.begin(), edges.end()}});
    FreeAndClear(record.edges);
  }
}

void SplitGeneralBodies(std::span<const Tag> bodies) {
  for (Tag body : bodies) {
    int type;
    AskType(body, type);
    // Only general bodies are split. The pieces go back into the same body, so the caller's list
    // of tags needs no new entries.
    if (type == QK_BODY_type_general) SplitManifoldAndRecombine(body);
  }
}

// Callers that have a list of tolerances but no single one use its last entry as the single one:
// 0.01 and 0.1 give 0.1. An empty list gives 0.
double LastOf(std::span<const double> tolerances) {
  return tolerances.empty() ? 0 : tolerances.back();
}

}  // namespace

// Every other sewing function here ends in this one and only fixes some of its arguments. `sewn`
// and `unsewn` are replaced, while `problems` is added to, so a caller who wants just the problems
// of this call must clear it beforehand.
int ProtectedSewBodies(std::span<const Tag> bodies, double tolerance,
                       std::span<const double> tolerances, bool allow_disjoint, int result_type,
                       int duplicates, int ambiguous, bool split_non_manifold,
                       std::vector<Tag>& sewn, std::vector<Tag>& unsewn,
                       std::vector<SewProblem>& problems) {
  // `bodies` may be one of the two outputs.
  const std::vector<Tag> given(bodies.begin(), bodies.end());
  // Cleared only once the input has been copied, and before the check for no bodies, so that an
  // early return leaves both outputs empty.
  sewn.clear();
  unsewn.clear();
  if (given.empty()) return QK_ERROR_too_few_bodies;

  QKSewOptions options = QK_BODY_sew_bodies_o_default();
  options.allow_disjoint = allow_disjoint;
  options.result_type = result_type;
  options.duplicates = duplicates;
  options.ambiguous = ambiguous;
  // Without a list the default options stand, and `tolerance` alone is passed. With one, the
  // options point into the caller's array, which must stay alive until the kernel call is over.
  if (!tolerances.empty()) {
    options.n_tolerances = Count(tolerances);
    options.tolerances = tolerances.data();
  }

  KernelArray<Tag> joined, left;
  KernelArray<QK_BODY_sew_problem_t> records;
  // The lambda works on locals by reference, so the kernel fills the holders directly. The
  // caller's vectors are not touched inside the protected call.
  const int code = ProtectedCall([&] {
    return QK_BODY_sew_bodies(Count(given), given.data(), tolerance, &options, joined.count_out(),
                              joined.out(), left.count_out(), left.out(), records.count_out(),
                              records.out());
  });
  // On failure both outputs stay empty and `problems` keeps what it had.
  if (code != QK_ERROR_none) return code;

  sewn.assign(joined.begin(), joined.end());
  unsewn.assign(left.begin(), left.end());
  TakeProblems(records, problems);
  // Comes last because it works on the tags already stored in `sewn`. It changes the bodies, not
  // the list.
  if (split_non_manifold) SplitGeneralBodies(sewn);
  return QK_ERROR_none;
}

int ProtectedSewBodiesWithProblems(std::span<const Tag> bodies, double tolerance,
                                   std::span<const double> tolerances, bool allow_disjoint,
                                   std::vector<Tag>& sewn, std::vector<Tag>& unsewn,
                                   std::vector<SewProblem>& problems) {
  // Needed because the shared function only appends. Done first, it also gives an empty list when
  // that function returns early.
  problems.clear();
  return ProtectedSewBodies(bodies, tolerance, tolerances, allow_disjoint, QK_sew_type_any,
                            QK_sew_duplicates_remove, QK_sew_ambiguous_leave,
                            /*split_non_manifold=*/false, sewn, unsewn, problems);
}

int ProtectedSewBodiesSewnUnsewn(std::span<const Tag> bodies, double tolerance,
                                 std::span<const double> tolerances, bool allow_disjoint,
                                 int result_type, int duplicates, std::vector<Tag>& sewn,
                                 std::vector<Tag>& unsewn) {
  // The shared function needs somewhere to put the problems; here they are dropped on return.
  std::vector<SewProblem> problems;
  return ProtectedSewBodies(bodies, tolerance, tolerances, allow_disjoint, result_type, duplicates,
                            QK_sew_ambiguous_leave, /*split_non_manifold=*/false, sewn, unsewn,
                            problems);
}

int SewBodiesByMode(std::span<const Tag> bodies, double tolerance, bool clearest_only,
                    bool split_non_manifold, std::vector<Tag>& sewn, std::vector<Tag>& unsewn,
                    std::vector<SewProblem>& problems) {
  // The flag chooses between two ways of settling ambiguous matches. The other sewing functions
  // here that fix this choice leave such matches alone.
  const int ambiguous = clearest_only ? QK_sew_ambiguous_clearest : QK_sew_ambiguous_nearest;
  // The empty braces mean no tolerance list, so the single tolerance is all the kernel gets. New
  // problems are added after those already in `problems`.
  return ProtectedSewBodies(bodies, tolerance, {}, /*allow_disjoint=*/true, QK_sew_type_any,
                            QK_sew_duplicates_ignore, ambiguous, split_non_manifold, sewn, unsewn,
                            problems);
}

int SewBodiesCollectingProblems(std::span<const Tag> bodies, double tolerance, bool allow_disjoint,
                                int duplicates, bool split_non_manifold, std::vector<Tag>& sewn,
                                std::vector<Tag>& unsewn, std::vector<SewProblem>& problems) {
  // Unlike SewBodiesByMode, this leaves ambiguous matches as they are, and lets the caller decide
  // on duplicates and on disjoint results.
  return ProtectedSewBodies(bodies, tolerance, {}, allow_disjoint, QK_sew_type_any, duplicates,
                            QK_sew_ambiguous_leave, split_non_manifold, sewn, unsewn, problems);
}

int SewBodiesWithTokens(std::span<const Tag> bodies, double tolerance, int result_type,
                        int duplicates, std::vector<Tag>& sewn, std::vector<Tag>& unsewn) {
  return ProtectedSewBodiesSewnUnsewn(bodies, tolerance, {}, /*allow_disjoint=*/true, result_type,
                                      duplicates, sewn, unsewn);
}

int SewBodiesWithToleranceList(std::span<const Tag> bodies, std::span<const double> tolerances,
                               bool allow_disjoint, std::vector<Tag>& sewn,
                               std::vector<Tag>& unsewn) {
  // The list goes along whole, and its last entry is passed again as the single tolerance.
  return ProtectedSewBodiesSewnUnsewn(bodies, LastOf(tolerances), tolerances, allow_disjoint,
                                      QK_sew_type_any, QK_sew_duplicates_remove, sewn, unsewn);
}

int SewBodiesWithToleranceListAndProblems(std::span<const Tag> bodies,
                                          std::span<const double> tolerances, bool allow_disjoint,
                                          std::vector<Tag>& sewn, std::vector<Tag>& unsewn,
                                          std::vector<SewProblem>& problems) {
  // `problems` is emptied on the way, so it ends up holding only what this call found.
  return ProtectedSewBodiesWithProblems(bodies, LastOf(tolerances), tolerances, allow_disjoint,
                                        sewn, unsewn, problems);
}

}  // namespace qmr::ToQKApi::Body
