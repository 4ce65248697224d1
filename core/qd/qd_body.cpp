/*
 * Classifies a body, lists its faults and collapses its short edges into vertices. The list
 * methods gather into a local vector and then append, so what the caller's list already holds
 * stays. The repair measures edges one by one and passes the short ones on, with a switch that
 * depends on the version given at construction.
 */
#include "core/qd/qd_body.h"

#include <algorithm>
#include <iterator>

#include "core/algo/vertex/collapse.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/qd/curve/qd_curve.h"

namespace qmr {
namespace {

using namespace ToQKApi;

QD_Body::Kind KindOf(Tag body) {
  int type;
  Body::AskType(body, type);
  switch (type) {
    case QK_BODY_type_solid:
      return QD_Body::Kind::kSolid;
    case QK_BODY_type_sheet:
      return QD_Body::Kind::kSheet;
    case QK_BODY_type_wire:
      return QD_Body::Kind::kWire;
    case QK_BODY_type_acorn:
      return QD_Body::Kind::kMinimum;
    default:
      return QD_Body::Kind::kOther;
  }
}

bool IsShorterThan(Tag edge, double bound) {
  Tag curve;
  Interval interval;
  // An edge that cannot be asked counts as not short, and so is left alone.
  if (Edge::AskCurveAndInterval(edge, curve, interval)) return false;
  const double length = ArcLength(curve, interval);
  // With a bound of 0.01, a length of 0.004 passes, but one that falls short of the bound by no
  // more than the resolution does not.
  return length >= kLinearResolution && bound - length > kLinearResolution;
}

}  // namespace

QD_Body::QD_Body(Tag body, int version) : QD_Topol(body), kind_(KindOf(body)), version_(version) {}

void QD_Body::Check(std::vector<CheckRecord>& faults) const {
  faults.clear();
  Body::Check(working_tag_, faults);
}

void QD_Body::CheckToList(std::list<CheckRecord>& faults) const {
  std::vector<CheckRecord> found;
  Check(found);
  faults.insert(faults.end(), found.begin(), found.end());
}

void QD_Body::CheckAltToList(std::list<CheckRecord>& faults) const {
  std::vector<CheckRecord> found;
  Body::FaultsOfCheck32(working_tag_, found);
  std::ranges::copy_if(found, std::back_inserter(faults),
                       [](const CheckRecord& fault) { return fault.state == QK_check_bad_loops; });
}

bool QD_Body::RepairShortEdgeVertices(double length_bound, double merge_tolerance) {
  const bool test_twin_samples = VersionAtLeast(version_, Release(16, 0));
  std::vector<Tag> edges;
  // The list is taken once, before any collapse, while each length is measured only when its
  // edge's turn comes.
  Body::AskEdges(working_tag_, edges);
  for (const Tag edge : edges) {
    if (IsShorterThan(edge, length_bound))
      CollapseShortEdgeIntoVertex(kKeepEndVertex, edge, merge_tolerance, test_twin_samples);
  }
  return true;
}

}  // namespace qmr
