#include "core/solver/evaluators/evaluator_runs.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool RunNormalEvaluator(int, const std::vector<Tag>&, const std::set<Tag>&, const std::set<Tag>&,
                        std::set<Tag>&) {
  NotBuiltYet("RunNormalEvaluator");
}
bool RunLocationEvaluator(int, const std::vector<Tag>&, const std::set<Tag>&, const std::set<Tag>&,
                          std::set<Tag>&) {
  NotBuiltYet("RunLocationEvaluator");
}
bool RunScaleEvaluator(int, const std::vector<Tag>&, const std::set<Tag>&, const std::set<Tag>&,
                       std::set<Tag>&) {
  NotBuiltYet("RunScaleEvaluator");
}
bool IsOpenState(PropertyKind, int) { NotBuiltYet("IsOpenState"); }
int AdvanceChangeState(PropertyKind, int) { NotBuiltYet("AdvanceChangeState"); }

}  // namespace qmr
