// The surface stage on bodies built for the purpose: which surfaces it takes up, and what the faces
// carry afterwards.
#include <gmock/gmock.h>

#include "core/preprocess/surface/surface_stage.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

using qmr::QIM_PreProcessSurfaces;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

Tag SurfOf(Tag face) { return Ask(QK_FACE_ask_surf, face); }

// Gives one entry for each face, so a surface shared by several faces appears several times.
std::vector<QK_CLASS_t> SurfaceClassesOf(Tag body) {
  std::vector<QK_CLASS_t> classes;
  for (Tag face : FacesOf(body)) classes.push_back(ClassOf(SurfOf(face)));
  return classes;
}

// A sheet folded along u = 0.5 of its B-surface: a roof of two planes.
Tag MakeCreasedSheet() {
  // The three rows follow each other in u at x = 0, 1 and 2, with heights 0, 0.5 and 0. The slope
  // changes from 0.5 to -0.5 at the middle row, which is the crease at u = 0.5, x = 1.
  return SheetOn(MakeSplineSurface(
      {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0.5}, {1, 1, 0.5}}, {{2, 0, 0}, {2, 1, 0}}}));
}

// The nested structures take effect only when a setter links them into the options. The links
// point into the same object, so it must stay in place while a stage uses it, and a copy would
// point back to the first one.
struct StageOptions {
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  QMR_GEOM_convert_to_bspline_o_t conversion = QMR_GEOM_convert_to_bspline_o_default();
  QMR_GEOM_ensure_continuity_o_t continuity = QMR_GEOM_ensure_continuity_o_default();
  QMR_GEOM_rep_constraints_o_t constraints = QMR_GEOM_rep_constraints_o_default();

  // Takes a pointer to a member, so that one function can switch on any of the conversion's flags.
  // Further calls add to the flags already set.
  StageOptions& Convert(QK_LOGICAL_t QMR_GEOM_convert_to_bspline_o_t::*which) {
    conversion.*which = QK_LOGICAL_true;
    options.spline_conversion = &conversion;
    return *this;
  }
  StageOptions& Continuity(int level, bool split_last = false) {
    continuity.level = level;
    continuity.split_last = split_last ? QK_LOGICAL_true : QK_LOGICAL_false;
    options.ensure_continuity = &continuity;
    return *this;
  }
};

TEST(SurfaceStage, DoesNothingWithoutConversionOrStrictContinuity) {
  ScopedOperation operation;
  const Tag block = MakeDrilledBlock(0.02, 0.004);
  const std::string before = TextOf(block);
  StageOptions asked;
  // Continuity is given here, but at a level that demands nothing. The stage has to look at the
  // level and not just at whether the structure is there.
  asked.Continuity(QMR_GEOM_continuity_any);
  QIM_PreProcessSurfaces stage(block, asked.options, qmr::kLatestVersion);
  EXPECT_EQ(stage.Run(), 0);
  EXPECT_THAT(stage.items(), IsEmpty());
  // The whole text of the body is compared, which would show a changed surface that leaves the
  // counts of faces and edges alike.
  EXPECT_EQ(TextOf(block), before);
}

TEST(SurfaceStage, MakesOneItemForEachSurfaceWithAllItsFaces) {
  ScopedOperation operation;
  const Tag cylinder = MakeCylinder(0.01, 0.02);
  // Two faces on the one cylinder.
  const Tag side = FaceAt(cylinder, {0.01, 0, 0.01});
  int n_edges = 0, n_faces = 0;
  QK_EDGE_t* edges = nullptr;
  QK_FACE_t* faces = nullptr;
  // The side is closed, so the first cut only opens it and leaves one face. The second cut divides
  // that face into the two that are counted below.
  for (double u : {1.0, 4.0}) {
    ASSERT_OK(QK_FACE_split_at_param(side, u, QK_direction_u, nullptr, &n_edges, &edges, &n_faces,
                                     &faces));
    // The arrays belong to the caller and are freed in each round, before the next call overwrites
    // the pointers.
    QK_MEMORY_free(edges);
    QK_MEMORY_free(faces);
  }
  StageOptions asked;
  asked.Convert(&QMR_GEOM_convert_to_bspline_o_t::surfs_to_bsurfs);
  QIM_PreProcessSurfaces stage(cylinder, asked.options, qmr::kLatestVersion);
  // Only the analysis is run, as a full run would leave no items to look at.
  ASSERT_EQ(stage.Analyse(), 0);
  // Four faces make three items: one for the plane at each end, and one for the cylinder with both
  // its faces.
  ASSERT_THAT(stage.items(), SizeIs(3));
  int cylinder_faces = 0;
  for (const auto& item : stage.items()) {
    EXPECT_TRUE(item->convert());
    if (item->surf_class() == QK_CLASS_cyl) cylinder_faces = std::ssize(item->faces());
  }
  EXPECT_EQ(cylinder_faces, 2);
}

struct TorusCase {
  double major, minor;
  bool converted;
};

class DegenerateTori : public testing::TestWithParam<TorusCase> {};

// The tube reaches the axis when the minor radius is at least the major one. With 0.025 against
// 0.02 it does, and the torus is converted; with 0.01 it is a plain ring, which this flag leaves
// alone.
TEST_P(DegenerateTori, AreConvertedOnlyWhenTheTubeReachesTheAxis) {
  ScopedOperation operation;
  QK_TORUS_sf_t form{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, GetParam().major, GetParam().minor};
  Tag torus = QK_ENTITY_null;
  ASSERT_OK(QK_TORUS_create(&form, &torus));
  StageOptions asked;
  asked.Convert(&QMR_GEOM_convert_to_bspline_o_t::degenerate_tori_to_bsurf);
  // The torus carries no faces, so the analysis has to decide from the surface alone.
  qmr::QIM_SurfConversion item(torus, asked.options.spline_conversion, nullptr, nullptr, 0.0);
  EXPECT_EQ(item.Analyse(), 0);
  EXPECT_EQ(item.convert(), GetParam().converted);
}

INSTANTIATE_TEST_SUITE_P(SurfaceStage, DegenerateTori,
                         testing::Values(TorusCase{0.02, 0.025, true},
                                         TorusCase{0.02, 0.01, false}));

// Each behaviour version has its own order of passes: one surface at a time (before 26.0.0), whole
// surfaces in clusters (before 30.1.0), or all surfaces in one conversion.
class SurfacePasses : public testing::TestWithParam<int> {};

TEST_P(SurfacePasses, PutEveryFaceOfADrilledBlockOnABSurfaceKeepingItsShape) {
  // The version goes to the operation as well as to the stage, so that both follow the same
  // behaviour.
  ScopedOperation operation(GetParam());
  const Tag block = MakeDrilledBlock(0.02, 0.004);
  const double volume = VolumeOf(block);
  StageOptions asked;
  asked.Convert(&QMR_GEOM_convert_to_bspline_o_t::surfs_to_bsurfs);
  QIM_PreProcessSurfaces stage(block, asked.options, GetParam());
  EXPECT_EQ(stage.Run(), 0);
  // The items are used up by a full run, whichever order of passes it takes.
  EXPECT_THAT(stage.items(), IsEmpty());
  EXPECT_THAT(SurfaceClassesOf(block), Each(QK_CLASS_bsurf));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), volume, 1e-4 * volume);
}

// One version for each order: the latest converts all surfaces together, 16.1 takes one at a time,
// and 30.0 works in clusters.
INSTANTIATE_TEST_SUITE_P(SurfaceStage, SurfacePasses,
                         testing::Values(qmr::kLatestVersion, qmr::Release(16, 1),
                                         qmr::Release(30, 0)));

// More faces than a cluster takes: the one new surface reaches them all, cluster by cluster.
TEST(SurfaceStage, ReplacesTheSurfaceOfManyFacesInClusters) {
  ScopedOperation operation;
  const Tag grid = MakeGridSheet(10, 6, 0.001);
  const Tags faces = FacesOf(grid);
  ASSERT_THAT(faces, SizeIs(60));
  const double area = AreaOf(grid);
  StageOptions asked;
  asked.Convert(&QMR_GEOM_convert_to_bspline_o_t::surfs_to_bsurfs);
  QIM_PreProcessSurfaces stage(grid, asked.options, qmr::kLatestVersion);
  // Analysed separately so that the single item can be seen before the run uses it up. The run
  // that follows on the same stage must still replace the surface.
  ASSERT_EQ(stage.Analyse(), 0);
  ASSERT_THAT(stage.items(), SizeIs(1));
  EXPECT_EQ(stage.Run(), 0);
  EXPECT_THAT(SurfaceClassesOf(grid), Each(QK_CLASS_bsurf));
  std::set<Tag> surfs;
  for (Tag face : FacesOf(grid)) surfs.insert(SurfOf(face));
  // The faces must still share one surface. A new one made for each cluster would pass the check
  // on the classes but fail here.
  EXPECT_THAT(surfs, SizeIs(1));
  EXPECT_THAT(FaultsOf(grid), IsEmpty());
  EXPECT_NEAR(AreaOf(grid), area, 1e-9 * area);
}

// The whole of a creased surface is refitted smooth within the tolerance, which leaves nothing to
// split.
TEST(SurfaceStage, RefitsACreasedFaceSmoothWithinTheTolerance) {
  ScopedOperation operation;
  const Tag sheet = MakeCreasedSheet();
  const double area = AreaOf(sheet);
  // Makes sure that there is a crease to remove, without which the checks after the run would hold
  // for an untouched sheet.
  ASSERT_EQ(CountC2Discontinuities(SurfOf(FacesOf(sheet).front())), 1);
  StageOptions asked;
  // Splitting is allowed here, yet one face must remain, because a refit that succeeds comes
  // first.
  asked.Continuity(QMR_GEOM_continuity_c2, /*split_last=*/true);
  QIM_PreProcessSurfaces stage(sheet, asked.options, qmr::kLatestVersion);
  EXPECT_EQ(stage.Run(), 0);
  const Tags faces = FacesOf(sheet);
  ASSERT_THAT(faces, SizeIs(1));
  EXPECT_EQ(ClassOf(SurfOf(faces.front())), QK_CLASS_bsurf);
  EXPECT_EQ(CountC2Discontinuities(SurfOf(faces.front())), 0);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), area, 1e-6 * area);
}

// Faces clear of the crease get a piece of the surface over their own boxes; the face across it
// is refitted smooth.
TEST(SurfaceStage, GivesFacesClearOfACreaseAPieceEach) {
  ScopedOperation operation;
  const Tag sheet = MakeCreasedSheet();
  const double area = AreaOf(sheet);
  // The cuts lie at x = 0.8 and x = 1.2, on either side of the crease at x = 1. The face to cut is
  // looked up afresh each time, because after the first cut the sheet has two faces and the second
  // cut belongs to the one that reaches x = 1.8.
  for (double u : {0.4, 0.6}) {
    // The face that holds the point above x = 0.2, then the one above x = 1.8.
    const Tag face = FaceAt(sheet, {u < 0.5 ? 0.2 : 1.8, 0.5, 0.1});
    int n_edges = 0, n_faces = 0;
    QK_EDGE_t* edges = nullptr;
    QK_FACE_t* faces = nullptr;
    ASSERT_OK(QK_FACE_split_at_param(face, u, QK_direction_u, nullptr, &n_edges, &edges, &n_faces,
                                     &faces));
    QK_MEMORY_free(edges);
    QK_MEMORY_free(faces);
  }
  ASSERT_THAT(FacesOf(sheet), SizeIs(3));
  StageOptions asked;
  // Splitting as a last step is not asked for, so the three faces made above must be served by new
  // surfaces alone.
  asked.Continuity(QMR_GEOM_continuity_c2);
  QIM_PreProcessSurfaces stage(sheet, asked.options, qmr::kLatestVersion);
  EXPECT_EQ(stage.Run(), 0);
  EXPECT_THAT(stage.items(), IsEmpty());
  std::set<Tag> surfs;
  for (Tag face : FacesOf(sheet)) {
    surfs.insert(SurfOf(face));
    EXPECT_EQ(CountC2Discontinuities(SurfOf(face)), 0);
  }
  // The faces began on one common surface and must end on one each, as a piece over one face's box
  // does not serve the others.
  EXPECT_THAT(surfs, SizeIs(3));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), area, 1e-6 * area);
}

// What is left for the last resort: the face is cut along the crease and each side refitted.
TEST(SurfaceStage, SplitsACreasedFaceIntoTwoSmoothOnes) {
  ScopedOperation operation;
  const Tag sheet = MakeCreasedSheet();
  const double area = AreaOf(sheet);
  StageOptions asked;
  asked.Continuity(QMR_GEOM_continuity_c2, /*split_last=*/true);
  // The item is made directly, without the stage, because a full run would refit this surface
  // whole and never come to the split. It gets no conversion options, so continuity alone gives it
  // work.
  qmr::QIM_SurfConversion item(SurfOf(FacesOf(sheet).front()), nullptr, &asked.continuity, nullptr,
                               0.0);
  ASSERT_EQ(item.Analyse(), 0);
  ASSERT_TRUE(item.discontinuous());
  // The analysis must come first, as it finds the faces and the discontinuities that this step
  // cuts along.
  EXPECT_EQ(item.SplitAtDiscontinuities(), 0);
  const Tags faces = FacesOf(sheet);
  ASSERT_THAT(faces, SizeIs(2));
  for (Tag face : faces) {
    EXPECT_EQ(ClassOf(SurfOf(face)), QK_CLASS_bsurf);
    EXPECT_EQ(CountC2Discontinuities(SurfOf(face)), 0);
  }
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), area, 1e-6 * area);
}

// Before a retry the small features round the faces that refused their surfaces go: those at their
// corners too, though on other faces.
TEST(SurfaceStage, RemovesASmallEdgeAtACornerOfTheFacesToRetry) {
  ScopedOperation operation;
  const Tag block = MakeBlock(0.01);
  // The edge runs up the block at x = 0, y = 0 from z = 0 to 0.01, and a piece 5e-7 long is cut
  // off one end of it.
  const Tag short_edge = CutShortEdge(EdgeNear(block, {0, 0, 0.005}), 5e-7);
  // Which end was cut is read from a vertex of the short edge. A height below 0.005 means the
  // bottom face at z = 0, any other the top face at z = 0.01.
  const double z = PositionOf(VerticesOf(short_edge)[0]).z < 0.005 ? 0 : 0.01;
  // This face meets the short edge only at a corner. The edge itself lies between two side faces,
  // so a search through this face's own edges would miss it.
  const Tag end_face = FaceAt(block, {0.005, 0.005, z});
  ASSERT_EQ(CountsOf(block), (Counts{6, 13, 9}));
  StageOptions asked;
  asked.Convert(&QMR_GEOM_convert_to_bspline_o_t::surfs_to_bsurfs);
  qmr::QIM_SurfConversion item(SurfOf(end_face), asked.options.spline_conversion, nullptr, nullptr,
                               0.0);
  ASSERT_EQ(item.Analyse(), 0);
  // The item knows only the end face, so the short edge has to be reached through the corner.
  ASSERT_THAT(item.faces(), ElementsAre(end_face));
  QIM_PreProcessSurfaces stage(block, asked.options, qmr::kLatestVersion);
  // The limit of 1e-6 is twice the length of the short edge and far below the 0.01 of the others.
  EXPECT_TRUE(stage.RemoveSmallFeatures(1e-6, &item));
  EXPECT_EQ(CountsOf(block), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

}  // namespace
}  // namespace support
