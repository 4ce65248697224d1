#include "qdkernel/geom/fault/faults.h"

#include <algorithm>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/fault/data_faults.h"
#include "qdkernel/geom/fault/degeneracy.h"
#include "qdkernel/geom/fault/self_intersection.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/store/classes.h"
#include "qk/tokens.h"

namespace qk {

struct KnownFaults {
  // Found out about the value itself: the culprits may be the values under it.
  std::optional<DataVerdict> data;
  // Depends on the shape alone, so an equal value may take it over; the culprit is left out.
  std::optional<std::vector<GeometryFault>> shape;
};

namespace {

template <class Value>
std::vector<GeometryFault> ShapeFaults(const Value& value) {
  std::vector<GeometryFault> faults;
  for (const auto& found : FindDegeneracies(value)) {
    faults.push_back({QK_check_degenerate, nullptr, found.position});
  }
  for (const auto& found : FindSelfContacts(value)) {
    faults.push_back({QK_check_self_intersecting, nullptr, found.position});
  }
  return faults;
}

std::vector<GeometryFault> ShapeFaultsOf(const Geometry& geometry) {
  if (geometry.kind() == QK_CLASS_trcurve) return {};
  return IsCurveClass(geometry.kind()) ? ShapeFaults(static_cast<const Curve&>(geometry))
                                       : ShapeFaults(static_cast<const Surface&>(geometry));
}

// A heal that makes its B-geometry again from the same data after each pass would otherwise have
// the same slow search made over and over. The data alone fixes the shape, so the latest verdicts
// on B-curves and B-surfaces are kept with their data, up to a bound on the vertices kept. They are
// found by a hash of their vertices, since a body of many B-surfaces keeps many verdicts and each
// is asked after once at least.
class ShapeMemory {
 public:
  std::vector<GeometryFault> FaultsOf(const Geometry& geometry) {
    std::optional<Data> data = DataOf(geometry);
    if (!data) return ShapeFaultsOf(geometry);
    const std::size_t hash = HashOf(*data);
    {
      const std::lock_guard lock(mutex_);
      if (const auto known = Find(*data, hash)) return Latest(*known).faults;
    }
    std::vector<GeometryFault> faults = ShapeFaultsOf(geometry);
    const std::size_t size = VertexCount(*data);
    if (size > kMostVertices) return faults;
    const std::lock_guard lock(mutex_);
    // Another thread may have judged the same data meanwhile.
    if (const auto known = Find(*data, hash)) return Latest(*known).faults;
    verdicts_.push_front({std::move(*data), hash, faults});
    by_hash_.emplace(hash, verdicts_.begin());
    vertices_ += size;
    while (vertices_ > kMostVertices) Forget(std::prev(verdicts_.end()));
    return faults;
  }

 private:
  using Data = std::variant<BCurveData, BSurfaceData>;
  struct Verdict {
    Data data;
    std::size_t hash;
    std::vector<GeometryFault> faults;
  };
  using Verdicts = std::list<Verdict>;
  static constexpr std::size_t kMostVertices = 200'000;
  // The fraction of the golden ratio in 64 bits, which spreads the bits of each value mixed in.
  static constexpr std::size_t kHashSpread = 0x9e3779b97f4a7c15;

  static std::optional<Data> DataOf(const Geometry& geometry) {
    if (const auto* curve = geometry.As<BCurve>()) return curve->data();
    if (const auto* surface = geometry.As<BSurface>()) return surface->data();
    return std::nullopt;
  }

  // Each also counts one, so that the number of small ones is bounded too.
  static std::size_t VertexCount(const Data& data) {
    return 1 + std::visit([](const auto& value) { return value.vertices.size(); }, data);
  }

  // Equal data hash alike, since std::hash takes a zero of either sign as one value.
  static std::size_t HashOf(const Data& data) {
    std::size_t hash = data.index();
    const auto mix = [&](double value) {
      hash ^= std::hash<double>{}(value) + kHashSpread + (hash << 6) + (hash >> 2);
    };
    std::visit(
        [&](const auto& value) {
          for (const Vec4& vertex : value.vertices) {
            for (const double coordinate : {vertex.xyz.x, vertex.xyz.y, vertex.xyz.z, vertex.w})
              mix(coordinate);
          }
        },
        data);
    return hash;
  }

  std::optional<Verdicts::iterator> Find(const Data& data, std::size_t hash) {
    const auto [first, last] = by_hash_.equal_range(hash);
    const auto found =
        std::find_if(first, last, [&](const auto& entry) { return entry.second->data == data; });
    if (found == last) return std::nullopt;
    return found->second;
  }

  // Moves a verdict to the front, where the last to be forgotten stand.
  const Verdict& Latest(Verdicts::iterator verdict) {
    verdicts_.splice(verdicts_.begin(), verdicts_, verdict);
    return *verdict;
  }

  void Forget(Verdicts::iterator verdict) {
    const auto [first, last] = by_hash_.equal_range(verdict->hash);
    by_hash_.erase(
        std::find_if(first, last, [&](const auto& entry) { return entry.second == verdict; }));
    vertices_ -= VertexCount(verdict->data);
    verdicts_.erase(verdict);
  }

  std::mutex mutex_;
  Verdicts verdicts_;  // the latest first
  std::unordered_multimap<std::size_t, Verdicts::iterator> by_hash_;
  std::size_t vertices_ = 0;
};

std::vector<GeometryFault> RememberedShapeFaultsOf(const Geometry& geometry) {
  static ShapeMemory memory;
  return memory.FaultsOf(geometry);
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
  if (!known) known = std::make_shared<KnownFaults>();
  if (!known->data) known->data = ExamineData(geometry);
  const DataVerdict& data = *known->data;
  std::vector<GeometryFault> faults;
  if (data.invalid) faults.push_back({QK_check_bad_geometry, &geometry});
  Append(faults, data.details);
  Append(faults, data.close_knots);
  if (scrutiny == Scrutiny::kData || data.shapeless) return faults;
  if (!known->shape) known->shape = RememberedShapeFaultsOf(geometry);
  for (GeometryFault fault : *known->shape) {
    fault.culprit = &geometry;
    faults.push_back(fault);
  }
  return faults;
}

void ShareShapeFaults(const Geometry& original, const Geometry& copy) {
  if (!original.known_faults || !original.known_faults->shape || copy.known_faults) return;
  copy.known_faults = std::make_shared<KnownFaults>(KnownFaults{{}, original.known_faults->shape});
}

std::vector<GeometryFault> FaultsAndKinksOf(const Geometry& geometry, Scrutiny scrutiny) {
  std::vector<GeometryFault> faults = FaultsOf(geometry, scrutiny);
  const SpCurve* curve = geometry.As<SpCurve>();
  if (!curve || geometry.known_faults->data->shapeless) return faults;
  // Where a curve stands still its tangent is not to be trusted, and that is the fault to cure.
  if (std::ranges::count(faults, QK_check_degenerate, &GeometryFault::state) > 0) return faults;
  const bool kinked_in_uv = !FindDiscontinuities(*curve->uv_curve(), Continuity::kG1).empty();
  if (!kinked_in_uv && FindDiscontinuities(*curve, Continuity::kG1).empty()) return faults;
  if (!geometry.known_faults->data->invalid)
    faults.insert(faults.begin(), {QK_check_bad_geometry, curve});
  const int state = kinked_in_uv ? QK_check_uv_curve_not_g1 : QK_check_spcurve_not_g1;
  faults.insert(
      std::find_if_not(faults.begin() + 1, faults.end(), std::mem_fn(&GeometryFault::is_detail)),
      {state, curve});
  return faults;
}

}  // namespace qk
