/*
 * Checks that bodies come back from text, binary, disk and copying as they went in. Hand-written
 * samples are received first, then a table of damage functions spoils a fresh triangle in one way
 * per test, since an invalid body has to survive the trip as well. The shared comparison turns
 * each twin back into text and matches it with the text of the original. The last test covers the
 * opposite case, parts that transmit has to refuse.
 */
#include <filesystem>

#include "qdkernel.h"
#include "qdkernel/io/part_file.h"
#include "qdkernel/topol/attachment.h"
#include "tests/qdkernel/io/samples.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/linkage.h"
#include "tests/support/models.h"

namespace support {
namespace {

// A text without that word comes back whole, since find then gives npos.
std::string UpToIdentifiers(const std::string& text) {
  return text.substr(0, text.find("identifiers"));
}

void ExpectComesBackTheSame(Tag body) {
  const std::string text = TextOf(body);
  const qk::Body handle(body);
  for (const Tag twin :
       {ReceiveText(text).at(0), ReceiveText(Transmit({&handle, 1}, qk::Encoding::kBinary)).at(0),
        Ask(QK_ENTITY_copy, body)}) {
    EXPECT_TRUE(IsLinked(twin));
    EXPECT_EQ(TextOf(twin), text);
    EXPECT_EQ(BodyTypeOf(twin), BodyTypeOf(body));
  }
}

TEST(PartFiles, TheFixedRecordsGiveTheBodyThatTheyDescribe) {
  const qk::Body sheet(ReceiveText(kTriangle).at(0));
  EXPECT_EQ(BodyTypeOf(sheet.tag()), QK_BODY_type_sheet);
  const std::vector<qk::Edge> edges = sheet.edges();
  EXPECT_EQ(edges[0].precision(), QK_EXACT_PRECISION);
  // The file gives this edge the bounds 0 and 1, which are just its vertices on the line, so no
  // bounded curve is wrapped round it.
  EXPECT_EQ(edges[0].curve().kind(), QK_CLASS_line) << "bounds are stored only where needed";
  EXPECT_TRUE(edges[1].first_fin().curve().holds_bounds());
  // The SP-curve runs in the plane from (1, 0) to (0, 1), so its middle is (0.5, 0.5).
  EXPECT_EQ(RequireCourse(edges[1]).Position(0.5), (qk::Vec3{0.5, 0.5, 0}));
  // The first pole is stored as 0 2 0 with weight 2; dividing by the weight gives y = 1.
  EXPECT_EQ(RequireCourse(edges[2]).start(), (qk::Vec3{0, 1, 0})) << "vertices come weighted";
  ExpectComesBackTheSame(sheet.tag());
}

TEST(PartFiles, EveryRecordIsWrittenAsItWasRead) {
  const Tag body = ReceiveText(kEveryRecord).at(0);
  EXPECT_EQ(UpToIdentifiers(TextOf(body)), UpToIdentifiers(kEveryRecord));
  ExpectComesBackTheSame(body);
}

TEST(PartFiles, ACavityIsNestedInItsSolid) {
  const Tag hollow = ReceiveText(R"(qx 1
body 1 solid
sphere 2 0 0 0 0 0 1 1 0 0 1
sphere 3 0 0 0 0 0 1 1 0 0 2
shell 4
face 5 2 -
shell 6
face 7 3 +
end)")
                         .at(0);
  const Tags regions = RegionsOf(hollow);
  // Spheres of radius 1 and 2 about one centre split space into the outside, the wall and the
  // cavity. The text names the inner shell first.
  ASSERT_EQ(regions.size(), 3);
  EXPECT_EQ(ShellsOf(regions[0]).size(), 1);
  ExpectComesBackTheSame(hollow);
}

TEST(PartFiles, GoThroughAFileOnDisk) {
  const Tags bodies{MakeBlock(0.01), MakeCylinder(0.01, 0.02)};
  // The process id in the name keeps test processes that run at once from sharing a file.
  const std::string path = testing::TempDir() + "parts_" + std::to_string(getpid()) + ".qx";
  ASSERT_OK(QK_PART_transmit(2, bodies.data(), path.c_str(), nullptr));
  int count = 0;
  Tag* parts = nullptr;
  // Expected, not asserted, so that the file is removed below even if this fails.
  EXPECT_OK(QK_PART_receive(path.c_str(), &count, &parts));
  std::filesystem::remove(path);
  EXPECT_EQ(TextOf(Take(count, parts)), TextOf(bodies));
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
// The damage is a plain function pointer, so a lambda in the table cannot capture.
struct InvalidState {
  const char* name;
  void (*damage)(qk::Body triangle);
};

// Edge 1 has precision 1e-06 and no curve of its own in the file; its curve belongs to the fin.
qk::Fin TolerantFin(qk::Body triangle) { return triangle.edges()[1].first_fin(); }

void AddVertexLoop(qk::Body triangle) {
  const qk::Vertex vertex = qk::Vertex::Create(triangle);
  PlaceVertex(vertex, {5, 5, 5});
  qk::Loop::Create(triangle.faces()[0]).set_isolated_vertex(vertex);
}

// The edge starts with a curve on its fin alone and gains one on itself, with descending bounds,
// and one in its nominal slot.
void MixCurves(qk::Body triangle) {
  const qk::Edge edge = triangle.edges()[1];
  const qk::CurveEntity line = triangle.edges()[0].curve();
  AttachCurve(edge, line, false, qk::Interval{2, 1});
  AttachCurve(qk::CurveSlot::Nominal(edge), line, false);
}

void StripAllGeometry(qk::Body triangle) {
  for (const qk::Vertex vertex : triangle.vertices()) StripGeometry(vertex.tag());
  StripGeometry(triangle.edges()[0].tag());
  StripGeometry(TolerantFin(triangle).tag());
  StripGeometry(triangle.faces()[0].tag());
}

const InvalidState kInvalidStates[] = {
    {"MissingGeometry", StripAllGeometry},
    {"EveryKindOfCurveOnOneEdge", MixCurves},
    {"LoopOffItsFace", AddVertexLoop},
    {"SpCurveOnAnotherSurface",
     [](qk::Body b) {
       SwapSurface(b.faces()[0].tag(), MakePlane(FrameAt({0, 0, 1})), true);
     }},
    {"PartOfAnSpCurve",
     [](qk::Body b) {
       const qk::CurveSlot slot = TolerantFin(b);
       AttachCurve(slot, slot.curve(), true, qk::Interval{0.25, 0.5});
     }},
    {"VertexOffItsCurves",
     [](qk::Body b) {
       ShiftVertex(b.vertices()[0].tag(), {0.1, 0.1, 0.1});
     }},
    {"EdgeOfNoLength",
     [](qk::Body b) {
       // Moves the vertex from the origin onto its neighbour at (1, 0, 0).
       ShiftVertex(b.vertices()[0].tag(), {1, 0, 0});
     }},
    {"OverlappingBalls", [](qk::Body b) { ForcePrecision(b.vertices()[0].tag(), 2); }},
    {"BackwardCurve", [](qk::Body b) { FlipCurveSense(b.edges()[0].tag()); }},
    {"WrongFaceSense", [](qk::Body b) { FlipFaceSense(b.faces()[0].tag()); }},
    {"MisnestedShell", [](qk::Body b) { b.shells()[0].set_region(qk::Region::Create(b, true)); }},
    {"NoLoopOnAPlane",
     [](qk::Body b) {
       // A plane has no end, so without a loop nothing bounds this face.
       const qk::Face face = qk::Face::Create(b);
       face.set_surface(b.faces()[0].surface());
       face.set_shells(b.shells()[0], b.shells()[0]);
     }},
};

class InvalidBodies : public testing::TestWithParam<InvalidState> {};

TEST_P(InvalidBodies, ComeBackTheSame) {
  const qk::Body triangle(ReceiveText(kTriangle).at(0));
  const std::string sound = TextOf(triangle.tag());
  qk::Transaction damage;
  GetParam().damage(triangle);
  damage.Keep();
  // Damage that changed nothing would let the comparison below pass without proving anything.
  ASSERT_NE(TextOf(triangle.tag()), sound);
  ExpectComesBackTheSame(triangle.tag());
}

INSTANTIATE_TEST_SUITE_P(, InvalidBodies, testing::ValuesIn(kInvalidStates),
                         [](const auto& state) { return state.param.name; });

}  // namespace
}  // namespace support

namespace support {
namespace {

// A block that holds a plane offset again and again, `layers` deep in all.
Tag BlockHoldingLayers(int layers) {
  const Tag block = MakeBlock(1);
  Tag surface = MakePlane(FrameAt({}));
  // Starts at 1 because the plane is itself a layer: for 3 layers, two offsets are made.
  for (int layer = 1; layer < layers; ++layer) {
    // The form takes the present tag as its base before the call overwrites it with the new
    // offset.
    const QK_OFFSET_sf_t form{surface, 0.1};
    EXPECT_OK(QK_OFFSET_create(&form, &surface));
  }
  EXPECT_OK(QK_PART_add_geoms(block, 1, &surface));
  return block;
}

QK_ERROR_code_t Transmit(Tag body) {
  QK_MEMORY_block_t chain{};
  const QK_ERROR_code_t code = QK_PART_transmit_b(1, &body, nullptr, &chain);
  if (code == QK_ERROR_none) QK_MEMORY_block_f(&chain);
  return code;
}

// The limit is tested from both sides: a part exactly at the greatest depth returns unchanged, and
// one layer more is refused when it is written, not when it is read.
TEST(PartFiles, HoldOnlyWhatCanBeReadBack) {
  const Tag deepest = BlockHoldingLayers(qk::kDeepestGeometry);
  EXPECT_EQ(TextOf(ReceiveText(TextOf(deepest)).at(0)), TextOf(deepest));
  EXPECT_EQ(Transmit(BlockHoldingLayers(qk::kDeepestGeometry + 1)), QK_ERROR_unsupported);

  const Tag far_off = MakeBlock(1);
  const Tag point = MakePoint({2e15, 0, 0});
  ASSERT_OK(QK_PART_add_geoms(far_off, 1, &point));
  EXPECT_EQ(Transmit(far_off), QK_ERROR_unsupported);
}

}  // namespace
}  // namespace support
