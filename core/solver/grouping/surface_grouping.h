// Gathers the faces whose analytic surfaces are one surface within the solver's tolerances, so that
// all of them can be given one surface: each face of a group has the group's representative
// recorded as its replacement, and the representatives count their owners.
#pragma once

#include <array>
#include <map>
#include <set>
#include <vector>

#include "core/math/box.h"
#include "core/math/containers/box_tree.h"
#include "core/math/containers/tag_graph.h"

namespace qmr {

// The faces' working surfaces, by class and by what uses them.
struct ClassifiedFaces {
  // Planes, cylinders, cones, spheres and tori.
  static constexpr int kClassCount = 5;
  std::array<std::set<Tag>, kClassCount> by_class;
  std::map<Tag, std::set<Tag>> surface_faces;
  // The change state recorded on the last face of each surface; kOwnSurface where none is.
  std::map<Tag, int> surface_state;
  std::set<Tag> fixed_surfaces;
};

// False as soon as the class of a surface cannot be asked. A face that has no surface is left out.
bool ClassifyAnalyticFaces(const std::vector<Tag>& faces, const std::set<Tag>& fixed_faces,
                           ClassifiedFaces& classified);

// The faces of `fixed_faces` keep their surfaces but where the match is exact. Every face that is
// given a new surface goes into `changed_faces`. With `copy_representatives`, each grouped surface
// gets a copy of its representative of its own. Releases before 15.1 group by the legacy form.
bool BuildAnalyticSurfaceGroups(int version, const std::vector<Tag>& faces,
                                const std::set<Tag>& fixed_faces, std::set<Tag>& changed_faces,
                                const Box3* box, bool exact_only, bool copy_representatives);
bool BuildAnalyticSurfaceGroupsLegacy(int version, const std::vector<Tag>& faces,
                                      const std::set<Tag>& fixed_faces,
                                      std::set<Tag>& changed_faces, bool exact_only);

// A class of at most this many surfaces is tested pair by pair, a larger one through box trees.
inline constexpr std::size_t kMostPairwiseSurfaces = 50;

// Box trees of the parameters of one class of surface, with the tolerance of each.
struct SurfaceTrees {
  std::vector<BoxTree> trees;
  std::vector<double> tolerances;
  // The tree of the parameter that sets the surfaces furthest apart, which is searched; the others
  // only test what it finds. A direction, a radius or an angle is shared by many surfaces that lie
  // apart, such as parallel planes, and a search of its tree would cost as much as the class.
  std::size_t searched = 0;
};

// The surfaces near `surface` in every tree. Always true.
bool QueryCommonNeighbours(Tag surface, const SurfaceTrees& trees, std::set<Tag>& result);

// Each fills the trees of its class; false for planes and cylinders none of whose forms can be
// asked.
bool BuildPlaneTrees(const std::set<Tag>& planes, SurfaceTrees& trees);
bool BuildCylinderTrees(const std::set<Tag>& cylinders, SurfaceTrees& trees);
bool BuildConeTrees(const std::set<Tag>& cones, SurfaceTrees& trees);
bool BuildSphereTrees(const std::set<Tag>& spheres, SurfaceTrees& trees);
bool BuildTorusTrees(const std::set<Tag>& tori, SurfaceTrees& trees);

// Adds `delta` to the surface's owners count; true when the kernel took it.
bool AddSurfOwnersCount(int& count, Tag surface, int delta);

}  // namespace qmr
