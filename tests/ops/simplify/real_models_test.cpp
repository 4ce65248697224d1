// Simplification of real parts whose every surface and curve was turned into B-geometry: the faces
// that were analytic before the conversion get their class back, and the solid keeps its volume.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "tests/ops/simplify/simplify_calls.h"
#include "tests/support/models.h"

namespace support {
namespace {

constexpr double kTolerance = 1e-6;
constexpr double kVolumeTolerance = 1e-4;  // relative
constexpr double kShareWanted = 0.98;

constexpr std::array kAnalyticClasses{QK_CLASS_plane, QK_CLASS_cyl, QK_CLASS_cone, QK_CLASS_sphere,
                                      QK_CLASS_torus};

std::array<int, kAnalyticClasses.size()> ReferenceCounts(const std::string& model) {
  const Reference reference = ReferenceOf(model);
  return {reference.planes, reference.cylinders, reference.cones, reference.spheres,
          reference.tori};
}

bool IsNewFault(const std::vector<int>& before, int fault) {
  return std::ranges::find(before, fault) == before.end();
}

struct Tally {
  int analytic = 0, recovered = 0;
  double Share() const { return analytic ? double(recovered) / analytic : 1; }
};

// Simplifies each part and sums, class by class, how many of its analytic faces came back; a face
// of the class beyond the reference's count is not counted.
Tally SimplifyEveryPart(const QMR_BODY_simplify_geom_o_t& options) {
  Tally tally;
  for (const auto& model : ModelsIn("splines")) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const double volume = VolumeOf(body);
    const std::vector<int> faults = FaultsOf(body);
    SimplifyBody(body, options);

    for (int fault : FaultsOf(body)) EXPECT_FALSE(IsNewFault(faults, fault)) << fault;
    EXPECT_NEAR(VolumeOf(body), volume, kVolumeTolerance * std::abs(volume));
    const auto wanted = ReferenceCounts(model);
    int recovered = 0, analytic = 0;
    for (size_t i = 0; i < kAnalyticClasses.size(); ++i) {
      analytic += wanted[i];
      recovered += std::min(wanted[i], CountFacesOn(body, kAnalyticClasses[i]));
    }
    std::printf("  %-24s %3d of %3d analytic faces\n", model.c_str(), recovered, analytic);
    tally.analytic += analytic;
    tally.recovered += recovered;
    EXPECT_OK(QK_ENTITY_delete(1, &body));
  }
  return tally;
}

TEST(SimplifyGeom, FindsTheAnalyticFacesOfRealModelsAgain) {
  SKIP_UNLESS_MODELS_IN("splines");
  QMR_BODY_simplify_geom_o_t with_kernel = QMR_BODY_simplify_geom_o_default();
  with_kernel.tolerance = kTolerance;
  QMR_BODY_simplify_geom_o_t library_only = LibraryPassesOnly();
  library_only.tolerance = kTolerance;

  for (const auto& [name, options] : {std::pair{"with the kernel's step", with_kernel},
                                      std::pair{"library passes only", library_only}}) {
    SCOPED_TRACE(name);
    std::printf("%s\n", name);
    const Tally tally = SimplifyEveryPart(options);
    std::printf("%s: %d of %d analytic faces, %.1f %%\n", name, tally.recovered, tally.analytic,
                100 * tally.Share());
    RecordProperty(name, std::to_string(tally.Share()));
    EXPECT_GE(tally.Share(), kShareWanted);
  }
}

}  // namespace
}  // namespace support
