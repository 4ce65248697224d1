// The solid rebuilt from its shells: each face-connected set of faces becomes a body of its own,
// the shells are nested by containment, and solid and void regions alternate from the outside in.
#include <map>
#include <set>
#include <vector>

#include "core/algo/face/clusters.h"
#include "core/clean/cleaner/body_cleaner.h"
#include "core/frame/attrib_snapshot.h"
#include "core/frame/feature_groups.h"
#include "core/frame/group_manager.h"
#include "core/frame/rollback.h"
#include "core/frame/tracker.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/neighbours.h"
#include "core/kernel/general.h"
#include "core/kernel/group.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/containers/box_tree.h"
#include "qk/classes.h"
#include "qk/regions.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Where the split leaves the body a vertex of its own, so that it lives on without faces.
constexpr Vector3 kKeeperPoint{499.9, 499.9, -499.9};

// The sewing ladder: from a 256th of the tolerance up to it, by doubling, without steps so small
// that they sew nothing.
constexpr int kSewingSteps = 9;
// Doubling from a 256th reaches the full tolerance at the ninth step, as 256 is two to the eighth;
// this divisor and kSewingSteps have to change together.
constexpr double kSewingFirstDivisor = 256;
constexpr double kSmallestSewingStep = 2e-8;

// The region that stands for a shell body: its only one, or the inside of a closed shell.
int RepresentativeRegion(Tag body, Tag& region) {
  std::vector<Tag> regions;
  if (int code = Body::AskRegions(body, regions)) return code;
  // Of two regions the last is the inside of a closed shell, the first being the outside. A body
  // with any other number of regions has no single region to stand for it and is refused.
  if (regions.size() != 1 && regions.size() != 2) return QK_ERROR_wrong_class;
  region = regions.back();
  return QK_ERROR_none;
}

}  // namespace

// Works on a local tag and changes body_ only after each step has succeeded, so a failure leaves
// the member naming the body that the mark restores.
bool BodyCleaner::RebuildSolidFromShells() {
  Tag rebuilt = body_;
  QMR_GroupManager groups;
  QMR_Tracker tracker;
  std::set<Tag> grouped;
  // The groups and their entities are noted before the split, because the faces they refer to are
  // about to be deleted from the body.
  if (!groups.Init(rebuilt, {QK_CLASS_group}) ||
      Group::AskEntitiesOfGroups(groups.GetEntities(), grouped, false))
    return false;
  tracker.SetEntities(grouped);
  ScopedMark mark;
  if (!mark.made()) return false;

  TagGraph regions, containment;
  std::vector<Tag> shell_bodies;
  // The order matters: the layer graph must be read while the body still has its regions, as the
  // split voids them and takes the faces away. The later steps use it to settle which shell holds
  // which.
  if (!BuildRegionLayerGraph(rebuilt, regions) || !SplitIntoShellBodies(rebuilt, shell_bodies) ||
      !BuildContainmentGraph(shell_bodies, regions, containment) ||
      !ChooseDirectContainers(regions, containment) ||
      !AssembleNestedShells(rebuilt, shell_bodies, containment) ||
      !ReportGroupsAfterRebuild(rebuilt, groups, tracker))
    return false;
  mark.Keep();
  // The tag differs when the assembly had to give up the old body and let the outer shell's body
  // take its place. The replacement is recorded only for a repair in place with tracking on.
  if (rebuilt != body_) {
    if (options_->clean_copy == QMR_ENTITY_copy_input_no &&
        options_->tracking_type != QMR_clean_tracking_no)
      CurrentFeatureGroupCollector().Add(
          FeatureGroupRecord::OneToOne(kKindReplaced, body_, QK_CLASS_body, rebuilt));
    body_ = rebuilt;
  }
  return true;
}

// Empties the body into one shell body for each face-connected set. The attributes saved at the
// start are put back on the body whether or not the split succeeds.
bool BodyCleaner::SplitIntoShellBodies(Tag body, std::vector<Tag>& shell_bodies) {
  SavedAttribs saved;
  SaveEntityAttribs(body, saved);
  const auto split = [&] {
    shell_bodies.clear();
    std::vector<Tag> open;
    Tag keeper = kNullTag;
    // The keeper vertex has to be in the body before the first faces leave it, since the loop
    // below goes on until no face remains.
    if (Body::VoidRegions(body, false, false) || Body::MakeMinimumBody(kKeeperPoint, keeper) ||
        Body::CombineIntoFirstRegion(body, keeper))
      return false;
    for (;;) {
      Tag face = kNullTag, shell_body = kNullTag;
      if (Body::AskAnyFace(body, face)) return false;
      if (face == kNullTag) break;
      std::vector<Tag> faces;
      bool encloses = false;
      // The sheet is made before its faces are deleted from the body. The deletion is also what
      // ends the loop, as AskAnyFace would otherwise find the same faces again.
      if (Face::AskConnectedFaces(face, faces) || Face::MakeSheetBodies(faces, shell_body) ||
          shell_body == kNullTag || Face::DeleteFromGenBody(faces) ||
          Body::AlternateRegionSolidity(shell_body, encloses, /*fix_orientation=*/true))
        return false;
      (encloses ? shell_bodies : open).push_back(shell_body);
    }
    return open.empty() || SewShellSheets(open, shell_bodies, /*keep_out=*/true);
  };
  const bool done = split();
  RestoreAttribsFromList(body, saved);
  return done;
}

// Sews the sheets and gives back the results together with the sheets that stayed unsewn. A sewing
// that fails is no error: the original sheets are returned and the answer is true. False means
// that no mark could be made.
bool BodyCleaner::SewShellSheets(std::span<const Tag> sheets, std::vector<Tag>& out,
                                 bool keep_out) {
  if (!keep_out) out.clear();
  if (sheets.empty()) return true;
  ScopedMark mark;
  if (!mark.made()) {
    // Unsewn, the sheets still go back to the caller, who would otherwise lose them.
    out.insert(out.end(), sheets.begin(), sheets.end());
    return false;
  }
  std::vector<double> ladder;
  // A tolerance of 1e-5 starts at about 3.9e-8 and keeps all nine steps. A tolerance of 1e-6
  // starts at about 3.9e-9, loses its first three steps to the lower limit and keeps six, from
  // about 3.1e-8 up.
  double step = options_->tolerance / kSewingFirstDivisor;
  for (int i = 0; i < kSewingSteps; ++i, step *= 2)
    if (step > kSmallestSewingStep) ladder.push_back(step);
  std::vector<Tag> sewn, unsewn;
  if (Body::SewBodiesWithToleranceList(sheets, ladder, /*allow_disjoint=*/true, sewn, unsewn) ==
      QK_ERROR_none) {
    mark.Keep();
    out.insert(out.end(), sewn.begin(), sewn.end());
    out.insert(out.end(), unsewn.begin(), unsewn.end());
  } else {
    // The rollback comes before the sheets are handed out, so that their tags name the bodies as
    // they were before the sewing.
    mark.RollBack();
    out.insert(out.end(), sheets.begin(), sheets.end());
  }
  return true;
}

// Builds a graph whose nodes are the representative regions of the shell bodies and whose edges
// run from the holder to the held. The two maps translate between regions and bodies, because
// boxes and edges go by region while the clash test goes by body.
bool BodyCleaner::BuildContainmentGraph(std::span<const Tag> shell_bodies, const TagGraph& regions,
                                        TagGraph& containment) {
  containment.Clear();
  if (shell_bodies.empty()) return false;
  std::map<Tag, Tag> region_of, body_of;
  BoxTree boxes;
  TagGraph tested;
  for (Tag body : shell_bodies) {
    Tag region = kNullTag;
    Box3 box;
    if (RepresentativeRegion(body, region) || Topol::FindBox(body, box) ||
        !boxes.Insert(region, box))
      return false;
    region_of[body] = region;
    body_of[region] = body;
    containment.AddNode(region);
    tested.AddNode(region);
  }

  const bool touching_counts = BehavesFrom(Release(30, 0));
  for (Tag body : shell_bodies) {
    const Tag region = region_of[body];
    std::vector<Tag> overlapping, candidates;
    // Only shells whose boxes overlap can hold one another, so the costly clash test is left to
    // these.
    if (!boxes.FindOverlapping(region, overlapping, 0)) return false;
    for (Tag other : overlapping) {
      // The tested graph records each pair once, under the region that came first, so the pair is
      // not clashed again when the other one has its turn.
      if (tested.HasEdge(other, region)) continue;
      bool inward = false, outward = false;
      if (!containment.HasPath(region, other, inward) ||
          !containment.HasPath(other, region, outward))
        return false;
      // Containment carries over: if A holds B and B holds C, the path from A to C settles that
      // pair without a clash test.
      if (inward || outward) continue;
      candidates.push_back(body_of[other]);
      tested.AddEdge(region, other);
    }
    if (candidates.empty()) continue;

    ToolClashes clashes;
    if (Body::ClashWithTools(body, candidates, clashes)) return false;
    std::vector<Tag> from, to;
    const auto contain = [&](Tag outer, Tag inner) {
      containment.AddEdge(outer, inner);
      from.push_back(outer);
      to.push_back(inner);
    };
    for (Tag tool : clashes.in_target) contain(region, region_of[tool]);
    // Where shells touch, the clash alone does not decide; the edge is added only if the region
    // graph has it in the same direction.
    if (touching_counts)
      for (Tag tool : clashes.in_target_touching)
        if (regions.HasEdge(region, region_of[tool])) contain(region, region_of[tool]);
    for (Tag tool : clashes.around_target) contain(region_of[tool], region);
    for (Tag tool : clashes.around_target_touching)
      if (regions.HasEdge(region_of[tool], region)) contain(region_of[tool], region);
    // The graph is thinned after each body, so that an edge goes on meaning direct containment as
    // far as the shells compared up to now can tell.
    if (!from.empty() && !ReduceContainmentGraph(from, to, containment)) return false;
  }
  return true;
}

// Removes the edges that a newly added pair has made indirect. If A holds C is known and A holds B
// and B holds C are added, the edge from A to C goes, as C is now reached through B.
bool BodyCleaner::ReduceContainmentGraph(std::span<const Tag> from, std::span<const Tag> to,
                                         TagGraph& containment) {
  if (from.size() != to.size()) return false;
  std::set<std::pair<Tag, Tag>> doomed;
  for (size_t i = 0; i < from.size(); ++i) {
    const Tag outer = from[i], inner = to[i];
    // What holds both holds the inner one only through the outer; what both hold, the inner
    // holds directly.
    for (Tag holder : containment.PredecessorsOf(outer))
      if (containment.HasEdge(holder, inner)) doomed.insert({holder, inner});
    for (Tag held : containment.SuccessorsOf(outer))
      if (containment.HasEdge(inner, held)) doomed.insert({outer, held});
  }
  // The edges are removed after the scan, so that each new pair is compared with the whole graph;
  // the set keeps an edge found from two sides from being removed twice.
  for (const auto& [a, b] : doomed) containment.RemoveEdge(a, b);
  return true;
}

// Leaves each held region with one parent, which the assembly relies on when it walks the levels.
// Where several regions still hold a node, the region graph is asked for the likeliest.
bool BodyCleaner::ChooseDirectContainers(const TagGraph& regions, TagGraph& containment) {
  std::map<int, std::set<Tag>> by_in_degree;
  int max_degree = -1;
  if (!containment.NodesByInDegree(by_in_degree, max_degree, /*edges_only=*/true)) return false;
  for (const auto& [degree, nodes] : by_in_degree) {
    for (Tag node : nodes) {
      const std::set<Tag> holders = containment.PredecessorsOf(node);
      if (holders.empty()) continue;
      const std::set<Tag>& neighbours = regions.PredecessorsOf(node);
      Tag preferred = kNullTag;
      if (neighbours.size() == 1) {
        preferred = *neighbours.begin();
      } else {
        for (Tag neighbour : neighbours)
          if (holders.contains(neighbour)) {
            preferred = neighbour;
            break;
          }
      }
      // If the region graph names no region that also holds the node, the holder with the lowest
      // tag is taken.
      const Tag parent = holders.contains(preferred) ? preferred : *holders.begin();
      containment.RemoveInEdges(node);
      containment.AddEdge(parent, node);
    }
  }
  return true;
}

// Joins the shell bodies into one body by the levels of the containment graph. The body is passed
// by reference because its tag may change here.
bool BodyCleaner::AssembleNestedShells(Tag& body, std::span<const Tag> shell_bodies,
                                       const TagGraph& containment) {
  SavedAttribs saved;
  SaveEntityAttribs(body, saved);
  const auto assemble = [&] {
    std::set<Tag> sources;
    if (!containment.SourceNodes(sources) || Body::VoidRegionsOfBodies(shell_bodies, false, false))
      return false;

    Tag outer = kNullTag;
    int faults = 0;
    if (Topol::AskBody(*sources.begin(), outer) || Body::CountCheckFaults(body, faults))
      return false;
    // An emptied body that does not check clean is deleted and the first outer shell's body takes
    // over. Otherwise the outer shell is combined into the old body, which keeps its tag, and only
    // then is the keeper vertex deleted, so the body is not empty in between.
    if (faults > 0) {
      if (DeleteEntity(body)) return false;
      body = outer;
    } else {
      std::vector<Tag> vertices;
      if (Body::AskVertices(body, vertices) || vertices.size() != 1 ||
          Body::CombineIntoFirstRegion(body, outer) || Vertex::DeleteAcorns(vertices))
        return false;
    }

    // Each solid region takes in the shells it holds directly, turned to face into it.
    std::vector<Tag> done;
    std::set<Tag> level = sources;
    // If A holds B and B holds C, A is on an odd level and takes in B as the wall of a void. B's
    // own level is passed over, and C, odd again, becomes a solid of its own that is placed into B
    // at the end.
    for (bool odd = true; !level.empty(); odd = !odd) {
      std::set<Tag> next;
      for (Tag node : level) {
        const std::set<Tag>& held = containment.SuccessorsOf(node);
        next.insert(held.begin(), held.end());
        if (!odd) continue;
        for (Tag inner : held) {
          Tag inner_body = kNullTag;
          int count = 0;
          // A shell body with one region is an open sheet and is not reversed; a closed one is
          // turned round so that it bounds the material from within.
          if (Topol::AskBody(inner, inner_body) || Body::CountRegions(inner_body, count) ||
              (count != 1 && Body::ReverseOrientation(inner_body)) ||
              QK_REGION_combine_bodies(node, inner_body) != QK_ERROR_none)
            return false;
        }
        Tag node_body = kNullTag;
        bool several = false;
        // The solidity is set only after the held shells have been combined in, so that it covers
        // the voids they bound as well.
        if (Topol::AskBody(node, node_body) ||
            Body::AlternateRegionSolidity(node_body, several, /*fix_orientation=*/true))
          return false;
        done.push_back(node);
      }
      level = std::move(next);
    }

    // The islands in voids, and the lumps beside the outer one, join the body last.
    Tag outside = kNullTag;
    if (Body::AskFirstRegion(body, outside)) return false;
    for (Tag node : done) {
      Tag node_body = kNullTag;
      if (Topol::AskBody(node, node_body)) return false;
      if (node_body == body) continue;
      const std::set<Tag>& holders = containment.PredecessorsOf(node);
      // The nodes were finished from the outside in, so the void that takes an island already
      // belongs to the joined body. A node has at most one holder by now, and one without a holder
      // is a separate lump that goes into the outside region.
      const Tag into = holders.empty() ? outside : *holders.begin();
      if (QK_REGION_combine_bodies(into, node_body) != QK_ERROR_none) return false;
    }
    return true;
  };
  const bool done = assemble();
  // By now the tag may be that of the outer shell's body, and the attributes saved from the old
  // body then go to that one.
  RestoreAttribsFromList(body, saved);
  return done;
}

bool BodyCleaner::ReportGroupsAfterRebuild(Tag body, QMR_GroupManager& groups,
                                           QMR_Tracker& tracker) {
  FeatureGroupRecords records;
  // The records that trace the grouped entities into the rebuilt body are applied even when
  // tracking is off, as the groups themselves need them; the option governs only what is reported.
  if (!tracker.RecordsForPart(body, records) || !groups.ApplyFeatureGroups(records)) return false;
  if (options_->tracking_type != QMR_clean_tracking_no) {
    FeatureGroupRecords group_records;
    groups.AddGroupRecords(group_records);
    CurrentFeatureGroupCollector().AddRecords(group_records);
  }
  return true;
}

}  // namespace qmr
