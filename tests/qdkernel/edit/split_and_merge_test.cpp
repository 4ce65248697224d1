// Imprinting points, and deleting what is redundant.

#include <numbers>

#include "qk/attachment.h"
#include "qk/curve_forms.h"
#include "qk/entity.h"
#include "qk/euler.h"
#include "qk/mesh.h"
#include "qk/precision.h"
#include "qk/topology.h"
#include "qk/topology_edit.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/linkage.h"
#include "tests/support/models.h"

namespace support {
namespace {

using std::numbers::pi;
using testing::ElementsAre;
using testing::IsEmpty;

// Imprints a point on an edge as it is constructed and keeps the answer, so a refusal can be
// tested in one expression and a success can be used by name.
struct Split {
  QK_ERROR_code_t code;
  Tag vertex = 0;
  // Stays 0 if the call makes no new edge, as with the first vertex on a ring.
  Tag edge = 0;

  Split(Tag old_edge, const QK_VECTOR_t& position) {
    code = QK_EDGE_imprint_point(old_edge, MakePoint(position), &vertex, &edge);
  }
};

void MakeTolerant(Tag edge) {
  int count = 0;
  EXPECT_OK(QK_EDGE_set_precision_2(edge, 1e-5, nullptr, &count, nullptr));
}

class Imprint : public testing::TestWithParam<bool> {
 protected:
  Tag Prepared(Tag edge) {
    // A true parameter gives the edge a precision of its own before the test starts; with false it
    // stays exact. The tests expect the same topology either way.
    if (GetParam()) MakeTolerant(edge);
    return edge;
  }
};

TEST_P(Imprint, OldEdgeKeepsTheStartAndTheVertexIsRedundant) {
  const Tag block = MakeBlock(1);
  const Tag edge = Prepared(EdgeNear(block, {0, 0, 0.5}));
  const Tags ends = VerticesOf(edge);
  const std::string before = TextOf(block);
  // The point is 1e-4 off the edge, ten times the 1e-5 of a tolerant edge, so both variants have
  // to refuse it.
  EXPECT_EQ(Split(edge, {1e-4, 0, 0.5}).code, QK_ERROR_not_on_curve);
  // This point is on the edge but only 4e-9 from its start vertex, too near for a second vertex.
  EXPECT_EQ(Split(edge, {0, 0, 4e-9}).code, QK_ERROR_at_vertex);
  EXPECT_EQ(TextOf(block), before);

  const Split split(edge, {0, 0, 0.25});
  ASSERT_OK(split.code);
  // The old edge keeps the first quarter and the new one runs from the new vertex to the old end,
  // so the tag of the old edge stays at the start.
  EXPECT_THAT(VerticesOf(split.edge), ElementsAre(split.vertex, ends[1]));
  EXPECT_NEAR(LengthOf(edge), 0.25, 1e-9);
  EXPECT_EQ(PrecisionOf(split.edge), PrecisionOf(edge));
  EXPECT_THAT(FaultsOf(block), IsEmpty());

  // Passing the vertex alone is enough to join the two edges again. The old edge survives with
  // both of its former ends.
  ASSERT_OK(QK_TOPOL_delete_redundant(split.vertex));
  EXPECT_EQ(VerticesOf(edge), ends);
  EXPECT_NEAR(LengthOf(edge), 1, 1e-9);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

TEST_P(Imprint, RingGainsAVertexThenAnEdgeAndLosesBoth) {
  const Tag cylinder = MakeCylinder(1, 1);
  const Tag ring = Prepared(EdgesOf(cylinder)[0]);
  // The ring has no vertices, so the first point just gives it one where it starts and ends. There
  // is nothing to divide yet, hence no new edge.
  const Split first(ring, {0, 1, 0});
  ASSERT_OK(first.code);
  EXPECT_EQ(first.edge, 0);
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());

  const Split second(ring, {0.6, 0.8, 0});
  ASSERT_OK(second.code);
  // Going from (0, 1) to (0.6, 0.8) turns through an angle of asin(0.6), about 0.64, on a radius
  // of 1. The old edge keeps the rest of the circle, about 5.64.
  EXPECT_NEAR(LengthOf(second.edge), std::asin(0.6), 1e-5);
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());

  ASSERT_OK(QK_TOPOL_delete_redundant(cylinder));
  // Three faces, two rings and no vertices: neither the second edge nor the first vertex may be
  // left over.
  EXPECT_EQ(CountsOf(cylinder), (Counts{3, 2, 0}));
  EXPECT_NEAR(VolumeOf(cylinder), pi, 1e-5);
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());
}

// Runs each test of the fixture twice, with false as Exact and true as Tolerant.
INSTANTIATE_TEST_SUITE_P(, Imprint, testing::Bool(),
                         [](const auto& test) { return test.param ? "Tolerant" : "Exact"; });

TEST(ImprintOnFace, AddsAnIsolatedVertexEvenAtAPole) {
  const Tag sphere = MakeSphere(1);
  const Tag face = FacesOf(sphere)[0];
  Tag vertex = 0;
  EXPECT_EQ(QK_FACE_imprint_point(face, MakePoint({0, 0, 2}), &vertex), QK_ERROR_not_on_surface);
  ASSERT_OK(QK_FACE_imprint_point(face, MakePoint({0, 0, 1}), &vertex));
  // The face of a whole sphere starts without loops, so the vertex's own loop must now be the one
  // loop that the face has.
  EXPECT_EQ(Ask(QK_VERTEX_ask_isolated_loops, vertex), LoopsOf(face));
  EXPECT_THAT(FaultsOf(sphere), IsEmpty());
  ASSERT_OK(QK_TOPOL_delete_redundant(face));
  EXPECT_FALSE(IsAlive(vertex));
}

TEST(ImprintOnCopiedEdge, LeavesTheOriginalAlone) {
  const Tag block = MakeBlock(1);
  // The copied edge has no part in the block, so splitting it must not add to the block's 12 edges
  // and 8 vertices.
  const Split split(Ask(QK_ENTITY_copy, EdgeNear(block, {0, 0, 0.5})), {0, 0, 0.25});
  ASSERT_OK(split.code);
  EXPECT_NEAR(LengthOf(split.edge), 0.75, 1e-9);
  EXPECT_EQ(CountsOf(block), (Counts{6, 12, 8}));
}

TEST(Redundancy, LeavesWhatShapesTheBody) {
  for (const Tag body : {MakeFilletedBlock(4, 1), MakeDrilledBlock(4, 1), MakeCone(0, 1, 0.5)}) {
    // Equal text is a stricter test than equal counts, as it also catches geometry that was
    // replaced.
    const std::string before = TextOf(body);
    ASSERT_OK(QK_TOPOL_delete_redundant(body));
    EXPECT_EQ(TextOf(body), before);
  }
}

TEST(Redundancy, MergesAGridAndTracksAllItsFacesToTheOldest) {
  const Tag sheet = MakeGridSheet(3, 3, 1);
  const Tags faces = FacesOf(sheet);
  // This vertex is in the middle of a straight side, so it would go with the others if it were not
  // protected.
  const Tag spared = VertexNear(sheet, {1, 0, 0});
  QK_TOPOL_delete_redundant_o_t options = QK_TOPOL_delete_redundant_o_default();
  options.n_protected = 1;
  // The options hold just the address, so the tag has to outlive the call.
  options.protected_topols = &spared;
  QK_TOPOL_track_r_t tracking{};
  ASSERT_OK(QK_TOPOL_delete_redundant_2(9, faces.data(), &options, &tracking));

  const std::span records(tracking.track_records, tracking.n_track_records);
  // Finds the first record about faces by the class of its first original; records about edges or
  // vertices may come before it.
  const auto found = std::ranges::find(
      records, QK_CLASS_face, [](const auto& record) { return record.original_classes[0]; });
  ASSERT_NE(found, records.end());
  const QK_TOPOL_track_record_r_t& merged = *found;
  EXPECT_EQ(merged.track, QK_track_merged);
  EXPECT_THAT(Tags(merged.original_topols, merged.original_topols + merged.n_original_topols),
              testing::UnorderedElementsAreArray(faces));
  EXPECT_EQ(merged.product_topols[0], faces[0]);
  // Frees the arrays that the records and the reference above point into, so it has to come after
  // their last use.
  QK_TOPOL_track_r_f(&tracking);
  // The big square has four corners, and the spared vertex cuts one side in two: five edges and
  // five vertices.
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 5, 5}));
  EXPECT_NEAR(AreaOf(sheet), 9, 1e-9);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST(Redundancy, MergesFacesOnCoincidentSurfacesWithTheirFinCurves) {
  const Tag sheet = MakeGridSheet(2, 1, 1);
  const Tags faces = FacesOf(sheet);
  // The same plane from another origin and facing down. Passing false turns the face against its
  // surface, so it still faces up like its neighbour.
  SwapSurface(faces[1], MakePlane({{5, 5, 0}, {0, 0, -1}, {0, 1, 0}}), false);
  // The edge at x = 2 bounds the second face, whose surface goes in the merge, so its fin curves
  // have to be carried over to the surface that stays.
  MakeTolerant(EdgeNear(sheet, {2, 0.5, 0}));
  // Naming one face does not merge it with a neighbour that was not named; naming the edge between
  // them does.
  ASSERT_OK(QK_TOPOL_delete_redundant(faces[0]));
  EXPECT_TRUE(IsAlive(faces[1]));
  ASSERT_OK(QK_TOPOL_delete_redundant(EdgeNear(sheet, {1, 0.5, 0})));
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 4, 4}));
  EXPECT_NEAR(AreaOf(sheet), 2, 1e-9);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST(Redundancy, JoinsMeshesAndPolylinesWithinTheAngle) {
  // The third corner is lifted by 0.2, and lies about 0.707 from the diagonal between the second
  // and fourth. The two facets therefore meet at an angle of atan(0.2 / 0.707), about 0.28.
  std::vector<QK_VECTOR_t> corners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0.2}, {0, 1, 0}};
  BodyBuilder builder;
  for (const QK_VECTOR_t& corner : corners) builder.AddVertex(corner);
  for (const auto& [from, to] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 3}}) {
    std::array ends{corners[from], corners[to]};
    const QK_PLINE_sf_t form{2, ends.data(), false, 0};
    Tag polyline = 0;
    ASSERT_OK(QK_PLINE_create(&form, &polyline));
    builder.AddEdge(from, to, polyline);
  }
  for (const std::vector<int>& facet : {std::vector{0, 1, 3}, std::vector{1, 2, 3}}) {
    const std::array points{corners[facet[0]], corners[facet[1]], corners[facet[2]]};
    const std::array indices{0, 1, 2};
    const QK_MESH_sf_t form{3, points.data(), 1, indices.data()};
    Tag mesh = 0;
    ASSERT_OK(QK_MESH_create(&form, &mesh));
    builder.AddFace(mesh, true, {builder.Through(facet)});
  }
  const Tag sheet = builder.Build(false);
  const double area = AreaOf(sheet);

  QK_TOPOL_delete_redundant_o_t options = QK_TOPOL_delete_redundant_o_default();
  options.have_angle = true;
  // At 0.1 the fold of about 0.28 is too sharp and all stays; at 0.5 the facets merge and the
  // diagonal goes. The corners of the outline turn far more than either angle, so its four edges
  // stay.
  for (const auto& [angle, counts] : {std::pair{0.1, Counts{2, 5, 4}}, {0.5, {1, 4, 4}}}) {
    options.angle = angle;
    ASSERT_OK(QK_TOPOL_delete_redundant_2(1, &sheet, &options, nullptr));
    EXPECT_EQ(CountsOf(sheet), counts);
  }
  // Each facet brought three points and two of them coincide, so the joined mesh has 3 + 3 - 2 =
  // 4.
  EXPECT_EQ(Ask(QK_MESH_ask_n_mvertices, Ask(QK_FACE_ask_surf, FacesOf(sheet)[0])), 4);
  EXPECT_NEAR(AreaOf(sheet), area, 1e-12);

  // Without an angle in the options, polylines join at any bend: the two sides at the origin
  // become one edge of length 1 + 1.
  ASSERT_OK(QK_TOPOL_delete_redundant(VertexNear(sheet, {})));
  EXPECT_NEAR(LengthOf(EdgesOf(sheet)[0]), 2, 1e-12);
  ASSERT_OK(QK_TOPOL_delete_redundant(sheet));
  // The outline closes into a single polyline, a ring without a vertex.
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 1, 0}));
  EXPECT_TRUE(IsLinked(sheet));
}

int DeleteEdges(const Tags& edges) {
  QK_TOPOL_local_r_t result{};
  EXPECT_OK(
      QK_EDGE_delete(static_cast<int>(edges.size()), edges.data(), nullptr, nullptr, &result));
  // The status has to be read before the result is freed.
  const int status = result.status;
  QK_TOPOL_local_r_f(&result);
  return status;
}

TEST(EdgeDeletion, IsAllOrNothing) {
  const Tag sheet = MakeGridSheet(2, 1, 1);
  const Tag inner = EdgeNear(sheet, {1, 0.5, 0});
  const std::string before = TextOf(sheet);
  // The edge at x = 2 is on the outline and has a face on one side only, so it cannot go. The
  // inner edge, which could, must then stay as well.
  EXPECT_EQ(DeleteEdges({inner, EdgeNear(sheet, {2, 0.5, 0})}), QK_local_failed);
  EXPECT_EQ(TextOf(sheet), before);
  EXPECT_EQ(DeleteEdges({inner}), QK_local_ok);
  // One of the seven edges is gone, but its end vertices stay on the outline; deleting edges does
  // not tidy up as deleting what is redundant does.
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 6, 6}));
  EXPECT_NEAR(AreaOf(sheet), 2, 1e-12);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST(EdgeDeletion, LeavesLoopsJoinedThatTouchAtAVertex) {
  const Tag block = MakeBlock(1);
  const Tag face = FacesOf(block)[0];
  const Tags fins = FinsOf(face);
  Tag lobe = 0;
  Tag edge = 0;
  // Cuts the face in two between opposite fins. The next steps draw the ends of the cut together
  // into one vertex, put the lobe's loop back into the face, and join the two loops by a new edge,
  // which is what gets deleted.
  ASSERT_OK(QK_LOOP_euler_make_edge_face(LoopsOf(face)[0], fins[0], fins[2], &lobe, &edge));
  ASSERT_OK(QK_EDGE_euler_merge_vertices(edge, VerticesOf(edge)[1]));
  ASSERT_OK(QK_LOOP_euler_transfer(LoopsOf(lobe)[0], face));
  ASSERT_OK(
      QK_LOOP_euler_delete_make_edge(LoopsOf(face)[0], fins[0], LoopsOf(face)[1], fins[2], &edge));
  EXPECT_EQ(DeleteEdges({edge}), QK_local_ok);
  // A single loop with the four fins it began with, although the two parts touch at one vertex and
  // could also be read as two loops.
  EXPECT_EQ(FinsOf(LoopsOf(face)[0]), fins);
}

TEST(HoleDeletion, CoversAHoleButSparesTheOutline) {
  // The unary plus turns the lambda into a plain function pointer, the form in which the kernel's
  // own functions reach Ask. The face taken is one that the hole passes through.
  const Tag washer = Ask(
      +[](Tag face, Tag* sheet) { return QK_FACE_make_sheet_body(1, &face, sheet); },
      FacesOf(MakeDrilledBlock(4, 1))[5]);
  const Tags loops = LoopsOf(washer);
  // The first loop is the outline, without which the face would have no bound. The second is the
  // hole, and covering it gives the full 4 * 4 = 16.
  EXPECT_EQ(QK_LOOP_delete_from_sheet_body(1, &loops[0]), QK_ERROR_unsuitable_entity);
  ASSERT_OK(QK_LOOP_delete_from_sheet_body(1, &loops[1]));
  EXPECT_NEAR(AreaOf(washer), 16, 1e-9);
  EXPECT_THAT(FaultsOf(washer), IsEmpty());
}

// Every edge is split in the middle, and all that is redundant is then deleted.
TEST(RealModels, KeepTheirShapeThroughSplittingAndMerging) {
  constexpr int kMostFaces = 120;
  SKIP_UNLESS_MODELS_IN("solids");
  for (const std::string& model : ModelsIn("solids")) {
    if (ReferenceOf(model).faces > kMostFaces) continue;
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    // A model may come with faults of its own, so soundness is asked for later just where it was
    // there at the start.
    const bool was_sound = FaultsOf(body).empty();
    const double volume = VolumeOf(body);
    // Listed before any splitting, so each original edge is split once and the new halves are left
    // alone.
    const Tags edges = EdgesOf(body);
    for (const Tag edge : edges) {
      const QK_INTERVAL_t interval = Ask(QK_EDGE_find_interval, edge);
      ASSERT_OK(QK_EDGE_split_at_param(edge, (interval.low + interval.high) / 2, nullptr, nullptr));
    }
    EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * volume);
    if (was_sound) {
      EXPECT_THAT(FaultsOf(body), IsEmpty());
    }

    ASSERT_OK(QK_TOPOL_delete_redundant(body));
    EXPECT_TRUE(IsLinked(body));
    // There may be fewer edges than at first, because edges or vertices that were redundant in the
    // model itself go too.
    EXPECT_LE(EdgesOf(body).size(), edges.size());
    EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * volume);
    if (was_sound) {
      EXPECT_THAT(FaultsOf(body), IsEmpty());
    }
  }
}

}  // namespace
}  // namespace support
