#include "qdkernel/geom/cell.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <variant>

#include "qdkernel/geom/curves/trimmed_curve.h"

namespace qk {
namespace {

// How often a smooth piece is halved before its turning is put down to a cusp or a fold.
constexpr int kMaxCurveHalvings = 26;
constexpr int kMaxSurfaceHalvings = 16;
// On a simple cell, the greatest curvature times the length stays below this: the turning is not
// all in one place.
constexpr double kMaxBend = 2;
// Legs this much shorter than their neighbours do not steer a single piece: they are the noise in a
// collapsed row, or in repeated vertices.
constexpr double kNegligibleLeg = 1e-5;

// The middle one of the breaks inside `part`, if it has any.
std::optional<double> MiddleBreak(std::span<const double> breaks, const ParameterRange& range,
                                  Interval part) {
  // Without breaks, only the seam of a period that the part passes could be one.
  const Interval base = range.interval;
  if (breaks.empty() && (!range.periodic || (base.Contains(part.low) && base.Contains(part.high))))
    return std::nullopt;
  const std::vector<double> pieces = PiecesBetween(breaks, range, part);
  return pieces.size() > 2 ? std::optional(pieces[pieces.size() / 2]) : std::nullopt;
}

// The legs of a net in one direction, laid out like its points, into `legs`, which has a place for
// each point. Those that are missing (past the last row or column) or negligible are zero.
void FillLegs(const Net& net, int direction, bool single_piece, std::span<Vec3> legs) {
  const int stride = direction == kU ? net.columns : 1;
  const int count = static_cast<int>(net.points.size());
  double longest_squared = 0;
  for (int i = 0; i < count; ++i) {
    if (i + stride >= count || (direction == kV && (i + 1) % net.columns == 0)) {
      legs[i] = {};
      continue;
    }
    legs[i] = net.points[i + stride] - net.points[i];
    longest_squared = std::max(longest_squared, NormSquared(legs[i]));
  }
  const double least_squared =
      std::max(Square(100 * Noise(net.points.front())),
               single_piece ? Square(kNegligibleLeg) * longest_squared : 0);
  for (Vec3& leg : legs) {
    if (!(NormSquared(leg) > least_squared)) leg = {};
  }
}

std::vector<Vec3> LegsOf(const Net& net, int direction, bool single_piece) {
  std::vector<Vec3> legs(net.points.size());
  FillLegs(net, direction, single_piece, legs);
  return legs;
}

// What happens to legs as one walks along the lines of a net: the worst of any line.
struct Walk {
  double length = 0;
  double turning = 0;
  double curvature = 0;
  double bend = 0;  // curvature times length

  void Include(const Walk& line) {
    length = std::max(length, line.length);
    turning = std::max(turning, line.turning);
    curvature = std::max(curvature, line.curvature);
    bend = std::max(bend, line.curvature * line.length);
  }
};

Walk WalkAlong(const Net& net, int direction, std::span<const Vec3> legs) {
  const int lines = direction == kU ? net.columns : net.rows();
  const int steps = direction == kU ? net.rows() : net.columns;
  Walk worst;
  for (int line = 0; line < lines; ++line) {
    Walk walk;
    Vec3 previous;
    double previous_length = 0;
    for (int step = 0; step < steps; ++step) {
      const Vec3& leg = legs[direction == kU ? step * lines + line : line * steps + step];
      if (leg == Vec3{}) continue;
      const double length = Norm(leg);
      if (previous_length > 0) {
        const double turn = Distance(leg / length, previous);
        const auto [shorter, longer] = std::minmax(length, previous_length);
        walk.turning += turn;
        walk.curvature = std::max(walk.curvature, turn * longer / (shorter * (shorter + longer)));
      }
      walk.length += length;
      previous = leg / length;
      previous_length = length;
    }
    worst.Include(walk);
  }
  return worst;
}

// The normals at two opposite corners of each quadrilateral.
std::vector<Vec3> CornerNormals(const Net& net, const std::array<std::vector<Vec3>, 2>& legs) {
  std::vector<Vec3> normals;
  normals.reserve(2 * net.points.size());
  for (size_t i = 0; i + net.columns + 1 < net.points.size(); ++i) {
    if ((i + 1) % net.columns == 0) continue;
    normals.push_back(Cross(legs[kU][i], legs[kV][i]));
    normals.push_back(Cross(legs[kU][i + 1], legs[kV][i + net.columns]));
  }
  return normals;
}

Vec3 Sum(std::span<const Vec3> vectors) {
  Vec3 sum;
  for (const Vec3& vector : vectors) sum += vector;
  return sum;
}

// Orthonormal axes: the first along `first`, the second towards `second`, as far as those allow.
std::array<Vec3, 3> AxesAlong(const Vec3& first, const Vec3& second) {
  const Vec3 x = NormSquared(first) > 0 ? Normalised(first) : Vec3{1, 0, 0};
  // Twice, since what is left of a nearly parallel vector is not yet square.
  const Vec3 rest = Rejection(Normalised(Rejection(second, x)), x);
  const Vec3 y = NormSquared(rest) > 0.5 ? Normalised(rest) : AnyPerpendicular(x);
  return {x, y, Cross(x, y)};
}

}  // namespace

// Each is made when first asked for: a search that follows one part of the curve down seldom needs
// the other.
struct CurveCell::Children {
  std::array<std::optional<CurveCell>, 2> cells;
};

CurveCell::CurveCell(const Curve& curve, Interval part, int halvings)
    : curve_(&curve), part_(part), enclosure_(Pending{curve.Enclose(part), {}}) {
  const std::optional<double> inner_break = MiddleBreak(curve.breaks(), curve.range(), part);
  Pending& pending = std::get<Pending>(enclosure_);
  const Net& net = pending.net;
  // Cells are made by the thousand and most of their nets are short, so the legs of those stay off
  // the heap.
  constexpr std::size_t kShortNet = 20;
  std::array<Vec3, kShortNet> short_legs;
  std::vector<Vec3> long_legs;
  const std::size_t count = net.points.size();
  if (count > kShortNet) long_legs.resize(count);
  const std::span<Vec3> legs =
      count > kShortNet ? std::span<Vec3>(long_legs) : std::span<Vec3>(short_legs).first(count);
  FillLegs(net, kU, !inner_break, legs);
  const Walk walk = WalkAlong(net, kU, legs);
  pending.legs_sum = Sum(legs);
  tangents_ = DirectionCone::Holding(legs);
  curvature_ = 2 * walk.curvature;
  split_ = inner_break.value_or(part.mid());
  halvings_ = inner_break ? halvings : halvings + 1;
  const bool gentle = tangents_.spread <= kSimpleSpread && walk.bend <= kMaxBend;
  const bool futile = halvings >= kMaxCurveHalvings || !(walk.length > kLinearResolution / 100);
  simple_ = !inner_break && (gentle || futile);
}

CurveCell::CurveCell(CurveCell&&) noexcept = default;
CurveCell::~CurveCell() = default;

const CurveCell::Boxes& CurveCell::MakeBoxes() const {
  const Pending& pending = std::get<Pending>(enclosure_);
  const Net& net = pending.net;
  const Vec3 bulge = net.points[net.points.size() / 2] - net.points.front();
  const Boxes made{net.Bounds(), OrientedBox::Holding(
                                     net.points, AxesAlong(pending.legs_sum, bulge), net.margin)};
  return enclosure_.emplace<Boxes>(made);
}

const CurveCell& CurveCell::child(int index) const {
  if (!children_) children_ = std::make_unique<Children>();
  std::optional<CurveCell>& cell = children_->cells[index];
  if (!cell) cell.emplace(CurveCell(*curve_, child_part(index), halvings_));
  return *cell;
}

struct SurfaceCell::Children {
  std::array<SurfaceCell, 2> cells;
};

SurfaceCell::SurfaceCell(const Surface& surface, const UvBox& part, int halvings)
    : part_(part), surface_(&surface), shape_(Pending{surface.Enclose(part), halvings}) {
  box_ = std::get<Pending>(shape_).net.Bounds();
}

SurfaceCell::SurfaceCell(SurfaceCell&&) noexcept = default;
SurfaceCell::~SurfaceCell() = default;

const SurfaceCell::Shape& SurfaceCell::MakeShape() const {
  const Surface& surface = *surface_;
  const UvBox& part = part_;
  const Pending& pending = std::get<Pending>(shape_);
  const Net& net = pending.net;
  const int halvings = pending.halvings;
  const std::array inner_break{MiddleBreak(surface.breaks(kU), surface.range(kU), part.u),
                               MiddleBreak(surface.breaks(kV), surface.range(kV), part.v)};
  const bool single_piece = !inner_break[kU] && !inner_break[kV];
  const std::array legs{LegsOf(net, kU, single_piece), LegsOf(net, kV, single_piece)};
  const std::array walks{WalkAlong(net, kU, legs[kU]), WalkAlong(net, kV, legs[kV])};
  const int longer = walks[kU].length >= walks[kV].length ? kU : kV;
  Shape made;
  made.tight_box = OrientedBox::Holding(
      net.points, AxesAlong(Sum(legs[longer]), Sum(legs[1 - longer])), net.margin);
  made.tangents = {DirectionCone::Holding(legs[kU]), DirectionCone::Holding(legs[kV])};
  made.normals = DirectionCone::Holding(CornerNormals(net, legs));

  if (!single_piece) {
    made.simple = false;
    made.curvature = kInfinity;
    made.halvings = halvings;
    made.split_direction = inner_break[longer] ? longer : 1 - longer;
    made.split = *inner_break[made.split_direction];
    return shape_.emplace<Shape>(made);
  }

  // Along each direction its own legs turn, and so do those that cross it.
  Vec2 turning, excess;
  made.curvature = 0;
  for (int d : {kU, kV}) {
    turning[d] = std::max(walks[d].turning, WalkAlong(net, d, legs[1 - d]).turning);
    excess[d] = std::max(turning[d] / (2 * kSimpleSpread), walks[d].bend / kMaxBend);
    if (walks[d].length > 0) {
      made.curvature =
          std::max(made.curvature, std::max(walks[d].bend, turning[d]) * 2 / walks[d].length);
    }
  }
  const bool gentle =
      std::max(made.tangents[kU].spread, made.tangents[kV].spread) <= kSimpleSpread &&
      made.normals.spread <= 2 * kSimpleSpread &&
      std::max(walks[kU].bend, walks[kV].bend) <= kMaxBend;
  const bool futile = halvings >= kMaxSurfaceHalvings || surface.kind() == QK_CLASS_mesh ||
                      !(walks[longer].length > kLinearResolution);
  made.simple = gentle || futile;
  made.halvings = halvings + 1;
  made.split_direction = made.simple ? longer : excess.u >= excess.v ? kU : kV;
  made.split = part[made.split_direction].mid();
  return shape_.emplace<Shape>(made);
}

const SurfaceCell& SurfaceCell::child(int index) const {
  if (!children_) {
    const Shape& made = shape();
    UvBox lower = part_, upper = part_;
    lower[made.split_direction].high = upper[made.split_direction].low = made.split;
    children_.reset(new Children{{SurfaceCell(*surface_, lower, made.halvings),
                                  SurfaceCell(*surface_, upper, made.halvings)}});
  }
  return children_->cells[index];
}

std::vector<double> SimplePieces(const Curve& curve, Interval part) {
  const Curve& basis = Untrimmed(curve);
  const Interval base = basis.interval();
  const bool wraps = !base.Contains(part.low) || !base.Contains(part.high);
  const auto wanted = [&](Interval cell_part) { return wraps || cell_part.Overlaps(part); };
  std::vector<double> ends;
  // Each part is judged before its cell is made, so that only the cells over `part` are.
  const auto descend = [&](const auto& self, const CurveCell& cell) -> void {
    if (cell.simple()) {
      if (cell.part().low > base.low) ends.push_back(cell.part().low);
      return;
    }
    for (const int index : {0, 1}) {
      if (wanted(cell.child_part(index))) self(self, cell.child(index));
    }
  };
  const CurveCell& root = basis.root_cell();
  if (wanted(root.part())) descend(descend, root);
  return PiecesBetween(ends, basis.range(), part);
}

}  // namespace qk
