/*
 * Compares the checker's findings on a site before and after a change, keeping results between
 * changes so that a later one need not start from nothing. Before totals the site's faults from
 * cached counts and takes in the whole body when it is a new one; Worsened checks afresh,
 * compares, and on a pass writes the counts and clashes back as the baseline for the next change.
 * Face lists go between the helpers sorted by tag and without repeats, which the binary searches
 * and the set difference depend on.
 */
#include "core/algo/face/fault_census.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "core/kernel/body.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/resolution.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

using namespace ToQKApi;

std::vector<Tag> LiveFaces(std::span<const Tag> faces) {
  std::set<Tag> live;
  for (Tag face : faces) {
    bool is_face = false;
    if (Face::IsFace(face, is_face) == 0 && is_face) live.insert(face);
  }
  return {live.begin(), live.end()};
}

// The faces, and those round the vertices; without vertices, round those of the faces.
std::vector<Tag> WithNeighbours(std::span<const Tag> faces, std::span<const Tag> given) {
  std::set<Tag> all(faces.begin(), faces.end());
  std::set<Tag> vertices(given.begin(), given.end());
  if (given.empty()) Face::AskVertexSetOfFaceList(faces, vertices);
  for (Tag vertex : vertices) {
    std::set<Tag> around;
    if (Vertex::AskFaceSet(vertex, around) == 0) all.insert(around.begin(), around.end());
  }
  return {all.begin(), all.end()};
}

// The stages that a change of the geometry of a face itself can affect, or those that a change of
// its boundary can.
QK_FACE_check_o_t StagesFor(bool own_geometry) {
  QK_FACE_check_o_t options = Face::DefaultCheckOptions();
  // With a cap on the faults reported, two long lists could come out equal and hide a rise.
  options.max_faults = std::numeric_limits<int>::max();
  if (own_geometry) {
    options.fit = QK_check_fit_no;
    options.self_contact = QK_check_self_contact_no;
    options.loops = QK_check_loops_no;
  } else {
    options.geom = QK_check_geom_no;
    options.continuity = QK_check_continuity_no;
    options.size_box = QK_check_size_box_no;
  }
  return options;
}

FaultCounts FaceFaultCounts(Tag face, bool every, const QK_FACE_check_o_t& options) {
  std::vector<CheckRecord> faults;
  const int code =
      every ? Face::CheckFaults(face, faults) : Face::CheckWithOptions(face, options, faults);
  // A check that cannot run counts as one fault, so a change that makes a face uncheckable shows
  // up as a rise in this state.
  if (code != 0) return {{QK_check_failed, 1}};
  return CountByState(faults);
}

}  // namespace

void FaultCensus::Before(const ChangeSite& site) {
  const std::vector<Tag> live = LiveFaces(site.faces);
  before_.clear();
  before_faces_.clear();
  if (live.empty()) return;
  Tag body = kNullTag;
  // A body other than the last one replaces all that was known, so alternating between two bodies
  // repeats the pair tests of both.
  if (Face::AskBody(live.front(), body) == 0 && body != body_) TakeInBody(body);
  before_faces_ = WithNeighbours(live, site.vertices);
  for (const Checked& checked : ChecksAt(site, live)) AddCounts(CountsOf(checked), before_);
}

bool FaultCensus::Worsened(const ChangeSite& site) {
  const std::vector<Tag> live = LiveFaces(site.faces);
  const std::vector<Tag> around = WithNeighbours(live, site.vertices);
  std::map<Checked, Counts> counts;
  Counts total;
  // Cached counts date from before the change, so these are computed anew and held apart until the
  // change passes.
  for (const Checked& checked : ChecksAt(site, live))
    AddCounts(counts[checked] = CountsNow(checked), total);
  // The totals of the site are compared, not face by face, since a face may have been split: two
  // faults of one state before, and one on each half now, make 2 against 2 and pass.
  if (HasMoreOfSomeState(before_, total)) return true;

  const std::vector<Tag> alive = LiveFaces(before_faces_);
  // With 3, 5 and 8 before and only 3 and 8 still faces, this holds 5.
  std::set<Tag> gone;
  std::ranges::set_difference(before_faces_, alive, std::inserter(gone, gone.end()));
  for (Tag face : around) Rebox(face);
  // Of each face, the faces that it was tried against, and those that it clashes with now.
  std::map<Tag, std::pair<std::vector<Tag>, std::set<Tag>>> tried;
  for (Tag face : live) {
    Box3 box;
    if (site.near)
      box = *site.near;
    else if (!boxes_.BoxOf(face, box))
      continue;
    auto& [others, partners] = tried[face];
    boxes_.FindInBox(box, others, kLinearResolution);
    // The boxes of gone faces stay in the tree until the change passes, so the search can still
    // return them.
    std::erase_if(others, [&](Tag other) { return other == face || gone.contains(other); });
    partners = ClashPartners(face, others);
    for (Tag other : partners) {
      if (!clashing_.contains(std::minmax(face, other))) return true;
    }
  }

  // What the change left is the census's now. The clashes of the faces round it that it did not
  // list are taken to be as they were.
  std::erase_if(clashing_, [&](const auto& pair) {
    return gone.contains(pair.first) || gone.contains(pair.second);
  });
  for (Tag face : gone) boxes_.Remove(face);
  for (const auto& [face, found] : tried) {
    const auto& [others, partners] = found;
    // Each partner was already a known clash, or the loop above would have returned, so these two
    // steps can only drop pairs that no longer clash.
    for (Tag other : others) clashing_.erase(std::minmax(face, other));
    for (Tag other : partners) clashing_.insert(std::minmax(face, other));
  }
  // A map merge keeps the entry already there when keys are equal, so old counts must go first or
  // they would win over the new. All stages of a face go, also those not checked this time.
  std::erase_if(counts_, [&](const auto& entry) {
    return gone.contains(entry.first.first) ||
           std::ranges::binary_search(around, entry.first.first);
  });
  counts_.merge(counts);
  return false;
}

std::vector<FaultCensus::Checked> FaultCensus::ChecksAt(const ChangeSite& site,
                                                        const std::vector<Tag>& faces) {
  std::vector<Checked> checks;
  if (site.boundaries_checked) {
    for (Tag face : faces) checks.emplace_back(face, Stages::kOwn);
    return checks;
  }
  for (Tag face : WithNeighbours(faces, site.vertices)) {
    checks.emplace_back(
        face, std::ranges::binary_search(faces, face) ? Stages::kEvery : Stages::kBoundary);
  }
  return checks;
}

FaultCensus::Counts FaultCensus::CountsNow(const Checked& checked) {
  switch (checked.second) {
    case Stages::kEvery:
      return FaceFaultCounts(checked.first, true, {});
    case Stages::kBoundary:
      return FaceFaultCounts(checked.first, false, StagesFor(/*own_geometry=*/false));
    case Stages::kOwn:
      return FaceFaultCounts(checked.first, false, StagesFor(/*own_geometry=*/true));
  }
  return {};
}

const FaultCensus::Counts& FaultCensus::CountsOf(const Checked& checked) {
  const auto known = counts_.find(checked);
  if (known != counts_.end()) return known->second;
  return counts_[checked] = CountsNow(checked);
}

std::set<Tag> FaultCensus::ClashPartners(Tag face, std::span<const Tag> others) {
  std::set<Tag> partners;
  for (Tag other : others) {
    int count = 0;
    // A pair that cannot be tested is taken to clash.
    if (Face::CountPairFaults(face, other, count) != 0 || count > 0) partners.insert(other);
  }
  return partners;
}

void FaultCensus::TakeInBody(Tag body) {
  body_ = body;
  boxes_.Clear();
  counts_.clear();
  clashing_.clear();
  std::vector<Tag> faces;
  if (Body::AskFaces(body, faces)) return;
  // All boxes go in before the first search, or early faces would miss later ones.
  for (Tag face : faces) Rebox(face);
  for (Tag face : faces) {
    std::vector<Tag> others;
    boxes_.FindOverlapping(face, others, kLinearResolution);
    // Overlap shows from both sides; of 4 and 9, the pair is tested only from 4.
    std::erase_if(others, [&](Tag other) { return other < face; });
    for (Tag other : ClashPartners(face, others)) clashing_.insert(std::minmax(face, other));
  }
}

void FaultCensus::Rebox(Tag face) {
  boxes_.Remove(face);
  Box3 box;
  if (Topol::FindBox(face, box) == 0) boxes_.Insert(face, box);
}

}  // namespace qmr
