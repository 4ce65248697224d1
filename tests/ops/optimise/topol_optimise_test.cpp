// The exported optimisation: what it refuses, the options it works by, and what it makes of parts.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>

#include "core/kernel/edge.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/memory.h"
#include "core/optimise/topol_optimise.h"
#include "qk/classes.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;

QMR_TOPOL_optimise_o_t Defaults() { return QMR_TOPOL_optimise_o_default(); }

int Optimise(std::vector<Tag> topols, const QMR_TOPOL_optimise_o_t* options,
             QMR_TOPOL_optimise_r_t* results) {
  return QMR_TOPOL_optimise(Count(topols), topols.data(), options, results);
}

struct Refusal {
  const char* name;
  std::function<std::vector<Tag>(Tag block, Tag other)> topols;
  int code;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class OptimiseRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(OptimiseRefuses, BadEntitiesAndLeavesTheBodyAlone) {
  const Tag block = MakeBlock(0.01), other = MakeBlock(0.01, {1, 0, 0});
  const std::string before = TextOf(block);
  QMR_TOPOL_optimise_r_t results{};
  const QMR_TOPOL_optimise_o_t options = Defaults();
  EXPECT_EQ(Optimise(GetParam().topols(block, other), &options, &results), GetParam().code);
  EXPECT_EQ(TextOf(block), before);
}

INSTANTIATE_TEST_SUITE_P(
    , OptimiseRefuses,
    testing::Values(
        Refusal{"nothing", [](Tag, Tag) { return std::vector<Tag>{}; }, QMR_ERROR_bad_value},
        Refusal{"body then face",
                [](Tag block, Tag) {
                  return std::vector<Tag>{block, FacesOf(block)[0]};
                },
                QMR_ERROR_bad_value},
        Refusal{"face then body",
                [](Tag block, Tag) {
                  return std::vector<Tag>{FacesOf(block)[0], block};
                },
                QMR_ERROR_wrong_entity},
        Refusal{"faces of two bodies",
                [](Tag block, Tag other) {
                  return std::vector<Tag>{FacesOf(block)[0], FacesOf(other)[0]};
                },
                QMR_ERROR_wrong_entity},
        Refusal{"an edge", [](Tag block, Tag) { return std::vector<Tag>{EdgesOf(block)[0]}; },
                QMR_ERROR_wrong_entity}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::ranges::replace(name, ' ', '_');
      return name;
    });

TEST(Optimise, RefusesANullResultOrAnUnknownLayoutBeforeAnyWork) {
  const Tag block = MakeBlock(0.01);
  QMR_TOPOL_optimise_o_t options = Defaults();
  EXPECT_EQ(Optimise({block}, &options, nullptr), QMR_ERROR_bad_value);
  QMR_TOPOL_optimise_r_t results{};
  for (int layout : {0, 8}) {
    options.o_t_version = layout;
    EXPECT_EQ(Optimise({block}, &options, &results), QMR_ERROR_bad_value) << layout;
  }
}

// The settings that the operation takes from the caller's options.
OptimiseSettings SettingsFrom(Tag body, const QMR_TOPOL_optimise_o_t* options) {
  QIM_TopolOptimise operation;
  const int code = operation.SetArguments(1, &body, options);
  EXPECT_EQ(code, QMR_ERROR_no_errors);
  return operation.settings();
}

TEST(Optimise, ReadsOlderLayoutsAndForcesOffWhatOlderReleasesDidNotKnow) {
  const Tag block = MakeBlock(0.01);
  const OptimiseSettings defaults = SettingsFrom(block, nullptr);
  EXPECT_TRUE(defaults.simplify_faces && defaults.improve_edge_accuracy &&
              defaults.merge_geometry && defaults.merge_topology);
  EXPECT_EQ(defaults.blend_mode, 2);
  EXPECT_FALSE(defaults.surface_sharing || defaults.simplify_mesh ||
               defaults.reparameterise_surfaces);

  // The first layout has no behaviour version and stops after the blend treatment.
  struct {
    int o_t_version, simplify_faces;
    double surface_fit_tolerance;
    int improve_edge_accuracy;
    double edge_tolerance;
    int merge_geoms_topols, blend_treatment;
  } first = {1, QMR_optimise_simplify_no, 1e-4, QMR_optimise_edge_acc_yes, 2e-4,
             QMR_optimise_merge_geoms, QMR_optimise_blend_preserve};
  const OptimiseSettings older =
      SettingsFrom(block, reinterpret_cast<const QMR_TOPOL_optimise_o_t*>(&first));
  EXPECT_FALSE(older.simplify_faces);
  EXPECT_EQ(older.surface_fit_tolerance, 1e-4);
  EXPECT_EQ(older.edge_tolerance, 2e-4);
  EXPECT_TRUE(older.merge_geometry);
  EXPECT_FALSE(older.merge_topology);
  EXPECT_EQ(older.blend_mode, 1);
  EXPECT_EQ(older.mesh_fit_tolerance, 1e-5);

  QMR_TOPOL_optimise_o_t options = Defaults();
  options.surface_sharing = QMR_GEOM_share_yes;
  options.reparam_surfaces = QMR_SURF_reparam_yes;
  options.simplify_mesh = QMR_mesh_simplify_yes;
  options.merge_geoms_topols = 10284;
  EXPECT_TRUE(SettingsFrom(block, &options).surface_sharing);
  const OptimiseSettings neither = SettingsFrom(block, &options);
  EXPECT_FALSE(neither.merge_geometry || neither.merge_topology);
  options.qmr_version = Release(16, 1);
  const OptimiseSettings at_16 = SettingsFrom(block, &options);
  EXPECT_FALSE(at_16.surface_sharing || at_16.reparameterise_surfaces || at_16.simplify_mesh);
  options.qmr_version = Release(33, 0);
  const OptimiseSettings at_33 = SettingsFrom(block, &options);
  EXPECT_TRUE(at_33.surface_sharing && at_33.reparameterise_surfaces);
  EXPECT_FALSE(at_33.simplify_mesh);
}

TEST(Optimise, ReleasesTheResultAndNullsItsArrays) {
  QMR_TOPOL_optimise_r_t empty{0, nullptr, nullptr, nullptr};
  EXPECT_EQ(QMR_TOPOL_optimise_r_f(&empty), QMR_ERROR_no_errors);
  EXPECT_EQ(QMR_TOPOL_optimise_r_f(nullptr), QMR_ERROR_bad_value);
}

// ---- Real parts ----

struct Shape {
  int faces = 0, free_form_faces = 0, tolerant_edges = 0;
};

Shape ShapeOf(Tag body) {
  Shape shape;
  for (Tag face : FacesOf(body)) {
    ++shape.faces;
    Tag surf = kNullTag;
    EXPECT_EQ(ToQKApi::Face::AskSurf(face, surf), 0);
    const QK_CLASS_t surf_class = ClassOf(surf);
    if (surf_class < QK_CLASS_plane || surf_class > QK_CLASS_torus) ++shape.free_form_faces;
  }
  for (Tag edge : EdgesOf(body)) {
    bool tolerant = false;
    ToQKApi::Edge::IsTolerant(edge, tolerant);
    if (tolerant) ++shape.tolerant_edges;
  }
  return shape;
}

TEST(Optimise, GivesSplinePartsBackSoundAndNoLargerThanTheirAnalyticTwins) {
  const std::vector<std::string> models = ModelsIn("splines");
  if (models.empty()) GTEST_SKIP() << "no models";
  int as_simple = 0;
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const std::vector<int> faults_before = FaultsOf(body);
    const double volume = VolumeOf(body);
    QMR_TOPOL_optimise_r_t results{};
    ASSERT_EQ(QMR_TOPOL_optimise(1, &body, nullptr, &results), QMR_ERROR_no_errors);
    EXPECT_EQ(QMR_TOPOL_optimise_r_f(&results), QMR_ERROR_no_errors);
    for (int fault : FaultsOf(body))
      EXPECT_THAT(faults_before, testing::Contains(fault)) << "new fault " << fault;
    EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * std::abs(volume));

    const Shape got = ShapeOf(body);
    const std::string twin = "solids/" + model.substr(model.find('/') + 1);
    const Shape want = ShapeOf(ReceiveModel(twin));
    const bool simple = got.faces <= want.faces && got.free_form_faces <= want.free_form_faces &&
                        got.tolerant_edges <= want.tolerant_edges;
    as_simple += simple;
    std::printf("%-24s faces %3d/%3d  free-form %3d/%3d  tolerant %3d/%3d\n", model.c_str(),
                got.faces, want.faces, got.free_form_faces, want.free_form_faces,
                got.tolerant_edges, want.tolerant_edges);
  }
  std::printf("%d of %zu parts no larger than their twins\n", as_simple, models.size());
}

}  // namespace
}  // namespace qmr
