#include "qdkernel/geom/cell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

#include "qdkernel/geom/curves/analytic_curves.h"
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

// Room for what a cell works out from its net. Cells are made by the thousand and most of their nets
// are short, so it lies on the stack while it fits, and is handed out without further ado.
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Room for `count` values, which the caller must fill before reading.
  template <class T>
  std::span<T> Take(std::size_t count) {
    static_assert(alignof(T) <= alignof(std::max_align_t) && std::is_trivially_destructible_v<T>);
    const std::size_t bytes = count * sizeof(T);
    used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
    std::byte* at = buffer_.data() + used_;
    if (used_ + bytes <= kBytes) {
      used_ += bytes;
    } else {
      at = Spill(bytes);
    }
    return {reinterpret_cast<T*>(at), count};
  }

 private:
  [[gnu::noinline]] std::byte* Spill(std::size_t bytes) {
    return spilled_.emplace_back(std::make_unique_for_overwrite<std::byte[]>(bytes)).get();
  }

  static constexpr std::size_t kBytes = 16384;
  alignas(std::max_align_t) std::array<std::byte, kBytes> buffer_;
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<std::byte[]>> spilled_;
};

// Directions with what Normalised makes of each. The walks along a net and the cone of tangents
// all need the length and the direction of each leg, so those are found once.
struct Directions {
  std::span<Vec3> vectors, units;
  std::span<double> lengths;
};

Directions TakeDirections(std::size_t count, Scratch& scratch) {
  return {scratch.Take<Vec3>(count), scratch.Take<Vec3>(count), scratch.Take<double>(count)};
}

void Normalise(const Directions& directions) {
  for (std::size_t i = 0; i < directions.vectors.size(); ++i) {
    const Vec3& vector = directions.vectors[i];
    directions.lengths[i] = Norm(vector);
    directions.units[i] = directions.lengths[i] > 0 ? vector / directions.lengths[i] : vector;
  }
}

DirectionCone ConeOf(const Directions& directions) {
  return DirectionCone::Holding(directions.vectors, directions.units);
}

// The legs of a net in one direction, laid out like its points, with a place for each point. Those
// that are missing (past the last row or column) or negligible are zero.
Directions LegsOf(const Net& net, int direction, bool single_piece, Scratch& scratch) {
  const int stride = direction == kU ? net.columns : 1;
  const int count = static_cast<int>(net.points.size());
  const Directions made = TakeDirections(count, scratch);
  const std::span<Vec3> legs = made.vectors;
  // The squares of the lengths wait in their places until the least length is known.
  const std::span<double> squared = made.lengths;
  double longest_squared = 0;
  for (int i = 0; i < count; ++i) {
    if (i + stride >= count || (direction == kV && (i + 1) % net.columns == 0)) {
      legs[i] = {};
      squared[i] = 0;
      continue;
    }
    legs[i] = net.points[i + stride] - net.points[i];
    squared[i] = NormSquared(legs[i]);
    longest_squared = std::max(longest_squared, squared[i]);
  }
  const double least_squared =
      std::max(Square(100 * Noise(net.points.front())),
               single_piece ? Square(kNegligibleLeg) * longest_squared : 0);
  // As Normalise would make them.
  for (int i = 0; i < count; ++i) {
    if (!(squared[i] > least_squared)) {
      legs[i] = made.units[i] = {};
      made.lengths[i] = 0;
      continue;
    }
    made.lengths[i] = std::sqrt(squared[i]);
    made.units[i] = legs[i] / made.lengths[i];
  }
  return made;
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

Walk WalkAlong(const Net& net, int direction, const Directions& legs) {
  const int lines = direction == kU ? net.columns : net.rows();
  const int steps = direction == kU ? net.rows() : net.columns;
  Walk worst;
  for (int line = 0; line < lines; ++line) {
    Walk walk;
    Vec3 previous;
    double previous_length = 0;
    for (int step = 0; step < steps; ++step) {
      const int at = direction == kU ? step * lines + line : line * steps + step;
      if (legs.vectors[at] == Vec3{}) continue;
      const double length = legs.lengths[at];
      const Vec3& unit = legs.units[at];
      if (previous_length > 0) {
        const double turn = Distance(unit, previous);
        const auto [shorter, longer] = std::minmax(length, previous_length);
        walk.turning += turn;
        walk.curvature = std::max(walk.curvature, turn * longer / (shorter * (shorter + longer)));
      }
      walk.length += length;
      previous = unit;
      previous_length = length;
    }
    worst.Include(walk);
  }
  return worst;
}

// The greatest turning of any line of a net in one direction, as WalkAlong finds it, without the
// rest of the walk: a cell needs only this of the legs that cross each direction.
double TurningAlong(const Net& net, int direction, const Directions& legs) {
  const int lines = direction == kU ? net.columns : net.rows();
  const int steps = direction == kU ? net.rows() : net.columns;
  double worst = 0;
  for (int line = 0; line < lines; ++line) {
    double turning = 0;
    const Vec3* previous = nullptr;
    for (int step = 0; step < steps; ++step) {
      const int at = direction == kU ? step * lines + line : line * steps + step;
      if (legs.vectors[at] == Vec3{}) continue;
      if (previous) turning += Distance(legs.units[at], *previous);
      previous = &legs.units[at];
    }
    worst = std::max(worst, turning);
  }
  return worst;
}

// The normals at two opposite corners of each quadrilateral.
Directions CornerNormals(const Net& net, const std::array<Directions, 2>& legs, Scratch& scratch) {
  const std::span<const Vec3> u = legs[kU].vectors, v = legs[kV].vectors;
  const std::size_t size = net.points.size(), columns = net.columns;
  const std::size_t quads = size > columns ? (size / columns - 1) * (columns - 1) : 0;
  const Directions normals = TakeDirections(2 * quads, scratch);
  std::size_t count = 0;
  for (size_t i = 0; i + columns + 1 < size; ++i) {
    if ((i + 1) % columns == 0) continue;
    normals.vectors[count++] = Cross(u[i], v[i]);
    normals.vectors[count++] = Cross(u[i + 1], v[i + columns]);
  }
  Normalise(normals);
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
  Scratch scratch;
  const Directions legs = LegsOf(net, kU, !inner_break, scratch);
  const Walk walk = WalkAlong(net, kU, legs);
  pending.legs_sum = Sum(legs.vectors);
  tangents_ = ConeOf(legs);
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
  Scratch scratch;
  const std::array legs{LegsOf(net, kU, single_piece, scratch),
                        LegsOf(net, kV, single_piece, scratch)};
  const std::array walks{WalkAlong(net, kU, legs[kU]), WalkAlong(net, kV, legs[kV])};
  const int longer = walks[kU].length >= walks[kV].length ? kU : kV;
  Shape made;
  made.tight_box = OrientedBox::Holding(
      net.points, AxesAlong(Sum(legs[longer].vectors), Sum(legs[1 - longer].vectors)), net.margin);
  made.tangents = {ConeOf(legs[kU]), ConeOf(legs[kV])};
  made.single_piece = single_piece;
  // The net moves into the shape last, once nothing more can fail.
  const auto kept = [&]() -> const Shape& {
    made.net = std::move(std::get<Pending>(shape_).net);
    return shape_.emplace<Shape>(std::move(made));
  };

  if (!single_piece) {
    made.simple = false;
    made.curvature = kInfinity;
    made.halvings = halvings;
    made.split_direction = inner_break[longer] ? longer : 1 - longer;
    made.split = *inner_break[made.split_direction];
    return kept();
  }

  // Along each direction its own legs turn, and so do those that cross it.
  Vec2 turning, excess;
  made.curvature = 0;
  for (int d : {kU, kV}) {
    turning[d] = std::max(walks[d].turning, TurningAlong(net, d, legs[1 - d]));
    excess[d] = std::max(turning[d] / (2 * kSimpleSpread), walks[d].bend / kMaxBend);
    if (walks[d].length > 0) {
      made.curvature =
          std::max(made.curvature, std::max(walks[d].bend, turning[d]) * 2 / walks[d].length);
    }
  }
  const auto gentle_normals = [&] {
    made.normals = ConeOf(CornerNormals(net, legs, scratch));
    return made.normals->spread <= 2 * kSimpleSpread;
  };
  const bool gentle =
      std::max(made.tangents[kU].spread, made.tangents[kV].spread) <= kSimpleSpread &&
      std::max(walks[kU].bend, walks[kV].bend) <= kMaxBend && gentle_normals();
  const bool futile = halvings >= kMaxSurfaceHalvings || surface.kind() == QK_CLASS_mesh ||
                      !(walks[longer].length > kLinearResolution);
  made.simple = gentle || futile;
  made.halvings = halvings + 1;
  made.split_direction = made.simple ? longer : excess.u >= excess.v ? kU : kV;
  made.split = part[made.split_direction].mid();
  return kept();
}

const DirectionCone& SurfaceCell::MakeNormals() const {
  Shape& made = std::get<Shape>(shape_);
  Scratch scratch;
  const std::array legs{LegsOf(made.net, kU, made.single_piece, scratch),
                        LegsOf(made.net, kV, made.single_piece, scratch)};
  return made.normals.emplace(ConeOf(CornerNormals(made.net, legs, scratch)));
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

namespace {

// How deep the simple cells of a circle lie, found without making them. Its cells halve its range
// evenly, and each turns through the length of its part: the cone of its tangents spreads half as
// wide, and its bend, under twice the sine of that, stays far below the limit. So every cell of one
// size is simple or none is. None where the spread of the first simple size, or of the size above
// it, comes near enough the limit for rounding to decide, or where the cells are too small to
// measure.
std::optional<int> CircleSimpleDepth(const Curve& basis) {
  constexpr double kMargin = 1.25;
  constexpr int kDeepest = 8;
  const Circle* circle = basis.As<Circle>();
  if (!circle || !basis.breaks().empty()) return std::nullopt;
  double length = basis.interval().length(), above = kPi;
  for (int depth = 0; depth <= kDeepest; ++depth, length /= 2) {
    const double spread = std::min(length / 2, kPi);
    if (spread * kMargin <= kSimpleSpread) {
      const bool clear =
          above >= kMargin * kSimpleSpread && circle->radius() * length > kLinearResolution;
      return clear ? std::optional(depth) : std::nullopt;
    }
    above = spread;
  }
  return std::nullopt;
}

}  // namespace

std::vector<double> SimplePieces(const Curve& curve, Interval part) {
  const Curve& basis = Untrimmed(curve);
  const Interval base = basis.interval();
  const bool wraps = !base.Contains(part.low) || !base.Contains(part.high);
  const auto wanted = [&](Interval cell_part) { return wraps || cell_part.Overlaps(part); };
  std::vector<double> ends;
  // A circle's root spans its interval, and its cells halve that evenly down to the simple ones,
  // which need not be made.
  if (const std::optional<int> depth = CircleSimpleDepth(basis)) {
    const auto halve = [&](const auto& self, Interval cell_part, int level) -> void {
      if (level == *depth) {
        if (cell_part.low > base.low) ends.push_back(cell_part.low);
        return;
      }
      const double split = cell_part.mid();
      for (const Interval half : {Interval{cell_part.low, split}, Interval{split, cell_part.high}}) {
        if (wanted(half)) self(self, half, level + 1);
      }
    };
    const Interval whole = Interval::Spanning(base.low, base.high);
    if (wanted(whole)) halve(halve, whole, 0);
    return PiecesBetween(ends, basis.range(), part);
  }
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
