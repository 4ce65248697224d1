#include "core/simplify/surf_fit/sampled/initial_candidates.h"

#include <algorithm>

namespace qmr {
namespace {

using Candidates = std::vector<analytic_su_t>;

constexpr double kMaxRadius = 300;
constexpr double kMaxConeRadius = 200;

bool KnowsDeepArcs(const SurfFitOptions& options) { return options.From(33, 1); }

// An arc that fills a rectangle: its chord is the long side, its height the short one.
struct Arc {
  double Radius() const { return Square(chord) / (8 * height) + height / 2; }
  // More than a half circle, so that the chord is a diameter.
  bool IsDeep() const { return 2 * height > chord; }
  // Where its centre may be, on either side.
  std::array<Vector3, 2> Centres(double radius) const {
    const Vector3 offset = (radius - height / 2) * up;
    return {middle - offset, middle + offset};
  }

  Vector3 middle, up;
  double chord, height;
};

// The arc in the section of the box across an axis.
Arc ArcAbout(const BoxShape& box, int axis) {
  int longer = (axis + 1) % 3, shorter = (axis + 2) % 3;
  if (box.sizes[shorter] > box.sizes[longer]) std::swap(longer, shorter);
  return {box.centre, box.axes[shorter], box.sizes[longer], box.sizes[shorter]};
}

// Of a cylinder or a cone.
double SectionRadius(const SurfFitOptions& options, const Arc& arc) {
  if (!KnowsDeepArcs(options)) return Square(arc.chord) / (8 * arc.height) + arc.chord / 2;
  return arc.IsDeep() ? arc.chord / 2 : arc.Radius();
}

void AddCylinderCandidates(const SurfFitOptions& options, const BoxShape& box,
                           Candidates& candidates) {
  for (int k = 0; k < 3; ++k) {
    const Arc arc = ArcAbout(box, k);
    const double radius = std::min(SectionRadius(options, arc), kMaxRadius);
    for (const Vector3& centre : arc.Centres(radius)) {
      candidates.push_back(
          {.surf_class = QK_CLASS_cyl, .point = centre, .axis = box.axes[k], .radius = radius});
    }
  }
}

void AddSphereCandidates(const SurfFitOptions& options, const BoxShape& box,
                         Candidates& candidates) {
  const Arc arc{box.centre, box.axes[2], box.sizes[0], box.sizes[2]};
  const double radius =
      std::min(arc.IsDeep() && KnowsDeepArcs(options) ? arc.chord / 2 : arc.Radius(), kMaxRadius);
  for (const Vector3& centre : arc.Centres(radius)) {
    candidates.push_back({.surf_class = QK_CLASS_sphere, .point = centre, .radius = radius});
  }
}

// Its tube fills the box along the axis.
analytic_su_t TorusAbout(const BoxShape& box, int axis, const Vector3& centre,
                         double major_radius) {
  return {.surf_class = QK_CLASS_torus,
          .point = centre,
          .axis = box.axes[axis],
          .radius = std::min(box.sizes[axis] / 2, kMaxRadius),
          .major_radius = major_radius};
}

void AddTorusCandidatesLegacy(const BoxShape& box, Candidates& candidates) {
  for (int k = 0; k < 3; ++k) {
    const Arc arc = ArcAbout(box, k);
    const double radius = std::min(arc.Radius(), kMaxRadius);
    for (const Vector3& centre : arc.Centres(radius))
      candidates.push_back(TorusAbout(box, k, centre, radius));
  }
}

void AddTorusCandidates(const SurfFitOptions& options, const BoxShape& box,
                        Candidates& candidates) {
  if (!KnowsDeepArcs(options)) return AddTorusCandidatesLegacy(box, candidates);
  for (int k = 0; k < 3; ++k) {
    Arc arc = ArcAbout(box, k);
    const bool deep = arc.IsDeep();
    // The tube's own curvature accounts for two thirds of the height of a shallow patch.
    // So the centres lie a sixth of the height in from the far side.
    const double shallow_radius = 3 * Square(arc.chord) / (8 * arc.height) + arc.height / 6;
    if (!deep) arc.height /= 3;
    const double radius = std::min(deep ? arc.chord / 2 : shallow_radius, kMaxRadius);
    for (const Vector3& centre : arc.Centres(radius)) {
      // The arc may be the outer equator or the inner one.
      for (double side : {-1, 1}) {
        analytic_su_t& torus = candidates.emplace_back(TorusAbout(box, k, centre, radius));
        torus.major_radius += side * torus.radius;
      }
    }
  }
}

// Each narrows by half its radius over the length of the box.
void AddConeCandidates(const SurfFitOptions& options, const BoxShape& box, Candidates& candidates) {
  for (int k = 0; k < 3; ++k) {
    const Arc arc = ArcAbout(box, k);
    const double radius = std::min(SectionRadius(options, arc), kMaxConeRadius);
    const double length = box.sizes[k];
    const double slope = (radius - radius / 2) / length;
    const double half_angle = std::atan(slope);
    const double to_apex = radius / 2 / slope + length / 2;
    for (const Vector3& centre : arc.Centres(radius)) {
      for (const Vector3& axis : {-box.axes[k], box.axes[k]}) {
        candidates.push_back({.surf_class = QK_CLASS_cone,
                              .point = centre - to_apex * axis,
                              .axis = axis,
                              .half_angle = half_angle});
      }
    }
  }
}

}  // namespace

BoxShape::BoxShape(const OrientedBox& box) : centre(box.centre) {
  for (int k = 0; k < 3; ++k) {
    axes[k] = VectorUnit(box.half_axes[k]);
    sizes[k] = 2 * VectorLength(box.half_axes[k]);
  }
}

std::vector<analytic_su_t> MakeInitialCandidates(const SurfFitOptions& options,
                                                 const BoxShape& box) {
  Candidates candidates{{.surf_class = QK_CLASS_plane}};
  if (box.IsFlat()) return candidates;
  AddCylinderCandidates(options, box, candidates);
  AddSphereCandidates(options, box, candidates);
  AddTorusCandidates(options, box, candidates);
  AddConeCandidates(options, box, candidates);
  return candidates;
}

}  // namespace qmr
