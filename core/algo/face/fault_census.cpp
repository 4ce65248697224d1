#include "core/algo/face/fault_census.h"

#include <algorithm>
#include <iterator>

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

std::map<int, int> FaultCounts(Tag face) {
  std::map<int, int> counts;
  std::vector<CheckRecord> faults;
  if (Face::CheckFaults(face, faults) != 0) {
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
  for (Tag face : before_faces_) Add(CountsOf(face), before_);
  for (Tag face : live) {
    const std::set<Tag> partners =
        site.near ? ClashPartners(face, BoxGrown(*site.near, reach_), {}) : CachedPartners(face);
    for (Tag other : partners) clashes_.insert(std::minmax(face, other));
  }
}

bool FaultCensus::Worsened(const ChangeSite& site) {
  const std::vector<Tag> live = LiveFaces(site.faces);
  const std::vector<Tag> around = WithNeighbours(live, site.vertices);
  std::map<Tag, Counts> counts;
  Counts total;
  for (Tag face : around) Add(counts[face] = FaultCounts(face), total);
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
    counts_.erase(face);
    partners_.erase(face);
    for (auto& [other, others] : partners_) others.erase(face);
  }
  for (auto& [face, found] : counts) counts_[face] = std::move(found);
  for (Tag face : around) partners_.erase(face);
  std::erase_if(partners_, [&](const auto& entry) {
    return std::ranges::any_of(partners, [&](const auto& changed) {
      return entry.second.contains(changed.first) || changed.second.contains(entry.first);
    });
  });
  return false;
}

const FaultCensus::Counts& FaultCensus::CountsOf(Tag face) {
  const auto known = counts_.find(face);
  if (known != counts_.end()) return known->second;
  return counts_[face] = FaultCounts(face);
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
