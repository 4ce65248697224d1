/*
 * Compares fault counts from before and after a change and rolls the change back when they grew.
 * KeepUnlessFaultier tries a whole step against the body's total first; if that fails, the step
 * runs again and hands each change to ChangeUnlessFaultier, which asks a FaultWatch about the
 * faces nearby.
 */
#include "core/preprocess/fault_watch.h"

#include <vector>

#include "core/math/check_record.h"

#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/general.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Sets of tags outlive the changes made between two counts, so a tag may name something that is
// gone; a failed inquiry also reads as gone.
bool Exists(Tag entity) {
  bool alive = false;
  return !IsEntityBool(entity, alive) && alive;
}

void AddAroundEdges(std::span<const Tag> edges, std::set<Tag>& faces) {
  for (Tag edge : edges)
    if (Exists(edge)) Edge::AskFacesAroundEdge(edge, faces, /*keep=*/true);
}

void AddAroundFaces(std::span<const Tag> faces, std::set<Tag>& around) {
  for (Tag face : faces) {
    if (!Exists(face)) continue;
    around.insert(face);
    Face::AddNeighbourFaces(face, around);
  }
}

// Checks each living face and each unordered pair once: four faces take four single checks and six
// pair checks, so the cost grows with the square of the set.
std::optional<FaultTally> CountFaults(const std::set<Tag>& faces) {
  std::vector<Tag> alive;
  for (Tag face : faces)
    if (Exists(face)) alive.push_back(face);
  FaultTally tally;
  std::vector<CheckRecord> faults;
  for (size_t i = 0; i < alive.size(); ++i) {
    if (Face::CheckFaults(alive[i], faults, /*append=*/false, /*full=*/true)) return std::nullopt;
    CountByState(faults, tally);
    for (size_t j = i + 1; j < alive.size(); ++j) {
      faults.clear();
      if (Face::CheckPair(alive[i], alive[j], QK_FACE_check_pair_o_default(), faults))
        return std::nullopt;
      CountByState(faults, tally);
    }
  }
  return tally;
}

}  // namespace

std::optional<FaultTally> EdgeFaults(Tag edge) {
  std::vector<CheckRecord> faults;
  if (Edge::CheckAllFaults(edge, /*full=*/true, faults)) return std::nullopt;
  FaultTally tally;
  CountByState(faults, tally);
  return tally;
}

// The faults are counted at once, from the member that faces_ was moved into; faces_ must
// therefore stay declared before faults_.
FaultWatch::FaultWatch(std::set<Tag> faces)
    : faces_(std::move(faces)), faults_(CountFaults(faces_)) {}

FaultWatch FaultWatch::AroundEdges(std::span<const Tag> edges) {
  std::set<Tag> faces;
  AddAroundEdges(edges, faces);
  return FaultWatch(std::move(faces));
}

FaultWatch FaultWatch::AroundFaces(std::span<const Tag> faces) {
  std::set<Tag> around;
  AddAroundFaces(faces, around);
  return FaultWatch(std::move(around));
}

bool FaultWatch::Worsened(std::span<const Tag> new_edges, std::span<const Tag> new_faces) const {
  std::set<Tag> faces = faces_;
  AddAroundEdges(new_edges, faces);
  AddAroundFaces(new_faces, faces);
  // Without a count from before there is nothing to compare with, so the change stands.
  if (!faults_) return false;
  const std::optional<FaultTally> after = CountFaults(faces);
  return !after || HasMoreOfSomeState(*faults_, *after);
}

bool ChangeUnlessFaultier(bool careful, const std::function<FaultWatch()>& watch,
                          const std::function<Made()>& change) {
  if (!careful) {
    change();
    return true;
  }
  // The watch must be built before the change runs, since its constructor takes the count to
  // compare with.
  const FaultWatch place = watch();
  ScopedMark mark;
  const Made made = change();
  if (place.Worsened(made.edges, made.faces)) {
    mark.RollBack();
    return false;
  }
  mark.Keep();
  return true;
}

// The step may run twice, so it must not carry over results from its first run. With 3 faults
// before, 3 after keeps the first run and 4 undoes it. If the first count fails, only the careful
// run takes place.
void KeepUnlessFaultier(Tag body, const std::function<void(bool careful)>& step) {
  int before = 0;
  if (Body::CountCheckFaults(body, before) == 0) {
    ScopedMark mark;
    step(false);
    int after = 0;
    if (Body::CountCheckFaults(body, after) == 0 && after <= before) {
      mark.Keep();
      return;
    }
    mark.RollBack();
  }
  step(true);
}

}  // namespace qmr
