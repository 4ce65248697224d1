// A spun face whose basis curve ends on the axis, while its isolated vertex lies a hair off it:
// the curve is carried on straight to the point where its spin passes through the vertex.
#include "core/algo/replace/face_surface.h"
#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/errors.h"
#include "core/kernel/curve.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/loop.h"
#include "core/kernel/memory.h"
#include "core/kernel/values.h"
#include "core/math/model/bcurves.h"
#include "core/math/model/vertices.h"
#include "qk/curve_forms.h"
#include "qk/derived_geom.h"
#include "qk/range.h"
#include "qk/spline_edit.h"
#include "qk/surf_forms.h"

namespace qmr {

namespace {

// The vertex must lie off the axis, but not so far that the surface would visibly change.
constexpr double kLeastAxisGap = 1e-8;
constexpr double kGreatestAxisGap = 1e-6;
// How near the axis a curve end must come to count as on it.
constexpr double kEndOnAxis = 1e-7;
constexpr double kShortestDirection = 1e-8;
// A tangent nearer the axis than this would give too long a piece.
constexpr double kLeastTangentAcrossAxis = 0.1;

const char* const kTracePrefix = "**RepairIfVextexDisplacedFromSpinAxis failed";
// A failed spin or replacement is marked with one star more.
const char* const kLateTracePrefix = "***RepairIfVextexDisplacedFromSpinAxis failed";

bool Fail(const char* reason, const char* prefix = kTracePrefix) {
  DebugTrace(1, "%s%s", prefix, reason);
  return false;
}

Vector3 UnitOrZero(const Vector3& v) {
  const double length = VectorLength(v);
  return length > kShortestDirection ? v * (1 / length) : Vector3{};
}

// Position and unit tangent; the zero vector for a tangent too short to have a direction.
bool EvalPositionAndUnitTangent(Tag curve, double t, Vector3& position, Vector3& tangent) {
  if (ToQKApi::Curve::EvalWithTangent(curve, t, position, tangent) != 0) return false;
  tangent = UnitOrZero(tangent);
  return true;
}

}  // namespace

bool RemoveFaceErrors::FindIsolatedLoops(Tag face, std::vector<Tag>& loops) {
  loops.clear();
  if (VersionAtLeast(version_, Release(28, 0, 1)))
    return ToQKApi::Face::AskLoopsOfType5410(face, loops) == 0;
  std::vector<Tag> all;
  if (ToQKApi::Face::AskLoops(face, all) != 0) return false;
  for (Tag loop : all) {
    bool outer = false;
    if (ToQKApi::Loop::IsOuter(loop, outer) != 0) return false;
    if (outer) loops.push_back(loop);
  }
  return true;
}

bool RemoveFaceErrors::RepairIfVextexDisplacedFromSpinAxis(Tag face) {
  try {
    const Tag surf = QKOrThrow::Face::AskSurf(face);
    if (ClassOf(surf) != QK_CLASS_spun) return Fail(" :: works for spun surfs only\n");
    QK_SPUN_sf_t spun;
    if (QK_SPUN_ask(surf, &spun) != 0 || ClassOf(spun.curve) != QK_CLASS_bcurve)
      return Fail(" :: works for spun surfs with basis curves as bcurves only\n");

    std::vector<Tag> loops, vertices;
    if (!FindIsolatedLoops(face, loops) || loops.empty() || loops.front() == kNullTag)
      return Fail(" :: works only when there a isolated vx clsoe to axis\n");
    Vector3 vertex_point;
    if (ToQKApi::Loop::AskVertices(loops.front(), vertices) != 0 || vertices.empty() ||
        !VertexPosition(vertices.front(), vertex_point))
      return Fail(" :: unexpected\n");

    GeomTagGuard axis_line;
    const QK_LINE_sf_t line_form{spun.axis.location, spun.axis.axis};
    if (int code = QK_LINE_create(&line_form, &axis_line.out())) throw qmr_unexpected{code};
    QK_GEOM_range_vector_o_t range_options = QK_GEOM_range_vector_o_default();
    int status = 0;
    QK_range_1_r_t range{};
    if (int code =
            QK_GEOM_range_vector(axis_line.tag(), vertex_point, &range_options, &status, &range))
      throw qmr_unexpected{code};
    const double gap = range.distance;
    const Vector3 foot = range.end.position;
    if (gap < kLeastAxisGap || gap > kGreatestAxisGap) return Fail(":: axis too far\n");

    const Interval interval = QKOrThrow::Curve::AskInterval(spun.curve);
    Vector3 start, end, start_tangent, end_tangent;
    if (!EvalPositionAndUnitTangent(spun.curve, interval.low, start, start_tangent) ||
        !EvalPositionAndUnitTangent(spun.curve, interval.high, end, end_tangent))
      return false;
    bool at_start = true;
    if (VectorDistance(start, foot) >= kEndOnAxis) {
      if (VectorDistance(end, foot) >= kEndOnAxis)
        return Fail(":: neither ends of spun basic cu is close enough to axis \n");
      at_start = false;
    }
    const Vector3 point = at_start ? start : end, tangent = at_start ? start_tangent : end_tangent;
    const double across = VectorDot(UnitOrZero(point - foot), tangent);
    if (across < kLeastTangentAcrossAxis)
      return Fail(":: curve is almost tangent to axis and so cannot be extended to axis..\n.");

    const double reach = gap / across;
    const Vector3 new_end = at_start ? point - reach * tangent : point + reach * tangent;
    GeomTagGuard piece(at_start ? MakeLineBCurve(new_end, point) : MakeLineBCurve(point, new_end));
    const Tag parts[2] = {at_start ? piece.tag() : spun.curve, at_start ? spun.curve : piece.tag()};
    const QK_BCURVE_join_o_t join_options = QK_BCURVE_join_o_default();
    GeomTagGuard joined;
    KernelArray<double> joints;
    if (QK_BCURVE_join(2, parts, &join_options, &joined.out(), joints.count_out(), joints.out()))
      return Fail(":: Could not extend curve (??bcurve_join)..\n.");

    GeomTagGuard new_surf;
    if (QK_CURVE_spin(joined.tag(), &spun.axis, &new_surf.out()) != 0)
      return Fail(":: Could not spin curve ...\n.", kLateTracePrefix);
    int result = 0;
    // The sense is worked out rather than taken as is, so that the face keeps facing the way it did.
    if (!ReplaceFaceSurface(face, new_surf.tag(), options_->tolerance, result,
                            SenseForNewSurf(face, new_surf.tag()),
                            {.override_tolerance = options_->use_repair_tolerance
                                                       ? std::optional(options_->repair_tolerance)
                                                       : std::nullopt}))
      return Fail(":: Could not replace surf.\n.", kLateTracePrefix);
    int faults = 0;
    if (ToQKApi::Face::CountFaults18331(face, faults) != 0 || faults != 0) {
      DebugTrace(1, ">>RepairIfVextexDisplacedFromSpinAxis could not correct loopError .\n.");
      return false;
    }
    return true;
  } catch (const qmr_unexpected& unexpected) {
    DebugTrace(1, "**RepairIfVextexDisplacedFromSpinAxis::failed::unexpected::%s",
               ErrorCodeName(unexpected.code));
    return false;
  }
}

}  // namespace qmr
