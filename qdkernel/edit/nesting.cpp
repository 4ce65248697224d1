#include "qdkernel/edit/nesting.h"

#include <set>

#include "qdkernel/query/containment.h"
#include "qdkernel/query/mass.h"
#include "qdkernel/query/samples.h"
#include "qdkernel/topol/shells.h"

namespace qk {
namespace {

// How many of a piece's points are tried, should they lie on the piece that may surround it.
constexpr std::size_t kMostProbes = 8;

// What each wall of a closed set encloses: negative for the outer one. None for an open set, and
// for one with a face that cannot be measured.
std::optional<std::vector<double>> WallVolumes(const FaceSet& set, ConeVolumes& known) {
  if (!set.closed()) return std::nullopt;
  std::vector<double> volumes;
  try {
    const Vec3 origin = ConeOrigin(set.faces);
    std::unordered_map<Face, double> cones;
    for (const Face face : set.faces) cones[face] = known.Of(face, origin);
    for (const Wall& wall : set.walls) {
      double& volume = volumes.emplace_back();
      for (const FaceSide side : wall) volume += side.front ? -cones[side.face] : cones[side.face];
    }
  } catch (const Failure&) {
    return std::nullopt;
  }
  return volumes;
}

Region RegionOf(const Wall& wall) { return wall.front().shell().region(); }

// The bounded space behind one wall of a closed set.
struct Chamber {
  const FaceSet* set;
  const Wall* wall;
  double volume;
  Region region;
};

// Works out which chamber each piece of a body lies in, and links the shells accordingly.
class Nester {
 public:
  Nester(Body body, ConeVolumes& cones) : body_(body), sets_(FindFaceSets(body)) {
    for (const FaceSet& set : sets_) Measure(set, cones);
    ChooseRegions();
    std::ranges::stable_sort(chambers_, {}, &Chamber::volume);
  }

  bool measured_all() const { return measured_all_; }

  void Relink() {
    for (const Chamber& chamber : chambers_) Link(*chamber.wall, chamber.region);
    for (const Outline& outline : outlines_) {
      const std::vector<Topol> faces(outline.set->faces.begin(), outline.set->faces.end());
      Link(*outline.wall, RegionAround(faces, outline.volume, outline.set));
    }
    for (const Shell shell : body_.shells()) {
      if (claimed_.contains(shell) || !shell.faces().empty() || shell.empty()) continue;
      shell.set_region(RegionAround(ElementsOf(shell), 0, nullptr));
    }
  }

 private:
  // The wall that a set shows to its surroundings.
  struct Outline {
    const FaceSet* set;
    const Wall* wall;
    double volume;
  };

  void Measure(const FaceSet& set, ConeVolumes& cones) {
    const std::optional<std::vector<double>> measured = WallVolumes(set, cones);
    measured_all_ = measured_all_ && (measured || !set.closed());
    const std::vector<double> volumes = measured.value_or(std::vector<double>(set.walls.size()));
    const std::size_t outer = std::ranges::min_element(volumes) - volumes.begin();
    outlines_.push_back({&set, &set.walls[outer], -volumes[outer]});
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      if (i != outer) chambers_.push_back({&set, &set.walls[i], volumes[i], {}});
    }
  }

  // A chamber keeps its region, or else takes the one that its set had on the wrong side.
  void ChooseRegions() {
    std::set<Region> taken{body_.outside()};
    const auto offer = [&](Chamber& chamber, const Wall& wall) {
      if (!chamber.region && taken.insert(RegionOf(wall)).second) chamber.region = RegionOf(wall);
    };
    for (Chamber& chamber : chambers_) offer(chamber, *chamber.wall);
    for (Chamber& chamber : chambers_) {
      for (const Wall& wall : chamber.set->walls) offer(chamber, wall);
      if (!chamber.region) chamber.region = Region::Create(body_, false);
    }
  }

  const TopolTree& TreeOf(const FaceSet& set) {
    return trees_.try_emplace(&set, set.faces).first->second;
  }

  static std::optional<Vec3> ProbeOf(Topol element) {
    const auto face = element.As<Face>();
    if (!face) {
      const std::vector<Vec3> points = PointsOver(element, 2);
      return points.empty() ? std::nullopt : std::optional(points[points.size() / 2]);
    }
    const std::optional<FacePoint> inside = face.surface() ? InteriorPoint(face) : std::nullopt;
    return inside ? std::optional(inside->position) : std::nullopt;
  }

  bool Holds(const Chamber& chamber, std::span<const Topol> elements) {
    const TopolTree& tree = TreeOf(*chamber.set);
    if (!tree.box().Overlaps(BoxOf(elements.front()))) return false;
    for (const Topol element : elements.first(std::min(elements.size(), kMostProbes))) {
      const std::optional<Vec3> probe = ProbeOf(element);
      const std::optional<Whereabouts> place = probe ? LocateAmong(tree, *probe) : std::nullopt;
      if (place && !place->on) return std::ranges::count(*chamber.wall, place->side) > 0;
    }
    return false;
  }

  // That of the smallest chamber that holds the piece. Only a larger one can.
  Region RegionAround(std::span<const Topol> elements, double volume, const FaceSet* own) {
    for (const Chamber& chamber : chambers_) {
      if (chamber.set == own || chamber.volume <= volume) continue;
      if (Holds(chamber, elements)) return chamber.region;
    }
    return body_.outside();
  }

  void Link(const Wall& wall, Region region) {
    Shell shell = wall.front().shell();
    if (claimed_.insert(shell).second) {
      shell.set_region(region);
    } else {
      shell = Shell::Create(region);
      for (const FaceSide side : wall) side.set_shell(shell);
    }
  }

  Body body_;
  std::vector<FaceSet> sets_;
  std::vector<Chamber> chambers_;
  std::vector<Outline> outlines_;
  std::unordered_map<const FaceSet*, TopolTree> trees_;
  std::set<Shell> claimed_;
  bool measured_all_ = true;
};

// Whether the first of a closed set's two walls is the inner one, which encloses what lies behind
// it. What is nearest a point beyond the set's box is on the outer wall; should no side be seen
// from there, the walls' volumes decide. None if they cannot.
std::optional<bool> FirstWallIsInner(const FaceSet& set) {
  const TopolTree faces(set.faces);
  const Box3 box = faces.box();
  const std::optional<Whereabouts> seen = LocateAmong(faces, box.max + box.extent());
  if (seen && !seen->on) return std::ranges::count(set.walls[0], seen->side) == 0;
  ConeVolumes cones;
  const std::optional<std::vector<double>> volumes = WallVolumes(set, cones);
  if (!volumes || volumes->front() == 0) return std::nullopt;
  return volumes->front() > 0;
}

// Where connectivity alone has put a closed set's walls into each other's regions, swaps them.
void SettleWalls(const FaceSet& set, std::unordered_map<Region, int>& depths) {
  if (set.walls.size() != 2) return;
  const bool first_is_deeper = depths[RegionOf(set.walls[0])] > depths[RegionOf(set.walls[1])];
  const std::optional<bool> first_is_inner = FirstWallIsInner(set);
  if (!first_is_inner || first_is_deeper == *first_is_inner) return;
  for (const Face face : set.faces) face.set_shells(face.back_shell(), face.front_shell());
}

}  // namespace

bool NestShells(Body body, bool solid) {
  ConeVolumes cones;
  return NestShells(body, solid, cones);
}

bool NestShells(Body body, bool solid, ConeVolumes& cones) {
  RegroupShells(body);
  bool measured_all = true;
  const bool has_choices = body.regions().size() > 1 && body.shells().size() > 2;
  if (has_choices) {
    Nester nester(body, cones);
    nester.Relink();
    measured_all = nester.measured_all();
    RegroupShells(body);
  }
  FillRegions(body, solid);
  return measured_all;
}

bool OrientShells(Body body) {
  std::unordered_map<Region, int> depths = RegionDepths(body);
  const auto is_material = [&](Shell shell) { return depths[shell.region()] % 2 == 1; };
  bool turned = false;
  for (const FaceSet& set : FindFaceSets(body)) {
    if (set.walls.size() != 2) continue;
    SettleWalls(set, depths);
    for (const Face face : set.faces) {
      if (!is_material(face.front_shell()) || is_material(face.back_shell())) continue;
      ReverseFace(face);
      turned = true;
    }
  }
  return turned;
}

void ReverseBody(Body body) {
  for (const Face face : body.faces()) ReverseFace(face);
  if (body.regions().size() == 1) return;
  std::unordered_map<Region, int> depths = RegionDepths(body);
  for (const FaceSet& set : FindFaceSets(body)) SettleWalls(set, depths);
}

}  // namespace qk
