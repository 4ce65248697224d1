/*
 * Receives the models of a folder, compares their bodies, faces and edges with the counts kept for
 * reference, then sends the bodies through text, binary and an entity copy and expects no change.
 * The test parameter is the folder, so one test covers all its models. Sameness is judged on the
 * transmitted text.
 */
#include <gmock/gmock.h>

#include "qdkernel/io/part_file.h"
#include "qdkernel/topol/shells.h"
#include "qk/entity.h"
#include "qk/errors.h"
#include "qk/tokens.h"
#include "tests/support/models.h"

namespace qk {
namespace {

using support::ReceiveText;
using support::TextOf;

class RealModels : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { SKIP_UNLESS_MODELS_IN(GetParam()); }
};

void ExpectCountsOfReference(const std::string& model, const std::vector<Tag>& bodies) {
  const support::Reference reference = support::ReferenceOf(model);
  int faces = 0, edges = 0, tolerant_edges = 0;
  for (const Body body : std::vector<Body>(bodies.begin(), bodies.end())) {
    faces += std::ssize(body.faces());
    edges += std::ssize(body.edges());
    tolerant_edges += std::ranges::count_if(body.edges(), &Edge::is_tolerant);
    // No body type is expected of suspect models, yet their faces and edges are already in the
    // totals by now.
    if (model.starts_with("suspect")) continue;
    EXPECT_EQ(TypeOf(body), model.starts_with("faces") ? QK_BODY_type_sheet : QK_BODY_type_solid);
  }
  EXPECT_EQ(std::ssize(bodies), reference.bodies);
  EXPECT_EQ(faces, reference.faces);
  EXPECT_EQ(edges, reference.edges);
  EXPECT_EQ(tolerant_edges, reference.tolerant_edges);
}

TEST_P(RealModels, HaveTheReferenceCountsAndComeBackTheSame) {
  for (const std::string& model : support::ModelsIn(GetParam())) {
    SCOPED_TRACE(model);
    const std::vector<Tag> bodies = support::ReceiveBodies(model);
    ExpectCountsOfReference(model, bodies);

    const std::string text = TextOf(bodies);
    const std::string binary =
        Transmit(std::vector<Body>(bodies.begin(), bodies.end()), Encoding::kBinary);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole part files.
    EXPECT_TRUE(TextOf(ReceiveText(text)) == text);
    EXPECT_TRUE(TextOf(ReceiveText(binary)) == text);

    Tag copy = kNullTag;
    ASSERT_EQ(QK_ENTITY_copy(bodies.front(), &copy), QK_ERROR_none);
    // The text has to be taken while the original still exists; the copy must then match it with
    // the original gone.
    const std::string first = TextOf(bodies.front());
    ASSERT_EQ(QK_ENTITY_delete(1, &bodies.front()), QK_ERROR_none);
    EXPECT_TRUE(TextOf(copy) == first);
  }
}

INSTANTIATE_TEST_SUITE_P(, RealModels, testing::Values("solids", "splines", "faces", "suspect"),
                         [](const auto& folder) { return folder.param; });

}  // namespace
}  // namespace qk
