#pragma once

#include <span>
#include <vector>

namespace qmr {

// The Euclidean norm, safe from overflow and underflow of the squares.
double EuclideanNorm(std::span<const double> values);

// The linearisation r - J p of a least-squares problem at one point, held as a QR factorisation of
// J with column pivoting, and the steps p that minimise it within a bound.
class LsqLinearModel {
 public:
  LsqLinearModel(int m, int n);

  // Where the Jacobian is to be written. Factorise overwrites it.
  double* const* columns() { return columns_.data(); }
  void Factorise(std::span<const double> residuals);

  double ColumnNorm(int parameter) const { return column_norms_[parameter]; }

  // The largest cosine between the residuals and a column that is not zero.
  double GradientCosine(double residual_norm) const;

  // Finds the best step p whose scaled length |scale p| is within a tenth of `bound`, or shorter if
  // that is the Gauss-Newton step, and returns that length. `damping` is the Levenberg-Marquardt
  // parameter: an estimate going in, and the step's own coming out.
  double FindStep(std::span<const double> scale, double bound, double& damping);

  // The step last found, and |J p| for it.
  std::span<const double> step() const { return step_; }
  double PredictedChange();

 private:
  // The upper-triangular system matrix z = rhs, with z the step in pivot order.
  struct Triangular {
    explicit Triangular(int n) : n(n), entries(n * n), rhs(n) {}
    double& at(int row, int column) { return entries[row * n + column]; }
    double at(int row, int column) const { return entries[row * n + column]; }
    int Rank() const;

    int n;
    std::vector<double> entries, rhs;
  };

  std::span<double> PivotedColumn(int j) { return {columns_[pivot_[j]], reflected_.size()}; }
  void ReflectFrom(int j);
  double Gradient(int j) const;
  void Damp(std::span<const double> scale, double damping);
  double SolveForStep(const Triangular& system, std::span<const double> scale);
  double DampingCorrection(const Triangular& system, std::span<const double> scale, double length,
                           double bound);

  int n_;
  std::vector<double> jacobian_, reflected_;
  std::vector<double*> columns_;
  std::vector<int> pivot_;
  std::vector<double> column_norms_, remaining_norms_, checked_norms_;  // By parameter.
  Triangular plain_, damped_;
  std::vector<double> step_, work_;
};

}  // namespace qmr
