/*
 * Makes one property agree across a list of faces: it gathers their surfaces, loads the values
 * into an evaluator, groups those near each other and records replacement surfaces on the faces.
 * GroupValues does all the deciding, and recording starts only once it has succeeded. FaceSurfaces
 * leads from a surface back to its faces and change state, and RunGroups says which value each one
 * takes. Directions and axis lines are replaced value by value, while radii are first collected
 * per surface, because those of a torus must be solved together.
 */
#include "core/solver/evaluators/evaluator_runs.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <type_traits>

#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "core/math/containers/box_tree.h"
#include "core/math/containers/tag_graph.h"
#include "core/math/solver_tolerances.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/evaluators/value_groups.h"
#include "core/solver/properties/surface_properties.h"

namespace qmr {
namespace {

// Anchors, and the removal of their incoming edges, came with release 16.0.
bool NewFlow(int version) { return VersionAtLeast(version, Release(16, 0)); }

// The working surfaces of a run's faces, each once, in the order first met.
struct FaceSurfaces {
  std::vector<Tag> surfaces;
  // One fixed or tight face is enough to mark a surface that several faces share. Where a surface
  // is in both sets, LoadEvaluatorValues treats it as fixed.
  std::set<Tag> fixed, tight;
  std::map<Tag, std::set<Tag>> faces_of;
  std::map<Tag, int> state_of;  // that of the last face in list order

  // A surface that no face has is in no state that a run may change.
  bool IsOpenTo(PropertyKind kind, Tag surface) const {
    const auto found = state_of.find(surface);
    return found != state_of.end() && IsOpenState(kind, found->second);
  }

  const std::set<Tag>& FacesOf(Tag surface) const {
    static const std::set<Tag> kNone;
    const auto found = faces_of.find(surface);
    return found == faces_of.end() ? kNone : found->second;
  }
};

// The values of a run, what may become of them, and which the run may change.
struct RunValues {
  std::vector<Tag> ids;
  ValueStatuses statuses;
  std::set<Tag> open;
};

// What the grouping decided: each root with the values that take its value, and the values that
// move with each representative.
struct RunGroups {
  std::map<Tag, TagGraph::TagSet> groups;
  ValueMembers members_to_move;

  std::set<Tag> MovingWith(Tag member) const {
    const auto found = members_to_move.find(member);
    return found == members_to_move.end() ? std::set<Tag>{member} : found->second;
  }
};

bool GatherFaceSurfaces(const std::vector<Tag>& faces, const std::set<Tag>& fixed_faces,
                        const std::set<Tag>& tight_faces, FaceSurfaces& gathered) {
  gathered = {};
  for (const Tag face : faces) {
    Tag surface = kNullTag;
    bool sense = true;
    int state = 0;
    // A face that yields no solver surface is left out and does not make the run fail.
    if (!AskFaceSolverSurface(face, surface, sense, &state)) continue;
    auto& faces_of = gathered.faces_of[surface];
    if (faces_of.empty()) gathered.surfaces.push_back(surface);
    faces_of.insert(face);
    if (fixed_faces.contains(face)) gathered.fixed.insert(surface);
    if (tight_faces.contains(face)) gathered.tight.insert(surface);
    gathered.state_of[surface] = state;
  }
  return true;
}

bool LoadEvaluatorValues(const FaceSurfaces& gathered, PropertyEvaluator& evaluator,
                         RunValues& values) {
  // Reset has to come before CollectValues, which clears the id list but adds to whatever the
  // evaluator's maps already hold.
  evaluator.Reset();
  values = {};
  if (!evaluator.CollectValues(gathered.surfaces, values.ids)) return false;
  for (const Tag id : values.ids) {
    Tag surface = id;
    int slot = 0;
    // Marks and states are kept by surface, so the id of a torus radius is first turned into its
    // torus. Any other id is already a surface.
    if (evaluator.IsDerivedId(id)) evaluator.MapToGroup(id, surface, slot);
    if (gathered.fixed.contains(surface)) {
      values.statuses[id] = kFixedValue;
    } else if (gathered.tight.contains(surface)) {
      values.statuses[id] = kTightValue;
    }
    const auto state = gathered.state_of.find(surface);
    if (IsOpenState(evaluator.Kind(), state == gathered.state_of.end() ? 0 : state->second))
      values.open.insert(id);
  }
  return true;
}

double GroupingTolerance(PropertyKind kind) {
  // Location takes the angular tolerance too, because its index holds axis directions;
  // CompareValuesWithin tests the distance between the lines.
  return kind == PropertyKind::kSize ? SolverTolerances().linear : SolverTolerances().angular;
}

// Every step up to the groups; false at the first that fails.
bool GroupValues(int version, const std::vector<Tag>& faces, const std::set<Tag>& tight_faces,
                 const std::set<Tag>& fixed_faces, PropertyEvaluator& evaluator,
                 FaceSurfaces& gathered, RunGroups& result) {
  BoxTree index;
  TagGraph graph(/*edge_weighted=*/false, /*node_weighted=*/true);
  RunValues values;
  // The order matters: values are collected from the gathered surfaces, and the index is built
  // from the collected values.
  if (!GatherFaceSurfaces(faces, fixed_faces, tight_faces, gathered) ||
      !LoadEvaluatorValues(gathered, evaluator, values) || !evaluator.ClusterValues(index))
    return false;
  EqualValues equal;
  BuildRelationGraph(version, values.ids, values.statuses, evaluator, index,
                     GroupingTolerance(evaluator.Kind()), graph, &equal, /*prune=*/true);
  std::set<Tag> anchors;
  if (NewFlow(version)) {
    // Directions have a chooser that needs the evaluator itself. The cast relies on kDirection
    // being the kind of NormalEvaluator alone.
    const bool chosen =
        evaluator.Kind() == PropertyKind::kDirection
            ? ChooseAnchorDirections(version, graph, equal, values.open,
                                     static_cast<const NormalEvaluator&>(evaluator), anchors)
            : ChooseAnchors(version, graph, equal, values.open, anchors);
    if (!chosen) return false;
  }
  ValueMembers representatives;
  if (!ChooseRepresentatives(anchors, equal, evaluator, representatives) ||
      !ContractRepresentatives(representatives, values.statuses, graph, result.members_to_move))
    return false;
  // No anchor takes another value.
  if (NewFlow(version)) {
    for (const Tag anchor : anchors) graph.RemoveInEdges(anchor);
  }
  return graph.ExtractGroups(result.groups, /*drop_empty=*/true, /*weighted=*/true);
}

// Records the new surface on the faces, and lets go of what they had recorded before.
void RecordOnFaces(Tag body, Tag surface, const std::set<Tag>& faces, PropertyKind kind,
                   std::set<Tag>& changed_faces) {
  ToQKApi::Body::AddGeom(body, surface);
  int owners = 0;
  ASolverSurfGroupAttrib(surface).IncrementOwners(owners, static_cast<int>(faces.size()));
  for (const Tag face : faces) {
    Tag previous = kNullTag;
    bool sense = true, recorded = false;
    int state = 0;
    if (!AskFaceSolverSurface(face, previous, sense, recorded, &state)) continue;
    // Each face advances from its own state, since faces that share a surface can be in different
    // ones.
    ASolverFaceSimpSurfAttrib(face).Set(surface, sense, AdvanceChangeState(kind, state));
    changed_faces.insert(face);
    // Without a record this face was never counted as an owner of the previous surface, so there
    // is nothing to take off.
    if (!recorded) continue;
    if (ASolverSurfGroupAttrib(previous).DecrementOwners(owners, 1) == 0 && owners == 0)
      ToQKApi::Geom::DeleteIfOrphan(previous);
  }
}

std::optional<Tag> BodyOfFirstFace(const FaceSurfaces& gathered) {
  Tag body = kNullTag;
  // `faces_of` must not be empty, which both callers check first. Its maps are ordered by tag, so
  // this is the lowest face of the lowest surface, not the first in the caller's list. The body
  // found receives every new surface of the run.
  const std::set<Tag>& first = gathered.faces_of.begin()->second;
  if (ToQKApi::Face::AskBody(*first.begin(), body) != 0) return std::nullopt;
  return body;
}

// An empty set and a kernel failure both give no box; the callers then pass null and carry on.
std::optional<Box3> BoxOf(const std::set<Tag>& faces) {
  Box3 box;
  if (faces.empty() || ToQKApi::Topol::FindBoxOfSet(faces, box) != 0) return std::nullopt;
  return box;
}

bool RecordEvaluatorChanges(int version, const RunGroups& grouped, const FaceSurfaces& gathered,
                            const PropertyEvaluator& evaluator, std::set<Tag>& changed_faces) {
  if (gathered.faces_of.empty()) return true;
  const std::optional<Tag> body = BodyOfFirstFace(gathered);
  if (!body) return false;
  const PropertyKind kind = evaluator.Kind();
  // The direction evaluator uses the centre of the box as its pivot. The location evaluator
  // ignores the box, so none is computed for it.
  const bool boxed =
      kind == PropertyKind::kDirection || (kind == PropertyKind::kSize && NewFlow(version));
  for (const auto& [root, members] : grouped.groups) {
    for (const Tag member : members) {
      // A representative brings along the values contracted into it. Each is merged with the root
      // directly, and so is tested against the value it would take.
      for (const Tag moved : grouped.MovingWith(member)) {
        const std::set<Tag>& faces = gathered.FacesOf(moved);
        // The change state says what earlier steps settled on the surface (a snap, or a run
        // before this one); a value it closes to this run may be taken by others, but moving it
        // would undo what was settled.
        if (faces.empty() || !gathered.IsOpenTo(kind, moved)) continue;
        const std::optional<Box3> box = boxed ? BoxOf(faces) : std::nullopt;
        Tag surface = kNullTag;
        // MergeValues declines a value that already equals the root's or is too far from it. That
        // surface stays as it is and the run goes on.
        if (!evaluator.MergeValues(moved, root, surface, box ? &*box : nullptr)) continue;
        RecordOnFaces(*body, surface, faces, kind, changed_faces);
      }
    }
  }
  return true;
}

// For each surface whose radii move, the root that each of them takes, by ScaleEvaluator slot
// for a torus.
std::map<Tag, std::vector<Tag>> CollectSizeTargets(const RunGroups& grouped,
                                                   const ScaleEvaluator& evaluator) {
  std::map<Tag, std::vector<Tag>> targets;
  for (const auto& [root, members] : grouped.groups) {
    for (const Tag member : members) {
      for (const Tag id : grouped.MovingWith(member)) {
        Tag torus = kNullTag;
        int slot = 0;
        // A plain radius gets a list with its root, a torus a list of three with null in each slot
        // that takes no new value. SolveValues tells them apart by length. If just the outer
        // radius of a torus joins root 17, the outer slot holds 17 and the other two are null.
        if (!evaluator.IsDerivedId(id)) {
          targets[id].push_back(root);
        } else if (evaluator.MapToGroup(id, torus, slot)) {
          auto& roots = targets[torus];
          if (roots.empty()) roots.assign(3, kNullTag);
          roots[slot] = root;
        }
      }
    }
  }
  return targets;
}

// Works once per surface with all its roots at hand, so a torus whose minor and outer radii both
// move gets one new surface, not two.
bool RecordSizeChanges(int version, const std::map<Tag, std::vector<Tag>>& targets,
                       const FaceSurfaces& gathered, const ScaleEvaluator& evaluator,
                       std::set<Tag>& changed_faces) {
  if (gathered.faces_of.empty()) return true;
  const std::optional<Tag> body = BodyOfFirstFace(gathered);
  if (!body) return false;
  for (const auto& [surface, roots] : targets) {
    const std::set<Tag>& faces = gathered.FacesOf(surface);
    if (faces.empty() || !gathered.IsOpenTo(PropertyKind::kSize, surface)) continue;
    const std::optional<Box3> box = NewFlow(version) ? BoxOf(faces) : std::nullopt;
    Tag made = kNullTag;
    if (!evaluator.SolveValues(surface, roots, made, box ? &*box : nullptr)) continue;
    RecordOnFaces(*body, made, faces, PropertyKind::kSize, changed_faces);
  }
  return true;
}

template <class Evaluator>
bool RunEvaluator(int version, const std::vector<Tag>& faces, const std::set<Tag>& tight_faces,
                  const std::set<Tag>& fixed_faces, std::set<Tag>& changed_faces) {
  if (faces.empty()) return true;
  Evaluator evaluator(version);
  FaceSurfaces gathered;
  RunGroups grouped;
  if (!GroupValues(version, faces, tight_faces, fixed_faces, evaluator, gathered, grouped))
    return false;
  if constexpr (std::is_same_v<Evaluator, ScaleEvaluator>) {
    return RecordSizeChanges(version, CollectSizeTargets(grouped, evaluator), gathered, evaluator,
                             changed_faces);
  } else {
    return RecordEvaluatorChanges(version, grouped, gathered, evaluator, changed_faces);
  }
}

// Rows by change state 0 to 8; columns by kind: direction, size, location.
constexpr int kStateCount = 9;
// A direction run takes state 2 to 8, which is open to size alone, and a size run then takes 8 to
// 1, closed to all. A location run takes 2 to 4, still open to direction and size. Entries for
// closed kinds matter too: openness is judged by one face's state, and another face of that
// surface may be in a different one.
constexpr std::array<std::array<int, 3>, kStateCount> kAdvancedState = {{
    {0, 0, 0},
    {1, 1, 1},
    {8, 6, 4},
    {8, 6, 6},
    {8, 6, 4},
    {8, 1, 8},
    {1, 6, 6},
    {1, 1, 1},
    {8, 1, 8},
}};

// Relies on PropertyKind numbering direction, size and location 1, 2 and 3, in the order of the
// table's columns.
int Column(PropertyKind kind) { return static_cast<int>(kind) - 1; }

}  // namespace

// State 2 is open to all three kinds; states 0, 1 and 7 are open to none.
bool IsOpenState(PropertyKind kind, int state) {
  switch (kind) {
    case PropertyKind::kDirection:
      return state == 2 || state == 3 || state == 4 || state == 6;
    case PropertyKind::kLocation:
      return state == 2 || state == 3;
    case PropertyKind::kSize:
      return state == 2 || state == 4 || state == 5 || state == 8;
    default:
      return false;
  }
}

int AdvanceChangeState(PropertyKind kind, int state) {
  // Comes before the lookup because kNone has no column and a state outside 0 to 8 has no row.
  // Such a state is returned unchanged.
  if (kind == PropertyKind::kNone || state < 0 || state >= kStateCount) return state;
  return kAdvancedState[state][Column(kind)];
}

bool RunNormalEvaluator(int version, const std::vector<Tag>& faces,
                        const std::set<Tag>& tight_faces, const std::set<Tag>& fixed_faces,
                        std::set<Tag>& changed_faces) {
  return RunEvaluator<NormalEvaluator>(version, faces, tight_faces, fixed_faces, changed_faces);
}

// Axes whose directions are not exactly parallel count as apart here, so a normal run beforehand
// can bring more of them within reach.
bool RunLocationEvaluator(int version, const std::vector<Tag>& faces,
                          const std::set<Tag>& tight_faces, const std::set<Tag>& fixed_faces,
                          std::set<Tag>& changed_faces) {
  return RunEvaluator<LocationEvaluator>(version, faces, tight_faces, fixed_faces, changed_faces);
}

bool RunScaleEvaluator(int version, const std::vector<Tag>& faces, const std::set<Tag>& tight_faces,
                       const std::set<Tag>& fixed_faces, std::set<Tag>& changed_faces) {
  return RunEvaluator<ScaleEvaluator>(version, faces, tight_faces, fixed_faces, changed_faces);
}

}  // namespace qmr
