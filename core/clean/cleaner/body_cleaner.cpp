#include "core/clean/cleaner/body_cleaner.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

BodyCleaner::BodyCleaner(Tag body, QMR_BODY_clean_o_t*, QIM_GeomSimplifier*, SmallEntityRemover*,
                         int, std::vector<QKTrackResult>*, bool)
    : body_(body) {}
BodyCleaner::~BodyCleaner() = default;
void BodyCleaner::Run() { NotBuiltYet("BodyCleaner::Run"); }

}  // namespace qmr
