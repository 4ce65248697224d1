/*
 * Tests two stages on the way from kernel check results to the cleaning report: translating one
 * fault, and collecting faults until they are written out. The first three tests call the
 * translation functions directly with hand-made states, parameters and points. The others share a
 * fixture: they fill the pending collection with records, entities or recheck marks, then call
 * Write, which flushes it into the current report and reads the newest record back as pairs of
 * state and tags. The collection is reached through free functions rather than an object, so Write
 * also requires it to be empty afterwards.
 */
#include <gmock/gmock.h>

#include "core/clean/cleaner/clean_report.h"
#include "core/clean/inspect/inspect_fault.h"
#include "core/frame/library_report.h"
#include "qdkernel.h"
#include "qmr/report.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/operation.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using namespace support;
using namespace testing;

TEST(FaultRecords, MapTheEndsOfEachRunOfStates) {
  // Within a run the offset is constant: 22890 gives 50940 and 22898 gives 50948, both 28050
  // higher, while 22907 gives 50955 and so falls outside it. The mapping cannot be inverted, as
  // several states share 51999, and 25760 and 25802 both give 50915.
  for (const auto& [kernel, library] : std::map<int, int>{
           {13807, 51999}, {13832, 50909}, {13833, 50928}, {13841, 50938}, {13842, 50939},
           {13843, 51999}, {16403, 50935}, {16404, 51999}, {16405, 50936}, {16406, 50937},
           {22890, 50940}, {22898, 50948}, {22904, 50954}, {22907, 50955}, {25760, 50915},
           {25763, 51999}, {25771, 51999}, {25802, 50915}, {25930, 50960}, {25936, 50966},
           {25937, 50968}})
    EXPECT_EQ(MapCheckState(kernel), library) << kernel;
}

TEST(FaultRecords, TurnParametersIntoPlaces) {
  const Tag face = FacesOf(MakeCylinder(1, 2)).front(), surf = Ask(QK_FACE_ask_surf, face);
  const Tag line = MakeLine({}, {1, 0, 0});
  const UVBox whole = Ask(QK_SURF_ask_uvbox, surf);
  // Holds only because the cylinder has radius 1; the expected positions depend on it.
  const auto on_surf = [](double u, double v) { return Vector3(std::cos(u), std::sin(u), v); };
  const struct {
    // Parameters mean different things by state. For a crease along u, {1, 2, 3} is u from 1 to 2
    // at v = 3, hence the box {1, 3, 2, 3}; for a kink along v it is v from 1 to 2 at u = 3. The
    // 9s fill slots that must not affect the result.
    CheckRecord record;
    UVBox box;
    Vector3 first, second;
  } cases[] = {
      {{QK_check_close_knots, line, line, {3, 9, 9}}, {3, 0, 3, 0}, {}, {3, 0, 0}},
      {{QK_check_close_knots_u, surf, surf, {1, 9, 9}},
       {1, whole.low.v, 1, whole.high.v},
       {},
       on_surf(1, whole.low.v)},
      {{QK_check_close_knots_v, surf, surf, {1, 9, 9}},
       {whole.low.u, 1, whole.high.u, 1},
       {},
       on_surf(whole.low.u, 1)},
      {{QK_check_crease_along_u, face, 0, {1, 2, 3}}, {1, 3, 2, 3}, on_surf(1, 3), {}},
      {{QK_check_kink_along_v, face, 0, {1, 2, 3}}, {3, 1, 3, 2}, on_surf(3, 1), {}},
      {{QK_check_mesh_defect_at_uv, surf, 0, {1, 2, 9}}, {1, 2, 1, 2}, on_surf(1, 2), {}},
      {{QK_check_missing_vertex, face, 0, {1, 0, 1}}, {0, 1, 0, 1}, {1, 0, 1}, {}},
      {{QK_check_bad_geometry, surf, face, {1, 0, 1}}, {}, {}, {}},
      {{QK_check_faces_clash, 9999, 9998, {1, 2, 3}}, {}, {1, 2, 3}, {1, 2, 3}},
  };
  for (const auto& [record, box, first, second] : cases) {
    SCOPED_TRACE(record.state);
    // Has no initial value, so the conversion itself must write the zero boxes and positions that
    // some cases expect.
    QMR_inspect_fault_t fault;
    EXPECT_OK(ConvertCheckFault(fault, record));
    EXPECT_EQ(UVBox(fault.entity1.param_box), box);
    EXPECT_THAT(fault.entity1.position, IsAt(first));
    EXPECT_THAT(fault.entity2.position, IsAt(second));
  }
}

TEST(FaultRecords, PlaceAPointBesideAnEdge) {
  const ScopedOperation operation;
  const Tag ring = EdgesOf(MakeDisc(1)).front();
  QK_UVBOX_t box{};
  // The point lies 0.001 outside the unit circle, a quarter turn round, so its parameter is still
  // half pi.
  ParameteriseOnEntity(ring, {0, 1.001, 0}, box);
  EXPECT_NEAR(box.u_low, kHalfPi, 1e-7);
}

class CleanReport : public Test {
 protected:
  using Fault = std::pair<QMR_inspect_state_t, Tags>;

  std::vector<Fault> Write() {
    AddBodyFaultRecords();
    EXPECT_THAT(CleanReportList(), IsEmpty());
    EXPECT_THAT(CleanReportEntitySet(), IsEmpty());
    QK_REPORT_r_t report;
    EXPECT_OK(QK_REPORT_ask(CurrentReportHandle(), &report));
    // Earlier writes in the same test leave their records in the report, so only the last one
    // counts.
    const auto& data =
        *static_cast<const QK_REPORT_general_t*>(report.records[report.n_records - 1].data);
    EXPECT_EQ(data.kind, data.n_tag_lists > 0 ? QMR_report_faults : QMR_report_no_faults);
    std::vector<Fault> faults;
    for (int i = 0; i < data.n_tag_lists; ++i) {
      const auto [tags, count] = data.tag_lists[i];
      // Seven reals go with each tag: one tag needs 7, and a fault without tags needs none.
      EXPECT_EQ(data.real_lists[i].count, 7 * count);
      faults.emplace_back(data.int_lists[0].values[i], Tags(tags, tags + count));
    }
    QK_REPORT_r_f(&report);
    return faults;
  }

  // Members are initialised in this order, and the edge and vertex are each taken from the member
  // before.
  const Tag block_ = MakeBlock(1);
  const Tag edge_ = EdgesOf(block_).front();
  const Tag vertex_ = VerticesOf(edge_).front();
  const ScopedOperation operation_;
};

TEST_F(CleanReport, KeepsPlainEntriesOnceEach) {
  EXPECT_THAT(Write(), IsEmpty());
  const CheckRecord reversed{QK_check_edge_reversed, edge_, kNullTag};
  // Nothing damages the block here, so these faults appear as handed in, not as found by a check.
  // The null tags of the second give an entry with an empty tag list.
  AddCleanReportFaults(std::array{reversed, CheckRecord{QK_check_corrupt, kNullTag, kNullTag}},
                       false, kNullTag);
  AddCleanReportRecord({true, reversed, vertex_});
  EXPECT_THAT(Write(), ElementsAre(Fault{QMR_inspect_edge_reversed, {edge_}},
                                   Fault{QMR_inspect_corrupt, {}}));
}

TEST_F(CleanReport, ReplacesStaleEntriesWithThePresentFaults) {
  const Tag dead = MakePoint({}), cured = EdgesOf(block_).back();
  ASSERT_OK(QK_ENTITY_delete(1, &dead));
  FlipCurveSense(edge_);
  // The deleted point makes this record stale; the edge is reported with the fault it has now, its
  // flipped curve, and not with the recorded state.
  AddCleanReportRecord({false, {QK_check_vertex_off_curve, edge_, dead}});
  AddCleanReportRecord({true, {QK_check_edge_reversed, cured, kNullTag}});
  AddCleanReportRecord({true, {QK_check_missing_geometry, cured, kNullTag}});
  AddCleanReportRecord({true, {QK_check_vertices_touch, dead, kNullTag}, vertex_});
  EXPECT_THAT(Write(), ElementsAre(Fault{QMR_inspect_edge_reversed, {edge_}}));
}

TEST_F(CleanReport, NamesTheFinsOfAnEdgeThatStillLacksGeometry) {
  const Tag fin = FinsOf(edge_).back();
  int n_new_edges;
  ASSERT_OK(QK_EDGE_set_precision(edge_, 1e-5, &n_new_edges, nullptr));
  StripGeometry(fin);
  // The record names only the edge, but the stripped fin gets an entry of its own, ahead of the
  // edge's.
  AddCleanReportRecord({true, {QK_check_missing_geometry, edge_, kNullTag}});
  EXPECT_THAT(Write(), ElementsAre(Fault{QMR_inspect_missing_geometry, {fin}},
                                   Fault{QMR_inspect_missing_geometry, {edge_}}));
}

TEST_F(CleanReport, ChecksARebuiltFaceInPlaceOfItsRelatives) {
  const Tag face = FacesOf(edge_).front();
  AddCleanReportRecord({false, {QK_check_vertex_off_face, FacesOf(edge_).back(), vertex_}});
  AddCleanReportRecord({false, {QK_check_degenerate, Ask(QK_EDGE_ask_curve, edge_), kNullTag}});
  AddCleanReportEntities(std::array{edge_});
  MarkEntityForRecheck(face);
  PurgeRelativesFromCleanReport();
  EXPECT_THAT(CleanReportEntitySet(), ElementsAre(face));
  // Flipped only after the purge, so the fault must be found by a check during Write.
  FlipFaceSense(face);
  EXPECT_THAT(Write(), ElementsAre(Pair(_, ElementsAre(face))));
}

}  // namespace
}  // namespace qmr
