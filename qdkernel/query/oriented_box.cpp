// The tightest of a few likely boxes round topology.
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/samples.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Points this dense miss less than a thousandth of a bend's radius.
constexpr int kDensity = 12;
// Each normal kept costs BoxAbout another hull and another run over the points, so planar faces
// past this count add no axis. The principal axes are tried besides these.
constexpr size_t kMaxFaceNormals = 6;

// Two sweeps over the sorted points build the lower chain and then, with the order reversed, the
// upper one. The hull runs anticlockwise: the corners of a unit square come out as (0,0), (1,0),
// (1,1), (0,1). Points in line with their neighbours are dropped, and a single point leaves an
// empty hull.
std::vector<Vec2> ConvexHull(std::vector<Vec2> points) {
  std::ranges::sort(points, {}, [](Vec2 p) { return std::pair(p.u, p.v); });
  std::vector<Vec2> hull;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t start = hull.size();
    for (const Vec2 p : points) {
      while (hull.size() > start + 1 && Cross(hull.back() - hull.end()[-2], p - hull.back()) <= 0) {
        hull.pop_back();
      }
      hull.push_back(p);
    }
    // The last point of one sweep is the first of the next, so it is left for that one to add.
    hull.pop_back();
    std::ranges::reverse(points);
  }
  return hull;
}

// The least rectangle round a polygon has a side along one of the polygon's.
Vec2 DirectionOfLeastRectangle(const std::vector<Vec2>& hull) {
  constexpr size_t kMaxSides = 200;
  // This stands when no side has any length, as when all the points fall on one spot.
  Vec2 best{1, 0};
  double least = kInfinity;
  std::vector<Vec2> sides;
  for (size_t i = 0; i < hull.size(); ++i) sides.push_back(hull[(i + 1) % hull.size()] - hull[i]);
  // A side without length has no direction to normalise.
  std::erase(sides, Vec2{});
  std::ranges::stable_sort(sides, std::greater{}, [](Vec2 side) { return NormSquared(side); });
  for (const Vec2 side : std::span(sides).first(std::min(sides.size(), kMaxSides))) {
    const Vec2 along = Normalised(side);
    UvBox box;
    for (const Vec2 p : hull) box.Include(Vec2{Dot(along, p), Cross(along, p)});
    if (const double area = box.u.length() * box.v.length(); area < least) {
      least = area;
      best = along;
    }
  }
  return best;
}

// Needs at least one point, since the first is the frame's origin. The points are flattened along
// the axis, the best direction is found in that plane, and it is turned back into space as the
// box's first axis.
OrientedBox BoxAbout(std::span<const Vec3> points, const Vec3& axis) {
  const Frame frame = Frame::About(points.front(), axis);
  std::vector<Vec2> shadow;
  for (const Vec3& point : points) shadow.push_back(InPlane(frame.ToLocal(point)));
  const Vec2 along = DirectionOfLeastRectangle(ConvexHull(std::move(shadow)));
  const Vec3 ref = frame.ref * along.u + frame.y() * along.v;
  return OrientedBox::Holding(points, {ref, Cross(axis, ref), axis});
}

// The third axis is made afresh from the other two, which keeps the axes right-handed whatever the
// new order. Half lengths 1, 3, 2 give the order 1, 2, 0.
OrientedBox LongestFirst(const OrientedBox& box) {
  std::array order{0, 1, 2};
  std::ranges::stable_sort(order, std::greater{}, [&](int axis) { return box.half[axis]; });
  const Vec3 &first = box.axes[order[0]], &second = box.axes[order[1]];
  return {{first, second, Cross(first, second)},
          box.centre,
          {box.half[order[0]], box.half[order[1]], box.half[order[2]]}};
}

}  // namespace

OrientedBox OrientedBoxOf(std::span<const Topol> topols) {
  std::vector<Vec3> points, axes;
  for (const Topol topol : topols) {
    std::ranges::copy(PointsOver(topol, kDensity), back_inserter(points));
    for (const Topol element : ElementsOf(topol)) {
      const Face face = element.As<Face>();
      if (face && face.surface() && face.surface().kind() == QK_CLASS_plane &&
          axes.size() < kMaxFaceNormals) {
        axes.push_back(FaceNormal(face, {}));
      }
    }
  }
  Require(!points.empty(), QK_ERROR_missing_geometry);
  std::ranges::copy(OrientedBox::Principal(points).axes, back_inserter(axes));

  std::vector<OrientedBox> boxes;
  for (const Vec3& axis : axes) boxes.push_back(BoxAbout(points, axis));
  // This sum is an eighth of the box's surface: half lengths 1, 2, 3 give 11, and the surface is
  // 88. Unlike the volume, it still tells flat boxes apart.
  return LongestFirst(std::ranges::min(boxes, {}, [](const OrientedBox& box) {
    return box.half.x * box.half.y + box.half.y * box.half.z + box.half.z * box.half.x;
  }));
}

}  // namespace qk
