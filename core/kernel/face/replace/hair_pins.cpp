// Fins that touch where they leave a vertex in almost the same direction.
#include <algorithm>

#include "core/algo/vertex/common_vertex.h"
#include "core/clean/repairbody/repair_body.h"
#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"

namespace qmr::ToQKApi::Face {
namespace {

constexpr double kHairPinAngle = 0.087266462599716;  // Five degrees.

// The edges of two fins in the order of their loop; null unless one fin follows the other.
int AskConsecutiveEdges(Tag fin_a, Tag fin_b, Tag& earlier, Tag& later) {
  // Null outputs come with a code of none when the fins do not follow each other, so callers must
  // test the edges and not just the code.
  earlier = later = kNullTag;
  Tag neighbour;
  // The swap makes fin_a the earlier one on both paths. In a loop of just two fins each both
  // precedes and follows the other, and this first test then puts fin_b first.
  if (Fin::AskPreviousInLoop(fin_a, neighbour) == QK_ERROR_none && neighbour == fin_b) {
    std::swap(fin_a, fin_b);
  } else if (int code = Fin::AskNextInLoop(fin_a, neighbour); code || neighbour != fin_b) {
    return code;
  }
  if (int code = Fin::AskEdge(fin_a, earlier)) return code;
  return Fin::AskEdge(fin_b, later);
}

int RepairHairPin(const CheckRecord& fault, Tag edge_1, Tag edge_2) {
  double precision_1, precision_2, vertex_precision;
  Tag vertex;
  if (int code = Edge::AskPrecision(edge_1, precision_1)) return code;
  if (int code = Edge::AskPrecision(edge_2, precision_2)) return code;
  if (int code = AskCommonVertex(edge_1, edge_2, vertex)) return code;
  if (int code = Vertex::AskPrecision(vertex, vertex_precision)) return code;
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  // The tolerance must cover both edges together, or the vertex if that is looser. Precisions
  // 0.001 and 0.002 with a vertex of 0.0025 give 0.003.
  options.tolerance = std::max(precision_1 + precision_2, vertex_precision);
  return QD_RepairBody(BehaviourVersion(), fault, options).RepairIntersectedFault();
}

}  // namespace

// Hair pins are repaired one by one, and a fresh check of the face then decides whether that
// worked. The results of the single repairs are not used.
int RepairIntersectingFins(Tag face, bool& repaired) {
  repaired = false;
  std::vector<CheckRecord> faults;
  int code = CheckFaults18321(face, faults);
  bool met_hair_pin = false;
  for (const CheckRecord& fault : faults) {
    if (fault.state != QK_check_fins_touch) continue;
    Tag earlier, later;
    code = AskConsecutiveEdges(fault.entity_1, fault.entity_2, earlier, later);
    if (earlier == kNullTag || later == kNullTag) continue;
    // The angle starts below the limit, so a pair whose angle is not filled in is treated as a
    // hair pin.
    double angle = 0;
    code = EdgeAngleAtCommonVertex(earlier, later, angle);
    if (angle >= kHairPinAngle) continue;
    met_hair_pin = true;
    RepairHairPin(fault, earlier, later);
  }
  // Without a hair pin nothing was changed, so the second check is spared. The code returned is
  // that of the last call made.
  if (!met_hair_pin) return code;

  QKFaceCheckOptions options = DefaultCheckOptions();
  options.geom = QK_check_geom_lazy;
  code = CheckWithOptions(face, options, faults);
  // Any remaining fault counts, not just touching fins, so a face with another defect is not
  // reported as repaired.
  repaired = faults.empty();
  return code;
}

}  // namespace qmr::ToQKApi::Face
