/*
 * These tests drive the session, the reports and the tracking of derived entities through their
 * public calls. They leave state behind on purpose, in a stopped session, a closed report or a
 * failed call, and then check what the next call still sees. Results handed back are read after
 * their source has changed, which shows that they stand on their own until they are freed.
 */
#include "qdkernel/entry/entry.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/store/report.h"
#include "tests/qdkernel/store/fixtures.h"

namespace support {
namespace {

TEST(Session, StartsAfreshEachTime) {
  EXPECT_EQ(QK_SESSION_start(nullptr), QK_ERROR_already_started);
  // The tag is kept past the stop to show two things later: the block is gone, and a new session
  // gives out higher tags instead of using old ones again.
  const Tag block = MakeBlock(0.01);
  DefineLabel("label", QK_ATTRIB_class_working);
  ASSERT_OK(QK_SESSION_set_close_knots(QK_LOGICAL_true));
  ASSERT_OK(QK_SESSION_stop());
  EXPECT_EQ(Delete(block), QK_ERROR_not_started);

  const QK_SESSION_start_o_t without_rollback{1, QK_LOGICAL_false};
  ASSERT_OK(QK_SESSION_start(&without_rollback));
  QK_LOGICAL_t close_knots = QK_LOGICAL_true;
  QK_PMARK_t mark = 0;
  ASSERT_OK(QK_SESSION_ask_close_knots(&close_knots));
  EXPECT_FALSE(close_knots);
  EXPECT_FALSE(IsAlive(block));
  EXPECT_GT(DefineLabel("label", QK_ATTRIB_class_working), block);
  EXPECT_EQ(QK_PARTITION_make_pmark(CurrentPartition(), &mark), QK_ERROR_rollback_off);
}

TEST(Reports, CopyTheirRecordsAndDropThemOnReopening) {
  QK_REPORT_t report = 0;
  ASSERT_OK(QK_REPORT_find("mine", &report));
  EXPECT_EQ(report, QK_REPORT_null);
  ASSERT_OK(QK_REPORT_create("mine", &report));
  const auto is_open = [&] { return Ask(QK_REPORT_is_open, report); };
  EXPECT_FALSE(is_open());
  // The lists and the record are locals of this lambda, so the report has to copy them deeply; the
  // values are read long after they are gone.
  const auto add = [&](double value) {
    const std::vector<double> values{value};
    const QK_REPORT_reals_t list{values.data(), 1};
    const QK_REPORT_general_t data{.kind = 80002, .n_real_lists = 1, .real_lists = &list};
    const QK_REPORT_record_t record{"caller", QK_REPORT_record_general, &data};
    EXPECT_OK(QK_REPORT_add_records(report, 1, &record));
  };
  add(1);
  EXPECT_TRUE(is_open());
  ASSERT_OK(QK_REPORT_close(report));
  EXPECT_FALSE(is_open());
  // The first record after a close drops what the report held. Of the values 1, 2 and 3 only 2 and
  // 3 remain, so two records are expected and the first holds 2.
  add(2);
  add(3);
  ASSERT_OK(QK_REPORT_set_function(report, "QK_BODY_sew_bodies"));
  EXPECT_EQ(QK_REPORT_set_function(report, nullptr), QK_ERROR_null_argument);

  QK_REPORT_r_t result = Ask(QK_REPORT_ask, report);
  EXPECT_STREQ(result.function, "QK_BODY_sew_bodies");
  // Clearing comes before the reads, so the result must own its strings and records.
  ASSERT_OK(QK_REPORT_clear(report));
  ASSERT_EQ(result.n_records, 2);
  EXPECT_STREQ(result.records[0].function, "caller");
  EXPECT_EQ(static_cast<const QK_REPORT_general_t*>(result.records[0].data)->real_lists->values[0],
            2);
  EXPECT_OK(QK_REPORT_r_f(&result));
}

TEST(Reports, TheRepairReportHoldsWhatTheLastCallSaidEvenIfItFailed) {
  const Tags edges = EdgesOf(MakeBlock(0.01));
  // Both calls fail after reporting a fault. One record about the second edge remains: each call
  // starts the report anew, and a refusal does not take its fault back.
  for (const Tag edge : {edges[0], edges[1]}) {
    qk::Entry("QK_blocked", [&] {
      qk::ReportFault(QK_REPORT_fault_blockers, qk::Entity(edge));
      qk::Refuse(QK_ERROR_blocked_by_short_edges);
    });
  }
  QK_REPORT_t report = QK_REPORT_null;
  ASSERT_OK(QK_REPORT_find(QK_REPORT_repair_name, &report));
  QK_REPORT_r_t result = Ask(QK_REPORT_ask, report);
  ASSERT_EQ(result.n_records, 1);
  EXPECT_EQ(static_cast<const QK_REPORT_fault_t*>(result.records->data)->tag_lists->values[0],
            edges[1]);
  EXPECT_OK(QK_REPORT_r_f(&result));
}

TEST(Tracking, GivesTheClassesOfDeadOriginalsAndOnlyLiveProducts) {
  const qk::Entity dead(MakePoint({})), passing(MakePoint({})), plane(MakePlane(FrameAt({})));
  // This point dies before it is recorded and the other one after, so the class must outlive the
  // entity, and products must be sifted when they are handed back. The created point then has no
  // live product, which leaves one record.
  ASSERT_OK(Delete(dead.tag()));
  qk::Tracking tracking;
  tracking.Derived(dead, {passing, plane});
  tracking.Created(passing);
  ASSERT_OK(Delete(passing.tag()));

  QK_TOPOL_track_r_t result{};
  ASSERT_OK(qk::Entry("QK_tracked", [&] { qk::HandBack(tracking, &result); }));
  ASSERT_EQ(result.n_track_records, 1);
  const QK_TOPOL_track_record_r_t& record = result.track_records[0];
  EXPECT_EQ(record.original_classes[0], QK_CLASS_point);
  EXPECT_EQ(Tags(record.product_topols, record.product_topols + record.n_product_topols),
            Tags{plane.tag()});
  EXPECT_OK(QK_TOPOL_track_r_f(&result));
  // Freeing twice must succeed, so the first call has to leave the result empty.
  EXPECT_OK(QK_TOPOL_track_r_f(&result));
}

}  // namespace
}  // namespace support
