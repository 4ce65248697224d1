// The sewing driver: which bodies the kernel's sewing gets, with which tolerances, and how often.
#include <algorithm>
#include <ranges>

#include "core/features/slivers/find_sliver_faces.h"
#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/sew/sheet_sewer.h"
#include "qk/sew.h"
#include "qk/thread.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

// The share of the sewing tolerance within which sheets are slivers or duplicates.
inline constexpr double kSmallToleranceShare = 0.04;
inline constexpr int kMostSewPasses = 10000;
// The check states of a body too broken to take part in the passes; the last sew still tries it.
inline constexpr int kFaultyBodyStates[] = {QK_check_corrupt, QK_check_missing_geometry,
                                            QK_check_self_intersecting, QK_check_edge_off_face,
                                            QK_check_not_smooth};
// The narrow bodies of a result lie within this multiple of the sewing tolerance.
inline constexpr double kNarrowBodyToleranceFactor = 1.5;

bool HasGapProblem(const SewProblems& problems) {
  return std::ranges::any_of(
      problems, [](const SewProblem& problem) { return problem.code == QK_sew_problem_ambiguous; });
}

bool IsFaultyBody(Tag body) {
  std::vector<CheckRecord> faults;
  ToQKApi::Body::Check(body, faults);
  return std::ranges::any_of(faults, [](const CheckRecord& fault) {
    return std::ranges::find(kFaultyBodyStates, fault.state) != std::end(kFaultyBodyStates);
  });
}

// The codes by which the kernel refuses bodies that it cannot sew, rather than failing at them.
bool IsRefusal(int code) { return code == QK_ERROR_bad_value || code == QK_ERROR_too_few_bodies; }

bool MakesManifold(int version) { return VersionAtLeast(version, Release(33, 1, 8)); }

std::vector<Tag> Joined(std::span<const Tag> first, std::span<const Tag> second) {
  std::vector<Tag> joined(first.begin(), first.end());
  joined.insert(joined.end(), second.begin(), second.end());
  return joined;
}

std::vector<int> SortedCodes(const SewProblems& problems) {
  std::vector<int> codes;
  for (const SewProblem& problem : problems) codes.push_back(problem.code);
  std::ranges::sort(codes);
  return codes;
}

std::vector<size_t> SortedCounts(const SewProblems& problems) {
  std::vector<size_t> counts;
  for (const SewProblem& problem : problems) counts.push_back(problem.entities.size());
  std::ranges::sort(counts);
  return counts;
}

}  // namespace

std::vector<double> IncrementalSewTolerances(double tolerance, int version) {
  std::vector<double> tolerances;
  if (tolerance > 1e-5) tolerances.insert(tolerances.end(), {tolerance / 256, tolerance / 128});
  if (tolerance > 1e-6) tolerances.insert(tolerances.end(), {tolerance / 64, tolerance / 32});
  tolerances.insert(tolerances.end(),
                    {tolerance / 16, tolerance / 8, tolerance / 4, tolerance / 2});
  tolerances.push_back(VersionAtLeast(version, Release(33, 1, 4)) ? tolerance : 1.5 * tolerance);
  return tolerances;
}

bool SameProblems(const SewProblems& a, const SewProblems& b) {
  // Equal sorted counts have equal sums.
  return a.size() == b.size() && SortedCodes(a) == SortedCodes(b) &&
         SortedCounts(a) == SortedCounts(b);
}

void DropGapProblems(SewProblems& problems) {
  std::erase_if(problems,
                [](const SewProblem& problem) { return problem.code == QK_sew_problem_ambiguous; });
}

SheetSewer::SheetSewer(double tolerance, double angular_tolerance, int version)
    : tolerance_(tolerance),
      small_tolerance_(kSmallToleranceShare * tolerance),
      angular_tolerance_(angular_tolerance),
      version_(version),
      duplicates_token_(QK_sew_duplicates_ignore) {}

int SheetSewer::Sew(const std::vector<Tag>& bodies) {
  mode_ = VersionAtLeast(version_, Release(29, 1)) ? SewMode::kSeparateDuplicates
                                                   : SewMode::kSewDuplicates;
  duplicates_token_ = QK_sew_duplicates_remove;
  SewBodies(bodies);  // Whatever the kernel could not sew is in the results as it was.
  return QMR_ERROR_no_errors;
}

bool SheetSewer::SewBodies(const std::vector<Tag>& bodies) {
  std::vector<Tag> slivers, others, faulty, passed;
  SplitOffSliverBodies(bodies, slivers, others);
  for (const Tag body : others) (IsFaultyBody(body) ? faulty : passed).push_back(body);

  problems_.clear();
  bool sewn = true, again = true;
  for (int pass = 0; again && pass < kMostSewPasses; ++pass)
    sewn = SewPass(passed, again, problems_);
  if (HasGapProblem(problems_)) sewn = sewn && SewRemainingGaps(passed, problems_);
  DropGapProblems(problems_);
  FinalSew(passed, slivers, faulty);
  return sewn;
}

void SheetSewer::SplitOffSliverBodies(std::span<const Tag> bodies, std::vector<Tag>& slivers,
                                      std::vector<Tag>& others) {
  slivers.clear();
  others.clear();
  for (const Tag body : bodies) {
    int sliver_faces = -1;
    try {
      QMR_BODY_find_sliver_faces_o_t options = QMR_BODY_find_sliver_faces_o_default();
      options.o_t_version = 2;
      options.qmr_version = kLatestVersion;
      options.tolerance = small_tolerance_;
      QIM_BodyFindSliverFaces finder(/*nested=*/true);
      finder.SetArguments(body, &options);  // A refusal fails the execution too.
      if (finder.Execute() == QMR_ERROR_no_errors) sliver_faces = finder.AskSliverFaceCount();
    } catch (const CQDErrorException&) {
      throw;
    } catch (...) {
      RethrowIfJumpOrClientException();
      QK_THREAD_tidy();
    }
    int faces = 0;
    if (ToQKApi::Body::CountFaces(body, faces)) faces = 0;
    (faces == sliver_faces ? slivers : others).push_back(body);
  }
}

// Sews the bodies once. While the kernel sews some and leaves ambiguous edges, and the problems
// change from pass to pass, the pass knits what it can, regroups the bodies so that no group holds
// rivals for the same edges, sews each group, and asks for another pass.
bool SheetSewer::SewPass(std::vector<Tag>& bodies, bool& again, SewProblems& problems) {
  again = false;
  if (bodies.empty()) return true;
  SewOutput output;
  if (int code = SewOnce(bodies, tolerance_, /*allow_disjoint=*/false, duplicates_token_, output))
    return IsRefusal(code);
  std::vector<Tag> result = Joined(output.sewn, output.unsewn);
  again = !output.sewn.empty() && HasGapProblem(output.problems) &&
          !(!problems.empty() && SameProblems(problems, output.problems));
  if (!again) {
    problems = std::move(output.problems);
    bodies = std::move(result);
    return true;
  }
  KnitGapPairs(result, output.problems);
  const bool sewn = SewGroups(GroupBodiesForSewing(result, output.problems), bodies);
  problems = std::move(output.problems);
  return sewn;
}

int SheetSewer::SewOnce(std::span<const Tag> bodies, double tolerance, bool allow_disjoint,
                        int duplicates, SewOutput& output) {
  output.problems.clear();
  if (mode_ != SewMode::kSeparateDuplicates || duplicates == QK_sew_duplicates_ignore) {
    return ToQKApi::Body::SewBodiesCollectingProblems(bodies, tolerance, allow_disjoint, duplicates,
                                                      MakesManifold(version_), output.sewn,
                                                      output.unsewn, output.problems);
  }
  std::vector<Tag> originals(bodies.begin(), bodies.end()), twins;
  SeparateDuplicateBodies(originals, small_tolerance_, twins);
  const int code = ToQKApi::Body::SewBodiesCollectingProblems(
      originals, tolerance, allow_disjoint, QK_sew_duplicates_ignore, MakesManifold(version_),
      output.sewn, output.unsewn, output.problems);
  if (code == QK_ERROR_none) output.unsewn.insert(output.unsewn.end(), twins.begin(), twins.end());
  return code;
}

int SheetSewer::SewIncrementally(std::span<const Tag> bodies, std::span<const double> tolerances,
                                 SewOutput& output) {
  output.problems.clear();
  std::vector<Tag> originals(bodies.begin(), bodies.end()), twins;
  if (mode_ == SewMode::kSeparateDuplicates && duplicates_token_ != QK_sew_duplicates_ignore)
    SeparateDuplicateBodies(originals, small_tolerance_, twins);
  const int code = ToQKApi::Body::SewBodiesWithToleranceListAndProblems(
      originals, tolerances, /*allow_disjoint=*/true, output.sewn, output.unsewn, output.problems);
  if (code == QK_ERROR_none) output.unsewn.insert(output.unsewn.end(), twins.begin(), twins.end());
  return code;
}

// Has the kernel sew the edges that are clearly each other's nearest, and then, if ambiguous ones
// remain, all that it can.
bool SheetSewer::SewRemainingGaps(std::vector<Tag>& bodies, SewProblems& problems) {
  for (const bool clearest_only : {true, false}) {
    SewOutput output;
    if (ToQKApi::Body::SewBodiesByMode(bodies, tolerance_, clearest_only, MakesManifold(version_),
                                       output.sewn, output.unsewn, output.problems))
      return true;
    bodies = Joined(output.sewn, output.unsewn);
    problems = std::move(output.problems);
    if (!HasGapProblem(problems)) return true;
  }
  return true;
}

bool SheetSewer::FinalSew(std::span<const Tag> passed, std::span<const Tag> slivers,
                          std::span<const Tag> faulty) {
  const std::vector<Tag> all = Joined(Joined(passed, slivers), faulty);
  results_.clear();
  problems_.clear();
  SewOutput output;
  const int code = SewIncrementally(all, IncrementalSewTolerances(tolerance_, version_), output);
  // The passes before may leave loops that only this sew closes up, so a kernel that breaks down
  // here leaves nothing fit to hand back.
  if (code == QK_ERROR_internal) throw CQDErrorException(code, QMR_ERROR_serious);
  problems_ = std::move(output.problems);
  results_ = code == QK_ERROR_none ? Joined(output.sewn, output.unsewn) : all;
  if (results_.size() > 1 && VersionAtLeast(version_, Release(31, 0)))
    RemoveNarrowBodies(results_, kNarrowBodyToleranceFactor * tolerance_);
  return code == QK_ERROR_none || code == QK_ERROR_too_few_bodies;
}

}  // namespace qmr
