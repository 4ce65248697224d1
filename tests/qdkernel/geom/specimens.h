// One sound specimen of every class of curve and surface, with the awkward variants of each.
#pragma once

#include <gmock/gmock.h>

#include <random>
#include <string>
#include <vector>

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/surfaces/bsurface.h"

namespace qk::specimens {

struct CurveSpecimen {
  std::string name;
  CurvePtr curve;
};

struct SurfaceSpecimen {
  std::string name;
  SurfacePtr surface;
};

std::vector<CurveSpecimen> Curves();
std::vector<SurfaceSpecimen> Surfaces();

// The whole range, or the part near the origin of an unbounded one.
Interval Usable(const ParameterRange& range);
UvBox Usable(const Surface& surface);

// Clamped, with equal spans over [0, 1].
KnotVector EvenKnots(int degree, int vertex_count);
BCurveData SplineThrough(int degree, const std::vector<Vec3>& vertices, int dimension = 3);
BCurvePtr MakeSpline(int degree, const std::vector<Vec3>& vertices, int dimension = 3);
// A bicubic of `count` x `count` vertices over a decimetre square, with a few waves.
BSurfaceData WavySheet(int count);
// The surface of revolution of `profile`, which lies in the plane y = 0, about the z axis; v turns.
BSurfaceData Revolved(const BCurveData& profile);

class Dice {
 public:
  double In(Interval range) { return range.At(std::uniform_real_distribution()(engine_)); }
  Vec2 Over(const UvBox& box) { return {In(box.u), In(box.v)}; }
  Vec3 Within(double reach) {
    return {In({-reach, reach}), In({-reach, reach}), In({-reach, reach})};
  }

 private:
  std::mt19937 engine_;
};

inline constexpr auto kByName = [](const auto& info) { return info.param.name; };

inline void PrintTo(const CurveSpecimen& specimen, std::ostream* out) { *out << specimen.name; }
inline void PrintTo(const SurfaceSpecimen& specimen, std::ostream* out) { *out << specimen.name; }

}  // namespace qk::specimens
