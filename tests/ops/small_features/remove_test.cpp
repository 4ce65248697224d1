/*
 * Builds sheets and blocks whose small features are known in advance, lets the searches find them
 * and the removal take them out, then checks what was reported and what became of the body.
 * Removals go through Remove, which copies the results into plain entries and releases the
 * kernel's arrays before it returns, so tests compare values and hold no memory. Features come
 * from flat outlines, from imprints on a rounded block and from arcs on a unit sphere. Where a
 * test also searches, it does so before the removal, since the removal can delete the very faces
 * and edges that were found. The rest covers the search over chosen topologies, the release of
 * results, the journal and two real models.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace support {
namespace {

using namespace testing;
using Options = QMR_BODY_remove_small_entity_o_t;

// Features are made ten times narrower than the tolerance that the searches are given, while the
// other sides of the models lie well above it, so which features count as small is not a close
// call.
constexpr double kTolerance = 1e-3, kNarrow = 1e-4;

// One reported feature, with the number of its topologies in place of their tags. The tags may be
// dead after a removal, and a plain count lets a test write down the whole entry it expects.
struct Entry {
  QMR_small_entity_type_t type;
  size_t topols;
  QMR_small_entity_status_t status;
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show entries in failure
// messages.
void PrintTo(const Entry& entry, std::ostream* out) {
  *out << '{' << entry.type << ", " << entry.topols << ", " << entry.status << '}';
}

// Only the passes for gashes, unless the options say otherwise.
Options GashOptions() {
  Options options = QMR_BODY_remove_small_entity_o_default();
  // Each pass is switched by its own flag, so a test that wants another one starts from these
  // options and turns it on, as SpikeOptions does.
  options.remove_small_edges = options.remove_small_faces = options.remove_sliver_faces =
      options.remove_spikes = QK_LOGICAL_false;
  options.remove_gashes = QK_LOGICAL_true;
  options.gash_width_bound = kTolerance;
  return options;
}

// Returns the code and the entries together. The checks on tracking and release also run when the
// call is refused, so they hold for failures as well as successes.
std::pair<int, std::vector<Entry>> Remove(Tag body, const Options& options) {
  QK_TOPOL_track_r_t tracking{};
  // Zeroed so that a call that returns early without filling it still leaves a count of 0: the
  // loop then does nothing and the release has nothing to free.
  QMR_BODY_remove_small_entity_r_t results{};
  const int code = QMR_BODY_remove_small_entity(body, &options, &tracking, &results);
  std::vector<Entry> entries;
  // The copy has to come before the release below, which clears the record.
  for (int i = 0; i < results.n_small_entities; ++i) {
    entries.push_back({results.entity_type[i], size_t(results.small_entity_topols[i].n_topols),
                       results.status[i]});
  }
  EXPECT_EQ(tracking.n_track_records, 0);
  // The array is null exactly when nothing is reported; an allocated but empty array would fail
  // here.
  EXPECT_EQ(results.n_small_entities == 0, results.entity_type == nullptr);
  EXPECT_OK(QMR_BODY_remove_small_entity_r_f(&results));
  EXPECT_EQ(results.n_small_entities, 0);
  EXPECT_EQ(results.status, nullptr);
  return {code, entries};
}

// The outlines run along their common side from (-0.5, 0) to (0, 0) in opposite directions. From
// (0, 0) on they part: the lower goes to (0.5, 0), the upper to (0.5, width), which leaves an open
// wedge of area 0.5 * 0.5 * width, or 2.5e-5 for `kNarrow`.
Tag MakeVCutSheet(double width) {
  return MakeFlatSheet({{{0, 0}, {-0.5, 0}, {-0.5, -1}, {0.5, -1}, {0.5, 0}},
                        {{0.5, 1}, {-0.5, 1}, {-0.5, 0}, {0, 0}, {0.5, width}}});
}

TEST(RemoveSmallEntity, RefusesWhatItCannotRead) {
  const Tag cube = MakeBlock(1);
  QK_TOPOL_track_r_t tracking{};
  QMR_BODY_remove_small_entity_r_t results{};
  // Called directly because Remove takes its options by reference and cannot pass null.
  EXPECT_EQ(QMR_BODY_remove_small_entity(cube, nullptr, &tracking, &results), QMR_ERROR_bad_value);
  Options options = GashOptions();
  options.o_t_version = 6;
  EXPECT_EQ(Remove(cube, options).first, QMR_ERROR_bad_value);
  EXPECT_EQ(Remove(FacesOf(cube)[0], GashOptions()).first, QMR_ERROR_wrong_entity);
  // Fresh options, so that the release number is the one thing wrong in the next call.
  options = GashOptions();
  options.qmr_version = 1;
  EXPECT_THAT(Remove(cube, options).first,
              AnyOf(QMR_ERROR_invalid_version, QMR_ERROR_unsupported_version));
}

TEST(RemoveSmallEntity, ReportsNothingOfABodyWithoutSmallFeatures) {
  const Tag cube = MakeBlock(1);
  const auto [code, entries] = Remove(cube, GashOptions());
  EXPECT_EQ(code, QMR_ERROR_no_errors);
  EXPECT_THAT(entries, IsEmpty());
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
}

TEST(RemoveSmallEntity, ClosesAGashIntoOneEdge) {
  const Tag sheet = MakeVCutSheet(kNarrow);
  const double area = AreaOf(sheet);
  const auto [code, entries] = Remove(sheet, GashOptions());
  ASSERT_EQ(code, QMR_ERROR_no_errors);
  ASSERT_THAT(entries, ElementsAre(Field(&Entry::type, QMR_small_entity_gash)));
  EXPECT_EQ(entries[0].status, QMR_small_entity_removed);
  // How many topologies a closed gash lists is left open; there must be at least one.
  EXPECT_GT(entries[0].topols, 0u);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  // The wedge has an area of 2.5e-5, so this bound holds whichever side is moved to close it, but
  // not if a larger part of a face were lost.
  EXPECT_NEAR(AreaOf(sheet), area, 1e-4);
}

TEST(RemoveSmallEntity, TakesTheCallersGashesAndPassesOverThoseWithoutASide) {
  const Tag sheet = MakeVCutSheet(kNarrow);
  Options options = GashOptions();
  // A count without an array holds no gashes.
  options.n_gashes = 2;
  // The sheet does have a gash within the bound, so an empty result shows that a count given by
  // the caller takes the place of the search. The search below then still finds the gash.
  EXPECT_THAT(Remove(sheet, options).second, IsEmpty());

  auto find = QMR_BODY_find_gashes_o_default();
  find.gash_width_bound = kTolerance;
  int n = 0;
  QMR_BODY_gashes_r_t* found = nullptr;
  ASSERT_EQ(QMR_BODY_find_gashes(sheet, &find, &n, &found), QMR_ERROR_no_errors);
  ASSERT_EQ(n, 1);
  // Both copies point to the arrays of found[0]. They own nothing, so only found[0] is released at
  // the end, and not before the removal has read the arrays.
  QMR_BODY_gashes_r_t given[2] = {found[0], found[0]};
  // Changes the count in the copy alone; found[0] keeps its own for the release. Two gashes go in
  // and one entry comes out, so the one without a side is not even reported as a failure.
  given[1].n_edges_on_outward_side = 0;
  options.n_gashes = 2;
  options.gashes = given;
  EXPECT_THAT(Remove(sheet, options).second,
              ElementsAre(Field(&Entry::status, QMR_small_entity_removed)));
  QMR_BODY_gashes_r_f(&found[0]);
  // The release above frees what the record points to; the array of records is a block of its own.
  // The other searches hand back their records in the same two layers.
  QK_MEMORY_free(found);
}

// A unit cube rounded at x = y = 1 with a radius of 0.3, with a disc `kNarrow` across imprinted in
// the middle of the round and a piece `kNarrow` long cut off the end of the round's lower arc.
struct RoundWithFeatures {
  Tag block = MakeFilletedBlock(1, kRound);
  // The disc stays null if the imprint makes no face small enough, which the test asserts before
  // it relies on the tag.
  Tag disc = QK_ENTITY_null, piece = QK_ENTITY_null;
  static constexpr double kRound = 0.3;

  RoundWithFeatures() {
    // The axis of the round stands at x = y = c = 0.7, and d is 0.3 * 0.7071 = 0.2121, so (c + d,
    // c + d) = (0.9121, 0.9121) is the middle of the quarter circle.
    const double c = 1 - kRound, d = kRound * std::sqrt(0.5);
    const Tag round = FaceAt(block, {c + d, c + d, 0.5});
    // The circle's axis points along the normal of the round, so the circle lies in the tangent
    // plane. With a radius of 5e-5 on a round of 0.3 it strays from the cylinder by at most 5e-5
    // squared / 0.6, about 4e-9.
    const Tag circle = MakeCircle(
        {{c + d, c + d, 0.5}, {std::sqrt(0.5), std::sqrt(0.5), 0}, {0, 0, 1}}, kNarrow / 2);
    int n_edges = 0, n_faces = 0;
    Tag *edges = nullptr, *faces = nullptr;
    EXPECT_OK(QK_FACE_imprint_curve(round, circle, QK_INTERVAL_t{0, 2 * M_PI}, &n_edges, &edges,
                                    &n_faces, &faces));
    // The disc has an area of pi / 4 * 1e-8 = 7.9e-9, just under the limit of 1e-8, while the rest
    // of the round has about 0.47. The limit must stay above pi / 4 of the width squared.
    for (Tag face : std::span(faces, n_faces))
      if (AreaOf(face) < kNarrow * kNarrow) disc = face;
    QK_MEMORY_free(edges);
    QK_MEMORY_free(faces);
    // Arc length over radius: 1e-4 / 0.3 = 3.3e-4 radians, measured from the end of the arc at (1,
    // 0.7, 0).
    const double angle = kNarrow / kRound;
    const Tag arc = EdgeNear(block, {c + d, c + d, 0});
    const QK_VECTOR_t cut{c + kRound * std::cos(angle), c + kRound * std::sin(angle), 0};
    Tag vertex = QK_ENTITY_null, rest = QK_ENTITY_null;
    EXPECT_OK(QK_EDGE_imprint_point(arc, MakePoint(cut), &vertex, &rest));
    // The split leaves one part under the old tag and one under the new. Comparing lengths picks
    // the piece without counting on which is which; the other part is about 0.47 long.
    piece = LengthOf(arc) < LengthOf(rest) ? arc : rest;
  }
};

TEST(RemoveSmallEntity, FindsAndRemovesTinyFeaturesOfACurvedFace) {
  RoundWithFeatures model;
  ASSERT_NE(model.disc, QK_ENTITY_null);
  ASSERT_NEAR(LengthOf(model.piece), kNarrow, 1e-9);
  // Taken after the imprints, which split faces and edges but leave the volume alone, so it serves
  // as the measure for the removal.
  const double volume = VolumeOf(model.block);

  auto face_options = QMR_BODY_find_small_faces_o_default();
  face_options.face_size = kTolerance;
  int n = 0;
  Tag* faces = nullptr;
  double* sizes = nullptr;
  ASSERT_EQ(QMR_BODY_find_small_faces(model.block, &face_options, &n, &faces, &sizes),
            QMR_ERROR_no_errors);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(faces[0], model.disc);
  // The size reported is the area of the disc, 7.85e-9, to within 1e-11.
  EXPECT_NEAR(sizes[0], M_PI * kNarrow * kNarrow / 4, 1e-3 * kNarrow * kNarrow);
  QK_MEMORY_free(faces);
  QK_MEMORY_free(sizes);

  auto edge_options = QMR_BODY_find_small_edges_o_default();
  edge_options.tolerance = kTolerance;
  QMR_BODY_edge_chain_r_t* chains = nullptr;
  ASSERT_EQ(QMR_BODY_find_small_edges(model.block, &edge_options, &n, &chains),
            QMR_ERROR_no_errors);
  ASSERT_EQ(n, 1);
  ASSERT_EQ(chains[0].n_edges, 1);
  // The chain must name the short piece itself, not the rest of the arc that it was cut from.
  EXPECT_EQ(chains[0].edges[0], model.piece);
  EXPECT_NEAR(chains[0].length[0], kNarrow, 1e-9);
  QMR_BODY_edge_chain_r_f(&chains[0]);
  QK_MEMORY_free(chains);

  Options options = QMR_BODY_remove_small_entity_o_default();
  options.min_length = options.face_size = options.sliver_tolerance = options.spike_tolerance =
      kTolerance;
  const auto [code, entries] = Remove(model.block, options);
  ASSERT_EQ(code, QMR_ERROR_no_errors);
  // The order in which the two features are reported is not part of the check.
  EXPECT_THAT(entries, UnorderedElementsAre(
                           Entry{QMR_small_entity_edge_chain, 1, QMR_small_entity_removed},
                           Entry{QMR_small_entity_small_face, 1, QMR_small_entity_removed}));
  EXPECT_FALSE(IsAlive(model.disc));
  EXPECT_FALSE(IsAlive(model.piece));
  // A block built afresh without the features gives the counts to reach, so a leftover vertex from
  // the imprints would show here.
  EXPECT_EQ(CountsOf(model.block), CountsOf(MakeFilletedBlock(1, RoundWithFeatures::kRound)));
  EXPECT_THAT(FaultsOf(model.block), IsEmpty());
  EXPECT_NEAR(VolumeOf(model.block) / volume, 1, 1e-4);
}

TEST(RemoveSmallEntity, ReleasingNoResultsChangesNothing) {
  QMR_BODY_remove_small_entity_r_t results{};
  EXPECT_OK(QMR_BODY_remove_small_entity_r_f(&results));
}

}  // namespace
}  // namespace support

namespace support {
namespace {

// Gives back the code alone and drops the results without releasing them, so it suits calls that
// are meant to be refused, as those below are.
int FindSmallEnts(const std::vector<Tag>& topols, const QMR_TOPOL_find_small_ents_o_t* options) {
  QMR_TOPOL_find_small_ents_r_t results{};
  return QMR_TOPOL_find_small_ents(static_cast<int>(topols.size()), topols.data(), options,
                                   &results);
}

TEST(TopolFindSmallEnts, RefusesBadTopologiesAndOptions) {
  const Tag cube = MakeBlock(1), other = MakeBlock(1, {3, 0, 0});
  auto options = QMR_TOPOL_find_small_ents_o_default();
  EXPECT_EQ(FindSmallEnts({}, &options), QMR_ERROR_bad_value);
  // The topologies must belong to one body: two faces of different blocks are refused, and so is a
  // body together with a face of another.
  EXPECT_EQ(FindSmallEnts({FacesOf(cube)[0], FacesOf(other)[0]}, &options), QMR_ERROR_wrong_entity);
  EXPECT_EQ(FindSmallEnts({cube, FacesOf(other)[0]}, &options), QMR_ERROR_wrong_entity);
  options.qmr_version = 250000;
  EXPECT_EQ(FindSmallEnts({cube}, &options), QMR_ERROR_bad_value);
  // Starts again from the defaults, or the bad release number set above would hide what the
  // options version does.
  options = QMR_TOPOL_find_small_ents_o_default();
  options.o_t_version = 3;
  EXPECT_EQ(FindSmallEnts({cube}, &options), QMR_ERROR_bad_value);
}

// The four thin sides of a plate are its slivers. Taken as whole faces each comes alone; searched
// by their narrow features each comes with its ends and its two long sides, an edge each. Either
// way the plate is left as it was.
TEST(TopolFindSmallEnts, ReportSliverFacesEitherWay) {
  // The sides are 1e-4 high, a tenth of the tolerance, and the two large faces are 0.01 across,
  // ten times the tolerance, so exactly four faces qualify.
  const Tag plate = MakeBlock(0.01, 0.01, kNarrow);
  const std::string before = TextOf(plate);
  const struct {
    QMR_find_small_method_t method;
    std::vector<int> list_lengths;
  } kCases[] = {{QMR_find_small_method_whole_faces, {}},
                {QMR_TOPOL_find_small_ents_o_default().method, {1, 1, 1, 1}}};
  for (const auto& [method, list_lengths] : kCases) {
    SCOPED_TRACE(method);
    auto options = QMR_TOPOL_find_small_ents_o_default();
    options.tolerance = kTolerance;
    // With small faces left out, each feature reported has to be a sliver, as the loop below
    // expects.
    options.identify_small_faces = QMR_find_small_face_no;
    options.method = method;
    QMR_TOPOL_find_small_ents_r_t results{};
    ASSERT_EQ(QMR_TOPOL_find_small_ents(1, &plate, &options, &results), QMR_ERROR_no_errors);
    std::set<Tag> slivers;
    for (const QMR_small_feature_r_t& feature :
         std::span(results.small_features, results.n_faults)) {
      EXPECT_EQ(feature.feature_type, QMR_small_entity_sliver_face);
      EXPECT_NEAR(feature.scale, kNarrow, kNarrow / 100);
      EXPECT_THAT(std::span(feature.n_sub_topol_array, feature.n_sub_topol_arrays),
                  ElementsAreArray(list_lengths));
      // A set, so a face reported twice counts once, and the size of 4 below means four different
      // faces.
      slivers.insert(feature.topol);
    }
    EXPECT_OK(QMR_TOPOL_find_small_ents_r_f(&results));
    EXPECT_THAT(slivers, SizeIs(4));
  }
  EXPECT_EQ(TextOf(plate), before);
}

TEST(TopolFindSmallEnts, ReleasingNoResultsChangesNothing) {
  QMR_TOPOL_find_small_ents_r_t results{};
  EXPECT_OK(QMR_TOPOL_find_small_ents_r_f(&results));
  EXPECT_EQ(results.small_features, nullptr);
}

// A list that the kernel did not hand out cannot be freed; the release says so, though the array
// of features after it is freed.
TEST(TopolFindSmallEnts, ReleaseReportsABlockThatCannotBeFreed) {
  QK_TOPOL_t foreign = 0;
  void* block = nullptr;
  // The array of features comes from the kernel's allocator so that the release can free it. That
  // leaves the list at `foreign`, a local variable, as the one block it must report.
  ASSERT_OK(QK_MEMORY_alloc(sizeof(QMR_small_feature_r_t), &block));
  auto* feature = static_cast<QMR_small_feature_r_t*>(block);
  *feature = {};
  feature->n_sub_topol_arrays = 1;
  feature->sub_topol_storage = &foreign;
  QMR_TOPOL_find_small_ents_r_t results{};
  results.n_faults = 1;
  results.small_features = feature;
  EXPECT_NE(QMR_TOPOL_find_small_ents_r_f(&results), QMR_ERROR_no_errors);
  // The record is cleared in spite of the error, so a second release would find nothing left in it
  // to free.
  EXPECT_EQ(results.n_faults, 0);
  EXPECT_EQ(results.small_features, nullptr);
}

}  // namespace
}  // namespace support

namespace support {
namespace {

// A file that cannot be opened gives an empty string, and the searches for text in it then fail.
std::string ReadFile(const std::string& name) {
  std::ifstream file(name);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SmallFeatureJournal, RecordsTheFindsAndTheRemoval) {
  // The process id keeps test processes that run at the same time from writing to one file.
  const std::string name =
      testing::TempDir() + "small_features " + std::to_string(getpid()) + ".xml";
  const Tag sheet = MakeVCutSheet(kNarrow);
  const auto start = QMR_DEBUG_report_start_o_default();
  ASSERT_EQ(QMR_DEBUG_report_start(name.c_str(), &start), QMR_ERROR_no_errors);
  auto find = QMR_BODY_find_gashes_o_default();
  find.gash_width_bound = kTolerance;
  int n = 0;
  QMR_BODY_gashes_r_t* gashes = nullptr;
  EXPECT_EQ(QMR_BODY_find_gashes(sheet, &find, &n, &gashes), QMR_ERROR_no_errors);
  for (int i = 0; i < n; ++i) QMR_BODY_gashes_r_f(&gashes[i]);
  QK_MEMORY_free(gashes);
  EXPECT_EQ(Remove(sheet, GashOptions()).first, QMR_ERROR_no_errors);
  const auto stop = QMR_DEBUG_report_stop_o_default();
  ASSERT_EQ(QMR_DEBUG_report_stop(&stop), QMR_ERROR_no_errors);
  // Read only after the report has been stopped, so that the calls made in between can be looked
  // for in the finished file.
  const std::string report = ReadFile(name);
  EXPECT_THAT(report, HasSubstr("QMR_BODY_find_gashes"));
  EXPECT_THAT(report, HasSubstr("returned_gashes"));
  EXPECT_THAT(report, HasSubstr("QMR_BODY_remove_small_entity"));
}

}  // namespace
}  // namespace support

namespace support {
namespace {

// Sheets on the unit sphere, drawn in longitude and latitude (counter-clockwise seen from outside)
// and bounded by arcs of circles: great circles for sides through a common point, parallels and
// meridians for the rest.
struct SphereSheet {
  BodyBuilder builder;
  Tag sphere = 0;
  // Positions by vertex number. Arc looks them up with the numbers that the builder returns, so
  // vertices have to be added through Vertex and not straight to the builder, or the two fall out
  // of step.
  std::vector<QK_VECTOR_t> at;

  SphereSheet() {
    const QK_SPHERE_sf_t form{FrameAt({0, 0, 0}), 1};
    EXPECT_OK(QK_SPHERE_create(&form, &sphere));
  }
  // Angles are in radians, with longitude 0 and latitude 0 at (1, 0, 0), the point where the
  // needle and the cut have their tips.
  static QK_VECTOR_t Point(double longitude, double latitude) {
    return {std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude),
            std::sin(latitude)};
  }
  int Vertex(const QK_VECTOR_t& position) {
    at.push_back(position);
    return builder.AddVertex(position);
  }
  // The shorter arc from `start` to `end` about `centre`.
  void Arc(int start, int end, const QK_VECTOR_t& centre) {
    // The cross product of the two arms gives the axis about which the way from start to end is
    // less than half a turn: arms along x and y give the axis z. Arms that are equal or opposite
    // give a zero axis and a division by zero, so the ends must not lie in line with the centre.
    const QK_VECTOR_t s{at[start].x - centre.x, at[start].y - centre.y, at[start].z - centre.z};
    const QK_VECTOR_t e{at[end].x - centre.x, at[end].y - centre.y, at[end].z - centre.z};
    QK_VECTOR_t axis{s.y * e.z - s.z * e.y, s.z * e.x - s.x * e.z, s.x * e.y - s.y * e.x};
    const double n = std::hypot(axis.x, axis.y, axis.z), r = std::hypot(s.x, s.y, s.z);
    axis = {axis.x / n, axis.y / n, axis.z / n};
    // The radius is taken from the start alone, so the end must be as far from the centre. The
    // circle's reference direction points at the start, where its parameter is therefore 0.
    builder.AddEdge(start, end, MakeCircle({centre, axis, {s.x / r, s.y / r, s.z / r}}, r));
  }
  // Along the parallel through both ends.
  void Parallel(int start, int end) { Arc(start, end, {0, 0, at[start].z}); }
  // Centred on the sphere, so the ends may have different latitudes, while Parallel takes its
  // height from the start and needs both ends at the same one.
  void Great(int start, int end) { Arc(start, end, {0, 0, 0}); }
  // Called once the arcs between the corners exist. Corners run counter-clockwise seen from
  // outside, to agree with the sphere's outward normal.
  void Face(const std::vector<int>& corners) {
    builder.AddFace(sphere, true, {builder.Through(corners)});
  }
};

// A spherical square below the equator with a needle 0.3 long rising out of its top side to the
// point (1, 0, 0), `kNarrow` wide at its mouth.
Tag MakeSphericalNeedleSheet() {
  SphereSheet s;
  // Each side of the needle lies in a plane through the x axis, tilted by this angle from y = 0.
  // At z = -sin(0.3) = -0.2955 the tilt of 1.69e-4 gives y = 5e-5, half of `kNarrow`, on either
  // side.
  const double top = -0.3, tilt = std::atan(kNarrow / 2 / std::sin(-top));
  // x follows from x² + y² + z² = 1, about 0.9553, which puts both corners of the mouth on the
  // sphere at the height of the parallel that joins them to c and d.
  const double y = std::sin(-top) * std::tan(tilt),
               x = std::sqrt(1 - y * y - std::pow(std::sin(top), 2));
  const int a = s.Vertex(s.Point(-0.5, -0.9)), b = s.Vertex(s.Point(0.5, -0.9)),
            c = s.Vertex(s.Point(0.5, top)), right = s.Vertex({x, y, std::sin(top)}),
            tip = s.Vertex({1, 0, 0}), left = s.Vertex({x, -y, std::sin(top)}),
            d = s.Vertex(s.Point(-0.5, top));
  s.Parallel(a, b);
  s.Great(b, c);
  s.Parallel(c, right);
  s.Great(right, tip);
  s.Great(tip, left);
  s.Parallel(left, d);
  s.Great(d, a);
  s.Face({a, b, c, right, tip, left, d});
  return s.builder.Build(false);
}

// Two faces of a spherical sheet either side of the equator, with a V cut 0.5 long between them
// that opens from (1, 0, 0) to `kNarrow` wide.
Tag MakeSphericalVCutSheet() {
  SphereSheet s;
  // c lies on the equator and e at latitude `kNarrow` on the same meridian, so the mouth is 1e-4
  // wide. Both sides of the cut are great circles from the tip, which meet there and drift apart.
  const int a = s.Vertex(s.Point(-0.5, -0.5)), b = s.Vertex(s.Point(0.5, -0.5)),
            c = s.Vertex(s.Point(0.5, 0)), tip = s.Vertex({1, 0, 0}),
            d = s.Vertex(s.Point(-0.5, 0)), e = s.Vertex(s.Point(0.5, kNarrow)),
            f = s.Vertex(s.Point(0.5, 0.5)), g = s.Vertex(s.Point(-0.5, 0.5));
  s.Parallel(a, b);
  s.Great(b, c);
  s.Great(c, tip);
  // The one edge that both faces use: the lower runs from tip to d, the upper from d to tip. The
  // arcs to c and to e stay separate and are the open sides of the cut.
  s.Great(tip, d);
  s.Great(d, a);
  s.Great(tip, e);
  s.Great(e, f);
  s.Parallel(f, g);
  s.Great(g, d);
  s.Face({a, b, c, tip, d});
  s.Face({f, g, d, tip, e});
  return s.builder.Build(false);
}

Options SpikeOptions() {
  Options options = GashOptions();
  options.remove_gashes = QK_LOGICAL_false;
  options.remove_spikes = QK_LOGICAL_true;
  options.spike_tolerance = kTolerance;
  return options;
}

// Removes what the options ask for, and expects a sound sheet of about the same area.
std::vector<Entry> RemoveLeavingASoundSheet(Tag sheet, const Options& options) {
  const double area = AreaOf(sheet);
  const auto [code, entries] = Remove(sheet, options);
  EXPECT_EQ(code, QMR_ERROR_no_errors);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  // The needle covers about 0.5 * 0.3 * 1e-4 = 1.5e-5 and the cut 2.5e-5, so filling or cutting
  // away either stays within the bound.
  EXPECT_NEAR(AreaOf(sheet), area, 1e-4);
  return entries;
}

TEST(RemoveSmallEntity, FindsAndRemovesASpikeOfASphericalFace) {
  const Tag sheet = MakeSphericalNeedleSheet();
  // Makes sure that the hand-built sheet is valid to begin with, so that a fault found later comes
  // from the removal.
  ASSERT_THAT(FaultsOf(sheet), IsEmpty());
  auto find = QMR_BODY_find_spikes_o_default();
  find.tolerance = kTolerance;
  int n = 0;
  QMR_BODY_spikes_r_t* spikes = nullptr;
  ASSERT_EQ(QMR_BODY_find_spikes(sheet, &find, &n, &spikes), QMR_ERROR_no_errors);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(spikes[0].n_edges, 2);
  EXPECT_NEAR(spikes[0].width, kNarrow, kNarrow / 10);
  QMR_BODY_spikes_r_f(&spikes[0]);
  QK_MEMORY_free(spikes);

  // The two topologies are the two sides of the needle, the same number as the search gave.
  EXPECT_THAT(RemoveLeavingASoundSheet(sheet, SpikeOptions()),
              ElementsAre(Entry{QMR_small_entity_spike, 2, QMR_small_entity_removed}));
  EXPECT_EQ(CountsOf(sheet)[0], 1u);
}

TEST(RemoveSmallEntity, FindsAndClosesAGashOfASphericalSheet) {
  const Tag sheet = MakeSphericalVCutSheet();
  ASSERT_THAT(FaultsOf(sheet), IsEmpty());
  auto find = QMR_BODY_find_gashes_o_default();
  find.gash_width_bound = kTolerance;
  int n = 0;
  QMR_BODY_gashes_r_t* gashes = nullptr;
  ASSERT_EQ(QMR_BODY_find_gashes(sheet, &find, &n, &gashes), QMR_ERROR_no_errors);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(gashes[0].n_edges_on_inward_side, 1);
  EXPECT_EQ(gashes[0].n_edges_on_outward_side, 1);
  EXPECT_NEAR(gashes[0].width, kNarrow, kNarrow / 10);
  QMR_BODY_gashes_r_f(&gashes[0]);
  QK_MEMORY_free(gashes);

  EXPECT_THAT(RemoveLeavingASoundSheet(sheet, GashOptions()),
              ElementsAre(AllOf(Field(&Entry::type, QMR_small_entity_gash),
                                Field(&Entry::status, QMR_small_entity_removed))));
}

// The search for narrow necks imprints vertices where the two loops of a face come close; where no
// feature is found there, they are taken out again, and a sheet without features is left as it was.
TEST(RemoveSmallEntity, LeavesTheSheetsOfARealPartNoWorse) {
  SKIP_UNLESS_MODELS("faces/transistor.qx");
  const std::vector<QK_BODY_t> sheets = ReceiveBodies("faces/transistor.qx");
  // The default minimum length serves as the bound for the other passes too, so all of them look
  // for features of one scale.
  Options options = QMR_BODY_remove_small_entity_o_default();
  options.face_size = options.sliver_tolerance = options.spike_tolerance =
      options.gash_width_bound = options.min_length;
  options.remove_gashes = QK_LOGICAL_true;
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::vector<int> faults = FaultsOf(sheets[i]);
    const std::string text = TextOf(sheets[i]);
    const auto [code, entries] = Remove(sheets[i], options);
    EXPECT_EQ(code, 0) << "sheet " << i;
    // The sheets may arrive with faults, so the check is that there are no more of them, not that
    // there are none.
    EXPECT_LE(FaultsOf(sheets[i]).size(), faults.size()) << "sheet " << i;
    // Only a sheet with nothing reported must keep its exact text; where entries exist, even ones
    // not removed, the text is not compared.
    if (entries.empty()) {
      EXPECT_EQ(TextOf(sheets[i]), text) << "sheet " << i;
    }
  }
}

// At a tolerance this coarse, some removals leave faults on faces far from their own, as faces that
// now clash. Each of those is undone alone and reported as not removed; the others stand, and the
// part has no more faults of any state than it had.
TEST(RemoveSmallEntity, UndoesEachRemovalThatHarmsThePartAndKeepsTheRest) {
  const std::string model = "kicad/solids/USB_Micro-B_Molex_47346-0001.qx";
  SKIP_UNLESS_MODELS(model);
  const QK_BODY_t body = ReceiveModel(model);
  Options options = QMR_BODY_remove_small_entity_o_default();
  options.min_length = options.face_size = options.sliver_tolerance = options.spike_tolerance =
      options.gash_width_bound = 1e-4;
  options.remove_gashes = QK_LOGICAL_true;
  std::map<int, int> before, after;
  for (int state : FaultsOf(body)) ++before[state];

  const auto [code, entries] = Remove(body, options);
  ASSERT_EQ(code, 0);
  for (int state : FaultsOf(body)) ++after[state];
  // Compared state by state, so that fewer faults of one kind cannot make up for more of another.
  // A state that was absent before reads as 0 from the map, so a new kind of fault fails.
  for (const auto& [state, count] : after) EXPECT_LE(count, before[state]) << "state " << state;
  const auto removed = std::ranges::count(entries, QMR_small_entity_removed, &Entry::status);
  EXPECT_GT(removed, 0);
  // At least one removal must stand and at least one must not; if all of them succeeded, the part
  // would no longer exercise the undoing.
  EXPECT_LT(removed, std::ssize(entries));
}

}  // namespace
}  // namespace support
