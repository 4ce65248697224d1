/*
 * Checks the records that the solver keeps as kernel attributes on edges, faces and surfaces. The
 * record classes are constructed on an entity and write through to its attributes, and the helpers
 * here read those attributes back through the kernel, so that what is stored is tested apart from
 * the classes' own accessors. The tests follow a record from its defaults through changes to its
 * deletion, on blocks of size 10 and a single plane.
 */
#include <gmock/gmock.h>

#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/solver/attributes/solver_attributes.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"

namespace qmr {
namespace {

using testing::ElementsAre;

std::vector<double> Reals(Tag attrib, int field) {
  std::vector<double> values;
  EXPECT_EQ(AskList(values, QK_ATTRIB_ask_doubles, attrib, field), 0);
  return values;
}
std::vector<int> Ints(Tag attrib, int field) {
  std::vector<int> values;
  EXPECT_EQ(AskList(values, QK_ATTRIB_ask_ints, attrib, field), 0);
  return values;
}

// Every field of a fresh edge record, in order.
std::vector<double> Fields(Tag attrib) {
  // Integers are widened to double so that one list can hold all ten fields. A field with more
  // than one value adds them all, which makes the list longer and fails a comparison by length.
  std::vector<double> fields;
  for (int field = 0; field < 10; ++field) {
    // Fields 0, 1, 5 and 6 hold reals and the rest integers; the two kinds have separate kernel
    // queries.
    const bool real = field == 0 || field == 1 || field == 5 || field == 6;
    if (real) {
      for (const double value : Reals(attrib, field)) fields.push_back(value);
    } else {
      for (const int value : Ints(attrib, field)) fields.push_back(value);
    }
  }
  return fields;
}

int AttribCount(Tag entity, const char* name) {
  Tag definition = kNullTag;
  QK_ATTDEF_find(name, &definition);
  std::vector<Tag> attribs;
  // A name that was never defined leaves the definition null and counts as 0, the same as an
  // entity that carries no such attribute.
  if (definition != kNullTag) ToQKApi::AskAttribs(entity, definition, attribs);
  return static_cast<int>(attribs.size());
}

TEST(SolverAttributes, AnEdgeRecordStartsWithItsDefaults) {
  const Tag edge = support::EdgesOf(support::MakeBlock(10)).front();
  const ASolverEdgeAttrib record(edge);
  ASSERT_NE(record.attribute(), kNullTag);
  EXPECT_THAT(Fields(record.attribute()), ElementsAre(-1, -1, -1, -1, -1, 1e-6, 1e-8, -1, 0, 1));
  EXPECT_EQ(AttribCount(edge, kSolverEdgeAttribName), 1);
  // A second record on the same edge takes up the attribute already there instead of adding
  // another.
  EXPECT_EQ(ASolverEdgeAttrib(edge).attribute(), record.attribute());
}

TEST(SolverAttributes, CountsTheEdgeStatesOfABody) {
  const Tag block = support::MakeBlock(10);
  const std::vector<Tag> edges = support::EdgesOf(block);
  support::ForcePrecision(edges[0], 1e-5);
  // The line of another edge lies off both its planes, though within the tolerance of its vertices.
  Tag curve = kNullTag;
  ASSERT_EQ(ToQKApi::Edge::AskCurve(edges[5], curve), 0);
  QK_LINE_sf_t line{};
  ASSERT_EQ(QK_LINE_ask(curve, &line), 0);
  // The shift of 5e-7 is half the 1e-6 later given to the vertices, so the ends still meet while
  // the curve has left the faces.
  const Vector3 off = VectorPerpendicular(line.direction) * 5e-7;
  Tag shifted = kNullTag;
  ASSERT_EQ(ToQKApi::CreateLine(Vector3(line.location) + off, line.direction, shifted), 0);
  support::SwapCurve(edges[5], shifted);
  for (const Tag vertex : support::VerticesOf(edges[5])) support::ForcePrecision(vertex, 1e-6);

  HealEdgesStatistics statistics;
  EXPECT_EQ(CountAnalyticEdgeStates(block, statistics), 0);
  EXPECT_EQ(statistics.edges, 12);
  EXPECT_EQ(statistics.busy_vertices, 0);
  EXPECT_EQ(statistics.tolerant_analytic_edges, 1);
  EXPECT_EQ(statistics.faulty_analytic_edges, 1);
  // The check uses a shared cache, which must not hold entries once the count is over.
  EXPECT_TRUE(EdgeFaceCheckCache().empty());

  // Constructed anew from the tags, so the states below are read from what the count stored on the
  // edges.
  ASolverEdgeAttrib tolerant(edges[0]), faulty(edges[5]);
  EXPECT_TRUE(tolerant.IsTolerant());
  EXPECT_FALSE(tolerant.HasFault());
  // The default was -1, so 0 shows that the count wrote this field.
  EXPECT_THAT(Reals(tolerant.attribute(), 0), ElementsAre(0.0));
  EXPECT_TRUE(faulty.HasFault());
  EXPECT_EQ(faulty.fault_level(), ASolverEdgeAttrib::kEdgeOffFace);
  EXPECT_TRUE(faulty.IsAllFacesAnalytic());
  EXPECT_FALSE(faulty.HasMixedFaces());

  // Starts with a null tag to show that collecting replaces the contents of the list. Only the
  // edge marked as rebuilt comes back, not the tolerant one.
  std::vector<Tag> flagged{kNullTag};
  faulty.SetStatus(ASolverEdgeAttrib::kRebuilt);
  EXPECT_EQ(CollectFlaggedAsolverEdges(block, flagged), 0);
  EXPECT_THAT(flagged, ElementsAre(edges[5]));
  EXPECT_EQ(DeleteAsolverEdgeAttribs(block), 0);
  for (const Tag edge : edges) EXPECT_EQ(AttribCount(edge, kSolverEdgeAttribName), 0);
}

TEST(SolverAttributes, FacesRecordTheirNewSurfaceAndSurfacesTheirOwners) {
  const Tag block = support::MakeBlock(10);
  const Tag face = support::FacesOf(block).front();
  Tag surface = kNullTag;
  bool same_sense = false;
  int flag = 0;
  const ASolverFaceSimpSurfAttrib record(face);
  EXPECT_FALSE(record.Ask(surface, same_sense, &flag));
  ASSERT_TRUE(record.Set(1234, false, 7));
  EXPECT_TRUE(record.Ask(surface, same_sense, &flag));
  EXPECT_EQ(surface, 1234);
  EXPECT_FALSE(same_sense);
  EXPECT_EQ(flag, 7);

  Tag attrib = kNullTag;
  QK_ATTDEF_find(kSolverFaceSurfaceAttribName, &attrib);
  std::vector<Tag> attribs;
  ToQKApi::AskAttribs(face, attrib, attribs);
  // Set left one integer where two are now written. Ask must refuse a field of the wrong length
  // and put the outputs back to null and true, which is visible because they held 1234 and false.
  const int two[2] = {1, 2};
  ASSERT_EQ(QK_ATTRIB_set_ints(attribs.front(), 0, 2, two), 0);
  EXPECT_FALSE(record.Ask(surface, same_sense, &flag));
  EXPECT_EQ(surface, kNullTag);
  EXPECT_TRUE(same_sense);
  EXPECT_EQ(DeleteAttribRecordAttribs(record), 0);
  EXPECT_EQ(AttribCount(face, kSolverFaceSurfaceAttribName), 0);

  Tag plane = kNullTag;
  ASSERT_EQ(ToQKApi::CreatePlaneFromNormal({}, {0, 0, 1}, plane), 0);
  ASolverSurfGroupAttrib owners(plane);
  // Taking owners from a surface without a record succeeds but leaves count alone, so it is still
  // -1 and not 0.
  int count = -1;
  EXPECT_EQ(owners.DecrementOwners(count, 1), 0);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(owners.IncrementOwners(count, 3), 0);
  EXPECT_EQ(count, 3);
  // Taking 5 from 3 stops at 0. The next increment therefore gives 2, where a stored -2 would have
  // given 0.
  EXPECT_EQ(owners.DecrementOwners(count, 5), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(owners.IncrementOwners(count, 2), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(owners.Delete(), 0);
  EXPECT_EQ(AttribCount(plane, kSolverSurfaceOwnersAttribName), 0);
}

}  // namespace
}  // namespace qmr
