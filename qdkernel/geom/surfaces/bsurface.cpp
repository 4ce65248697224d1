#include "qdkernel/geom/surfaces/bsurface.h"

#include <bit>
#include <cstring>

#include "qdkernel/geom/basis/spline_range.h"
#include "qdkernel/geom/net.h"

namespace qk {
namespace {

bool IsOnePoint(const BCurveData& side) {
  const Vec3 first = side.vertices.front().point();
  return std::ranges::all_of(side.vertices, [&](const Vec4& vertex) {
    return Distance(vertex.point(), first) <= kLinearResolution;
  });
}

ParameterRange RangeOf(const BSurfaceData& data, int direction) {
  ParameterRange range = RangeOf(data.knots[direction]);
  if (range.periodic) return range;
  const bool low = IsOnePoint(data.IsoCurve(direction, range.interval.low));
  const bool high = IsOnePoint(data.IsoCurve(direction, range.interval.high));
  if (!low && !high) return range;
  range.low = low ? Bound::kCollapsed : Bound::kExtendable;
  range.high = high ? Bound::kCollapsed : Bound::kExtendable;
  return range;
}

// Entry [k][l] is the derivative k times in u and l times in v.
template <int kOrder>
using Partials = std::array<std::array<Vec4, kOrder + 1>, kOrder + 1>;

template <int kOrder>
[[gnu::always_inline]] inline void Dehomogenise(Partials<kOrder>& d) {
  static constexpr double kBinomial[4][4] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}};
  for (int k = 0; k <= kOrder; ++k) {
    for (int l = 0; k + l <= kOrder; ++l) {
      for (int i = 0; i <= k; ++i) {
        for (int j = i == 0 ? 1 : 0; j <= l; ++j) {
          d[k][l].xyz -= d[k - i][l - j].xyz * (kBinomial[k][i] * kBinomial[l][j] * d[i][j].w);
        }
      }
      d[k][l].xyz /= d[0][0].w;
    }
  }
}

// A homogeneous vertex held as two pairs of lanes, so that the processor takes two products or
// sums at once. Each lane does just what the arithmetic of Vec4 does, in the same order, so the
// results are the same to the last bit.
class Lanes {
 public:
  Lanes() = default;
  explicit Lanes(const Vec4& vertex) {
    std::memcpy(&xy_, &vertex.xyz.x, sizeof xy_);
    std::memcpy(&zw_, &vertex.xyz.z, sizeof zw_);
  }
  Vec4 vertex() const { return {{xy_[0], xy_[1], zw_[0]}, zw_[1]}; }
  // Adds the lanes times a number.
  void AddTimes(const Lanes& lanes, double factor) {
    xy_ += lanes.xy_ * factor;
    zw_ += lanes.zw_ * factor;
  }

 private:
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));
  static_assert(sizeof(Vec4) == 2 * sizeof(Pair), "a Vec4 is four doubles in a row");

  Pair xy_{}, zw_{};
};

// Sums over the vertices for each pair of orders, [k][l] for k times in u and l times in v.
template <int kOrder>
using LanePartials = std::array<std::array<Lanes, kOrder + 1>, kOrder + 1>;

// The jet from those sums.
template <int kOrder>
[[gnu::always_inline]] inline SurfaceJet JetOfSums(const BSurfaceData& data,
                                                   const LanePartials<kOrder>& partials) {
  Partials<kOrder> d;
  for (int k = 0; k <= kOrder; ++k) {
    for (int l = 0; k + l <= kOrder; ++l) d[k][l] = partials[k][l].vertex();
  }
  if (data.rational) Dehomogenise<kOrder>(d);

  const auto partial = [&](int k, int l) { return k + l <= kOrder ? d[k][l].xyz : Vec3{}; };
  return {partial(0, 0), partial(1, 0), partial(0, 1), partial(2, 0), partial(1, 1),
          partial(0, 2), partial(3, 0), partial(2, 1), partial(1, 2), partial(0, 3)};
}

// The jet from the bases in u and v, up to the order. Built in place where it is called, since
// every evaluation makes one.
template <int kOrder>
[[gnu::always_inline]] inline SurfaceJet JetFrom(const BSurfaceData& data,
                                                 const BasisMemo::Basis& u,
                                                 const BasisMemo::Basis& v) {
  const KnotVector &u_knots = data.knots[kU], &v_knots = data.knots[kV];
  const int u_span = u.span, v_span = v.span;
  const std::span<const BasisRow> u_basis = u.rows, v_basis = v.rows;

  // One pass along each row of vertices serves every order in v; each sum still runs from the
  // first vertex to the last, and each partial from the first row to the last.
  LanePartials<kOrder> partials;
  const Vec4* row = &data.at(u_span - u_knots.degree, v_span - v_knots.degree);
  const int stride = data.count(kV);
  for (int i = 0; i <= u_knots.degree; ++i, row += stride) {
    std::array<Lanes, kOrder + 1> sums;
    for (int j = 0; j <= v_knots.degree; ++j) {
      const Lanes vertex(row[j]);
      for (int l = 0; l <= kOrder; ++l) sums[l].AddTimes(vertex, v_basis[l][j]);
    }
    for (int l = 0; l <= kOrder; ++l) {
      for (int k = 0; k + l <= kOrder; ++k) partials[k][l].AddTimes(sums[l], u_basis[k][i]);
    }
  }
  return JetOfSums<kOrder>(data, partials);
}

constexpr std::array kJetsFrom{JetFrom<0>, JetFrom<1>, JetFrom<2>, JetFrom<3>};

template <int kOrder>
SurfaceJet JetOfOrder(const BSurfaceData& data, Vec2 uv, Sides sides,
                      std::array<BasisMemo, 2>& memos) {
  const BasisMemo::Basis& u = memos[kU].At(data.knots[kU], uv.u, sides.u, kOrder);
  const BasisMemo::Basis& v = memos[kV].At(data.knots[kV], uv.v, sides.v, kOrder);
  return JetFrom<kOrder>(data, u, v);
}

// The bases at the places are kept, and those across taken from the memo of that direction, as an
// evaluation would take them. At a place of v, the sums along each row of vertices are the same on
// every line across, so they are kept too, as the lines first need them.
class BSurfaceJets final : public PlacedJets {
 public:
  BSurfaceJets(const BSurface& surface, BasisMemo& across_memo, int direction, int order)
      : surface_(surface), across_memo_(across_memo), direction_(direction), order_(order) {}

  std::size_t Place(double t) override {
    const ParameterRange& range = surface_.range(direction_);
    const KnotVector& knots = surface_.knots(direction_);
    if (range.periodic) t = range.Wrap(t, Side::kAny);
    BasisMemo::Basis& basis = bases_.emplace_back();
    basis.span = knots.FindSpan(t, Side::kAny);
    knots.BasisDerivatives(basis.span, t, std::span(basis.rows).first(order_ + 1));
    if (direction_ == kV) {
      const std::size_t rows = surface_.data().count(kU);
      rows_.push_back({std::vector<Lanes>(rows * (order_ + 1)), std::vector<bool>(rows)});
    }
    return bases_.size() - 1;
  }

  SurfaceJet At(std::size_t index, double across) const override {
    static constexpr std::array kJetsAcrossU{&BSurfaceJets::AcrossU<0>, &BSurfaceJets::AcrossU<1>,
                                             &BSurfaceJets::AcrossU<2>, &BSurfaceJets::AcrossU<3>};
    const int other = 1 - direction_;
    const ParameterRange& range = surface_.range(other);
    if (range.periodic) across = range.Wrap(across, Side::kAny);
    const BasisMemo::Basis& crossing =
        across_memo_.At(surface_.knots(other), across, Side::kAny, order_);
    const BasisMemo::Basis& placed = bases_[index];
    return direction_ == kU ? kJetsFrom[order_](surface_.data(), placed, crossing)
                            : (this->*kJetsAcrossU[order_])(index, crossing);
  }

 private:
  // The sums along each row of vertices with the basis of a place of v, one for each order in v,
  // row after row, and which rows have them.
  struct RowSums {
    std::vector<Lanes> sums;
    std::vector<bool> known;
  };

  // JetFrom, with the sums along the rows kept.
  template <int kOrder>
  SurfaceJet AcrossU(std::size_t index, const BasisMemo::Basis& u) const {
    const BSurfaceData& data = surface_.data();
    const BasisMemo::Basis& v = bases_[index];
    const int u_degree = data.knots[kU].degree, v_degree = data.knots[kV].degree;
    RowSums& kept = rows_[index];
    LanePartials<kOrder> partials;
    for (int i = 0; i <= u_degree; ++i) {
      const int row = u.span - u_degree + i;
      Lanes* const sums = &kept.sums[row * (kOrder + 1)];
      if (!kept.known[row]) {
        const Vec4* vertices = &data.at(row, v.span - v_degree);
        for (int j = 0; j <= v_degree; ++j) {
          const Lanes vertex(vertices[j]);
          for (int l = 0; l <= kOrder; ++l) sums[l].AddTimes(vertex, v.rows[l][j]);
        }
        kept.known[row] = true;
      }
      for (int l = 0; l <= kOrder; ++l) {
        for (int k = 0; k + l <= kOrder; ++k) partials[k][l].AddTimes(sums[l], u.rows[k][i]);
      }
    }
    return JetOfSums<kOrder>(data, partials);
  }

  const BSurface& surface_;
  BasisMemo& across_memo_;
  int direction_, order_;
  std::vector<BasisMemo::Basis> bases_;
  mutable std::vector<RowSums> rows_;  // of each place of v
};

// A grid of homogeneous vertices, v varying fastest.
struct Grid {
  std::vector<Vec4> vertices;
  int columns;
};

Grid VerticesOf(const BSurfaceData& data, VertexRun rows, VertexRun columns) {
  Grid grid{{}, columns.last - columns.first + 1};
  grid.vertices.reserve(static_cast<size_t>(rows.last - rows.first + 1) * grid.columns);
  for (int i = rows.first; i <= rows.last; ++i) {
    for (int j = columns.first; j <= columns.last; ++j) grid.vertices.push_back(data.at(i, j));
  }
  return grid;
}

// The Bezier nets of all pairs of stretches, side by side. Built in place where it is called, since
// Enclose makes one for every cell of a B-surface, and as a call it costs Enclose some 5 %.
[[gnu::always_inline]] inline Grid BezierNets(const BSurfaceData& data,
                                              std::span<const SpanPart> u_parts,
                                              std::span<const SpanPart> v_parts) {
  const int rows = data.knots[kU].degree + 1, columns = data.knots[kV].degree + 1;
  Grid grid{{}, static_cast<int>(v_parts.size()) * columns};
  grid.vertices.resize(u_parts.size() * rows * grid.columns);
  std::vector<Vec4> column(rows);
  std::vector<BezierBlends> v_blends;
  v_blends.reserve(v_parts.size());
  const int v_rows = rows * static_cast<int>(u_parts.size());
  for (const SpanPart& v : v_parts) v_blends.emplace_back(data.knots[kV], v.span, v.part, v_rows);
  Vec4* band = grid.vertices.data();
  for (const SpanPart& u : u_parts) {
    Vec4* next = band;
    for (int i = u.span - rows + 1; i <= u.span; ++i) {
      for (size_t k = 0; k < v_parts.size(); ++k) {
        std::copy_n(&data.at(i, v_parts[k].span - columns + 1), columns, next);
        v_blends[k].Apply({next, next + columns});
        next += columns;
      }
    }
    const BezierBlends u_blends(data.knots[kU], u.span, u.part, grid.columns);
    for (int j = 0; j < grid.columns; ++j) {
      for (int i = 0; i < rows; ++i) column[i] = band[i * grid.columns + j];
      u_blends.Apply(column);
      for (int i = 0; i < rows; ++i) band[i * grid.columns + j] = column[i];
    }
    band = next;
  }
  return grid;
}

}  // namespace

BSurface::BSurface(BSurfaceData data)
    : Surface(RangeOf(data, kU), RangeOf(data, kV)), data_(std::move(data)) {}

GeometryPtr BSurface::With(std::span<const GeometryPtr>) const {
  return std::make_shared<BSurface>(*this);
}

GeometryPtr BSurface::Transformed(const Transform& transform) const {
  BSurfaceData data = data_;
  for (Vec4& vertex : data.vertices) vertex = vertex.Transformed(transform);
  return std::make_shared<BSurface>(std::move(data));
}

Net BSurface::Enclose(const UvBox& part) const {
  // Over many spans each way, Bezier nets are hardly tighter than the vertices themselves.
  constexpr size_t kMostBezierSpans = 2;
  const std::vector<SpanPart> u_parts = SpanParts(knots(kU), Pieces(kU, part.u));
  const std::vector<SpanPart> v_parts = SpanParts(knots(kV), Pieces(kV, part.v));
  const std::optional<VertexRun> rows = GoverningVertices(knots(kU), part.u);
  const std::optional<VertexRun> columns = GoverningVertices(knots(kV), part.v);
  const bool many = std::min(u_parts.size(), v_parts.size()) > kMostBezierSpans;
  const Grid grid = many && rows && columns ? VerticesOf(data_, *rows, *columns)
                                            : BezierNets(data_, u_parts, v_parts);
  Net net;
  net.columns = grid.columns;
  net.points.reserve(grid.vertices.size());
  for (const Vec4& vertex : grid.vertices) {
    if (!(vertex.w > 0)) return Surface::Enclose(part);
    net.points.push_back(vertex.point());
  }
  return net;
}

std::optional<std::vector<Vec4>> BSurface::BezierNet(const UvBox& part) const {
  const std::vector<SpanPart> u_parts = SpanParts(knots(kU), Pieces(kU, part.u));
  const std::vector<SpanPart> v_parts = SpanParts(knots(kV), Pieces(kV, part.v));
  if (u_parts.size() != 1 || v_parts.size() != 1) return std::nullopt;
  return BezierNets(data_, u_parts, v_parts).vertices;
}

const BasisMemo::Basis& BasisMemo::At(const KnotVector& knots, double t, Side side, int order) {
  const uint64_t bits = std::bit_cast<uint64_t>(t);
  const auto same_place = [&](const Basis& basis) {
    return basis.bits == bits && basis.side == side && basis.order >= 0;
  };
  const int found = same_place(kept_[latest_])       ? latest_
                    : same_place(kept_[1 - latest_]) ? 1 - latest_
                                                     : -1;
  if (found >= 0 && kept_[found].order >= order) {
    latest_ = found;
    return kept_[found];
  }
  // Another place takes the one asked for less lately; the same place is made again to the order.
  latest_ = found >= 0 ? found : 1 - latest_;
  Basis& basis = kept_[latest_];
  basis.span = knots.FindSpan(t, side);
  knots.BasisDerivatives(basis.span, t, std::span(basis.rows).first(order + 1));
  basis.order = order;
  basis.bits = bits;
  basis.side = side;
  return basis;
}

SurfaceJet BSurface::Jet(Vec2 uv, int order, Sides sides) const {
  static constexpr std::array kEvaluators{JetOfOrder<0>, JetOfOrder<1>, JetOfOrder<2>,
                                          JetOfOrder<3>};
  if (range(kU).periodic) uv.u = range(kU).Wrap(uv.u, sides.u);
  if (range(kV).periodic) uv.v = range(kV).Wrap(uv.v, sides.v);
  return kEvaluators[order](data_, uv, sides, memos_);
}

std::unique_ptr<PlacedJets> BSurface::JetsAt(int direction, int order) const {
  return std::make_unique<BSurfaceJets>(*this, memos_[1 - direction], direction, order);
}

std::vector<double> BSurface::FindBreaks(int direction) const {
  return knots(direction).InnerBreaks();
}

}  // namespace qk
