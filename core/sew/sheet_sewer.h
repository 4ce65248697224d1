// Turning loose sheets into solids: each sheet is cleaned, the sheets are sewn in repeated passes
// with the gaps between passes knitted, the holes that remain are filled, and closed sheets become
// solids. The heal-and-sew operation drives it, one object per call.
#pragma once

#include <map>
#include <set>
#include <span>
#include <vector>

#include "core/kernel/body.h"
#include "core/math/tag.h"
#include "core/math/vector.h"
#include "qmr/clean.h"

namespace qmr {

// The kernel's problem groups, with the edges (sometimes vertices) that each names.
using SewProblems = std::vector<SewProblem>;

// How sewing treats duplicates.
enum class SewMode {
  kSewDuplicates = 0,       // Give them to the kernel with the rest.
  kSeparateDuplicates = 2,  // Set them aside before each sewing call, and hand them back unsewn.
};

// The cleaning tolerance of a sheet that is to be sewn within `tolerance`.
double SheetCleanTolerance(double tolerance, int version);

// The options of the nested clean of each sheet: in place, without report, under `mark`.
QMR_BODY_clean_sheet_o_t MakeCleanSheetOptions(double clean_tolerance, double angular_tolerance,
                                               QK_PMARK_t mark, int version);

// The tolerances of the last sew, rising to its own.
std::vector<double> IncrementalSewTolerances(double tolerance, int version);

// Where a vertex is, and how large its ball.
struct VertexBall {
  Vector3 centre;
  double radius = 0;
};
using VertexBalls = std::map<Tag, VertexBall>;

// Whether two problem lists look alike: as many records, the same codes and the same entity counts.
bool SameProblems(const SewProblems& a, const SewProblems& b);

// Keeps the records that are not QK_sew_problem_ambiguous, in their order.
void DropGapProblems(SewProblems& problems);

// Whether the laminar loop is a slit between boundaries that nearly touch, all along, within
// `tolerance`. An empty loop, or one whose first edge has no curve, counts as one.
bool IsSliverLoop(std::span<const Tag> edges, double tolerance);

// Splits `bodies` into groups, in order, such that no two bodies of a group have edges in one
// common ambiguous problem group. A body that lies in none joins the first group.
std::vector<std::set<Tag>> GroupBodiesForSewing(std::span<const Tag> bodies,
                                                const SewProblems& problems);

class SheetSewer {
 public:
  // `tolerance` is the sewing tolerance, `version` the behaviour version to work by.
  SheetSewer(double tolerance, double angular_tolerance, int version);

  // Cleans each sheet in place, each under a mark of its own, and lists what is to be sewn: the
  // cleaned sheet, the sheet as it was when its cleaning failed, or nothing for a sheet that
  // cleaning emptied. Throws QK_ERROR_run_time from the nested cleaning, from 31.0.0.
  int CleanSheets(std::span<const Tag> work, std::vector<Tag>& bodies);

  // A loose sheet's vertices have the balls that its neighbours need too. Cleaning the sheet by
  // itself shrinks them to its own curves' ends, and may move them there, and the copies of a
  // vertex would then meet only across the difference. So each vertex of the bodies that
  // CleanSheets listed, whose ball as it came holds the one that cleaning gave it, gets that ball
  // back, unless its sheet then has more checker faults than cleaning left. Whether any changed.
  bool RestoreReceivedBalls(std::span<const Tag> bodies);

  // Cleans and sews the sheets, and fills holes when asked, into Results(). The sheets are sewn
  // with the balls that they came with first, and where that leaves a checker fault, with those
  // that cleaning gave them. Where cleaning changed sheets and the results have more checker
  // faults than the sheets had, the cleaning of the changed sheets that the faults lie on is taken
  // as failed, and the sewing is done again with those sheets as they came; failing that, with
  // every changed sheet as it came. Of the attempts, the first with the fewest faults stands.
  // Where the sewing leaves no fault but edges tolerant that cleaning may have made, the changed
  // sheets are sewn as they came too, and that stands if it leaves no fault, no more edges open
  // and fewer edges tolerant. Returns the code of CleanSheets.
  int CleanAndSew(std::span<const Tag> work, bool fill_holes);

  // Sews the bodies into Results(), and leaves the kernel's last problem groups in Problems().
  // Failures of the kernel's sewing are absorbed: returns 0.
  int Sew(const std::vector<Tag>& bodies);

  // Closes the small holes of the clean sheets among the results, and makes solids of those that
  // are then closed. Fills that fail are undone.
  void FillHoles();

  std::vector<Tag>& Results() { return results_; }
  const SewProblems& Problems() const { return problems_; }

  double Tolerance() const { return tolerance_; }
  double SmallTolerance() const { return small_tolerance_; }

  // ---- The steps, for the tests ----

  // Sends the bodies made only of sliver faces to `slivers`, the rest to `others`.
  void SplitOffSliverBodies(std::span<const Tag> bodies, std::vector<Tag>& slivers,
                            std::vector<Tag>& others);

  // Knits the edge pairs of the ambiguous problem groups whose partners are beyond doubt, and drops
  // the bodies that knitting used up from `bodies`.
  void KnitGapPairs(std::vector<Tag>& bodies, const SewProblems& problems);

  // Sews each group by itself, in order, and lists what comes out. A group whose sewing fails
  // comes out as it went in; false when the failure was not one the kernel gives for bodies it
  // cannot sew.
  bool SewGroups(const std::vector<std::set<Tag>>& groups, std::vector<Tag>& out);

  // Moves every body that coincides face by face with an earlier one to `duplicates`. True when
  // the bodies could not be compared, and nothing moved.
  bool SeparateDuplicateBodies(std::vector<Tag>& bodies, double tolerance,
                               std::vector<Tag>& duplicates);

  // Deletes the bodies of a few faces that are all narrow, unless none would be left.
  void RemoveNarrowBodies(std::vector<Tag>& bodies, double tolerance);

 private:
  struct SewOutput {
    std::vector<Tag> sewn, unsewn;
    SewProblems problems;
  };

  bool IsDiscardableBody(Tag body) const;

  bool SewBodies(const std::vector<Tag>& bodies);
  bool SewPass(std::vector<Tag>& bodies, bool& again, SewProblems& problems);
  int SewOnce(std::span<const Tag> bodies, double tolerance, bool allow_disjoint, int duplicates,
              SewOutput& output);
  int SewIncrementally(std::span<const Tag> bodies, std::span<const double> tolerances,
                       SewOutput& output);
  bool SewRemainingGaps(std::vector<Tag>& bodies, SewProblems& problems);
  bool FinalSew(std::span<const Tag> passed, std::span<const Tag> slivers,
                std::span<const Tag> faulty);

  bool FindGapEdges(const SewProblem& record, Tag& edge_a, Tag& edge_b, double& width) const;
  bool FindKnitPartner(const SewProblem& record, double width, Tag edge, Tag& partner,
                       double& gap) const;

  int CountNarrowFaces(Tag body, double tolerance) const;

  void FillHolesOf(Tag& body);
  void FillHole(Tag body, std::span<const Tag> edges);

  double tolerance_;
  double small_tolerance_;
  double angular_tolerance_;
  int version_;
  SewMode mode_ = SewMode::kSewDuplicates;
  int duplicates_token_;
  // The bodies that CleanSheets listed, with the copies of the given sheets as they came in place
  // of their cleaned bodies, which `delete_cleaned` deletes, and after them the copies of those
  // that cleaning emptied.
  std::vector<Tag> WithSheetsAsTheyCame(const std::vector<Tag>& cleaned,
                                        const std::set<size_t>& sheets, bool delete_cleaned);

  // Whether the results have a tolerant edge that cleaning may have made: one with an end on a
  // face of a sheet that cleaning changed, or any at all once cleaning has emptied a sheet.
  // `face_origins` is FaceOrigins of the bodies that were sewn.
  bool LeftTolerantByCleaning(const std::map<Tag, size_t>& face_origins) const;

  // The faces of the listed bodies, each with the index of the sheet it came from.
  std::map<Tag, size_t> FaceOrigins(std::span<const Tag> bodies) const;

  SewProblems problems_;
  std::vector<Tag> results_;
  std::vector<size_t> origins_;     // For each body that CleanSheets listed, the index of its sheet.
  std::vector<VertexBalls> received_;  // and, for a cleaned one, its vertices' balls as it came.
  std::map<size_t, Tag> pristine_;  // Of each sheet, by index, that cleaning changed: a copy of it.

};

}  // namespace qmr
