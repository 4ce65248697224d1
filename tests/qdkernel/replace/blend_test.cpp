// Recognising blends, and making them exact.
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qk/blends.h"
#include "qk/report.h"
#include "qk/topology.h"
#include "tests/qdkernel/replace/local_operation.h"
#include "tests/support/models.h"

namespace support {
namespace {

using namespace qk;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

constexpr double kSize = 0.01, kRadius = 0.002, kFit = 1e-6;

// The three lists run in parallel, with one element in each for a blend.
struct Found {
  std::vector<Tags> lists;
  std::vector<double> radii;
  std::vector<int> convexities;
};

// Radii and convexities have to be asked for, because the loop reads both for each blend.
// Everything is copied into `found` before the result is released, so the answer outlives the
// kernel's arrays.
Found Identify(const Tags& faces, int mode) {
  QK_FACE_identify_blends_o_t options = QK_FACE_identify_blends_o_default();
  options.want_radii = options.want_convexities = QK_LOGICAL_true;
  QK_FACE_identify_blends_r_t result{};
  EXPECT_OK(QK_FACE_identify_blends(static_cast<int>(faces.size()), faces.data(), mode, &options,
                                    &result));
  Found found;
  for (int i = 0; i < result.n_blends; ++i) {
    const auto [first, count] = result.blends[i];
    found.lists.emplace_back(first, first + count);
    found.radii.push_back(result.radii[i]);
    found.convexities.push_back(result.convexities[i]);
  }
  EXPECT_OK(QK_FACE_identify_blends_r_f(&result));
  return found;
}

// An error from the call gives an empty list and no test failure, so faces that are not blends can
// be asked about too. An empty answer therefore does not tell an error from a lack of supports.
std::vector<Tags> UndersOf(Tag face) {
  QK_FACE_find_blend_unders_r_t result{};
  std::vector<Tags> groups;
  if (QK_FACE_find_blend_unders(face, nullptr, &result) != QK_ERROR_none) return groups;
  for (const auto [first, count] : std::span(result.groups, result.n_groups)) {
    groups.emplace_back(first, first + count);
  }
  EXPECT_OK(QK_FACE_find_blend_unders_r_f(&result));
  return groups;
}

Outcome Change(const Tags& faces, const QK_FACE_change_t& change) {
  QK_FACE_change_o_t options = QK_FACE_change_o_default();
  options.report = QK_FACE_change_report_yes;
  // The mapping is all zeros, so every face takes the one change passed in, at index 0. The report
  // is switched on because the refusal test reads it afterwards.
  const std::vector<int> mapping(faces.size());
  return RunLocal([&](auto* tracking, auto* result) {
    return QK_FACE_change(static_cast<int>(faces.size()), faces.data(), mapping.data(), 1, &change,
                          kTolerance, &options, tracking, result);
  });
}

// No blend data is given, so the radius is left for the kernel to find.
Outcome MakeExact(const Tags& faces) { return Change(faces, {QK_FACE_change_kind_blend}); }

int ClassUnder(Tag face) { return ClassOf(Ask(QK_FACE_ask_surf, face)); }

TEST(Blends, AreRecognisedByShapeWithTheirSupports) {
  const Tag block = MakeFilletedBlock(kSize, kRadius);
  const Tags faces = FacesOf(block);
  // The test relies on the order of the faces: the round is at index 2, between its supports at 1
  // and 3. The replacement in the second pass keeps the face, so these tags serve for both passes.
  const Tag round = faces[2];
  for (const bool approximate : {false, true}) {
    if (approximate) {
      ASSERT_TRUE(Replace(round, SplineFormOf(round, kFit)).ok());
    }
    EXPECT_THAT(FaultsOf(block), IsEmpty());
    const std::string before = TextOf(block);
    const Found found = Identify(faces, QK_blends_chains);
    ASSERT_THAT(found.lists, ElementsAre(Tags{round}));
    // The spline may be off by kFit, so the radius is allowed twice that, 2e-6 on 0.002.
    EXPECT_NEAR(found.radii[0], kRadius, 2 * kFit);
    EXPECT_EQ(found.convexities[0], QK_convexity_convex);
    EXPECT_THAT(UndersOf(round), UnorderedElementsAre(Tags{faces[1]}, Tags{faces[3]}));
    EXPECT_THAT(Identify({faces[1]}, QK_blends_dependent).lists, ElementsAre(Tags{round}));
    EXPECT_THAT(Identify({faces.back()}, QK_blends_dependent).lists, IsEmpty());
    // Recognition only looks.
    EXPECT_EQ(TextOf(block), before);
  }
}

// These bodies have cylinders, spheres and tori of the same radius as the round, so the kind of
// surface alone must not be enough to make a blend.
TEST(Blends, AreNotHolesBossesOrBalls) {
  for (const Tag body : {MakeDrilledBlock(kSize, kRadius), MakeCylinder(kRadius, kSize),
                         MakeSphere(kRadius), MakeTorus(kSize, kRadius)}) {
    EXPECT_THAT(Identify(FacesOf(body), QK_blends_faces).lists, IsEmpty());
    EXPECT_THAT(UndersOf(FacesOf(body).front()), IsEmpty());
  }
}

TEST(FaceChange, MakesAnApproximateRoundExact) {
  const Tag block = MakeFilletedBlock(kSize, kRadius), round = FacesOf(block)[2];
  const double volume = VolumeOf(block);
  // Shifting the spline by another kFit makes the round miss its neighbours, so that edges become
  // tolerant. The check that some did gives meaning to the later count of zero.
  ASSERT_TRUE(Replace(round, Shifted(SplineFormOf(round, kFit), {kFit, 0, 0})).ok());
  ASSERT_GT(CountTolerantEdges(block), 0);

  ASSERT_TRUE(MakeExact({round}).ok());
  EXPECT_EQ(ClassUnder(round), QK_CLASS_cyl);
  EXPECT_EQ(CountTolerantEdges(block), 0);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block) / volume, 1, 1e-4);

  // A second run on a round that is already exact must keep the very same surface, not put an
  // equal one in its place.
  const Tag cylinder = Ask(QK_FACE_ask_surf, round);
  ASSERT_TRUE(MakeExact({round}).ok());
  EXPECT_EQ(Ask(QK_FACE_ask_surf, round), cylinder);
}

TEST(FaceChange, RefusesAWrongRadiusAndReportsTheFace) {
  const Tag block = MakeFilletedBlock(kSize, kRadius), round = FacesOf(block)[2];
  const std::string before = TextOf(block);
  QK_FACE_change_blend_t blend = QK_FACE_change_blend_default();
  // The radius asked for is 0.0022 where the round has 0.002. The refusal must leave the body's
  // text as it was.
  blend.radius = 1.1 * kRadius;
  EXPECT_EQ(Change({round}, {QK_FACE_change_kind_blend, 0, &blend}).code,
            QK_ERROR_face_change_refused);
  EXPECT_EQ(TextOf(block), before);

  QK_REPORT_t report;
  QK_REPORT_r_t contents;
  ASSERT_OK(QK_REPORT_find(QK_REPORT_repair_name, &report));
  ASSERT_OK(QK_REPORT_ask(report, &contents));
  // The count is asserted first because the record is then read by index. The record lives in the
  // report's contents, so these are released last.
  ASSERT_EQ(contents.n_records, 1);
  const auto& record = *static_cast<const QK_TOPOL_track_record_r_t*>(contents.records[0].data);
  EXPECT_EQ(record.track, QK_track_unsolved_faces);
  EXPECT_EQ(record.original_topols[0], round);
  EXPECT_OK(QK_REPORT_r_f(&contents));
}

TEST(FaceChange, RecomputesTheBoundaryOnTheSameSurface) {
  const Tag block = MakeBlock(kSize), top = FacesOf(block).back();
  // The lenient rebuild lets the top move up by 1e-6 while its neighbours stay, which leaves its
  // four edges tolerant. A change of kind none then has only the edges to recompute.
  ReplaceChoices lenient = QK_FACE_replace_surfs_o_default();
  lenient.rebuild = QK_replace_edges_lenient;
  ASSERT_TRUE(Replace(top, Shifted(SurfaceUnder(top), {0, 0, kFit}), lenient).ok());
  ASSERT_EQ(CountTolerantEdges(block), 4);
  ASSERT_TRUE(Change({top}, {QK_FACE_change_kind_none}).ok());
  EXPECT_EQ(CountTolerantEdges(block), 0);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

class RealBlends : public testing::Test {
 protected:
  void SetUp() override { SKIP_UNLESS_MODELS_IN("solids"); }
};

// Those have their holes and bosses in halves, each tangent to the other.
TEST_F(RealBlends, AreTheSameOnceAllIsSplines) {
  for (const std::string& model : ModelsIn("splines")) {
    // The part after the folder is kept, so "splines/pin.qx" is compared with "solids/pin.qx".
    const std::string original = "solids" + model.substr(model.find('/'));
    const auto count_chains = [](const std::string& file) {
      return Identify(FacesOf(ReceiveModel(file)), QK_blends_chains).lists.size();
    };
    EXPECT_EQ(count_chains(model), count_chains(original)) << model;
  }
}

TEST_F(RealBlends, BecomeCylindersToriAndCornerBalls) {
  std::set<int> classes;
  for (const std::string model : {"splines/chip.qx", "splines/pin.qx", "splines/pump-cover.qx"}) {
    const Tag body = ReceiveModel(model);
    const double volume = VolumeOf(body);
    // A received model may have faults already, so the later check asks only that no new kinds
    // appear.
    const std::vector<int> faults = FaultsOf(body);
    // The chains are found once, before the first change, and the loop keeps that list alive while
    // the body changes under it. The faces keep their tags through each change.
    for (const Tags& chain : Identify(FacesOf(body), QK_blends_chains).lists) {
      // Starting from the last face alone must give the whole chain again, in the same order.
      EXPECT_THAT(Identify({chain.back()}, QK_blends_whole_chains).lists, ElementsAre(chain));
      ASSERT_TRUE(MakeExact(chain).ok()) << model;
      for (const Tag face : chain) classes.insert(ClassUnder(face));
    }
    EXPECT_THAT(FaultsOf(body), testing::IsSubsetOf(faults)) << model;
    EXPECT_NEAR(VolumeOf(body) / volume, 1, 1e-4) << model;
  }
  // The classes are gathered over all three models, so no single one has to show them all. A set
  // runs in ascending order, so the expected classes must be listed by ascending value; a face
  // left as a spline would add a fourth and fail.
  EXPECT_THAT(classes, ElementsAre(QK_CLASS_cyl, QK_CLASS_sphere, QK_CLASS_torus));
}

TEST_F(RealBlends, BecomeBlendSurfacesWhereNoSimplerOneWillDo) {
  const Tag body = ReceiveModel("solids/link-rods.qx");
  const double volume = VolumeOf(body);
  // The chain is picked by the position of one of its faces in this model, so the index depends on
  // the order in which the faces come. `at` throws if no chain is found there.
  const Tags chain = Identify({FacesOf(body)[12]}, QK_blends_whole_chains).lists.at(0);
  ASSERT_TRUE(MakeExact(chain).ok());
  // One blend surface in the chain is enough; the other faces may have become simpler ones.
  EXPECT_THAT(chain, testing::Contains(testing::ResultOf(ClassUnder, QK_CLASS_blendsf)));
  EXPECT_NEAR(VolumeOf(body) / volume, 1, 1e-3);
}

}  // namespace
}  // namespace support
