#include "qdkernel/geom/basis/knot_vector.h"

#include <cstring>

namespace qk {

KnotVector KnotVector::FromDistinct(int degree, std::span<const Knot> knots) {
  KnotVector result;
  result.degree = degree;
  for (const Knot& knot : knots) {
    result.values.insert(result.values.end(), std::max(knot.multiplicity, 0), knot.value);
  }
  return result;
}

KnotVector KnotVector::Clamped(int degree, std::span<const double> breaks, int multiplicity) {
  std::vector<Knot> knots;
  for (double value : breaks) knots.push_back({value, multiplicity});
  knots.front().multiplicity = knots.back().multiplicity = degree + 1;
  return FromDistinct(degree, knots);
}

KnotVector KnotVector::Bezier(int degree, Interval range) {
  return Clamped(degree, std::array{range.low, range.high});
}

bool KnotVector::clamped() const {
  return values.front() == interval().low && values.back() == interval().high;
}

bool KnotVector::IsWellFormed() const {
  if (degree < 1 || degree > kMaxDegree || vertex_count() <= degree) return false;
  if (!std::ranges::all_of(values, [](double t) { return std::isfinite(t); })) return false;
  if (!std::ranges::is_sorted(values) || !(interval().length() > 0)) return false;
  for (int i = 0; i < vertex_count(); ++i) {
    if (values[i] == values[i + degree + 1]) return false;
  }
  return true;
}

std::vector<Knot> KnotVector::Distinct() const {
  std::vector<Knot> knots;
  for (double value : values) {
    if (knots.empty() || knots.back().value != value) knots.push_back({value, 0});
    ++knots.back().multiplicity;
  }
  return knots;
}

std::vector<double> KnotVector::InnerBreaks() const {
  std::vector<double> breaks;
  for (int i = degree + 1; i < vertex_count(); ++i) {
    if (values[i] > values[i - 1] && values[i] < interval().high) breaks.push_back(values[i]);
  }
  return breaks;
}

int KnotVector::Multiplicity(double t) const {
  return static_cast<int>(std::ranges::equal_range(values, t).size());
}

double KnotVector::Greville(int vertex) const {
  const double first = values[vertex + 1];
  double sum = 0;
  for (int i = 2; i <= degree; ++i) sum += values[vertex + i] - first;
  return first + sum / degree;
}

int KnotVector::FindSpan(double t, Side side) const {
  const auto first = values.begin() + degree + 1, last = values.begin() + vertex_count();
  const double slack = side == Side::kAny ? 0 : SideSlack(interval());
  const auto after = side == Side::kBelow ? std::lower_bound(first, last, t - slack)
                                          : std::upper_bound(first, last, t + slack);
  int span = static_cast<int>(after - values.begin()) - 1;
  // An unclamped end may be a multiple knot.
  while (values[span + 1] == values[degree]) ++span;
  while (values[span] == *last) --span;
  return span;
}

void KnotVector::Basis(int span, double t, BasisRow& row) const {
  BasisDerivatives(span, t, {&row, 1});
}

namespace {

// Two neighbouring entries of a row, so that the processor takes two quotients or products at once.
// Each lane does just what the arithmetic of one entry did, in the same order, so the results are
// the same to the last bit.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using PairMask = long long __attribute__((vector_size(2 * sizeof(long long))));

Pair LoadPair(const double* at) {
  Pair pair;
  std::memcpy(&pair, at, sizeof pair);
  return pair;
}

void StorePair(double* at, const Pair& pair) { std::memcpy(at, &pair, sizeof pair); }

// The entry before the first of `pair`, which is the second of `before`, with the first of `pair`.
Pair ShiftedIn(const Pair& before, const Pair& pair) {
  return __builtin_shuffle(before, pair, PairMask{1, 2});
}

// The degree is raised a step at a time. The k-th derivatives branch off k steps before the end,
// and from there take differences where the values take blends. Each share that an entry passes on
// is the carry of the next, so a pair of entries takes the carry from the pair before it. A low
// degree goes one entry at a time: pairing so few entries costs more than it saves.
template <bool kPaired>
void RaiseDegree(const KnotVector& knots, int span, double t, std::span<BasisRow> rows) {
  const int degree = knots.degree;
  const int order = static_cast<int>(rows.size()) - 1;
  const double* upper = &knots.values[span + 1];
  BasisRow& basis = rows[0];
  basis[0] = 1;
  for (int step = 1; step <= degree; ++step) {
    const double* lower = upper - step;
    const int branching = degree - step + 1;
    const int paired = kPaired ? step & ~1 : 0;
    if (branching <= order) {
      for (int i = 0; i < step; ++i) rows[branching][i] = basis[i];
    }
    for (int k = branching; k <= std::min(order, degree); ++k) {
      double* row = rows[k].data();
      double carry = 0;
      if (kPaired && paired > 0) {
        const Pair scale{static_cast<double>(step), static_cast<double>(step)};
        Pair carried{0, 0};
        for (int i = 0; i < paired; i += 2) {
          const Pair share =
              LoadPair(&row[i]) * scale / (LoadPair(&upper[i]) - LoadPair(&lower[i]));
          StorePair(&row[i], ShiftedIn(carried, share) - share);
          carried = share;
        }
        carry = carried[1];
      }
      for (int i = paired; i < step; ++i) {
        const double share = row[i] * step / (upper[i] - lower[i]);
        row[i] = carry - share;
        carry = share;
      }
      row[step] = carry;
    }
    double* row = basis.data();
    double carry = 0;
    if (kPaired && paired > 0) {
      const Pair at{t, t};
      Pair carried{0, 0};
      for (int i = 0; i < paired; i += 2) {
        const Pair low = LoadPair(&lower[i]), here = LoadPair(&row[i]);
        const Pair share = here * ((at - low) / (LoadPair(&upper[i]) - low));
        StorePair(&row[i], ShiftedIn(carried, share) + (here - share));
        carried = share;
      }
      carry = carried[1];
    }
    for (int i = paired; i < step; ++i) {
      const double share = row[i] * ((t - lower[i]) / (upper[i] - lower[i]));
      row[i] = carry + (row[i] - share);
      carry = share;
    }
    row[step] = carry;
  }
  for (int k = degree + 1; k <= order; ++k) std::fill_n(rows[k].begin(), degree + 1, 0.0);
}

}  // namespace

void KnotVector::BasisDerivatives(int span, double t, std::span<BasisRow> rows) const {
  constexpr int kLeastPairedDegree = 4;
  if (degree >= kLeastPairedDegree) {
    RaiseDegree<true>(*this, span, t, rows);
  } else {
    RaiseDegree<false>(*this, span, t, rows);
  }
}

}  // namespace qk
