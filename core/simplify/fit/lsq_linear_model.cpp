/*
 * Finds the step p that minimises |r - J p| while its scaled length stays near a bound. The caller
 * writes J through columns(), Factorise reduces it to a triangle with pivoted columns, and
 * FindStep may then run repeatedly with different bounds, because it damps a copy and leaves
 * plain_ intact. PredictedChange reads the step of the latest FindStep. Some vectors are in pivot
 * order and others by parameter; pivot_[j] is the parameter in place j. Several methods overwrite
 * work_, so nothing in it outlives the next call.
 */
#include "core/simplify/fit/lsq_linear_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "core/math/resolution.h"

namespace qmr {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kTiniest = std::numeric_limits<double>::min();

// A column's running norm is measured afresh once downdating has cancelled nearly all its digits.
constexpr double kDowndateSafety = 0.05;

constexpr double kBoundSlack = 0.1;
constexpr int kMaxDampingIterations = 10;
constexpr double kFirstDampingShare = 0.001;

double Dot(std::span<const double> a, std::span<const double> b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

// Applies the Householder reflection I - v v^T / v[0].
void Reflect(std::span<const double> v, std::span<double> values) {
  const double factor = Dot(v, values) / v[0];
  for (size_t i = 0; i < v.size(); ++i) values[i] -= factor * v[i];
}

// The plane rotation that gathers two numbers into the first.
struct Givens {
  // Dividing by the larger number keeps the ratio within 1. For 3 and 4 it is 0.75, which gives
  // 0.8 and 0.6, swapped to cosine 0.6 and sine 0.8; Apply then turns (3, 4) into (5, 0). Both
  // being zero would divide zero by zero, so Damp skips zero entries.
  Givens(double kept, double zeroed) {
    const bool steep = std::abs(kept) < std::abs(zeroed);
    const double ratio = steep ? kept / zeroed : zeroed / kept;
    cosine = 1 / std::sqrt(1 + Square(ratio));
    sine = cosine * ratio;
    if (steep) std::swap(cosine, sine);
  }

  void Apply(double& a, double& b) const {
    const double old_a = std::exchange(a, cosine * a + sine * b);
    b = cosine * b - sine * old_a;
  }

  double cosine, sine;
};

}  // namespace

// Sums the squares in three bands, each scaled apart: entries so small that their squares would
// underflow, ordinary ones, and ones so large that the sum could overflow.
double EuclideanNorm(std::span<const double> values) {
  const double small = std::sqrt(kTiniest);
  // Dividing by the count leaves room for the sum of that many squares.
  const double large = std::sqrt(std::numeric_limits<double>::max()) / double(values.size());
  double large_sum = 0, mid_sum = 0, small_sum = 0, largest_large = 0, largest_small = 0;
  for (const double value : values) {
    const double size = std::abs(value);
    if (size > small && size < large) {
      mid_sum += size * size;
    } else if (size <= small) {
      if (size > largest_small) {
        // The new largest entry becomes the unit and the earlier sum is rescaled to it. Entries of
        // 3 and then 4 tiny units give 1, then 1 + (3/4)^2 = 1.5625, and 4 * sqrt(1.5625) = 5.
        small_sum = 1 + small_sum * Square(largest_small / size);
        largest_small = size;
      } else if (size != 0) {
        small_sum += Square(size / largest_small);
      }
    } else if (size > largest_large) {
      large_sum = 1 + large_sum * Square(largest_large / size);
      largest_large = size;
    } else {
      large_sum += Square(size / largest_large);
    }
  }
  // The small band is negligible beside a large entry. A NaN fails the comparisons above and lands
  // in the large sum, so the norm is NaN too.
  if (large_sum != 0)
    return largest_large * std::sqrt(large_sum + (mid_sum / largest_large) / largest_large);
  if (mid_sum == 0) return largest_small * std::sqrt(small_sum);
  return std::sqrt(mid_sum >= largest_small
                       ? mid_sum * (1 + (largest_small / mid_sum) * (largest_small * small_sum))
                       : largest_small * (mid_sum / largest_small + largest_small * small_sum));
}

LsqLinearModel::LsqLinearModel(int m, int n)
    : n_(n),
      jacobian_(static_cast<size_t>(m) * n),
      reflected_(m),
      pivot_(n),
      column_norms_(n),
      remaining_norms_(n),
      checked_norms_(n),
      plain_(n),
      damped_(n),
      step_(n),
      work_(n) {
  // Column j is the m entries from m * j on. These pointers hold only while jacobian_ keeps its
  // storage, so it must not be resized.
  for (size_t start = 0; start < jacobian_.size(); start += m)
    columns_.push_back(&jacobian_[start]);
}

int LsqLinearModel::Triangular::Rank() const {
  int rank = 0;
  while (rank < n && at(rank, rank) != 0) ++rank;
  return rank;
}

void LsqLinearModel::Factorise(std::span<const double> residuals) {
  std::ranges::copy(residuals, reflected_.begin());
  std::iota(pivot_.begin(), pivot_.end(), 0);
  // Taken before any reflection: column_norms_ keeps the original lengths, while the other two
  // follow what is left of each column.
  for (int j = 0; j < n_; ++j) column_norms_[j] = EuclideanNorm(PivotedColumn(j));
  remaining_norms_ = checked_norms_ = column_norms_;

  for (int j = 0; j < n_; ++j) {
    const auto remaining = [this](int parameter) { return remaining_norms_[parameter]; };
    // Only indices move; the columns stay in place. Taking the longest remainder first leaves zero
    // remainders to the end, where Rank cuts them off.
    std::swap(pivot_[j], *std::ranges::max_element(std::span(pivot_).subspan(j), {}, remaining));
    ReflectFrom(j);
    for (int i = 0; i < j; ++i) plain_.at(i, j) = PivotedColumn(j)[i];
    plain_.rhs[j] = reflected_[j];
  }
}

// Clears column j below the diagonal, and carries the later columns and the residuals along.
void LsqLinearModel::ReflectFrom(int j) {
  const std::span<double> v = PivotedColumn(j).subspan(j);
  // Sharing the sign of v[0] means that adding 1 below cannot cancel. For v = (3, 4) the norm is
  // 5, the diagonal becomes -5 and v becomes (1.6, 0.8).
  const double norm = v[0] < 0 ? -EuclideanNorm(v) : EuclideanNorm(v);
  plain_.at(j, j) = -norm;
  if (norm == 0) return;
  for (double& entry : v) entry /= norm;
  v[0] += 1;

  Reflect(v, std::span(reflected_).subspan(j));
  for (int k = j + 1; k < n_; ++k) {
    const std::span<double> column = PivotedColumn(k).subspan(j);
    Reflect(v, column);
    double& remaining = remaining_norms_[pivot_[k]];
    double& checked = checked_norms_[pivot_[k]];
    if (remaining == 0) continue;
    // A reflection preserves length, so dropping the top entry leaves the rest by Pythagoras: a
    // norm of 5 with a top of 3 leaves 4. Rounding could make the difference negative, hence the
    // max.
    remaining *= std::sqrt(std::max(0.0, 1 - Square(column[0] / remaining)));
    if (kDowndateSafety * Square(remaining / checked) <= kEpsilon)
      remaining = checked = EuclideanNorm(column.subspan(1));
  }
}

// Component j, in pivot order, of J^T r.
double LsqLinearModel::Gradient(int j) const {
  double sum = 0;
  // With J = QR, J^T r is R^T (Q^T r), and rhs holds the leading entries of Q^T r.
  for (int i = 0; i <= j; ++i) sum += plain_.at(i, j) * plain_.rhs[i];
  return sum;
}

double LsqLinearModel::GradientCosine(double residual_norm) const {
  double largest = 0;
  for (int j = 0; j < n_; ++j) {
    const double norm = column_norms_[pivot_[j]];
    if (norm != 0) largest = std::max(largest, std::abs(Gradient(j) / norm / residual_norm));
  }
  return largest;
}

// Forms the triangle of J stacked on sqrt(damping) scale, by rotating in one row at a time.
void LsqLinearModel::Damp(std::span<const double> scale, double damping) {
  damped_ = plain_;
  std::vector<double>& row = work_;
  for (int j = 0; j < n_; ++j) {
    std::ranges::fill(row, 0);
    // The row starts with one entry, but each rotation fills in entries to its right, which later
    // values of k clear in turn.
    row[j] = std::sqrt(damping) * scale[pivot_[j]];
    double row_rhs = 0;
    for (int k = j; k < n_; ++k) {
      if (row[k] == 0) continue;
      const Givens rotation(damped_.at(k, k), row[k]);
      for (int i = k; i < n_; ++i) rotation.Apply(damped_.at(k, i), row[i]);
      rotation.Apply(damped_.rhs[k], row_rhs);
    }
  }
}

// Back-substitutes, with no step in the parameters beyond the rank. Returns the scaled length.
double LsqLinearModel::SolveForStep(const Triangular& system, std::span<const double> scale) {
  std::ranges::fill(step_, 0);
  for (int j = system.Rank() - 1; j >= 0; --j) {
    double sum = system.rhs[j];
    for (int i = j + 1; i < n_; ++i) sum -= system.at(j, i) * step_[pivot_[i]];
    step_[pivot_[j]] = sum / system.at(j, j);
  }
  for (int j = 0; j < n_; ++j) work_[j] = scale[j] * step_[j];
  return EuclideanNorm(work_);
}

// Newton's correction to the damping that would bring the step's length to the bound.
double LsqLinearModel::DampingCorrection(const Triangular& system, std::span<const double> scale,
                                         double length, double bound) {
  for (int j = 0; j < n_; ++j) {
    const int parameter = pivot_[j];
    // Forward substitution with the transposed triangle. It needs step_ and length from the same
    // system, and a diagonal without zeros, which is why FindStep checks the rank of plain_ first.
    double sum = scale[parameter] * (scale[parameter] * step_[parameter] / length);
    for (int i = 0; i < j; ++i) sum -= system.at(i, j) * work_[i];
    work_[j] = sum / system.at(j, j);
  }
  const double norm = EuclideanNorm(work_);
  return (length - bound) / bound / norm / norm;
}

double LsqLinearModel::FindStep(std::span<const double> scale, double bound, double& damping) {
  double length = SolveForStep(plain_, scale);
  // The undamped Gauss-Newton step is taken if it is short enough: for a bound of 2, up to about
  // 2.2.
  if (length - bound <= kBoundSlack * bound) {
    damping = 0;
    return length;
  }

  // More damping gives a shorter step, so the right value can be bracketed. Newton's correction
  // from zero damping does not overshoot and serves as the lower end; without full rank that end
  // is 0.
  double lower = plain_.Rank() == n_ ? DampingCorrection(plain_, scale, length, bound) : 0;
  for (int j = 0; j < n_; ++j) work_[j] = Gradient(j) / scale[pivot_[j]];
  const double gradient_norm = EuclideanNorm(work_);
  double upper = gradient_norm / bound;
  if (upper == 0) upper = kTiniest / std::min(bound, kBoundSlack);
  damping = std::min(std::max(damping, lower), upper);
  if (damping == 0) damping = gradient_norm / length;

  for (int iteration = 1;; ++iteration) {
    if (damping == 0) damping = std::max(kTiniest, kFirstDampingShare * upper);
    Damp(scale, damping);
    const double last_length = std::exchange(length, SolveForStep(damped_, scale));
    const bool close_enough = std::abs(length - bound) <= kBoundSlack * bound;
    // With no positive lower end, a step that was already too short and has not grown will not
    // reach the bound, so it is accepted.
    const bool falling_short = lower == 0 && length <= last_length && last_length < bound;
    if (close_enough || falling_short || iteration == kMaxDampingIterations) return length;

    if (length > bound) lower = std::max(lower, damping);
    if (length < bound) upper = std::min(upper, damping);
    damping = std::max(lower, damping + DampingCorrection(damped_, scale, length, bound));
  }
}

double LsqLinearModel::PredictedChange() {
  for (int i = 0; i < n_; ++i) {
    work_[i] = 0;
    // Q preserves length, so |J p| equals the length of the triangle times the step in pivot
    // order.
    for (int j = i; j < n_; ++j) work_[i] += plain_.at(i, j) * step_[pivot_[j]];
  }
  return EuclideanNorm(work_);
}

}  // namespace qmr
