/*
 * Compares the kernel-check faults of the touched bodies now with those at a mark. ChangesSince
 * lists the touched entities, BodiesOf reduces them to bodies, FaultsOf counts the faults of each
 * body per state, and Worse weighs the two sets of counts. The earlier state can only be checked
 * by taking the model back to the mark, so LeftNewFaults first makes a second mark at the present
 * state and returns to it before it answers.
 */
#include "core/frame/new_faults.h"

#include <limits>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/frame/protected_frame.h"
#include "core/kernel/memory.h"
#include "core/math/fault_counts.h"
#include "core/math/tag.h"
#include "qk/attachment.h"
#include "qk/check.h"
#include "qk/classes.h"
#include "qk/entity.h"
#include "qk/partition.h"
#include "qk/topology.h"

namespace qmr {
namespace {

using BodyFaults = std::map<Tag, FaultCounts>;

// A body that the checker refuses counts as one fault of this kind, which no check reports.
constexpr int kUncheckable = -1;

struct Changes {
  std::vector<Tag> gone, changed, made;
  bool empty() const { return gone.empty() && changed.empty() && made.empty(); }
};

// Only topology and geometry can make a checker fault; attributes and groups are left out.
std::optional<Changes> ChangesSince(QK_PMARK_t mark) {
  static constexpr QK_CLASS_t kShape[] = {QK_CLASS_topol, QK_CLASS_geom};
  QK_PMARK_ask_entities_o_t options = QK_PMARK_ask_entities_o_default();
  options.gone_classes = options.changed_classes = options.made_classes = kShape;
  options.n_gone_classes = options.n_changed_classes = options.n_made_classes = Count(kShape);
  KernelArray<Tag> gone, changed, made;
  if (QK_PMARK_ask_entities(mark, &options, gone.count_out(), gone.out(), changed.count_out(),
                            changed.out(), made.count_out(), made.out()))
    return std::nullopt;
  return Changes{
      {gone.begin(), gone.end()}, {changed.begin(), changed.end()}, {made.begin(), made.end()}};
}

// The body that a live topological or geometric entity belongs to; null for an orphan.
Tag BodyOf(Tag entity) {
  // Works on the model as it stands, so the entity must exist in the state that the model is in at
  // the time of the call.
  QK_CLASS_t kind = QK_CLASS_null;
  if (QK_ENTITY_ask_class(entity, &kind)) return kNullTag;
  Tag body = kNullTag;
  const auto ask = [&](auto call) { call(entity, &body); };
  const auto is = [&](auto call) {
    QK_LOGICAL_t answer = QK_LOGICAL_false;
    return call(entity, &answer) == QK_ERROR_none && answer == QK_LOGICAL_true;
  };
  switch (kind) {
    case QK_CLASS_body:
      return entity;
    case QK_CLASS_region:
      ask(QK_REGION_ask_body);
      break;
    case QK_CLASS_shell:
      ask(QK_SHELL_ask_body);
      break;
    case QK_CLASS_face:
      ask(QK_FACE_ask_body);
      break;
    case QK_CLASS_loop:
      ask(QK_LOOP_ask_body);
      break;
    case QK_CLASS_fin:
      ask(QK_FIN_ask_body);
      break;
    case QK_CLASS_edge:
      ask(QK_EDGE_ask_body);
      break;
    case QK_CLASS_vertex:
      ask(QK_VERTEX_ask_body);
      break;
    case QK_CLASS_point:
      ask(QK_POINT_ask_part);
      break;
    default:
      // Curves and surfaces come in many classes, so they are recognised by inquiry and not by a
      // case each. Whatever is neither leaves `body` null, and BodiesOf then skips it.
      if (is(QK_ENTITY_is_curve)) {
        ask(QK_CURVE_ask_part);
      } else if (is(QK_ENTITY_is_surf)) {
        ask(QK_SURF_ask_part);
      }
  }
  return body;
}

std::set<Tag> BodiesOf(const std::vector<Tag>& some, const std::vector<Tag>& others) {
  std::set<Tag> bodies;
  for (const auto* entities : {&some, &others}) {
    for (const Tag entity : *entities) {
      // A set, so that a body reached through many of its entities is checked once.
      if (const Tag body = BodyOf(entity)) bodies.insert(body);
    }
  }
  return bodies;
}

FaultCounts FaultsOf(Tag body) {
  QK_BODY_check_o_t options = QK_BODY_check_o_default();
  // A list cut off at a limit would give counts that cannot be compared.
  options.max_faults = std::numeric_limits<int>::max();
  KernelArray<QK_check_fault_t> faults;
  FaultCounts counts;
  if (QK_BODY_check(body, &options, faults.count_out(), faults.out()) != QK_ERROR_none) {
    counts[kUncheckable] = 1;
  } else {
    // Three faults of states A, A and B give {A: 2, B: 1}. A body without faults gives an empty
    // map.
    for (const QK_check_fault_t& fault : faults) ++counts[fault.state];
  }
  return counts;
}

BodyFaults FaultsOf(const std::set<Tag>& bodies) {
  BodyFaults faults;
  // A body without faults gets an entry too. Worse needs it to see that the bodies are the same,
  // and AnyFaults must therefore look at the counts and not at the size of the map.
  for (const Tag body : bodies) faults[body] = FaultsOf(body);
  return faults;
}

bool AnyFaults(const BodyFaults& faults) {
  for (const auto& [body, counts] : faults) {
    if (!counts.empty()) return true;
  }
  return false;
}

FaultCounts Sum(const BodyFaults& faults) {
  FaultCounts sum;
  for (const auto& [body, counts] : faults) AddCounts(counts, sum);
  return sum;
}

bool Worse(const BodyFaults& after, const BodyFaults& before) {
  const auto same_bodies = [&] {
    if (after.size() != before.size()) return false;
    // Both maps are sorted by tag, so walking them in step compares their keys: bodies {10, 12}
    // and {10, 15} differ at the second pair, and the sums are weighed instead.
    for (auto a = after.begin(), b = before.begin(); a != after.end(); ++a, ++b) {
      if (a->first != b->first) return false;
    }
    return true;
  };
  // Bodies that were merged, split or replaced can only be weighed together.
  if (!same_bodies()) return HasMoreOfSomeState(Sum(before), Sum(after));
  for (const auto& [body, counts] : after) {
    // The keys are known to be equal here, so at() finds its entry. Going body by body keeps a
    // fault cured in one body from making up for a new one in another.
    if (HasMoreOfSomeState(before.at(body), counts)) return true;
  }
  return false;
}

void DeleteMark(QK_PMARK_t mark) { QK_PMARK_delete(1, &mark, nullptr, nullptr); }

}  // namespace

bool LeftNewFaults(QK_PMARK_t mark) {
  const std::optional<Changes> changes = ChangesSince(mark);
  if (!changes || changes->empty()) return false;
  // Gone entities cannot be asked for their body in the present state, and made ones cannot at the
  // mark. Hence changed and made are used here, gone and changed after the step back.
  const BodyFaults after = FaultsOf(BodiesOf(changes->changed, changes->made));
  if (!AnyFaults(after)) return false;

  // Only now is the state at the mark worth a look.
  QK_PARTITION_t partition = 0;
  QK_PMARK_t present = 0;
  if (QK_PMARK_ask_partition(mark, &partition) || QK_PARTITION_make_pmark(partition, &present))
    return false;
  // Also when a failure jumps out while the model is back at the mark.
  const Cleanup forget_present([present] { DeleteMark(present); });
  if (QK_PMARK_goto(mark) != QK_ERROR_none) return false;
  std::optional<BodyFaults> before;
  // An exception must not skip the way forward below. If one is dropped, `before` stays empty and
  // the answer is false, as there is nothing to compare with.
  DropExceptions([&] { before = FaultsOf(BodiesOf(changes->gone, changes->changed)); });
  if (QK_PMARK_goto(present) != QK_ERROR_none) return true;
  return before && Worse(after, *before);
}

}  // namespace qmr
