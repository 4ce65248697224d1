#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/sheets.h"

namespace support {
namespace {

using testing::IsEmpty;
using testing::SizeIs;
using Options = QMR_BODY_heal_and_sew_o_t;

struct Sewn {
  int code = QK_ERROR_none;
  Tags bodies;
  std::vector<std::vector<QMR_BODY_fault_type_t>> faults;  // For each body.
  std::vector<std::vector<Tags>> named;                    // For each body, each fault's entities.
};

// A fault names what is left at the end of the call: edges, or the vertex where they meet, of
// which one at least lies on the body that the fault is listed under.
void ExpectFaultNamesWhatRemains(Tag body, QMR_BODY_fault_type_t type, const Tags& entities) {
  const QK_CLASS_t named =
      type == QMR_BODY_fault_non_manifold_vertex ? QK_CLASS_vertex : QK_CLASS_edge;
  EXPECT_THAT(entities, testing::Not(IsEmpty())) << "fault " << type;
  bool on_body = false;
  for (const Tag entity : entities) {
    ASSERT_TRUE(IsAlive(entity)) << "fault " << type << " names " << entity;
    ASSERT_EQ(ClassOf(entity), named) << "fault " << type << " names " << entity;
    on_body |= (named == QK_CLASS_vertex ? Ask(QK_VERTEX_ask_body, entity)
                                         : Ask(QK_EDGE_ask_body, entity)) == body;
  }
  EXPECT_TRUE(on_body) << "fault " << type << " of " << body;
}

Sewn HealAndSew(const Tags& sheets, double tolerance,
                const Options& options = QMR_BODY_heal_and_sew_o_default()) {
  Sewn result;
  int n = -1;
  Tag* bodies = nullptr;
  QMR_BODY_fault_list_r_t* lists = nullptr;
  result.code =
      QMR_BODY_heal_and_sew(sheets.size(), sheets.data(), tolerance, &options, &n, &bodies, &lists);
  if (result.code != QMR_ERROR_no_errors) return result;
  result.bodies = Take(n, bodies);
  const std::vector<QMR_BODY_fault_list_r_t> fault_lists = Take(n, lists);
  for (std::size_t i = 0; i < fault_lists.size(); ++i) {
    std::vector<QMR_BODY_fault_type_t>& types = result.faults.emplace_back();
    std::vector<Tags>& named = result.named.emplace_back();
    for (const QMR_BODY_fault_r_t& fault : Take(fault_lists[i].n_faults, fault_lists[i].faults)) {
      types.push_back(fault.type);
      named.push_back(Take(fault.n_entities, fault.entities));
      ExpectFaultNamesWhatRemains(result.bodies[i], fault.type, named.back());
    }
  }
  return result;
}

// Sewing whose work would leave a fault that the sheets did not have is refused: it hands back no
// body and leaves the sheets as they were.
bool RefusedAsTheyWere(const Sewn& sewn, const Tags& sheets, const std::string& text) {
  if (sewn.code != QMR_ERROR_internal_error) return false;
  EXPECT_THAT(sewn.bodies, IsEmpty());
  EXPECT_EQ(TextOf(sheets), text);
  return true;
}

// The six sides of the unit cube, each drawn in by `gap` all round; the second and the fifth are
// turned over.
Tags CubeSides(double gap) {
  const double a = gap, b = 1 - gap;
  Tags sides;
  for (const double side : {0, 1}) {
    sides.push_back(MakePolygon({{a, a, side}, {b, a, side}, {b, b, side}, {a, b, side}}));
    sides.push_back(MakePolygon({{side, a, a}, {side, b, a}, {side, b, b}, {side, a, b}}));
    sides.push_back(MakePolygon({{a, side, a}, {b, side, a}, {b, side, b}, {a, side, b}}));
  }
  EXPECT_OK(QK_BODY_reverse_orientation(sides[1]));
  EXPECT_OK(QK_BODY_reverse_orientation(sides[4]));
  return sides;
}

TEST(HealAndSew, MakesASolidOfCopiesAndLeavesTheSheetsAlone) {
  const Tags sides = CubeSides(1e-5);
  const std::string before = TextOf(sides);
  const Sewn sewn = HealAndSew(sides, 1e-4);
  ASSERT_EQ(sewn.code, QMR_ERROR_no_errors);
  ASSERT_THAT(sewn.bodies, SizeIs(1));
  const Tag solid = sewn.bodies[0];
  EXPECT_EQ(BodyTypeOf(solid), QK_BODY_type_solid);
  EXPECT_THAT(EdgesOf(solid), SizeIs(12));
  EXPECT_NEAR(VolumeOf(solid), 1, 1e-4);  // The faces stay drawn in by the gaps.
  EXPECT_THAT(FaultsOf(solid), IsEmpty());
  EXPECT_THAT(sewn.faults, testing::ElementsAre(IsEmpty()));
  EXPECT_EQ(TextOf(sides), before);
}

// A strip narrower than the tolerance along the top's edge with a side: the edges at its ends are
// shorter than the tolerance, and the joins around them must not leave them open.
TEST(HealAndSew, SewsANarrowStripIntoTheSolid) {
  const double tolerance = 1e-4, w = 0.5 * tolerance;
  Tags sheets = {MakePolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                 MakePolygon({{0, 0, 1}, {1, 0, 1}, {1, 1 - w, 1}, {0, 1 - w, 1}}),
                 MakePolygon({{0, 1 - w, 1}, {1, 1 - w, 1}, {1, 1, 1}, {0, 1, 1}})};
  for (const double side : {0, 1}) {
    sheets.push_back(MakePolygon({{side, 0, 0}, {side, 1, 0}, {side, 1, 1}, {side, 0, 1}}));
    sheets.push_back(MakePolygon({{0, side, 0}, {1, side, 0}, {1, side, 1}, {0, side, 1}}));
  }
  const Sewn sewn = HealAndSew(sheets, tolerance);
  ASSERT_EQ(sewn.code, QMR_ERROR_no_errors);
  ASSERT_THAT(sewn.bodies, SizeIs(1));
  EXPECT_EQ(BodyTypeOf(sewn.bodies[0]), QK_BODY_type_solid);
  EXPECT_THAT(FacesOf(sewn.bodies[0]), SizeIs(7));
  EXPECT_NEAR(VolumeOf(sewn.bodies[0]), 1, 1e-9);
  EXPECT_THAT(FaultsOf(sewn.bodies[0]), IsEmpty());
  EXPECT_THAT(sewn.faults, testing::ElementsAre(IsEmpty()));
}

TEST(HealAndSew, FillsAHoleOnlyWhenAsked) {
  const auto drilled_sides = [] {
    Tags sheets;
    for (const Tag sheet : TakeApart(MakeDrilledBlock(1, 0.05))) {
      if (AreaOf(sheet) > 0.5) sheets.push_back(sheet);
    }
    return sheets;
  };
  const Sewn filled = HealAndSew(drilled_sides(), 1e-5);
  ASSERT_THAT(filled.bodies, SizeIs(1));
  EXPECT_EQ(BodyTypeOf(filled.bodies[0]), QK_BODY_type_solid);
  EXPECT_NEAR(VolumeOf(filled.bodies[0]), 1, 1e-3);

  Options no_filling = QMR_BODY_heal_and_sew_o_default();
  no_filling.replace_missing_geometry = QK_LOGICAL_false;
  const Sewn open = HealAndSew(drilled_sides(), 1e-5, no_filling);
  ASSERT_THAT(open.bodies, SizeIs(1));
  EXPECT_EQ(BodyTypeOf(open.bodies[0]), QK_BODY_type_sheet);
}

// The widest gap that the sheets' own edges and vertices allow for.
double LargestPrecisionOf(const Tags& sheets) {
  double largest = 0;
  for (const Tag sheet : sheets) {
    for (const Tag edge : EdgesOf(sheet)) largest = std::max(largest, PrecisionOf(edge));
    for (const Tag vertex : VerticesOf(sheet)) largest = std::max(largest, PrecisionOf(vertex));
  }
  return largest;
}

// A real part taken apart and put together again as a caller would: at a tolerance that bridges
// the widest gap of the part, which the precisions of the loose sheets show, since cleaning gives
// each sheet's edges only the precision that its own face needs.
struct Resewn {
  double volume = 0;  // Of the part.
  size_t faults = 0;  // Of the part.
  Sewn sewn;
};

Resewn Resew(const std::string& model) {
  const Tag original = ReceiveModel(model);
  const Tags sheets = TakeApart(original);
  return {VolumeOf(original), FaultsOf(original).size(),
          HealAndSew(sheets, std::max(1e-5, LargestPrecisionOf(sheets)))};
}

// The one closed solid that the part came back as, with the volume it had and nothing reported;
// null when it came back otherwise.
Tag SolidPutBack(const Resewn& resewn) {
  const Sewn& sewn = resewn.sewn;
  EXPECT_EQ(sewn.code, QMR_ERROR_no_errors);
  EXPECT_THAT(sewn.bodies, SizeIs(1));
  if (sewn.bodies.size() != 1) return 0;
  const Tag solid = sewn.bodies[0];
  EXPECT_EQ(BodyTypeOf(solid), QK_BODY_type_solid);
  EXPECT_EQ(FreeEdgesOf(sewn.bodies), 0);
  EXPECT_NEAR(VolumeOf(solid), resewn.volume, 1e-4 * resewn.volume);
  EXPECT_THAT(sewn.faults, testing::ElementsAre(IsEmpty()));
  return solid;
}

// Each part of the folder put back together, with no fault that it lacked.
void ExpectEachPutBack(const std::string& folder) {
  for (const std::string& model : ModelsIn(folder)) {
    SCOPED_TRACE(model);
    const Resewn resewn = Resew(model);
    if (const Tag solid = SolidPutBack(resewn)) {
      EXPECT_LE(FaultsOf(solid).size(), resewn.faults);
    }
  }
}

TEST(HealAndSew, PutsEveryRealSolidTogetherAgain) { ExpectEachPutBack("solids"); }

// Cleaning drops strips narrower than its tolerance; the faces at their ends are left with edges
// that the joins around them fold back or close on themselves, and which must go for the shell to
// close.
TEST(HealAndSew, ClosesRealSplineSolidsAcrossDroppedStrips) { ExpectEachPutBack("splines"); }

// The sheets are cleaned before they are sewn, and a sheet that its cleaning empties is dropped as
// a sliver: on the bearing, fourteen strips narrower than the repair tolerance, across which their
// neighbours are sewn. Each model has a sheet that touches itself, which the call must not leave
// as faces that clash once its neighbours are sewn to it. The bearing is open along its rim, where
// a face narrower than the tolerance ends: its sides lie on those of its neighbours and are joined
// to them first, so its end stays on the rim as two free edges rather than being crushed.
TEST(HealAndSew, LeavesFewFreeEdgesInExchangedFaces) {
  SKIP_UNLESS_MODELS_IN("faces");
  for (const auto& [model, most] :
       {std::pair{"faces/bearing.qx", 25}, {"faces/transistor.qx", 7}}) {
    const Sewn sewn = HealAndSew(ReceiveBodies(model), 1e-5);
    ASSERT_EQ(sewn.code, QMR_ERROR_no_errors) << model;
    EXPECT_LE(FreeEdgesOf(sewn.bodies), most) << model;
  }
}

// On the bearing, free edges lie along several edges that are sewn already, and several meet at
// one vertex: each such place is one fault, and no edge of a third sheet is named twice.
TEST(HealAndSew, NamesEachPlaceLeftUnsewnOnce) {
  SKIP_UNLESS_MODELS_IN("faces");
  const Sewn sewn = HealAndSew(ReceiveBodies("faces/bearing.qx"), 1e-5);
  ASSERT_EQ(sewn.code, QMR_ERROR_no_errors);
  ASSERT_THAT(sewn.named, SizeIs(1));
  std::set<std::pair<QMR_BODY_fault_type_t, Tags>> faults;
  std::set<Tag> third_sheet_edges;
  for (std::size_t i = 0; i < sewn.named[0].size(); ++i) {
    const Tags& entities = sewn.named[0][i];
    EXPECT_TRUE(faults.emplace(sewn.faults[0][i], entities).second) << "fault " << i;
    if (sewn.faults[0][i] == QMR_BODY_fault_non_manifold_edges && !entities.empty()) {
      EXPECT_TRUE(third_sheet_edges.insert(entities.front()).second) << entities.front();
    }
  }
  EXPECT_FALSE(third_sheet_edges.empty());
}

// Two of them are sewn; the third stays loose, and the faults say where.
TEST(HealAndSew, NamesTheEdgeWhereAThirdSheetMeetsTwo) {
  const Tag flap = MakePolygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
  const Sewn sewn = HealAndSew({MakeRectangle(1, 1), MakeRectangle(1, 1, {0, -1, 0}), flap}, 1e-5);
  ASSERT_EQ(sewn.code, QMR_ERROR_no_errors);
  ASSERT_THAT(sewn.bodies, SizeIs(2));
  std::vector<QMR_BODY_fault_type_t> all;
  for (const auto& types : sewn.faults) all.insert(all.end(), types.begin(), types.end());
  EXPECT_THAT(all, testing::Contains(testing::AnyOf(QMR_BODY_fault_non_manifold_edges,
                                                    QMR_BODY_fault_non_manifold_vertex)));
}

// A strip narrower than the tolerance stands on the seam of two sheets, so that three edges lie
// there. The strip is a body of narrow faces only, which the last sewing deletes: nothing is left
// that a fault could name.
TEST(HealAndSew, ForgetsTheFaultsOfANarrowBodyThatItDeletes) {
  const double tolerance = 1e-5;
  const Tag strip =
      MakePolygon({{0, 0, 0}, {1, 0, 0}, {1, 0, tolerance / 2}, {0, 0, tolerance / 2}});
  const Sewn sewn =
      HealAndSew({MakeRectangle(1, 1), MakeRectangle(1, 1, {0, -1, 0}), strip}, tolerance);
  ASSERT_EQ(sewn.code, QMR_ERROR_no_errors);
  ASSERT_THAT(sewn.bodies, SizeIs(1));
  EXPECT_THAT(sewn.faults, testing::ElementsAre(IsEmpty()));
}

int TolerantEdgesOf(Tag body) {
  return std::ranges::count_if(EdgesOf(body),
                               [](Tag edge) { return PrecisionOf(edge) > QK_EXACT_PRECISION; });
}

// The solid taken apart and put together again: one sound solid with the volume of the original
// and no more tolerant edges; null when it came back otherwise.
Tag PutBackAsItWas(Tag original, double tolerance) {
  const Sewn sewn = HealAndSew(TakeApart(original), tolerance);
  EXPECT_EQ(sewn.code, QMR_ERROR_no_errors);
  EXPECT_THAT(sewn.bodies, SizeIs(1));
  if (sewn.bodies.size() != 1) return 0;
  const Tag solid = sewn.bodies[0];
  EXPECT_EQ(BodyTypeOf(solid), QK_BODY_type_solid);
  EXPECT_THAT(FaultsOf(solid), IsEmpty());
  EXPECT_EQ(TolerantEdgesOf(solid), TolerantEdgesOf(original));
  EXPECT_NEAR(VolumeOf(solid), VolumeOf(original), 1e-6 * VolumeOf(original));
  return solid;
}

// The leads of the package are bent strips whose ends have notches narrower than the cleaning
// tolerance at these sewing tolerances. Cleaned alone, each end sheet closes its notches and no
// longer fits the sides of the lead, which sewing could then only fold onto each other. Those
// sheets are sewn as they came, and the part comes back as it was.
TEST(HealAndSew, PutsBackAPartWhoseSheetsItsCleaningWouldPartFromTheirNeighbours) {
  for (const char* model : {"kicad/solids/msop.qx", "kicad/splines/msop.qx"}) {
    if (!std::filesystem::exists(ModelPath(model))) GTEST_SKIP();
    SCOPED_TRACE(model);
    const Tag original = ReceiveModel(model);
    for (const double tolerance : {3e-7, 1e-6}) {
      SCOPED_TRACE(tolerance);
      PutBackAsItWas(original, tolerance);
    }
  }
}

// Sheets that meet exactly, where each cleaned alone would part from its neighbours even though
// it leaves no fault: the prism's corner is cut by a strip a micron wide, which cleaning drops
// with the short edges at its ends, and on the oscillator, edges shorter than the cleaning
// tolerance go and take the corners of the edges beside them along. Their neighbours would then
// meet only across the gap, over tolerant edges; the sheets are sewn as they came, and the solid
// comes back with every face and edge it had.
TEST(HealAndSew, PutsBackSolidsThatItsCleaningWouldLeaveTolerant) {
  const double size = 1e-3, cut = 1e-6;
  Tags solids{MakePrism({{0, 0}, {size - cut, 0}, {size, cut}, {size, size}, {0, size}}, size)};
  if (const std::string model = "kicad/solids/Oscillator_SMD_Fox_FT5H_5.0x3.2mm.qx";
      std::filesystem::exists(ModelPath(model))) {
    solids.push_back(ReceiveModel(model));
  }
  for (const Tag original : solids) {
    SCOPED_TRACE(original);
    if (const Tag solid = PutBackAsItWas(original, 1e-5)) {
      EXPECT_EQ(CountsOf(solid), CountsOf(original));
    }
  }
}

// Each sheet moved by a fifth of the tolerance: what the last sewing leaves loose may stand beside
// what later steps delete.
TEST(HealAndSew, NamesWhatRemainsOfScatteredRealSheets) {
  const double tolerance = 1e-5;
  for (const char* folder : {"solids", "splines"}) {
    for (const std::string& model : ModelsIn(folder)) {
      SCOPED_TRACE(model);
      const Tags sheets = TakeApart(ReceiveModel(model));
      Scatter(sheets, tolerance / 5);
      const std::string text = TextOf(sheets);
      const Sewn sewn = HealAndSew(sheets, tolerance);
      if (!RefusedAsTheyWere(sewn, sheets, text)) {
        EXPECT_EQ(sewn.code, QMR_ERROR_no_errors);
      }
    }
  }
}

// What went wrong when a part came back from scattered sheets; empty when nothing did.
std::string WhatWentWrong(const Sewn& sewn, size_t faults_before, double volume, double slack) {
  if (sewn.code != QMR_ERROR_no_errors) return "code " + std::to_string(sewn.code);
  if (sewn.bodies.size() != 1) return std::to_string(sewn.bodies.size()) + " bodies";
  const Tag body = sewn.bodies[0];
  std::string wrong;
  const auto add = [&](const std::string& what) { wrong += (wrong.empty() ? "" : ", ") + what; };
  if (BodyTypeOf(body) != QK_BODY_type_solid) add("not a solid");
  if (const int free_edges = FreeEdgesOf(sewn.bodies)) {
    add(std::to_string(free_edges) + " free edges");
  }
  if (!sewn.faults[0].empty()) add(std::to_string(sewn.faults[0].size()) + " sewing faults");
  if (const size_t faults = FaultsOf(body).size(); faults > faults_before) {
    add(std::to_string(faults) + " check faults, not " + std::to_string(faults_before));
  }
  if (BodyTypeOf(body) == QK_BODY_type_solid) {
    if (const double change = std::abs(VolumeOf(body) - volume); change > slack) {
      add("volume off by " + std::to_string(change / volume) + " of it");
    }
  }
  return wrong;
}

// Every real part taken apart, shuffled, partly turned over and each sheet moved by a fifth of the
// tolerance, all as the seed chooses: at least the seed's floor of them must come back whole. Each
// seed is a test of its own so that they run side by side; together the floors come to at least
// 95 % of all the runs, the share that must come back, and the parts that fall short are printed.
constexpr double kMoveShare = 0.2;  // of the tolerance, by which each sheet is moved

struct Scattering {
  unsigned seed;
  int floor;  // of the 33 parts
};

class HealAndSewScattered : public testing::TestWithParam<Scattering> {};

TEST_P(HealAndSewScattered, PutsNearlyEveryRealSolidTogetherAgain) {
  const unsigned seed = GetParam().seed;
  SKIP_UNLESS_MODELS_IN("solids");
  std::vector<std::string> failures;
  int runs = 0;
  for (const char* folder : {"solids", "splines"}) {
    for (const std::string& model : ModelsIn(folder)) {
      const Tag original = ReceiveModel(model);
      const double volume = VolumeOf(original);
      const size_t faults = FaultsOf(original).size();
      const Tags sheets = TakeApart(original, seed);
      // The precision of an edge bounds the whole distance between its curves, so the two sheets
      // that an edge is taken apart into lie within it of each other; their cleaning then gives
      // each only the precision that its own face needs, and only the tolerance bridges the gap.
      // Each moved by a share of the tolerance, two sheets part by up to twice that share more,
      // so the tolerance must bridge the widest precision and that: P + 2 share t <= t.
      const double tolerance = std::max(1e-5, LargestPrecisionOf(sheets) / (1 - 2 * kMoveShare));
      const double move = kMoveShare * tolerance;
      Scatter(sheets, move, seed);
      // Each face moved by `move` changes the volume by at most its area times that.
      const double slack = std::max(1e-4 * volume, move * ReferenceOf(model).area);
      const std::string wrong = WhatWentWrong(HealAndSew(sheets, tolerance), faults, volume, slack);
      ++runs;
      if (!wrong.empty())
        failures.push_back(model + ", seed " + std::to_string(seed) + ": " + wrong);
    }
  }
  for (const std::string& failure : failures) std::cout << failure << "\n";
  const int whole = runs - static_cast<int>(failures.size());
  std::cout << whole << " of " << runs << " came back whole\n";
  EXPECT_GE(whole, GetParam().floor);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HealAndSewScattered,
                         testing::Values(Scattering{1, 30}, Scattering{2, 32}, Scattering{3, 32},
                                         Scattering{4, 32}, Scattering{5, 32}),
                         [](const testing::TestParamInfo<Scattering>& info) {
                           return "Seed" + std::to_string(info.param.seed);
                         });

TEST(HealAndSew, RefusesBadInputAndChangesNothing) {
  const Tags sides = CubeSides(0);
  const std::string before = TextOf(sides);
  const Options defaults = QMR_BODY_heal_and_sew_o_default();
  Options unknown_layout = defaults;
  unknown_layout.o_t_version = 5;
  int n = 0;
  Tag* bodies = nullptr;
  QMR_BODY_fault_list_r_t* lists = nullptr;
  const auto sew = [&](const Tags& given, const Options* options) {
    return QMR_BODY_heal_and_sew(given.size(), given.data(), 1e-5, options, &n, &bodies, &lists);
  };
  EXPECT_EQ(sew(sides, nullptr), QMR_ERROR_bad_value);
  EXPECT_EQ(sew(sides, &unknown_layout), QMR_ERROR_bad_value);
  EXPECT_EQ(
      QMR_BODY_heal_and_sew(sides.size(), sides.data(), 1e-5, &defaults, nullptr, &bodies, &lists),
      QMR_ERROR_bad_value);
  EXPECT_EQ(QMR_BODY_heal_and_sew(sides.size(), sides.data(), 1e-5, &defaults, &n, nullptr, &lists),
            QMR_ERROR_bad_value);
  EXPECT_EQ(
      QMR_BODY_heal_and_sew(sides.size(), sides.data(), 1e-5, &defaults, &n, &bodies, nullptr),
      QMR_ERROR_bad_value);
  Tags with_solid = sides;
  with_solid.push_back(MakeBlock(1, {3, 0, 0}));
  EXPECT_EQ(sew(with_solid, &defaults), QMR_ERROR_wrong_entity);
  Tags with_face = sides;
  with_face.push_back(FacesOf(sides[0])[0]);
  EXPECT_EQ(sew(with_face, &defaults), QMR_ERROR_wrong_entity);
  EXPECT_EQ(TextOf(sides), before);
}

int BodiesInCurrentPartition() {
  QK_PARTITION_t partition = 0;
  EXPECT_OK(QK_SESSION_ask_curr_partition(&partition));
  int n = 0;
  Tag* bodies = nullptr;
  EXPECT_OK(QK_PARTITION_ask_bodies(partition, &n, &bodies));
  return Take(n, bodies).size();
}

TEST(HealAndSew, EndsWithTheKernelsCodeWhenACopyFailsAndKeepsNoCopy) {
  const Tags sides = CubeSides(0);
  const int bodies_before = BodiesInCurrentPartition();
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = "QK_ENTITY_copy";
  fault.n_calls_before = 2;
  fault.code = QK_ERROR_failed;
  QK_DEBUG_inject_fault(&fault);
  EXPECT_EQ(HealAndSew(sides, 1e-5).code, QK_ERROR_failed);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(BodiesInCurrentPartition(), bodies_before);
}

TEST(HealAndSew, RefusesSheetsOfTwoPartitions) {
  const Tag here = MakeRectangle(1, 1);
  QK_PARTITION_t current = 0, other = 0;
  ASSERT_OK(QK_SESSION_ask_curr_partition(&current));
  ASSERT_OK(QK_PARTITION_create_empty(&other));
  ASSERT_OK(QK_PARTITION_set_current(other));
  const Tag there = MakeRectangle(1, 1, {1, 0, 0});
  ASSERT_OK(QK_PARTITION_set_current(current));
  EXPECT_EQ(HealAndSew({here, there}, 1e-5).code, QMR_ERROR_not_in_same_partition);
}

}  // namespace
}  // namespace support
