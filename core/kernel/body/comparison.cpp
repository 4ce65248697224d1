// Bodies against each other.
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/matcher.h"
#include "qk/measures.h"
#include "qk/topology.h"

namespace qmr::ToQKApi {

// Every entity gets its node before anything is compared, so one that matches nothing stays in the
// graph as an isolated node. FacesCoincidentWithin and GroupMatchingEntities both read their
// unmatched entities from that.
Topol::EquivalenceGrouper::EquivalenceGrouper(const std::set<Tag>& entities, Matcher* matcher)
    : matcher_(matcher) {
  for (Tag entity : entities) graph_.AddNode(entity);
}

// A match is entered in both directions because the groups are strongly connected components, and
// a one-way edge would leave its two ends in separate ones. If 1 matches 2 and 2 matches 3, all
// three form one group, even when 1 and 3 do not match. The result is kGoOn either way, so a match
// does not end the walk over the clashing boxes.
int Topol::EquivalenceGrouper::Relate(Tag later, Tag earlier) {
  if (matcher_->Match(earlier, later)) {
    graph_.AddEdgeAndNodes(earlier, later);
    graph_.AddEdge(later, earlier);
  }
  return kGoOn;
}

namespace Body {
namespace {

class FaceMatcher : public Topol::Matcher {
 public:
  explicit FaceMatcher(double tolerance) : tolerance_(tolerance) {}

  bool Match(Tag a, Tag b) override {
    bool coincident;
    // `coincident` is read only after the call has succeeded; an inquiry that fails counts as no
    // match.
    return Face::AreCoincident(b, a, tolerance_, /*different_bodies_only=*/true, coincident) ==
               QK_ERROR_none &&
           coincident;
  }

 private:
  double tolerance_;
};

bool HaveAsMany(int (*ask)(Tag, int*, Tag**), Tag body_1, Tag body_2) {
  int count_1, count_2;
  return AskCount(count_1, ask, body_1) == QK_ERROR_none &&
         AskCount(count_2, ask, body_2) == QK_ERROR_none && count_1 == count_2;
}

// Null for a clash type that has no list, which ClashWithTools then passes over.
std::vector<Tag>* ListFor(int clash_type, ToolClashes& clashes) {
  switch (clash_type) {
    case QK_clash_tool_in_target:
      return &clashes.in_target;
    case QK_clash_tool_in_target_touching:
      return &clashes.in_target_touching;
    case QK_clash_target_in_tool:
      return &clashes.around_target;
    case QK_clash_target_in_tool_touching:
      return &clashes.around_target_touching;
    case QK_clash_crossing:
      return &clashes.crossing;
    case QK_clash_touching:
      return &clashes.touching;
    default:
      return nullptr;
  }
}

}  // namespace

int FacesCoincidentWithin(Tag body_1, Tag body_2, double tolerance, bool& coincident) {
  coincident = false;
  for (const auto ask : {QK_BODY_ask_regions, QK_BODY_ask_loops, QK_BODY_ask_faces}) {
    // Differing counts settle the answer before any geometry is compared.
    if (!HaveAsMany(ask, body_1, body_2)) return QK_ERROR_none;
  }
  std::vector<Tag> faces;
  if (AppendList(faces, QK_BODY_ask_faces, body_1) ||
      AppendList(faces, QK_BODY_ask_faces, body_2) || faces.empty())
    return QK_ERROR_none;

  // The face counts are equal and not zero, so two faces in all means one from each body, and a
  // single comparison decides without a graph.
  if (faces.size() == 2)
    return Face::AreCoincident(faces[0], faces[1], tolerance, /*different_bodies_only=*/true,
                               coincident);

  std::set<Tag> all_faces;
  if (AppendList(all_faces, QK_BODY_ask_faces, body_1) ||
      AppendList(all_faces, QK_BODY_ask_faces, body_2))
    return QK_ERROR_none;
  FaceMatcher matcher(tolerance);
  Topol::EquivalenceGrouper grouper(all_faces, &matcher);
  if (Topol::RelateBoxClashes(all_faces, grouper)) return QK_ERROR_none;
  std::vector<Tag> unmatched;
  // Each face needs at least one partner, and the matcher accepts only partners on a different
  // body. With 6 faces on each body the graph has 12 nodes, and one isolated node among them is
  // enough for false.
  coincident = !grouper.graph().IsolatedNodeList(unmatched);
  return QK_ERROR_none;
}

int GroupMatchingEntities(std::span<const Tag> entities, Topol::Matcher* matcher,
                          std::vector<Tag>& singles, std::vector<std::vector<Tag>>& groups) {
  // An entity given twice becomes one node, so it cannot match itself or turn up twice in the
  // results.
  const std::set<Tag> distinct(entities.begin(), entities.end());
  groups.clear();
  Topol::EquivalenceGrouper grouper(distinct, matcher);
  if (int code = Topol::RelateBoxClashes(distinct, grouper)) return code;
  // Lone entities are kept out of `groups` because the next call reports them in `singles`.
  grouper.graph().StronglyConnectedComponents(groups, /*keep_singletons=*/false);
  grouper.graph().IsolatedNodeList(singles);
  return QK_ERROR_none;
}

int ClashWithTools(Tag target, std::span<const Tag> tools, ToolClashes& clashes) {
  clashes = {};
  const QK_TOPOL_clash_o_t options = QK_TOPOL_clash_o_default();
  KernelArray<QK_TOPOL_clash_t> found;
  const int code = QK_TOPOL_clash(1, &target, nullptr, Count(tools), tools.data(), nullptr,
                                  &options, found.count_out(), found.out());
  for (const QK_TOPOL_clash_t& clash : found) {
    // `tool_index` counts within `tools` as passed to the kernel. Repeats are not filtered: two
    // records of one type for the same tool put it in that list twice.
    if (std::vector<Tag>* list = ListFor(clash.type, clashes))
      list->push_back(tools[clash.tool_index]);
  }
  return code;
}

}  // namespace Body
}  // namespace qmr::ToQKApi
