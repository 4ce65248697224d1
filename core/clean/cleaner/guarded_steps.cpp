// The steps of the cleaner, each kept only when it leaves the body no fault that it did not have.
#include <list>
#include <set>
#include <vector>

#include "core/clean/cleaner/body_cleaner.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/frame/protected_frame.h"
#include "core/frame/rollback.h"
#include "qk/topology.h"

namespace qmr {
namespace {

// What a step may write besides the model, so that undoing it can put that back too.
struct Written {
  Tag body;
  std::size_t tracks;
  std::vector<Tag> changed_faces;
  std::map<Tag, bool> fault_faces;
  std::vector<CheckRecord> faults, previous_faults;
  std::list<CleanReportRecord> report;
  std::set<Tag> report_entities;
};

// The track results that a step appended describe changes that are gone.
void DropTracksFrom(std::vector<QKTrackResult>& tracks, std::size_t first) {
  for (std::size_t i = first; i < tracks.size(); ++i) {
    DropExceptions([&] { QK_TOPOL_track_r_f(&tracks[i]); });
  }
  tracks.resize(std::min(first, tracks.size()));
}

}  // namespace

bool BodyCleaner::RunKeepingNoNewFault(FaultTally& tally, Tag entity,
                                       const std::function<void()>& step) {
  const Written before{body_,
                       tracks_ ? tracks_->size() : 0,
                       changed_faces_,
                       fault_faces_,
                       faults_,
                       previous_faults_,
                       CleanReportList(),
                       CleanReportEntitySet()};
  if (entity == kNullTag) loop_repair_allowance_.edges_left = loop_repair_allowance_per_stage_;
  ScopedMark mark;
  if (!mark.made()) {
    // Without a mark nothing could be undone, so the step runs as the stage has it.
    step();
    tally = TallyFaults(body_);
    return true;
  }
  step();
  if (!ChangedSinceMark(mark.tag())) {
    mark.Keep();
    return true;
  }
  FaultTally after = TallyFaults(body_);
  if (!HasNewFault(tally, after)) {
    tally = std::move(after);
    mark.Keep();
    return true;
  }

  mark.RollBack();
  mark.Keep();
  body_ = before.body;
  if (tracks_) DropTracksFrom(*tracks_, before.tracks);
  changed_faces_ = before.changed_faces;
  fault_faces_ = before.fault_faces;
  faults_ = before.faults;
  previous_faults_ = before.previous_faults;
  CleanReportList() = before.report;
  CleanReportEntitySet() = before.report_entities;
  if (clean_report_) {
    // What the step was to repair stays, so its faults are reported, to be checked afresh when the
    // report is written, as a later stage may yet cure them.
    if (entity != kNullTag) {
      CleanReportEntitySet().insert(entity);
    } else {
      AddCleanReportFaults(tally, true, kNullTag);
    }
  }
  return false;
}

void BodyCleaner::RunStage(FaultTally& tally, bool by_entity, const std::function<void()>& stage) {
  if (RunKeepingNoNewFault(tally, kNullTag, stage) || !by_entity) return;
  // Some entity's step made the fault; the others may stand.
  undone_steps_left_ = kUndoneStepsPerStage;
  RunKeepingNoNewFault(tally, kNullTag, [&] {
    struct EntityByEntity {
      FaultTally*& slot;
      ~EntityByEntity() { slot = nullptr; }
    } const by_entity_now{entity_tally_};
    FaultTally present = tally;
    entity_tally_ = &present;
    stage();
  });
}

bool BodyCleaner::RunEntityStep(Tag entity, const std::function<void()>& step) {
  if (!entity_tally_) {
    step();
    return true;
  }
  if (undone_steps_left_ <= 0) {
    if (clean_report_) CleanReportEntitySet().insert(entity);
    return false;
  }
  if (RunKeepingNoNewFault(*entity_tally_, entity, step)) return true;
  --undone_steps_left_;
  return false;
}

}  // namespace qmr
