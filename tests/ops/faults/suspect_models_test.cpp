// Parts that an independent check rejects. Nothing is promised about what the operations make of
// them, only that each ends, with whatever code, and leaves the session fit for the next.
#include <gmock/gmock.h>

#include "tests/ops/faults/model_changes.h"
#include "tests/support/models.h"

namespace support {
namespace {

using Call = int (*)(const Tags& model, Tags& results);

struct EachBody {
  const char* name;
  Call call;
  bool sheets_only;
};

constexpr EachBody kEachBody[] = {
    {"inspect", Inspect, false},
    {"clean", Clean, false},
    {"clean_sheet", CleanSheet, true},
    {"remove_small_entity", RemoveSmallEntity, false},
    {"simplify_geom", SimplifyGeom, false},
    {"heal_edges", HealEdges, false},
};

TEST(SuspectModels, EveryOperationEnds) {
  const std::vector<std::string> models = ModelsIn("suspect");
  SKIP_UNLESS_MODELS_IN("suspect");
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    for (const EachBody& operation : kEachBody) {
      SCOPED_TRACE(operation.name);
      const Tags bodies = ReceiveBodies(model);
      for (const Tag body : bodies) {
        if (operation.sheets_only && BodyTypeOf(body) != QK_BODY_type_sheet) continue;
        Tags results;
        operation.call({body}, results);
        for (const Tag result : results) EXPECT_NO_THROW(TextOf(result));
      }
      ASSERT_OK(QK_ENTITY_delete(static_cast<int>(bodies.size()), bodies.data()));
    }
    Tags sheets;
    for (const Tag body : ReceiveBodies(model))
      if (BodyTypeOf(body) == QK_BODY_type_sheet) sheets.push_back(body);
    Tags sewn;
    if (!sheets.empty()) HealAndSew(sheets, sewn);
    for (const Tag result : sewn) EXPECT_NO_THROW(TextOf(result));
  }
}

}  // namespace
}  // namespace support
