#include "qdkernel/geom/fault/faults.h"

#include <functional>
#include <optional>

#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/fault/data_faults.h"
#include "qdkernel/geom/fault/degeneracy.h"
#include "qdkernel/geom/fault/self_intersection.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/store/classes.h"
#include "qk/tokens.h"

namespace qk {

struct KnownFaults {
  DataVerdict data;
  std::optional<std::vector<GeometryFault>> shape;
};

namespace {

template <class Value>
std::vector<GeometryFault> ShapeFaults(const Value& value) {
  std::vector<GeometryFault> faults;
  for (const auto& found : FindDegeneracies(value)) {
    faults.push_back({QK_check_degenerate, &value, found.position});
  }
  for (const auto& found : FindSelfContacts(value)) {
    faults.push_back({QK_check_self_intersecting, &value, found.position});
  }
  return faults;
}

std::vector<GeometryFault> ShapeFaultsOf(const Geometry& geometry) {
  if (geometry.kind() == QK_CLASS_trcurve) return {};
  return IsCurveClass(geometry.kind()) ? ShapeFaults(static_cast<const Curve&>(geometry))
                                       : ShapeFaults(static_cast<const Surface&>(geometry));
}

void Append(std::vector<GeometryFault>& faults, const std::vector<GeometryFault>& more) {
  faults.insert(faults.end(), more.begin(), more.end());
}

}  // namespace

bool GeometryFault::is_detail() const {
  return state >= QK_check_geometry_detail_first && state <= QK_check_geometry_detail_last;
}

std::vector<GeometryFault> FaultsOf(const Geometry& geometry, Scrutiny scrutiny) {
  std::shared_ptr<KnownFaults>& known = geometry.known_faults;
  if (!known) known = std::make_shared<KnownFaults>(KnownFaults{ExamineData(geometry)});
  std::vector<GeometryFault> faults;
  if (known->data.invalid) faults.push_back({QK_check_bad_geometry, &geometry});
  Append(faults, known->data.details);
  Append(faults, known->data.close_knots);
  if (scrutiny == Scrutiny::kData || known->data.shapeless) return faults;
  if (!known->shape) known->shape = ShapeFaultsOf(geometry);
  Append(faults, *known->shape);
  return faults;
}

std::vector<GeometryFault> FaultsAndKinksOf(const Geometry& geometry, Scrutiny scrutiny) {
  std::vector<GeometryFault> faults = FaultsOf(geometry, scrutiny);
  const SpCurve* curve = geometry.As<SpCurve>();
  if (!curve || geometry.known_faults->data.shapeless) return faults;
  // Where a curve stands still its tangent is not to be trusted, and that is the fault to cure.
  if (std::ranges::count(faults, QK_check_degenerate, &GeometryFault::state) > 0) return faults;
  const bool kinked_in_uv = !FindDiscontinuities(*curve->uv_curve(), Continuity::kG1).empty();
  if (!kinked_in_uv && FindDiscontinuities(*curve, Continuity::kG1).empty()) return faults;
  if (!geometry.known_faults->data.invalid)
    faults.insert(faults.begin(), {QK_check_bad_geometry, curve});
  const int state = kinked_in_uv ? QK_check_uv_curve_not_g1 : QK_check_spcurve_not_g1;
  faults.insert(
      std::find_if_not(faults.begin() + 1, faults.end(), std::mem_fn(&GeometryFault::is_detail)),
      {state, curve});
  return faults;
}

}  // namespace qk
