#include "core/clean/edgefix/remove_edge_errors.h"

#include <algorithm>

#include "core/algo/edge/edge_repair.h"
#include "core/algo/edge/shrink_precision.h"
#include "core/algo/query/edge_queries.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/face_surface.h"
#include "core/algo/vertex/end_points.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/curve.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/resolution.h"
#include "core/qd/qd_edge.h"
#include "qk/classes.h"
#include "qk/errors.h"

namespace qmr {
namespace {

// A state whose first fault comes back after a round is fixed no more; these relax the check
// instead, so that the next round looks past the fault.
bool RelaxesGeometryAndContinuity(int state) {
  return state == QK_check_not_smooth ||
         (state >= QK_check_tangent_break && state <= QK_check_kink_at_point);
}

bool KeepsCheckOptions(int state) {
  return state == QK_check_self_intersecting || state == QK_check_degenerate ||
         state == QK_check_bad_geometry;
}

// The smallest precision that the exact edge between a mesh face and an ordinary one may have.
inline constexpr double kMeshEdgePrecision = 5e-8;

// Whether the first fault of this round is the first of the last round that fixed faults. Two
// self-intersections or degeneracies count as one when they lie within the tolerance.
bool IsRepeat(const CheckRecord& now, const CheckRecord& before, double tolerance) {
  if (now.state != before.state || now.entity_1 != before.entity_1 ||
      now.entity_2 != before.entity_2)
    return false;
  if (now.state != QK_check_self_intersecting && now.state != QK_check_degenerate) return true;
  return VectorDistance(now.position, before.position) - tolerance < kLinearResolution;
}

double WorkingTolerance(const QMR_BODY_clean_o_t& options) {
  return options.use_repair_tolerance ? options.repair_tolerance : options.tolerance;
}

}  // namespace

RemoveEdgeErrors::RemoveEdgeErrors(Tag edge, const QMR_BODY_clean_o_t* options, int version,
                                   std::vector<QKTrackResult>* tracks)
    : tolerance_(WorkingTolerance(*options)),
      edge_(edge),
      options_(options),
      version_(version),
      tracks_(tracks) {}

bool RemoveEdgeErrors::VersionFrom(int major, int minor, int build) const {
  return VersionAtLeast(version_, Release(major, minor, build));
}

void RemoveEdgeErrors::InitCheckOptions() {
  check_options_ = QK_EDGE_check_o_default();
  SetVersionedEdgeCheckOptions(check_options_);
  // The geometry has been checked before the edges are, so a verdict on unchanged geometry stands.
  check_options_.geom = QK_check_geom_lazy;
  check_options_.nominal = QK_check_nominal_yes;
}

void RemoveEdgeErrors::CollectFaults() {
  std::vector<CheckRecord> found;
  const int code = ToQKApi::Edge::CheckWithOptions(edge_, check_options_, found);
  faults_.insert(faults_.end(), found.begin(), found.end());
  if (code != 0) faults_.clear();
}

void RemoveEdgeErrors::Run() {
  InitCheckOptions();
  bool go_on = true;
  std::vector<CheckRecord> unfixed;

  for (int round = 0; round < max_rounds_ && go_on; ++round) {
    // A repair of the last round may have merged the edge away, and nothing is left to check.
    if (!edgefix::IsAlive(edge_)) break;
    CollectFaults();
    if (faults_.empty()) break;

    if (round > 0 && !previous_faults_.empty() &&
        IsRepeat(faults_.front(), previous_faults_.front(), options_->tolerance)) {
      // The repair of the first fault brought it back: hand it on, and look past it if its state
      // allows. Nothing more is fixed, so every later round is a repeat as well.
      const CheckRecord& repeated = faults_.front();
      report_faults_.push_back(repeated);
      if (RelaxesGeometryAndContinuity(repeated.state)) {
        check_options_.geom = QK_check_geom_no;
        check_options_.continuity = QK_check_continuity_no;
      } else if (KeepsCheckOptions(repeated.state)) {
        check_options_.geom = QK_check_geom_no;
      } else {
        go_on = false;
      }
      continue;
    }

    for (const CheckRecord& fault : faults_) {
      fault_ = fault;
      bool fixed = false;
      go_on = FixFault(fixed) && go_on;
      if (!fixed && WantsCleanReport()) unfixed.push_back(fault);
      if (fixed && VersionFrom(34, 0)) {
        ShrinkEdgePrecisionToCurves(edge_, 3.0, 1e-6, /*include_vertices=*/true);
      }
    }

    // The next round looks past what this one could not settle.
    const int first_state = faults_.front().state;
    if (RelaxesGeometryAndContinuity(first_state)) {
      check_options_.geom = QK_check_geom_no;
    } else if (!KeepsCheckOptions(first_state)) {
      check_options_.continuity = QK_check_continuity_no;
      check_options_.geom = QK_check_geom_no;
    }
    previous_faults_ = faults_;
    faults_.clear();
  }

  if (!WantsCleanReport()) return;
  for (const CheckRecord& fault : unfixed) AddCleanReportRecord({true, fault, edge_});
}

bool RemoveEdgeErrors::FixFault(bool& fixed) {
  const Tag entity_1 = fault_.entity_1, entity_2 = fault_.entity_2;
  switch (fault_.state) {
    case QK_check_missing_geometry:
      fixed = FixEdgeVertexFault();
      break;
    case QK_check_self_intersecting:
      fixed = FixSelfIntersection();
      break;
    case QK_check_degenerate:
      fixed = FixDegenerateCurve();
      break;
    case QK_check_bad_geometry:
      fixed = FixCurveFault();
      break;
    case QK_check_outside_size_box:
    case QK_check_failed:
      // Beyond the fixers: the fault is reported, and the run ends after this round.
      report_faults_.push_back(fault_);
      fixed = false;
      return false;
    case QK_check_open_ring:
      fixed = SplitOrRebuildEdge();
      break;
    case QK_check_vertex_off_curve:
      fixed = FixVertexNotOnCurve();
      break;
    case QK_check_edge_reversed: {
      // The curve is put on again the other way round. The attachment takes a curve as running
      // with the edge, so where the edge takes its curve against itself, that curve is the one.
      Tag curve = kNullTag, reversed = kNullTag;
      bool same_sense = true;
      if (ToQKApi::Edge::AskOrientedCurve(entity_1, curve, same_sense) != 0 || !curve) break;
      if (!same_sense) {
        fixed = AttachEdgeCurveUnchecked(entity_1, curve, tolerance_, false) == 0;
      } else if (ToQKApi::Curve::MakeReversed(curve, reversed) == 0 && reversed) {
        fixed = AttachEdgeCurveUnchecked(entity_1, reversed, tolerance_, true) == 0;
        if (!fixed) ToQKApi::Geom::DeleteIfOrphan(reversed);
      }
      break;
    }
    case QK_check_fin_curves_apart:
      fixed = FixFinCurves();
      break;
    case QK_check_vertices_touch:
      fixed = FixVertexSeparation();
      break;
    case QK_check_not_smooth: {
      if (entity_1 == edge_) {
        fixed = FixCurveDiscontinuity();
        break;
      }
      Tag curve = kNullTag;
      if (edgefix::ClassOr(entity_1) != QK_CLASS_fin ||
          ToQKApi::Fin::AskCurve(entity_1, curve) != 0 || !curve)
        break;
      fault_.entity_1 = curve;
      fixed = FixCurveFault();
      if (!fixed && VersionFrom(16, 0) && options_->remove_discontinuity) {
        fault_.entity_1 = entity_1;
        fixed = Succeeded(FixFinCurveDiscontinuity(entity_1, QK_continuity_g1));
      }
      break;
    }
    case QK_check_open_nominal:
    case QK_check_vertex_off_nominal: {
      if (FixEdgePrecision()) {
        fixed = true;
        break;
      }
      if (!RepairEntityGeometry(entity_2, tolerance_, false, true, false)) break;
      double precision = 0, gap = 0;
      if (ToQKApi::Vertex::AskPrecision(entity_2, precision) != 0) break;
      if (!VertexEndPointSpread(entity_2, gap) || gap - precision < kLinearResolution) {
        fixed = true;
        break;
      }
      fixed = ToQKApi::Vertex::SetPrecisionOnly(entity_2, gap) == 0;
      break;
    }
    case QK_check_nominal_apart:
      fixed = FixEdgePrecision();
      break;
    case QK_check_nominal_reversed:
      fixed = ToQKApi::Edge::Reverse(entity_1) == 0;
      break;
    case QK_check_close_knots:
      fixed = FixCloseKnots();
      break;
    case QK_check_tangent_break:
      fixed = FixCurveDiscontinuity();
      break;
    case QK_check_exact_mesh_edge: {
      if (!VersionFrom(33, 1, 1)) break;
      double precision = 0;
      int own = QK_geom_category_none, category = QK_geom_category_none;
      if (ToQKApi::Edge::AskPrecision(entity_1, precision) != 0) break;
      ToQKApi::Topol::CategoriseGeom(entity_1, own, category);
      if (category == QK_geom_category_mixed && precision < kMeshEdgePrecision)
        fixed = ToQKApi::Edge::SetPrecision(entity_1, kMeshEdgePrecision, false) == 0;
      break;
    }
    default:
      break;
  }
  return true;
}

bool RemoveEdgeErrors::RunForReport() {
  QKTrackResult tracking{};
  const int code = ToQKApi::Edge::ProtectedRepairOne(edge_, false, true, tolerance_, tracking);
  if (WantsCleanReport()) CleanReportEntitySet().insert(edge_);
  if (code == 0) {
    if (tracking.n_track_records > 0 && tracks_) {
      tracks_->push_back(tracking);
    } else {
      DropExceptions([&] { QK_TOPOL_track_r_f(&tracking); });
    }
    return true;
  }
  if (!RepairForReport(edge_)) return false;
  return code != QK_ERROR_missing_geometry;
}

bool RemoveEdgeErrors::RepairForReport(Tag edge) {
  Tag curve = kNullTag;
  ToQKApi::Edge::AskCurve(edge, curve);
  if (curve) {
    if (RepairEdgeAndVertices(edge, true, tolerance_) == 0 || options_->preserve_nominal_geom)
      return true;
    if (ToQKApi::Edge::RepairTracked(edge, true, true, tolerance_) != 0)
      return RebuildEdgeCurve(edge, tolerance_, 2);
    std::vector<CheckRecord> faults;
    QD_Edge(edge, tolerance_).Check(faults);
    if (faults.size() == 1 && faults.front().state == QK_check_edge_reversed) {
      Tag now = kNullTag, copy = kNullTag;
      if (ToQKApi::Edge::AskCurve(edge, now) == 0 && now && ToQKApi::CopyEntity(now, copy) == 0 &&
          copy && AttachEdgeCurveUnchecked(edge, copy, tolerance_, true) != 0)
        ToQKApi::Geom::DeleteIfOrphan(copy);
    }
    return true;
  }

  // No curve at all: put each face whose fin has an SP-curve on the surface of that SP-curve, so
  // that the kernel can make the edge of the face's own geometry.
  std::vector<Tag> faces, fins;
  ToQKApi::Edge::AskFaces(edge, faces);
  ToQKApi::Edge::AskFins(edge, fins);
  for (const Tag face : faces) {
    const auto fin = std::ranges::find_if(fins, [&](Tag candidate) {
      Tag fin_face = kNullTag;
      return candidate && ToQKApi::Fin::AskFace(candidate, fin_face) == 0 && fin_face == face;
    });
    if (fin != fins.end()) {
      Tag surf = kNullTag;
      bool sense = true;
      ToQKApi::Fin::AskOrientedSurf(*fin, surf, sense);
      const Tag other = FindOtherSPCurveSurface(face);
      if (surf && other && surf != other) {
        int result = 0;
        ReplaceFaceSurface(face, other, tolerance_, result, sense, {});
      }
    }
    RepairEdgeAndVertices(edge, true, tolerance_);
  }
  return true;
}

}  // namespace qmr
