/*
 * Recognises, by sampling, a curve that runs along a line of constant u or v. Each probe on the
 * curve gets a place in the surface's parameters, and the middle one supplies the candidate
 * constant. A direction is accepted if that constant, with each probe's own other parameter, gives
 * back the probe's point.
 */
#include "qdkernel/geom/measure/isoparametric.h"

#include <ranges>

#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"

namespace qk {

std::optional<IsoStretch> AsIsoStretch(const Curve& curve, Interval part, const Surface& surface) {
  constexpr int kProbesPerPiece = 6;
  if (surface.kind() == QK_CLASS_mesh) return std::nullopt;
  const std::vector<double> probes = ProbeParameters(curve, part, kProbesPerPiece);
  const SpCurve* sp_curve = Untrimmed(curve).As<SpCurve>();
  if (sp_curve && sp_curve->surface().get() != &surface) sp_curve = nullptr;

  // From the middle outwards, since an end may be at a pole, where one parameter means nothing.
  const size_t middle = probes.size() / 2;
  std::vector<Vec2> places(probes.size());
  const auto locate = [&](size_t i, size_t beside) {
    const Vec3 point = curve.Position(probes[i]);
    places[i] = sp_curve      ? sp_curve->Uv(probes[i])
                : i == beside ? Nearest(surface, point).uv
                              : NearestFrom(surface, point, places[beside]).uv;
  };
  // Each search starts from its neighbour's answer, so the order matters: `locate` reads
  // `places[beside]`, which must be filled by then.
  locate(middle, middle);
  for (size_t i = middle + 1; i < probes.size(); ++i) locate(i, i - 1);
  for (size_t i = middle; i > 0; --i) locate(i - 1, i);

  for (int direction : {kU, kV}) {
    const double value = places[middle][direction];
    // Positions are compared, not parameters, so a probe at a pole passes whatever its own value
    // of the constant parameter.
    const auto on_line = [&](size_t i) {
      const Vec3 there = surface.Position(UvWith(direction, value, places[i][1 - direction]));
      return Distance(there, curve.Position(probes[i])) <= kLinearResolution;
    };
    if (std::ranges::all_of(std::views::iota(size_t{0}, probes.size()), on_line)) {
      return IsoStretch{direction, value, places.front()[1 - direction],
                        places.back()[1 - direction]};
    }
  }
  return std::nullopt;
}

}  // namespace qk
