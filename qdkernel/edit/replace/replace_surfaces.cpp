#include "qdkernel/edit/replace/replace_surfaces.h"

#include "qdkernel/edit/replace/local_check.h"
#include "qdkernel/edit/replace/rebuild_boundary.h"

namespace qk {
namespace {

// How often the boundary round the culprits of a try is left in place, before all of it is.
constexpr int kLocalRetreats = 3;

// Tries one approach after another until one leaves no fault. Failing that, the one that leaves the
// fewest faulty faces stands.
class Replacer {
 public:
  Replacer(std::span<const Replacement> replacements, const ReplaceOptions& options)
      : replacements_(replacements), options_(options) {}

  ReplaceResult Run() {
    if (!options_.find_clashes) clashes_before_ = ClashingPairs(GivenFaces());
    if (!options_.lenient && TryWithRetreats({})) return *done_;
    if (Try({.all_stay = true})) return *done_;
    if (!options_.lenient && TryWithRetreats({.far = true})) return *done_;
    if (!best_) return *least_failure_;

    Rebuilt rebuilt = RebuildBoundary(replacements_, options_, best_->approach);
    rebuilt.status = QK_local_faulty_faces;
    rebuilt.entities = best_->faulty;
    return rebuilt;
  }

 private:
  struct Flawed {
    Approach approach;
    std::vector<Face> faulty;
  };

  bool TryWithRetreats(Approach approach) {
    for (int retreats = 0; !Try(approach); ++retreats) {
      const std::size_t before = approach.staying.size();
      for (const Entity culprit : culprits_) LeaveInPlace(culprit, approach.staying);
      if (retreats == kLocalRetreats || approach.staying.size() == before) return false;
    }
    return true;
  }

  static void LeaveInPlace(Entity culprit, std::set<Topol>& staying) {
    if (!culprit.alive()) return;
    std::vector<Vertex> vertices;
    std::vector<Edge> edges;
    if (const Face face = culprit.As<Face>()) edges = face.edges();
    if (const Fin fin = culprit.As<Fin>()) edges = {fin.edge()};
    if (const Edge edge = culprit.As<Edge>()) edges = {edge};
    if (const Vertex vertex = culprit.As<Vertex>()) vertices = {vertex};
    for (const Edge edge : edges) {
      if (!edge.is_ring()) Append(vertices, {edge.start(), edge.end()});
    }
    for (const Vertex vertex : vertices) Append(edges, vertex.edges());
    staying.insert(edges.begin(), edges.end());
    staying.insert(vertices.begin(), vertices.end());
  }

  bool Try(const Approach& approach) {
    std::map<Face, Faults> faults;
    if (Attempt(approach, faults)) return true;
    if (faults.empty()) return false;

    // What a neighbour had before is asked only now, since it seldom matters.
    for (const auto& [face, found] : faults) {
      if (face.alive() && !IsGiven(face)) excused_.emplace(face, BoundaryFaults(face).size());
    }
    std::erase_if(faults, [&](const auto& entry) { return IsExcused(entry.first, entry.second); });
    if (faults.empty()) return Attempt(approach, faults);

    Flawed flawed{approach, {}};
    for (const auto& [face, found] : faults) {
      flawed.faulty.push_back(face);
      for (const Fault& fault : found) {
        if (!fault.first.As<Face>() || !fault.second) culprits_.push_back(fault.first);
        culprits_.push_back(fault.second);
      }
    }
    if (!best_ || flawed.faulty.size() < best_->faulty.size()) best_ = flawed;
    return false;
  }

  // Keeps the change if it is sound. Otherwise it gives the faults, or else failed outright.
  bool Attempt(const Approach& approach, std::map<Face, Faults>& faults) {
    Transaction attempt;
    Rebuilt rebuilt = RebuildBoundary(replacements_, options_, approach);
    culprits_ = rebuilt.entities;
    if (rebuilt.status != QK_local_ok) {
      if (!least_failure_ || culprits_.size() < least_failure_->entities.size()) {
        least_failure_ = ReplaceResult{{rebuilt.status, rebuilt.entities}};
      }
      return false;
    }
    for (const std::vector<Face>* faces : {&rebuilt.faces, &rebuilt.neighbours}) {
      for (const Face face : *faces) {
        Faults found = BoundaryFaults(face);
        if (!found.empty() && !IsExcused(face, found)) faults.emplace(face, std::move(found));
      }
    }
    if (!faults.empty()) return false;

    if (options_.find_clashes) {
      rebuilt.entities = ClashingFaces(rebuilt.faces);
    } else if (const std::vector<Face> clashing = NewlyClashing(rebuilt.faces); !clashing.empty()) {
      // Faces that the change moved into others fail the try as a fault would, and what stays
      // round them is where the next try starts.
      culprits_.assign(clashing.begin(), clashing.end());
      if (!least_failure_) least_failure_ = ReplaceResult{{QK_local_failed, culprits_}};
      return false;
    }
    if (!rebuilt.entities.empty()) rebuilt.status = QK_local_clashing_faces;
    done_ = std::move(rebuilt);
    attempt.Keep();
    return true;
  }

  std::vector<Face> GivenFaces() const {
    std::vector<Face> faces;
    for (const Replacement& replacement : replacements_) faces.push_back(replacement.face);
    return faces;
  }

  // The faces of clashes that the faces have now and did not have before the change.
  std::vector<Face> NewlyClashing(std::span<const Face> faces) const {
    std::vector<Face> clashing;
    for (const auto& pair : ClashingPairs(faces)) {
      if (!clashes_before_.contains(pair)) Append(clashing, {pair.first, pair.second});
    }
    SortUnique(clashing);
    return clashing;
  }

  bool IsGiven(Face face) const {
    return std::ranges::count(replacements_, face, &Replacement::face) > 0;
  }

  bool IsExcused(Face face, const Faults& faults) const {
    const auto known = excused_.find(face);
    return known != excused_.end() && faults.size() <= known->second;
  }

  std::span<const Replacement> replacements_;
  const ReplaceOptions& options_;
  std::map<Face, std::size_t> excused_;  // the number of faults that a neighbour came with
  Entities culprits_;                    // of the last try
  std::optional<Flawed> best_;
  std::optional<ReplaceResult> least_failure_, done_;
  std::set<std::pair<Face, Face>> clashes_before_;  // of the given faces
};

}  // namespace

ReplaceResult ReplaceSurfaces(std::span<const Replacement> replacements,
                              const ReplaceOptions& options) {
  if (replacements.empty()) return {{QK_local_nothing_to_do}};
  return Replacer(replacements, options).Run();
}

}  // namespace qk
