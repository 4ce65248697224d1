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

// The stages that a change of the geometry of a face itself can affect.
QK_FACE_check_o_t OwnStages() {
  QK_FACE_check_o_t options = Face::DefaultCheckOptions();
  options.max_faults = std::numeric_limits<int>::max();
  options.fit = QK_check_fit_no;
  options.self_contact = QK_check_self_contact_no;
  options.loops = QK_check_loops_no;
  return options;
}

// Those that a change of the boundary can.
QK_FACE_check_o_t BoundaryStages() {
  QK_FACE_check_o_t options = Face::DefaultCheckOptions();
  options.max_faults = std::numeric_limits<int>::max();
  options.geom = QK_check_geom_no;
  options.continuity = QK_check_continuity_no;
  options.size_box = QK_check_size_box_no;
  return options;
}

std::map<int, int> FaultCounts(Tag face, bool every, const QK_FACE_check_o_t& options) {
  std::map<int, int> counts;
  std::vector<CheckRecord> faults;
  const int code =
      every ? Face::CheckFaults(face, faults) : Face::CheckWithOptions(face, options, faults);
  if (code != 0) {
    ++counts[QK_check_failed];
  } else {
    for (const CheckRecord& fault : faults) ++counts[fault.state];
  }
  return counts;
}

template <class Counts>
void Add(const Counts& counts, Counts& total) {
  for (const auto& [state, count] : counts) total[state] += count;
}

}  // namespace

void FaultCensus::Before(const ChangeSite& site) {
  const std::vector<Tag> live = LiveFaces(site.faces);
  before_.clear();
  before_faces_.clear();
  clashes_.clear();
  if (live.empty()) return;
  Tag body = kNullTag;
  if (Face::AskBody(live.front(), body) == 0 && body != body_) TakeInBoxes(body);
  before_faces_ = WithNeighbours(live, site.vertices);
  for (const Checked& checked : ChecksAt(site, live)) Add(CountsOf(checked), before_);
  for (Tag face : live) {
    const std::set<Tag> partners =
        site.near ? ClashPartners(face, BoxGrown(*site.near, reach_), {}) : CachedPartners(face);
    for (Tag other : partners) clashes_.insert(std::minmax(face, other));
  }
}

bool FaultCensus::Worsened(const ChangeSite& site) {
  const std::vector<Tag> live = LiveFaces(site.faces);
  const std::vector<Tag> around = WithNeighbours(live, site.vertices);
  std::map<Checked, Counts> counts;
  Counts total;
  for (const Checked& checked : ChecksAt(site, live))
    Add(counts[checked] = CountsNow(checked), total);
  const bool more = std::ranges::any_of(total, [&](const auto& entry) {
    const auto known = before_.find(entry.first);
    return entry.second > (known == before_.end() ? 0 : known->second);
  });
  if (more) return true;

  const std::vector<Tag> alive = LiveFaces(before_faces_);
  std::set<Tag> gone;
  std::ranges::set_difference(before_faces_, alive, std::inserter(gone, gone.end()));
  for (Tag face : around) Rebox(face);
  std::map<Tag, std::set<Tag>> partners;
  for (Tag face : live) {
    Box3 box;
    if (site.near)
      box = BoxGrown(*site.near, reach_);
    else if (!boxes_.BoxOf(face, box))
      continue;
    partners[face] = ClashPartners(face, box, gone);
    for (Tag other : partners[face]) {
      if (!clashes_.contains(std::minmax(face, other))) return true;
    }
  }

  // What the change left is the census's now. The clashes of the faces that it moved are found
  // afresh when they are next asked for.
  for (Tag face : gone) {
    boxes_.Remove(face);
    partners_.erase(face);
    for (auto& [other, others] : partners_) others.erase(face);
  }
  std::erase_if(counts_, [&](const auto& entry) {
    return gone.contains(entry.first.first) ||
           std::ranges::binary_search(around, entry.first.first);
  });
  counts_.merge(counts);
  for (Tag face : around) partners_.erase(face);
  std::erase_if(partners_, [&](const auto& entry) {
    return std::ranges::any_of(partners, [&](const auto& changed) {
      return entry.second.contains(changed.first) || changed.second.contains(entry.first);
    });
  });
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
      return FaultCounts(checked.first, true, {});
    case Stages::kBoundary:
      return FaultCounts(checked.first, false, BoundaryStages());
    case Stages::kOwn:
      return FaultCounts(checked.first, false, OwnStages());
  }
  return {};
}

const FaultCensus::Counts& FaultCensus::CountsOf(const Checked& checked) {
  const auto known = counts_.find(checked);
  if (known != counts_.end()) return known->second;
  return counts_[checked] = CountsNow(checked);
}

const std::set<Tag>& FaultCensus::CachedPartners(Tag face) {
  const auto known = partners_.find(face);
  if (known != partners_.end()) return known->second;
  Box3 box;
  std::set<Tag>& partners = partners_[face];
  if (boxes_.BoxOf(face, box)) partners = ClashPartners(face, BoxGrown(box, reach_), {});
  return partners;
}

std::set<Tag> FaultCensus::ClashPartners(Tag face, const Box3& box, const std::set<Tag>& gone) {
  std::set<Tag> partners;
  std::vector<Tag> near;
  boxes_.FindInBox(box, near, kLinearResolution);
  for (Tag other : near) {
    if (other == face || gone.contains(other)) continue;
    int count = 0;
    if (Face::CountPairFaults(face, other, count) != 0 || count > 0) partners.insert(other);
  }
  return partners;
}

void FaultCensus::TakeInBoxes(Tag body) {
  body_ = body;
  boxes_.Clear();
  counts_.clear();
  partners_.clear();
  std::vector<Tag> faces;
  if (Body::AskFaces(body, faces)) return;
  for (Tag face : faces) Rebox(face);
}

void FaultCensus::Rebox(Tag face) {
  boxes_.Remove(face);
  Box3 box;
  if (Topol::FindBox(face, box) == 0) boxes_.Insert(face, box);
}

}  // namespace qmr
