// The box trees through which a large class of surfaces is searched for coincident pairs. Each box
// is a small box round one parameter of a surface; a direction is entered reversed as well, under
// the negated tag, so that reversed surfaces meet.
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/math/geometry/linear.h"
#include "core/math/solver_tolerances.h"
#include "core/solver/grouping/surface_grouping.h"
#include "core/solver/relations/analytic_surface.h"

namespace qmr {
namespace {

constexpr double kBoxMargin = 5e-9;
constexpr double kAngleMargin = 1e-11;
// How much more than the angular tolerance a direction may be turned.
constexpr double kTurnAllowance = 1.2;

// The place of the tree that is searched, in the trees of each class as its builder makes them.
constexpr std::size_t kPlaneFeet = 1;
constexpr std::size_t kAxisFeet = 2;
constexpr std::size_t kApexes = 1;
constexpr std::size_t kCentres = 0;
constexpr std::size_t kTorusCentres = 1;

Box3 Around(const Vector3& p, double margin) {
  const Vector3 grow{margin, margin, margin};
  return {p - grow, p + grow};
}
// A value, as a box on the first axis.
Box3 OfValue(double value, double margin) {
  return {{value - margin, 0, 0}, {value + margin, 1, 1}};
}

void InsertDirection(BoxTree& tree, Tag tag, const Vector3& direction, bool reversed_too) {
  tree.Insert(tag, Around(direction, kBoxMargin));
  if (reversed_too) tree.Insert(-tag, Around(-direction, kBoxMargin));
}

struct Asked {
  Tag tag;
  AnalyticSurface form;
};
std::vector<Asked> AskAll(const std::set<Tag>& surfaces) {
  std::vector<Asked> asked;
  for (const Tag tag : surfaces) {
    if (const std::optional<AnalyticSurface> form = AnalyticSurface::Ask(tag))
      asked.push_back({tag, *form});
  }
  return asked;
}

// The foot of a common point on each surface, boxed widely enough that surfaces turned within the
// tolerance still meet there. `foot_of` is the foot of a point on a surface.
void InsertFeet(BoxTree& tree, const std::vector<Asked>& asked, const auto& foot_of) {
  Vector3 start, centre;
  for (const Asked& s : asked) start += s.form.location;
  start /= static_cast<double>(asked.size());
  for (const Asked& s : asked) centre += foot_of(s.form, start);
  centre /= static_cast<double>(asked.size());
  const double slope = std::tan(kTurnAllowance * SolverTolerances().angular);
  for (const Asked& s : asked) {
    const Vector3 foot = foot_of(s.form, centre);
    tree.Insert(s.tag, Around(foot, VectorDistance(centre, foot) * slope + kBoxMargin));
  }
}

void Reset(SurfaceTrees& trees, std::initializer_list<double> tolerances, std::size_t searched) {
  trees.trees = std::vector<BoxTree>(tolerances.size());
  trees.tolerances = tolerances;
  trees.searched = searched;
}

double Turn() { return kTurnAllowance * SolverTolerances().angular; }
double Linear() { return SolverTolerances().linear; }

}  // namespace

bool QueryCommonNeighbours(Tag surface, const SurfaceTrees& trees, std::set<Tag>& result) {
  result.clear();
  const auto tolerance = [&](std::size_t tree) { return 2 * trees.tolerances[tree]; };
  std::vector<Tag> found;
  trees.trees[trees.searched].FindOverlapping(surface, found, tolerance(trees.searched));
  for (const Tag tag : found) {
    if (std::abs(tag) != surface) result.insert(std::abs(tag));
  }
  for (std::size_t i = 0; i < trees.trees.size() && !result.empty(); ++i) {
    if (i == trees.searched) continue;
    const BoxTree& tree = trees.trees[i];
    Box3 box;
    if (!tree.BoxOf(surface, box)) {
      result.clear();
    } else {
      // A direction is entered reversed as well.
      std::erase_if(result, [&](Tag tag) {
        return !tree.Overlaps(tag, box, tolerance(i)) && !tree.Overlaps(-tag, box, tolerance(i));
      });
    }
  }
  return true;
}

bool BuildPlaneTrees(const std::set<Tag>& planes, SurfaceTrees& trees) {
  Reset(trees, {Turn(), Linear()}, kPlaneFeet);
  const std::vector<Asked> asked = AskAll(planes);
  if (asked.empty()) return false;
  for (const Asked& s : asked) InsertDirection(trees.trees[0], s.tag, s.form.axis, true);
  InsertFeet(trees.trees[1], asked,
             [](const AnalyticSurface& plane, const Vector3& p) { return plane.FootOnPlane(p); });
  return true;
}

bool BuildCylinderTrees(const std::set<Tag>& cylinders, SurfaceTrees& trees) {
  Reset(trees, {Turn(), Linear(), Linear()}, kAxisFeet);
  const std::vector<Asked> asked = AskAll(cylinders);
  if (asked.empty()) return false;
  for (const Asked& s : asked) {
    InsertDirection(trees.trees[0], s.tag, s.form.axis, true);
    trees.trees[1].Insert(s.tag, OfValue(s.form.radius, kBoxMargin));
  }
  InsertFeet(trees.trees[2], asked, [](const AnalyticSurface& cylinder, const Vector3& p) {
    return cylinder.FootOnAxis(p);
  });
  return true;
}

bool BuildConeTrees(const std::set<Tag>& cones, SurfaceTrees& trees) {
  Reset(trees, {Turn(), Linear(), SolverTolerances().angular}, kApexes);
  for (const Asked& s : AskAll(cones)) {
    InsertDirection(trees.trees[0], s.tag, s.form.axis, false);
    trees.trees[1].Insert(s.tag, Around(s.form.apex(), kBoxMargin));
    trees.trees[2].Insert(s.tag, OfValue(s.form.half_angle, kAngleMargin));
  }
  return true;
}

bool BuildSphereTrees(const std::set<Tag>& spheres, SurfaceTrees& trees) {
  Reset(trees, {Linear(), Linear()}, kCentres);
  for (const Asked& s : AskAll(spheres)) {
    trees.trees[0].Insert(s.tag, Around(s.form.location, kBoxMargin));
    trees.trees[1].Insert(s.tag, OfValue(s.form.radius, kBoxMargin));
  }
  return true;
}

bool BuildTorusTrees(const std::set<Tag>& tori, SurfaceTrees& trees) {
  Reset(trees, {Turn(), Linear(), Linear(), Linear()}, kTorusCentres);
  for (const Asked& s : AskAll(tori)) {
    InsertDirection(trees.trees[0], s.tag, s.form.axis, true);
    trees.trees[1].Insert(s.tag, Around(s.form.location, kBoxMargin));
    trees.trees[2].Insert(s.tag, OfValue(s.form.radius, kBoxMargin));
    trees.trees[3].Insert(s.tag, OfValue(s.form.minor_radius, kBoxMargin));
  }
  return true;
}

}  // namespace qmr
