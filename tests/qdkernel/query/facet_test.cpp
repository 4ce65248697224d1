/*
 * Checks facets as returned data and as mesh surfaces put in place of a body's geometry. The first
 * tests go through MeasureFacets for sizes and areas, and the next read the tables of points,
 * statuses, entities and parameters directly. The mesh tests convert bodies in place:
 * ExpectToBecomeAClosedMesh takes area, volume and counts beforehand, converts, and compares, with
 * CountOpenSides looking for cracks. Other tests check that a mark brings the old geometry back
 * and that a refused conversion changes nothing.
 */
#include <map>

#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/query/containment.h"
#include "qk/entity.h"
#include "qk/measures.h"
#include "qk/partition.h"
#include "tests/qdkernel/query/facet_support.h"
#include "tests/qdkernel/query/sheets.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"

namespace qk {
namespace {

using support::FacesOf;

TEST(Facets, GrowInNumberAsTheSquareOfTheirWidthFalls) {
  for (const Tag body : {support::MakeDrilledBlock(1, 0.2), support::MakeTorus(1, 0.3)}) {
    const auto facet = [&](double width) {
      const FacetMeasures found = MeasureFacets({body}, {.max_width = {QK_LOGICAL_true, width}});
      EXPECT_LE(found.longest_side, width * (1 + 1e-9));
      return found.triangles;
    };
    // Half the width needs about four times the triangles. The factor 1.0 keeps the division from
    // being one of integers.
    EXPECT_NEAR(1.0 * facet(0.04) / facet(0.08), 4, 1);
  }
}

TEST(Facets, CopeWithABoundaryThatCrossesItself) {
  // Two sides cross at a height of about 3.09, leaving some 6.15 below and a small triangle of
  // 0.45 above that runs the other way round. The margin of 1 admits the result whether the small
  // piece is added, left out or subtracted.
  const Face bow_tie =
      MakeFace(std::make_shared<Plane>(Frame{}),
               {Polygon({{0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {1.5, 4, 0}, {2.5, 4, 0}, {1.9, 3, 0}})});
  EXPECT_NEAR(MeasureFacets({bow_tie.tag()}, 1e-3).area, 6.5, 1);
}

TEST(FacetPoints, TellBoundaryPointsAndTipsApart) {
  const Face cone(FacesOf(support::MakeCone(0, 1, 0.5))[0]);
  const Tag tag = cone.tag();
  QK_TOPOL_facet_2_o_t options = QK_TOPOL_facet_2_o_default();
  options.limits.max_width = {QK_LOGICAL_true, 0.3};
  options.degenerate = QK_facet_degenerate_report;
  options.want_entities = options.want_params = QK_LOGICAL_true;
  QK_TOPOL_facet_2_r_t result{};
  ASSERT_OK(QK_TOPOL_facet_2(1, &tag, nullptr, &options, &result));
  // Points and statuses come in any case, and the two options wanted add entities and parameters,
  // in that order.
  ASSERT_EQ(result.n_tables, 4);
  const QK_facet_table_t &points = result.tables[0], &statuses = result.tables[1];
  // Maps a point's index to the edge or vertex it lies on. Points missing from it are expected on
  // the face itself.
  std::map<int, Tag> on;
  for (int i = 0; i < result.tables[2].length; ++i) {
    on[result.tables[2].data.entities[i].point] = result.tables[2].data.entities[i].topol;
  }
  for (int i = 0; i < points.length; ++i) {
    const Vec3 point = ToVec(points.data.points[i]);
    EXPECT_EQ(LocateOnFace(cone, point).tag(), on.contains(i) ? on[i] : tag);
    EXPECT_LT(
        Distance(cone.surface().value().Position(FromApi(result.tables[3].data.params[i])), point),
        1e-12);
  }
  ASSERT_EQ(statuses.length, 1);
  // The one status reported is for the tip of the cone, which lies at the origin.
  EXPECT_LT(Norm(ToVec(points.data.points[statuses.data.statuses[0].point])), 1e-12);
  QK_TOPOL_facet_2_r_f(&result);

  support::StripGeometry(tag);
  // Without geometry the call still succeeds; the failure shows in the status and in the lack of
  // points.
  ASSERT_OK(QK_TOPOL_facet_2(1, &tag, nullptr, &options, &result));
  EXPECT_EQ(result.tables[0].length, 0);
  EXPECT_EQ(result.tables[1].data.statuses[0].status, QK_facet_status_failed);
  QK_TOPOL_facet_2_r_f(&result);
}

TEST(FacetPoints, GiveUpAFaceThatNeedsTooManyWithoutAnError) {
  const Tag face = FacesOf(support::MakeRectangle(1, 1))[0];
  QK_TOPOL_facet_2_o_t options = QK_TOPOL_facet_2_o_default();
  // On a unit square this width would take about 1e8 squares, beyond what the call will make.
  options.limits.max_width = {QK_LOGICAL_true, 1e-4};
  QK_TOPOL_facet_2_r_t result{};
  ASSERT_OK(QK_TOPOL_facet_2(1, &face, nullptr, &options, &result));
  ASSERT_EQ(result.n_tables, 2);
  EXPECT_EQ(result.tables[0].length, 0);
  ASSERT_EQ(result.tables[1].length, 1);
  EXPECT_EQ(result.tables[1].data.statuses[0].status, QK_facet_status_failed);
  QK_TOPOL_facet_2_r_f(&result);
}

// The sides of facets that no other facet of the body has the other way round.
int CountOpenSides(Body body) {
  using Place = std::array<double, 3>;
  // Keyed by exact coordinates, so ends that differ in the last bit count as a crack. A side adds
  // one for its own direction and takes one from the reverse, so a matched pair comes to zero. An
  // unmatched side leaves +1 one way and -1 the other, and counting the positive ones finds it
  // once.
  std::map<std::pair<Place, Place>, int> excess;
  for (const Face face : body.faces()) {
    const Mesh& mesh = *face.surface().value().As<Mesh>();
    for (int fin = 0; fin < mesh.fin_count(); ++fin) {
      const Vec3 a = mesh.vertices()[mesh.Tail(fin)], b = mesh.vertices()[mesh.Head(fin)];
      ++excess[{{a.x, a.y, a.z}, {b.x, b.y, b.z}}];
      --excess[{{b.x, b.y, b.z}, {a.x, a.y, a.z}}];
    }
  }
  return static_cast<int>(
      std::ranges::count_if(excess, [](const auto& side) { return side.second > 0; }));
}

void ExpectToBecomeAClosedMesh(Tag body) {
  const double area = support::AreaOf(body), volume = support::VolumeOf(body);
  // Scales with the body: for a surface area of 6 it is about 2.4e-4.
  const double tolerance = 1e-4 * std::sqrt(area);
  const support::Counts counts = support::CountsOf(body);
  int changed = 0, category = 0;
  ASSERT_OK(
      QK_TOPOL_make_facet_topol(1, &body, tolerance, nullptr, nullptr, nullptr, &changed, nullptr));
  ASSERT_OK(QK_TOPOL_categorise_geom(body, nullptr, &category, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(category, QK_geom_category_facet);
  EXPECT_EQ(support::CountsOf(body), counts);
  EXPECT_EQ(CountOpenSides(Body(body)), 0);
  // Moving the whole skin by the tolerance changes the volume by about area * tolerance, which is
  // the margin allowed.
  EXPECT_NEAR(support::VolumeOf(body), volume, area * tolerance);
}

TEST(MeshFaces, ArePrimitivesWithoutCracks) {
  for (const Tag body : {support::MakeDrilledBlock(1, 0.2), support::MakeCone(0, 1, 0.5),
                         support::MakeSphere(1), support::MakeTorus(1, 0.3)}) {
    ExpectToBecomeAClosedMesh(body);
  }
}

TEST(MeshFaces, AreRealPartsWithoutCracks) {
  for (const std::string& model : support::ModelsIn("solids")) {
    SCOPED_TRACE(model);
    ExpectToBecomeAClosedMesh(support::ReceiveModel(model));
  }
}

// The category of a body is kept from one question to the next, so it must follow each change.
TEST(MeshFaces, ChangeTheCategoryOfTheirBodyAndGoBackWithAMark) {
  const Tag body = support::MakeDrilledBlock(1, 0.2);
  const auto category = [&] {
    int found = 0;
    EXPECT_OK(QK_TOPOL_categorise_geom(body, nullptr, &found, nullptr, nullptr, nullptr, nullptr));
    return found;
  };
  // This first question also gets an answer stored before the change, which the later ones must
  // not repeat.
  ASSERT_EQ(category(), QK_geom_category_classic);
  const QK_PMARK_t mark =
      support::Ask(QK_PARTITION_make_pmark, support::Ask(QK_ENTITY_ask_partition, body));
  int changed = 0;
  ASSERT_OK(
      QK_TOPOL_make_facet_topol(1, &body, 1e-3, nullptr, nullptr, nullptr, &changed, nullptr));
  EXPECT_EQ(category(), QK_geom_category_facet);
  ASSERT_OK(QK_PMARK_goto(mark));
  EXPECT_EQ(category(), QK_geom_category_classic);
}

TEST(MeshFaces, AreRefusedBesideFacesThatStayOrdinary) {
  const Tag block = support::MakeBlock(1);
  const std::string before = support::TextOf(block);
  int changed = 0;
  // Passes one face of the block, so the other five would keep their ordinary surfaces.
  EXPECT_EQ(QK_TOPOL_make_facet_topol(1, FacesOf(block).data(), 1e-3, nullptr, nullptr, nullptr,
                                      &changed, nullptr),
            QK_ERROR_unsupported);
  EXPECT_EQ(support::TextOf(block), before);
}

}  // namespace
}  // namespace qk
