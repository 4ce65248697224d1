// The repair of the faults that the kernel finds in one face of a body being cleaned.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "core/frame/library_report.h"
#include "core/kernel/face/checks.h"
#include "core/math/check_record.h"
#include "qmr/clean.h"

namespace qmr {

// The report faults of every edge whose fixer has run in one clean pass, shared by the face
// fixers of that pass so that no edge is repaired twice.
using EdgeFaultCache = std::map<Tag, std::vector<CheckRecord>>;

// One object per face. The cleaner runs one or two of its passes, then reads what it left:
// `unfixed_faults()`, `body()` (a fixer may replace the body) and the faces the fixers made. None
// of the passes returns a value.
class RemoveFaceErrors {
 public:
  // The track results of its repairs are appended to `tracks`, and are the caller's to release.
  // `options` is the caller's, read only.
  RemoveFaceErrors(Tag face, Tag body, const QMR_BODY_clean_o_t* options, bool remove_spikes,
                   int version, std::vector<QKTrackResult>* tracks);

  // Runs the edge fault fixer once on every edge of the face that is not in the cache yet.
  void FixEdges(EdgeFaultCache& cache);
  // One pass over the faults of a geometry check of the face's surface.
  void RemoveSurfaceErrs();
  // Two passes over the faults of the kernel's face check, each with its own options.
  void RemoveFaceCheckErrs();
  // Rounds of face check and repair, five at most, until no fault is left or nothing changes.
  void Run();

  // Repairs the current fault; true when it is repaired.
  bool FixFault();
  // Bookkeeping after a fixer replaced `face` by `new_faces`.
  void ReportFaceReplaced(Tag face, const std::vector<Tag>& new_faces);

  Tag body() const { return body_; }
  bool made_new_faces() const { return made_new_faces_; }
  const std::vector<Tag>& new_faces() const { return new_faces_; }
  const std::vector<CheckRecord>& unfixed_faults() const { return unfixed_faults_; }

 private:
  Tag face_;
  const QMR_BODY_clean_o_t* options_;
  bool remove_spikes_;
  QKFaceCheckOptions check_options_{};
  std::vector<CheckRecord> faults_;
  std::vector<CheckRecord> previous_faults_;
  CheckRecord fault_{};
  std::vector<QKTrackResult>* tracks_;
  int fault_count_ = 0;
  double tolerance_ = 0;
  int version_;
  int max_rounds_ = 5;
  bool stop_ = false;
  bool report_unfixed_ = true;
  bool made_new_faces_ = false;
  std::vector<Tag> new_faces_;
  Tag body_;
  std::vector<CheckRecord> unfixed_faults_;
  std::list<Tag> tried_edges_;
};

}  // namespace qmr
