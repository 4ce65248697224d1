#include "qdkernel/query/clash.h"

#include <bit>
#include <cstdint>
#include <map>

#include "qdkernel/query/containment.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/face_intersection.h"
#include "qdkernel/query/range.h"
#include "qdkernel/query/samples.h"
#include "qdkernel/topol/shells.h"

namespace qk {
namespace {

constexpr int kCoincidenceDensity = 8;
constexpr int kClashDensity = 2;

// The points are those of PointsOver, made only as far as they are needed: most faces that are
// compared lie apart, which the first few points of their rims show.
std::optional<Vec3> FindStray(Face face, Face other, double tolerance) {
  const auto rim = RimOf(face);
  for (const Topol part : rim->topols()) {
    for (const Vec3& point : PointsOver(part, kCoincidenceDensity)) {
      if (!NearestOn(other, point, tolerance)) return point;
    }
  }
  if (face.surface()) {
    for (const FacePoint& inside : PointsInside(face, kCoincidenceDensity)) {
      if (!NearestOn(other, inside.position, tolerance)) return inside.position;
    }
  }
  // A hole in this face may fall between the points of the other.
  const auto other_rim = RimOf(other);
  for (const Fin fin : face.fins()) {
    if (fin.mate() != fin && fin.mate().face() == face) continue;
    for (const Vec3& point : PointsAlong(fin, kCoincidenceDensity)) {
      if (!NearestOn(*other_rim, point, tolerance)) return point;
    }
  }
  return std::nullopt;
}

// What the closed sets of the body's faces enclose, each measured about its own origin as nesting
// measures it, so that the cones found serve there again.
double EnclosedVolume(Body body, ConeVolumes& cones) {
  double volume = 0;
  for (const FaceSet& set : FindFaceSets(body)) {
    const Vec3 origin = ConeOrigin(set.faces);
    for (const Face face : set.faces) volume += cones.Of(face, origin);
  }
  return volume;
}

// The faces of a body, and what they enclose if they are closed.
class Hull {
 public:
  Hull(Body body, ConeVolumes& cones) : body_(body), faces_(body.faces()) {
    if (!faces_.topols().empty() && std::ranges::none_of(body.edges(), &Edge::is_laminar)) {
      inside_.emplace(body.faces(), EnclosedVolume(body, cones));
    }
  }

  Body body() const { return body_; }
  const TopolTree& faces() const { return faces_; }

  Enclosure Locate(const Vec3& point) const {
    if (inside_) return inside_->Locate(point);
    return NearestOn(faces_, point, kLinearResolution) ? Enclosure::kOn : Enclosure::kOutside;
  }

 private:
  Body body_;
  TopolTree faces_;
  std::optional<ClosedSurface> inside_;
};

// Where the points of one body were found to lie against the other.
struct Census {
  bool inside = false, outside = false, on = false;

  void Count(Enclosure where) {
    (where == Enclosure::kInside ? inside : where == Enclosure::kOutside ? outside : on) = true;
  }
};

// The faces round an edge or a vertex all give it the same points, so each is located once: where
// a place is found depends on nothing but the place.
class Locations {
 public:
  explicit Locations(const Hull& against) : against_(against) {}

  Enclosure Of(const Vec3& point) {
    const Key key{std::bit_cast<std::uint64_t>(point.x), std::bit_cast<std::uint64_t>(point.y),
                  std::bit_cast<std::uint64_t>(point.z)};
    const auto [known, fresh] = found_.try_emplace(key);
    if (fresh) known->second = against_.Locate(point);
    return known->second;
  }

 private:
  using Key = std::array<std::uint64_t, 3>;
  const Hull& against_;
  std::map<Key, Enclosure> found_;
};

Census TakeCensus(const Hull& of, const Hull& against) {
  Census census;
  Locations locations(against);
  for (const Topol element : ElementsOf(of.body())) {
    // What is clear of all the other's faces lies wholly on one side, as its neighbours do.
    const bool is_clear = against.faces().Meeting(BoxOf(element), kLinearResolution).empty();
    if (is_clear && (census.inside || census.outside)) continue;
    for (const Vec3& point : PointsOver(element, kClashDensity)) {
      census.Count(locations.Of(point));
      if (is_clear) break;
    }
    if (census.inside && census.outside) break;
  }
  return census;
}

enum class Meeting { kApart, kTouching, kCrossing };

Meeting MeetFaces(Face a, Face b) {
  if (!a.surface() || !b.surface() || IsMeshFace(a) || IsMeshFace(b)) return Meeting::kApart;
  const SurfaceIntersection found = IntersectFaces(a, b);
  for (const Branch& branch : found.branches) {
    const Vec3 middle = branch.curve->Position(branch.interval.mid());
    if (!branch.tangent && !LocateOnRim(a, middle) && !LocateOnRim(b, middle)) {
      return Meeting::kCrossing;
    }
  }
  return found.points.empty() && found.branches.empty() ? Meeting::kApart : Meeting::kTouching;
}

// Finds what falls between the points of a census.
Meeting MeetHulls(const Hull& first, const Hull& second) {
  Meeting meeting = Meeting::kApart;
  for (const Topol face : first.faces().topols()) {
    PollAbort();
    for (const int index : second.faces().Meeting(BoxOf(face), kLinearResolution)) {
      meeting =
          std::max(meeting, MeetFaces(face.As<Face>(), second.faces().topols()[index].As<Face>()));
      if (meeting == Meeting::kCrossing) return meeting;
    }
  }
  return meeting;
}

}  // namespace

FaceCoincidence CompareFaces(Face first, Face second, double tolerance) {
  FaceCoincidence result{FindStray(first, second, tolerance)};
  if (!result.stray) result.stray = FindStray(second, first, tolerance);
  // The normals matter only to faces that coincide.
  if (result.stray) return result;
  const Surface& surface = SurfaceOf(second);
  const std::optional<FacePoint> inside = InteriorPoint(first);
  if (inside) {
    const Vec3 normal = FaceNormal(second, Nearest(surface, inside->position).uv);
    result.opposed = Dot(FaceNormal(first, inside->uv), normal) < 0;
  }
  return result;
}

std::optional<int> ClassifyClash(Body target, Body tool) {
  ConeVolumes cones;
  return ClassifyClash(target, tool, cones);
}

std::optional<int> ClassifyClash(Body target, Body tool, ConeVolumes& cones) {
  if (!BoxOf(target).Overlaps(BoxOf(tool), kLinearResolution)) return std::nullopt;
  const Hull target_hull(target, cones), tool_hull(tool, cones);
  const Census of_target = TakeCensus(target_hull, tool_hull);
  const Census of_tool = TakeCensus(tool_hull, target_hull);
  if ((of_target.inside && of_target.outside) || (of_tool.inside && of_tool.outside)) {
    return QK_clash_crossing;
  }
  const Meeting meeting = MeetHulls(target_hull, tool_hull);
  if (meeting == Meeting::kCrossing) return QK_clash_crossing;

  const bool touching = meeting == Meeting::kTouching || of_target.on || of_tool.on;
  if (of_tool.inside) return touching ? QK_clash_tool_in_target_touching : QK_clash_tool_in_target;
  if (of_target.inside)
    return touching ? QK_clash_target_in_tool_touching : QK_clash_target_in_tool;
  return touching ? std::optional(QK_clash_touching) : std::nullopt;
}

}  // namespace qk
