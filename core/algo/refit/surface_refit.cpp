#include "core/algo/refit/surface_refit.h"

#include <algorithm>
#include <cmath>

#include "core/algo/refit/face_sampling.h"
#include "core/algo/refit/surface_fit.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"

namespace qmr {

namespace {

constexpr int kBudgetedFaceSampling = Release(28, 1, 0);

// The fine sampling follows the surface to half the tolerance, over cells of a fiftieth of the
// face; the coarse one only roughly, over cells of a tenth.
constexpr double kFineToleranceShare = 0.5;
constexpr double kLeastFineTolerance = 5e-8;
constexpr double kFineRelativeTolerance = 0.02;
constexpr int kFineBudget = 250000;
constexpr double kCoarseToleranceFactor = 50;
constexpr double kMostCoarseTolerance = 1e-4;
constexpr double kCoarseRelativeTolerance = 0.1;
constexpr int kCoarseBudget = 22500;

// The grids over a surface's box.
constexpr int kFineGrid = 60;
constexpr int kCoarseGrid = 15;

// The grids over each face of a group, and the least they keep along a short side.
constexpr int kFaceCoarseGrid = 5;
constexpr int kFaceFineGrid = 20;
constexpr int kLeastFaceCoarseGrid = 4;
constexpr int kLeastFaceFineGrid = 5;
constexpr double kLeastBoxLength = 1e-8;

// Normals this nearly square to each other cast no vote.
constexpr double kLeastVotingCosine = 0.05;

// Where in a box the senses are compared: off the middle, so as not to meet the axes of symmetry.
// The weights are kept as written: 1 - 0.439 is not 0.561 in doubles.
constexpr double kProbeLowWeight = 0.561;
constexpr double kProbeHighWeight = 0.439;

double FineTolerance(double tolerance) {
  return std::max(kLeastFineTolerance, kFineToleranceShare * tolerance);
}
double CoarseTolerance(double tolerance) {
  return std::min(kCoarseToleranceFactor * tolerance, kMostCoarseTolerance);
}

Vector2 ProbeOf(const UVBox& box) {
  return {kProbeLowWeight * box.low.u + kProbeHighWeight * box.high.u,
          kProbeLowWeight * box.low.v + kProbeHighWeight * box.high.v};
}

// Whether the new surface's normal, near the old surface's point at the parameters, runs with the
// old normal.
bool NormalsAgreeAt(Tag surf, const Vector2& uv, Tag new_surf, bool& agree) {
  Vector3 position, normal, new_normal;
  double u = 0, v = 0;
  if (ToQKApi::Surf::EvalWithNormalAt(surf, uv.u, uv.v, position, normal) != 0 ||
      ToQKApi::Surf::FindNearestParams(new_surf, position, u, v) != 0 ||
      ToQKApi::Surf::EvalNormalAt(new_surf, u, v, new_normal) != 0)
    return false;
  agree = VectorDot(normal, new_normal) > 0;
  return true;
}

// The lengths of the box's sides on the surface, roughly.
bool BoxLengths(Tag surf, const UVBox& box, double& u_length, double& v_length) {
  Interval u_scale, v_scale;
  if (ToQKApi::Surf::AskParamScales(surf, box, u_scale, v_scale) != 0) return false;
  const auto mean = [](const Interval& scale) { return (scale.low + scale.high) / 2; };
  u_length = std::max(kLeastBoxLength, mean(u_scale) * (box.high.u - box.low.u));
  v_length = std::max(kLeastBoxLength, mean(v_scale) * (box.high.v - box.low.v));
  return true;
}

// Fewer samples along the shorter side of a box, in proportion.
int ShortSideCount(int count, int least, double ratio) {
  return std::max(least, static_cast<int>(std::floor(count * ratio)));
}

}  // namespace

bool RefitFaceSurface(Tag face, double tolerance, int version, Tag& surf, bool& sense) {
  surf = kNullTag;
  sense = true;
  if (!VersionAtLeast(version, kBudgetedFaceSampling))
    return RefitFaceSurfaceUnbounded(face, tolerance, version, surf);

  std::vector<Vector3> fine, coarse;
  if (!SampleFaceForFit(face, FineTolerance(tolerance), kFineRelativeTolerance, fine, kFineBudget,
                        version) ||
      !SampleFaceForFit(face, CoarseTolerance(tolerance), kCoarseRelativeTolerance, coarse,
                        kCoarseBudget, version) ||
      !FitSurfaceToPoints(fine, coarse, tolerance, surf, version))
    return false;
  return CompareSurfSenseAtPoints(face, coarse, surf, sense) ||
         CompareSurfSenseAtPoints(face, fine, surf, sense);
}

bool RefitFaceSurfaceUnbounded(Tag face, double tolerance, int version, Tag& surf) {
  surf = kNullTag;
  std::vector<Vector3> fine, coarse;
  return SampleFaceForFitRecursive(face, FineTolerance(tolerance), kFineRelativeTolerance, fine,
                                   version) &&
         SampleFaceForFitRecursive(face, CoarseTolerance(tolerance), kCoarseRelativeTolerance,
                                   coarse, version) &&
         FitSurfaceToPoints(fine, coarse, tolerance, surf, version);
}

bool CompareSurfSenseAtPoints(Tag face, std::span<const Vector3> points, Tag new_surf,
                              bool& sense) {
  Tag surf = kNullTag;
  bool face_sense = true;
  std::vector<Vector2> old_uvs, new_uvs;
  if (ToQKApi::Face::AskOrientedSurfSense(face, surf, face_sense) != 0 ||
      ToQKApi::Geom::ParameterisePoints(surf, points, old_uvs) != 0 ||
      ToQKApi::Geom::ParameterisePoints(new_surf, points, new_uvs) != 0)
    return false;

  int agree = 0, oppose = 0;
  for (size_t i = 0; i < points.size() && i < old_uvs.size() && i < new_uvs.size(); ++i) {
    Vector3 old_normal, new_normal;
    if (ToQKApi::Surf::EvalNormal(surf, old_uvs[i], old_normal) != 0 ||
        ToQKApi::Surf::EvalNormal(new_surf, new_uvs[i], new_normal) != 0)
      continue;
    const double cosine = VectorDot(old_normal, new_normal);
    if (cosine > kLeastVotingCosine) ++agree;
    if (cosine < -kLeastVotingCosine) ++oppose;
  }
  // Two thirds must vote, and one side must outvote the other by half as many again.
  const int n = static_cast<int>(points.size());
  if (3 * (agree + oppose) < 2 * n) return false;
  if (2 * oppose > 3 * agree) {
    sense = !face_sense;
    return true;
  }
  if (2 * agree > 3 * oppose) {
    sense = face_sense;
    return true;
  }
  return false;
}

bool RefitSurfaceOverBox(Tag surf, const UVBox& box, double tolerance, int version, Tag& new_surf,
                         bool* same_sense) {
  new_surf = kNullTag;
  std::vector<Vector3> fine, coarse;
  if (ToQKApi::Surf::EvalGrid(surf, kFineGrid, kFineGrid, box, fine) != 0 ||
      ToQKApi::Surf::EvalGrid(surf, kCoarseGrid, kCoarseGrid, box, coarse) != 0 ||
      !FitSurfaceToPoints(fine, coarse, tolerance, new_surf, version))
    return false;
  return !same_sense || NormalsAgreeAt(surf, ProbeOf(box), new_surf, *same_sense);
}

bool RefitFacesSurface(std::span<const Tag> faces, double tolerance, int version, Tag& surf,
                       std::vector<bool>* senses) {
  surf = kNullTag;
  std::vector<Vector3> fine, coarse;
  for (const Tag face : faces) {
    UVBox box;
    Tag face_surf = kNullTag;
    double u_length = 0, v_length = 0;
    if (ToQKApi::Face::FindUvBox(face, box) != 0 || ToQKApi::Face::AskSurf(face, face_surf) != 0 ||
        !BoxLengths(face_surf, box, u_length, v_length))
      return false;
    int coarse_u = kFaceCoarseGrid, coarse_v = kFaceCoarseGrid;
    int fine_u = kFaceFineGrid, fine_v = kFaceFineGrid;
    const bool u_shorter = u_length <= v_length;
    const double ratio = u_shorter ? u_length / v_length : v_length / u_length;
    (u_shorter ? coarse_u : coarse_v) =
        ShortSideCount(kFaceCoarseGrid, kLeastFaceCoarseGrid, ratio);
    (u_shorter ? fine_u : fine_v) = ShortSideCount(kFaceFineGrid, kLeastFaceFineGrid, ratio);
    if (ToQKApi::Surf::EvalGrid(face_surf, coarse_u, coarse_v, box, coarse, /*append=*/true) != 0 ||
        ToQKApi::Surf::EvalGrid(face_surf, fine_u, fine_v, box, fine, /*append=*/true) != 0)
      return false;
  }
  if (!FitSurfaceToPoints(fine, coarse, tolerance, surf, version)) return false;
  if (!senses) return true;

  senses->clear();
  for (const Tag face : faces) {
    UVBox box;
    Tag face_surf = kNullTag;
    bool face_sense = true, agree = true;
    if (ToQKApi::Face::FindUvBox(face, box) != 0 ||
        ToQKApi::Face::AskOrientedSurfSense(face, face_surf, face_sense) != 0 ||
        !NormalsAgreeAt(face_surf, ProbeOf(box), surf, agree))
      return false;
    senses->push_back(agree == face_sense);
  }
  return true;
}

}  // namespace qmr
