// Rebuilding a corrupt B-surface as a loft through its own iso-curves.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/kernel/geom_guard.h"
#include "core/math/box.h"

namespace qmr {

// One attempt on one surface. It leaves nothing behind but its result.
class SurfaceLofter {
 public:
  // With `use_point`, the direction of the loft is chosen at those parameters.
  SurfaceLofter(Tag surf, double tolerance, int version, bool use_point, const Vector2& point);

  // The result, which is the caller's; null until a loft succeeds. It may face either way.
  Tag LoftedSurf() const { return lofted_surf_; }

  // Whether a grid over `surf` stays within the tolerance of `lofted`. Returns 0.
  int CheckDeviation(Tag surf, Tag lofted, bool& ok) const;

  friend int LoftFaceSurface(SurfaceLofter& lofter, bool fewer_sections);

 private:
  // A direction names the parameter that is constant along a side or a section.
  struct Side {
    GeomTagGuard curve;  // None at a pole.
    double length = 0;
    bool trimmed = false;
  };

  // Bodies that are deleted with the list.
  class Bodies {
   public:
    Bodies() = default;
    Bodies(Bodies&&) = default;
    ~Bodies();

    // These add nothing when the kernel refuses. A wire is made of a copy of the curve.
    bool AddWire(Tag curve);
    bool AddPoint(const Vector3& position);
    void DeleteLast();
    const std::vector<Tag>& tags() const { return tags_; }

   private:
    std::vector<Tag> tags_;
  };

  // Sections of one direction: so many, then fewer, and then perhaps just two sides.
  struct Run {
    int direction;
    std::array<int, 2> counts;
    std::optional<int> fallback_direction = {};
  };
  enum class Mode { kUSections, kVSections, kEither };

  int Loft(bool fewer_sections);

  bool ExtractBoundaryCurves();
  void TrimSpike(Side& side, double t) const;
  bool IsCurveOnCurve(Tag curve, Tag other) const;
  GeomTagGuard MakeIsoCurve(int direction, double parameter) const;

  int LoftBetweenSides(bool fewer_sections);
  Mode ChooseDirectionByLengths() const;
  std::optional<Mode> ChooseDirectionAtPoint() const;
  std::array<Run, 2> PlanRuns(Mode mode, bool fewer_sections) const;
  int LoftRun(const Run& run);
  std::vector<GeomTagGuard> MakeIsoSections(int n, int direction) const;
  static Bodies MakeSectionBodies(std::span<const GeomTagGuard> curves);
  Bodies MakeTwoSideSections(int direction) const;

  int LoftFromPole(int direction, int end);
  Bodies MakeGuides(int direction) const;
  Bodies MakeDegenerateSections(int direction, int end, int n) const;
  Bodies MakePointAndSideSections(int direction, int end) const {
    return MakeDegenerateSections(direction, end, 0);
  }

  int LoftThroughSections(const Bodies& sections, std::span<const Tag> guides = {});
  static Tag SectionStartVertex(Tag section);
  static void SplitGuidesAtSections(std::span<const Tag> guides, std::span<const Tag> sections);

  const Tag surf_;
  const double tolerance_;
  const int version_;
  const std::optional<Vector2> point_;

  UVBox box_;
  Side sides_[2][2];  // By direction, the low side and the high.
  Tag lofted_surf_ = kNullTag;
};

// The boundary cannot be had, or more than one side is a point.
inline constexpr int kUnsuitableForLofting = 2;

// 0 when a surface was made.
int LoftFaceSurface(SurfaceLofter& lofter, bool fewer_sections);

}  // namespace qmr
