#include <gmock/gmock.h>

#include <array>
#include <cmath>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace support {
namespace {

using namespace testing;

constexpr double kTolerance = 1e-3, kNarrow = 1e-4;

// A square with a needle 0.3 long standing out of its top side, `mouth` wide where it leaves it.
Tag MakeNeedleSheet(double mouth) {
  return MakeFlatSheet(
      {{{0, 0}, {1, 0}, {1, 1}, {0.5 + mouth / 2, 1}, {0.5, 1.3}, {0.5 - mouth / 2, 1}, {0, 1}}});
}

// Two faces of a sheet with a V cut 0.5 long between them, `width` wide at its mouth.
Tag MakeVCutSheet(double width) {
  return MakeFlatSheet({{{0, 0}, {-0.5, 0}, {-0.5, -1}, {0.5, -1}, {0.5, 0}},
                        {{0.5, 1}, {-0.5, 1}, {-0.5, 0}, {0, 0}, {0.5, width}}});
}

struct Slivers {
  int code;
  std::vector<Tag> faces;
  std::vector<double> widths;
};

template <class Options>
Options WithTolerance(Options options, double tolerance) {
  options.tolerance = tolerance;
  return options;
}

Slivers FindSlivers(Tag body, const QMR_BODY_find_sliver_faces_o_t& options) {
  int n = -1;
  Tag* faces = nullptr;
  double* widths = nullptr;
  Slivers found{QMR_BODY_find_sliver_faces(body, &options, &n, &faces, &widths)};
  if (found.code == QMR_ERROR_no_errors) {
    EXPECT_EQ(n == 0, faces == nullptr);
    found.faces = Take(n, faces);
    found.widths = Take(n, widths);
  }
  return found;
}

struct Spikes {
  int code;
  std::vector<std::vector<Tag>> edges;
  std::vector<double> widths;
};

// Releases before 16.1 find spikes in the loops of the faces.
constexpr int kLoopSpikes = 150000;

Spikes FindSpikes(Tag body, double tolerance, int version = kLoopSpikes) {
  auto options = WithTolerance(QMR_BODY_find_spikes_o_default(), tolerance);
  options.qmr_version = version;
  int n = -1;
  QMR_BODY_spikes_r_t* spikes = nullptr;
  Spikes found{QMR_BODY_find_spikes(body, &options, &n, &spikes)};
  if (found.code != QMR_ERROR_no_errors) return found;
  EXPECT_EQ(n == 0, spikes == nullptr);
  for (int i = 0; i < n; ++i) {
    found.edges.emplace_back(spikes[i].edges, spikes[i].edges + spikes[i].n_edges);
    found.widths.push_back(spikes[i].width);
    EXPECT_OK(QMR_BODY_spikes_r_f(&spikes[i]));
    EXPECT_EQ(spikes[i].edges, nullptr);
  }
  QK_MEMORY_free(spikes);
  return found;
}

struct Gash {
  std::array<size_t, 4> parts;  // Tip, inward side, outward side, tail.
  double width;
};

std::pair<int, std::vector<Gash>> FindGashes(Tag body, double width_bound, double aspect_bound) {
  auto options = QMR_BODY_find_gashes_o_default();
  options.gash_width_bound = width_bound;
  options.gash_aspect_bound = aspect_bound;
  int n = -1;
  QMR_BODY_gashes_r_t* gashes = nullptr;
  const int code = QMR_BODY_find_gashes(body, &options, &n, &gashes);
  std::vector<Gash> found;
  for (int i = 0; code == QMR_ERROR_no_errors && i < n; ++i) {
    QMR_BODY_gashes_r_t& gash = gashes[i];
    found.push_back({{size_t(gash.n_tip_edges), size_t(gash.n_edges_on_inward_side),
                      size_t(gash.n_edges_on_outward_side), size_t(gash.n_tail_edges)},
                     gash.width});
    EXPECT_OK(QMR_BODY_gashes_r_f(&gash));
    EXPECT_EQ(gash.width, 0);
  }
  QK_MEMORY_free(gashes);
  return {code, found};
}

TEST(FindSmallFeatures, RefuseOptionsThatTheyCannotRead) {
  const Tag cube = MakeBlock(1);
  int n;
  Tag* faces;
  double* sizes;
  QMR_BODY_edge_chain_r_t* chains;
  QMR_BODY_spikes_r_t* spikes;
  QMR_BODY_gashes_r_t* gashes;
  EXPECT_EQ(QMR_BODY_find_small_edges(cube, nullptr, &n, &chains), QMR_ERROR_bad_value);
  EXPECT_EQ(QMR_BODY_find_small_faces(cube, nullptr, &n, &faces, &sizes), QMR_ERROR_bad_value);
  EXPECT_EQ(QMR_BODY_find_sliver_faces(cube, nullptr, &n, &faces, &sizes), QMR_ERROR_bad_value);
  EXPECT_EQ(QMR_BODY_find_spikes(cube, nullptr, &n, &spikes), QMR_ERROR_bad_value);
  EXPECT_EQ(QMR_BODY_find_gashes(cube, nullptr, &n, &gashes), QMR_ERROR_bad_value);
  auto gash_options = QMR_BODY_find_gashes_o_default();
  gash_options.o_t_version = 2;
  EXPECT_EQ(QMR_BODY_find_gashes(cube, &gash_options, &n, &gashes), QMR_ERROR_bad_value);
}

TEST(FindSmallFeatures, RefuseWhatIsNoBodyOfItsOwn) {
  const Tag cube = MakeBlock(1);
  const auto options = QMR_BODY_find_sliver_faces_o_default();
  EXPECT_EQ(FindSlivers(FacesOf(cube)[0], options).code, QMR_ERROR_wrong_entity);
  EXPECT_EQ(FindSpikes(EdgesOf(cube)[0], kTolerance).code, QMR_ERROR_wrong_entity);
}

TEST(FindSpikes, FindsANeedleWithBothItsSides) {
  const Tag sheet = MakeNeedleSheet(kNarrow);
  const Counts before = CountsOf(sheet);
  const Spikes found = FindSpikes(sheet, kTolerance);
  ASSERT_EQ(found.code, QMR_ERROR_no_errors);
  ASSERT_THAT(found.edges, ElementsAre(SizeIs(2)));
  EXPECT_NEAR(found.widths[0], kNarrow, kNarrow / 10);
  EXPECT_EQ(CountsOf(sheet), before);
  EXPECT_THAT(FindSpikes(MakeNeedleSheet(1e-2), kTolerance).edges, IsEmpty());
}

// A search that cannot walk the loops has failed; it does not report a body without spikes.
TEST(FindSpikes, FailsWhenTheLoopsCannotBeWalked) {
  const Tag sheet = MakeNeedleSheet(kNarrow);
  FailCalls("QK_LOOP_ask_fins");
  EXPECT_NE(FindSpikes(sheet, kTolerance).code, QMR_ERROR_no_errors);
}

// A search whose list of edges cannot be had has failed, and hands back nothing: the current one
// says so as an internal error, that of earlier releases with the kernel's code.
TEST(FindSmallEdges, FailWhenTheEdgesCannotBeListed) {
  const Tag cube = MakeBlock(1);
  FailCalls("QK_BODY_ask_edges");
  for (const int version : {QMR_version_latest, kLoopSpikes}) {
    SCOPED_TRACE(version);
    auto options = QMR_BODY_find_small_edges_o_default();
    options.qmr_version = version;
    int n = -1;
    QMR_BODY_edge_chain_r_t* chains = nullptr;
    const int code = QMR_BODY_find_small_edges(cube, &options, &n, &chains);
    if (version == QMR_version_latest) {
      EXPECT_EQ(code, QMR_ERROR_internal_error);
    }
    EXPECT_NE(code, QMR_ERROR_no_errors);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(chains, nullptr);
  }
}

TEST(FindGashes, FindsAVCutBetweenTwoFaces) {
  const Tag sheet = MakeVCutSheet(kNarrow);
  const auto [code, gashes] = FindGashes(sheet, kTolerance, 0.1);
  ASSERT_EQ(code, QMR_ERROR_no_errors);
  ASSERT_EQ(gashes.size(), 1u);
  EXPECT_THAT(gashes[0].parts, ElementsAre(0, 1, 1, 0));
  EXPECT_NEAR(gashes[0].width, kNarrow, kNarrow / 10);
  EXPECT_THAT(FindGashes(sheet, kTolerance, 1e-5).second, IsEmpty());
  const auto [solid_code, in_solid] = FindGashes(MakeBlock(1), kTolerance, 0.1);
  EXPECT_EQ(solid_code, QMR_ERROR_no_errors);
  EXPECT_THAT(in_solid, IsEmpty());
}

// A gash search that cannot find the open loops reports its own failure.
TEST(FindGashes, FailWhenTheOpenLoopsCannotBeFound) {
  const Tag sheet = MakeVCutSheet(kNarrow);
  FailCalls("QK_BODY_find_laminar_edges");
  EXPECT_EQ(FindGashes(sheet, kTolerance, 0.1).first, QMR_ERROR_find_gashes_failure);
}

// A block that the kernel did not hand out cannot be freed. The release says so, though the block
// after it is freed, and clears the record all the same.
TEST(FindGashes, ReleaseReportsABlockThatCannotBeFreed) {
  QK_EDGE_t foreign = 0;
  void* tail = nullptr;
  ASSERT_OK(QK_MEMORY_alloc(sizeof(QK_EDGE_t), &tail));
  QMR_BODY_gashes_r_t gash{};
  gash.n_tip_edges = 1;
  gash.tip_edges = &foreign;
  gash.n_tail_edges = 1;
  gash.tail_edges = static_cast<QK_EDGE_t*>(tail);
  gash.width = kNarrow;
  EXPECT_NE(QMR_BODY_gashes_r_f(&gash), QMR_ERROR_no_errors);
  EXPECT_EQ(gash.n_tip_edges, 0);
  EXPECT_EQ(gash.tip_edges, nullptr);
  EXPECT_EQ(gash.n_tail_edges, 0);
  EXPECT_EQ(gash.tail_edges, nullptr);
  EXPECT_EQ(gash.width, 0);
}

// The searches leave every real part as it was.
TEST(FindOnModels, LeaveTheModelAsItWas) {
  for (const std::string& model : ModelsIn("solids")) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const std::string before = TextOf(body);
    EXPECT_EQ(FindGashes(body, 1e-5, 0.1).first, QMR_ERROR_no_errors);
    EXPECT_EQ(TextOf(body), before);
    // The search for spikes leaves its marks on what it finds, and changes nothing else.
    const Counts counts = CountsOf(body);
    EXPECT_EQ(FindSpikes(body, 1e-5).code, QMR_ERROR_no_errors);
    EXPECT_EQ(CountsOf(body), counts);
  }
}

}  // namespace
}  // namespace support
