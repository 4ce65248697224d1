#include "core/preprocess/fault_watch.h"

#include <vector>

#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// More than any place can have.
constexpr int kUncheckable = 1 << 24;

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

int CountFaults(const std::set<Tag>& faces) {
  std::vector<Tag> alive;
  for (Tag face : faces)
    if (Exists(face)) alive.push_back(face);
  int total = 0;
  for (size_t i = 0; i < alive.size(); ++i) {
    int count = 0;
    if (Face::CountCheckFaults(alive[i], count, /*full=*/true)) return kUncheckable;
    total += count;
    for (size_t j = i + 1; j < alive.size(); ++j) {
      if (Face::CountPairFaults(alive[i], alive[j], count)) return kUncheckable;
      total += count;
    }
  }
  return total;
}

}  // namespace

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
  return CountFaults(faces) > faults_;
}

bool ChangeUnlessFaultier(bool careful, const std::function<FaultWatch()>& watch,
                          const std::function<Made()>& change) {
  if (!careful) {
    change();
    return true;
  }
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
