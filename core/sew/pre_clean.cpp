// Cleaning each sheet before it is sewn.
#include <algorithm>
#include <map>

#include "core/clean/sheet/clean_sheet_operation.h"
#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/general.h"
#include "core/kernel/vertex.h"
#include "core/sew/sheet_sewer.h"
#include "qk/thread.h"

namespace qmr {
namespace {

// The cleaning tolerance rises with the sewing tolerance, ever more slowly: by these slopes up to
// these sewing tolerances, and not at all beyond the last.
struct CleanToleranceSlope {
  double up_to;
  double slope;
};
inline constexpr double kLeastCleanTolerance = 1e-7;
inline constexpr CleanToleranceSlope kCleanToleranceSlopes[] = {
    {1e-5, 0.25}, {1e-3, 0.1}, {0.1, 0.01}, {100, 0.001}};
// Before 15.1.0, a fixed share of the sewing tolerance.
inline constexpr double kOldCleanToleranceShare = 0.04;

bool CleansPiecewise(int version) { return VersionAtLeast(version, Release(15, 1)); }

// What cleaning a sheet would change: its numbers of faces, edges and vertices, where its
// vertices lie and how precise its edges and vertices are.
struct SheetPrint {
  size_t faces = 0, edges = 0, vertices = 0;
  std::vector<Vector3> positions;
  std::vector<double> precisions;

  bool operator==(const SheetPrint&) const = default;
};

SheetPrint PrintOf(Tag body) {
  SheetPrint print;
  std::vector<Tag> faces, edges, vertices;
  ToQKApi::Body::AskFaces(body, faces);
  ToQKApi::Body::AskEdges(body, edges);
  ToQKApi::Body::AskVertices(body, vertices);
  print.faces = faces.size();
  print.edges = edges.size();
  print.vertices = vertices.size();
  ToQKApi::Vertex::AskPositions(vertices, print.positions);
  for (const Tag vertex : vertices) {
    double precision = 0;
    ToQKApi::Vertex::AskPrecision(vertex, precision);
    print.precisions.push_back(precision);
  }
  for (const Tag edge : edges) {
    double precision = 0;
    ToQKApi::Edge::AskPrecision(edge, precision);
    print.precisions.push_back(precision);
  }
  return print;
}

VertexBalls BallsOf(Tag body) {
  VertexBalls balls;
  std::vector<Tag> vertices;
  ToQKApi::Body::AskVertices(body, vertices);
  for (const Tag vertex : vertices) {
    VertexBall ball;
    if (ToQKApi::Vertex::AskPositionAndPrecision(vertex, ball.centre, ball.radius) == 0)
      balls.emplace(vertex, ball);
  }
  return balls;
}

size_t CountFaults(Tag body) {
  std::vector<CheckRecord> faults;
  return ToQKApi::Body::Check(body, faults) == 0 ? faults.size() : 0;
}

// Gives each vertex whose ball as it came holds the one that cleaning gave it that ball back,
// unless the sheet then has more checker faults than cleaning left. Whether any changed.
bool RestoreBalls(Tag body, const VertexBalls& received) {
  ScopedMark mark;
  const size_t faults = CountFaults(body);
  bool restored = false;
  for (const auto& [vertex, now] : BallsOf(body)) {
    const auto before = received.find(vertex);
    if (before == received.end()) continue;
    const VertexBall& old = before->second;
    const bool changed = now.radius != old.radius || !(now.centre == old.centre);
    if (!changed || VectorDistance(now.centre, old.centre) + now.radius > old.radius) continue;
    restored |= ToQKApi::Vertex::SetPrecision(vertex, old.centre, old.radius) == 0;
  }
  return restored && mark.KeepIf(CountFaults(body) <= faults);
}

}  // namespace

double SheetCleanTolerance(double tolerance, int version) {
  if (!CleansPiecewise(version)) return kOldCleanToleranceShare * tolerance;
  double clean_tolerance = kLeastCleanTolerance;
  double from = kLeastCleanTolerance;
  for (const auto [up_to, slope] : kCleanToleranceSlopes) {
    if (tolerance > from) clean_tolerance += (std::min(tolerance, up_to) - from) * slope;
    from = up_to;
  }
  return clean_tolerance;
}

QMR_BODY_clean_sheet_o_t MakeCleanSheetOptions(double clean_tolerance, double angular_tolerance,
                                               QK_PMARK_t mark, int version) {
  QMR_BODY_clean_sheet_o_t o = QMR_BODY_clean_sheet_o_default();
  o.o_t_version = 12;
  o.qmr_version = kLatestVersion;
  o.remove_small_edges = QK_LOGICAL_true;
  o.min_length = clean_tolerance;
  o.remove_self_intersections = QK_LOGICAL_true;
  o.self_int_repair = QMR_BODY_clean_self_int_basic;
  o.remove_spikes = QK_LOGICAL_true;
  o.spike_tolerance = clean_tolerance;
  o.tolerance = clean_tolerance;
  o.use_repair_tolerance = CleansPiecewise(version) ? QK_LOGICAL_true : QK_LOGICAL_false;
  o.repair_tolerance = CleansPiecewise(version) ? 2 * clean_tolerance : 1e-6;
  o.remove_discontinuity = QK_LOGICAL_true;
  o.suppress_surf_modification = QK_LOGICAL_false;
  o.preserve_nominal_geom = QK_LOGICAL_false;
  o.angular_tolerance = angular_tolerance;
  o.simplify = QK_LOGICAL_false;
  o.simplify_geometry_options = nullptr;
  o.clean_to_blends = QMR_BODY_clean_to_blends_no;
  o.clean_nmnl_geom = QMR_BODY_clean_nmnl_geom_no;
  o.clean_copy = QMR_ENTITY_copy_input_no;
  o.tracking_type = QMR_clean_tracking_no;
  o.clean_report = QMR_clean_report_no;
  o.shared_pmark = mark;
  return o;
}

bool SheetSewer::IsDiscardableBody(Tag body) const {
  if (!VersionAtLeast(version_, Release(28, 0))) return false;
  bool empty = false;
  return ToQKApi::Body::IsType5608(body, empty) == 0 && empty;
}

int SheetSewer::CleanSheets(std::span<const Tag> work, std::vector<Tag>& bodies) {
  QIM_RollbackHandler& handler = CurrentRollbackHandler();
  origins_.clear();
  received_.clear();
  pristine_.clear();
  for (size_t index = 0; index < work.size(); ++index) {
    const Tag body = work[index];
    const size_t listed = bodies.size();
    // A copy of the sheet as it came, kept only if cleaning changes it.
    const SheetPrint before = PrintOf(body);
    VertexBalls received = BallsOf(body);
    Tag pristine = kNullTag;
    if (ToQKApi::CopyEntity(body, pristine) != 0) pristine = kNullTag;
    QK_PMARK_t mark = kNoMark;
    handler.MakeRollbackMark(mark, /*keep=*/false);
    bool cleaned = false;
    try {
      const QMR_BODY_clean_sheet_o_t options = MakeCleanSheetOptions(
          SheetCleanTolerance(tolerance_, version_), angular_tolerance_, mark, version_);
      QIM_BodyCleanSheet cleaning(/*nested=*/true);
      cleaning.SetArguments(body, &options);  // A refusal fails the execution too.
      const int code = cleaning.Execute();
      if (code == QK_ERROR_run_time && VersionAtLeast(version_, Release(31, 0))) {
        handler.RollbackToMark(mark);
        if (pristine != kNullTag) ToQKApi::DeleteEntity(pristine);
        throw CQDErrorException(code, QMR_ERROR_serious);
      }
      cleaned = code == QMR_ERROR_no_errors;
      if (!cleaned) {
        bodies.push_back(body);
      } else if (IsDiscardableBody(cleaning.WorkBody())) {
        ToQKApi::DeleteEntity(cleaning.WorkBody());
      } else {
        bodies.push_back(cleaning.WorkBody());
      }
    } catch (const CQDErrorException&) {
      throw;
    } catch (...) {
      RethrowIfJumpOrClientException();
      // What broke off the cleaning is no reason to lose the sheet: it is sewn as it was. So it is
      // put back to its mark below, like a sheet whose cleaning failed, and the mark is given up,
      // which would otherwise stay open for the rest of the run.
      QK_THREAD_tidy();
      bodies.push_back(body);
    }
    if (!cleaned) handler.RollbackToMark(mark);
    handler.ReleaseRollbackMarks(mark, /*clear_exclusion=*/false);
    if (bodies.size() > listed) {
      origins_.push_back(index);
      received_.push_back(cleaned ? std::move(received) : VertexBalls{});
    }
    if (pristine == kNullTag) continue;
    // A sheet that cleaning emptied has changed too.
    if (cleaned && (bodies.size() == listed || !(PrintOf(bodies.back()) == before))) {
      pristine_[index] = pristine;
    } else {
      ToQKApi::DeleteEntity(pristine);
    }
  }
  return QMR_ERROR_no_errors;
}

bool SheetSewer::RestoreReceivedBalls(std::span<const Tag> bodies) {
  bool restored = false;
  for (size_t i = 0; i < bodies.size() && i < received_.size(); ++i)
    restored |= RestoreBalls(bodies[i], received_[i]);
  return restored;
}

}  // namespace qmr
