// The work of the curve stage on one curve of the body: whether it becomes a B-curve, where it is
// discontinuous, which edges, nominal edges and fins use it and over what part of it, and the
// replacement once made.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/algo/convert/rep_constraints.h"
#include "core/math/interval.h"
#include "core/math/tag.h"
#include "qmr.h"

namespace qmr {

class QIM_CurveConversion {
 public:
  // `edge` is the edge through which the curve was found; failures are recorded against it. Any of
  // the options may be null.
  QIM_CurveConversion(Tag curve, Tag edge, const QMR_GEOM_convert_to_bspline_o_t* spline_conversion,
                      const QMR_GEOM_ensure_continuity_o_t* ensure_continuity,
                      const QMR_GEOM_rep_constraints_o_t* constraints);
  QIM_CurveConversion(const QIM_CurveConversion&) = delete;
  QIM_CurveConversion& operator=(const QIM_CurveConversion&) = delete;
  // Deletes a replacement that it still owns.
  ~QIM_CurveConversion();

  void Reset(Tag curve, Tag edge, const QMR_GEOM_convert_to_bspline_o_t* spline_conversion,
             const QMR_GEOM_ensure_continuity_o_t* ensure_continuity,
             const QMR_GEOM_rep_constraints_o_t* constraints);

  // Decides what the curve needs and, when it needs anything, gathers its users. An item with no
  // users afterwards has nothing to do. 0, or the code of the fin inquiry.
  int Analyse();
  // The part of the curve that its users cover. The code of the first inquiry.
  int FindInterval();
  // A tolerance below the linear resolution gives back the default of what the item does.
  void SetTolerance(double tolerance);
  // Whether the batch conversion should make a B-curve of it.
  bool WantsBCurve() const;
  bool AskWork(Tag& curve, Interval& interval, bool& strict_continuity, double& tolerance) const;
  bool SetReplacement(Tag curve, bool exact);
  // Gives the replacement the options' form. False when it cannot have it; it is gone then.
  bool ConstrainReplacement();

  // The curve of the first user. 0, a kernel code, or QK_ERROR_unsuitable_entity for none.
  int FindSourceCurve();
  // A B-curve, or a curve without the discontinuities, over the range or the item's interval.
  // 0, a kernel code, or QK_ERROR_unsuitable_entity.
  int MakeReplacement(const std::optional<Interval>& range = std::nullopt);
  // A B-curve fitted to the curve or, with `rebuild_spcurve`, a new SP-curve fitted to the curve's
  // parameter-space curve. 0, a kernel code, or QK_ERROR_unsuitable_entity when an SP-curve has no
  // discontinuity in parameter space.
  int MakeFittedCurve(const std::optional<Interval>& range, bool rebuild_spcurve);
  // The range, or the curve's range when a periodic curve's range falls outside it. 0, a kernel
  // code, QK_ERROR_wrong_geometry for other than an SP-curve or QK_ERROR_bad_value for a backward
  // range.
  int SpcurveFitInterval(const Interval& range, Interval& fit_range) const;
  // Puts the replacement on every user, making it first when there is none. 0, or
  // QK_ERROR_unsuitable_entity when none can be made.
  int ApplyReplacement();

  // ---- Trimming and splitting at discontinuities ----

  // Gives each user a copy cut to its own interval, where that leaves out every discontinuity.
  int TrimAtDiscontinuities();
  // A copy of the curve over the interval, or the item's, when it is a B-curve or SP-curve, the
  // interval is shorter than the curve and holds no discontinuity. Returns 0.
  int MakeTrimmedCopy(const std::optional<Interval>& interval = std::nullopt);
  // 0, or QK_ERROR_no_geometry_made.
  int MakeSpcurvePiece(Tag spcurve, const Interval& interval, Tag& piece) const;
  // Cuts the curve at its discontinuities and gives each user the pieces. 0 when there is nothing
  // to cut, else the code of the making of the last piece.
  int SplitAtDiscontinuities();

  // ---- What it holds ----

  Tag curve() const { return curve_; }
  Tag edge() const { return edge_; }
  int curve_class() const { return class_; }
  bool convert() const { return convert_; }
  bool discontinuous() const { return discontinuous_; }
  bool exact() const { return exact_; }
  double tolerance() const { return tolerance_; }
  const Interval& interval() const { return interval_; }
  Tag replacement() const { return replacement_; }
  bool HasUsers() const { return !edges_.empty() || !nominal_edges_.empty() || !fins_.empty(); }
  const std::vector<Tag>& edges() const { return edges_; }
  const std::vector<Tag>& nominal_edges() const { return nominal_edges_; }
  const std::vector<Tag>& fins() const { return fins_; }
  const std::vector<Tag>& done() const { return done_; }
  void ClearDone() { done_.clear(); }
  const std::vector<double>& discontinuity_params() const { return discontinuity_params_; }

 private:
  void DeleteOwnedReplacement();
  double DefaultTolerance() const;

  Tag curve_ = kNullTag;
  Tag edge_ = kNullTag;
  Tag replacement_ = kNullTag;
  bool owns_replacement_ = true;
  Tag trimmed_copy_ = kNullTag;
  Interval interval_{0.0, 0.0};
  Interval range_{0.0, 0.0};
  bool periodic_ = false;
  std::vector<Tag> fins_;
  std::vector<Tag> edges_;
  std::vector<Tag> nominal_edges_;
  std::vector<Tag> done_;
  int class_ = QK_CLASS_null;
  bool convert_ = false;
  bool discontinuous_ = false;
  bool level_c2_ = false;
  double tolerance_ = 0.0;
  double angular_tolerance_ = 0.0;
  double deviation_ = 1e-8;
  bool exact_ = false;
  const QMR_GEOM_convert_to_bspline_o_t* spline_conversion_ = nullptr;
  const QMR_GEOM_ensure_continuity_o_t* ensure_continuity_ = nullptr;
  const QMR_GEOM_rep_constraints_o_t* constraints_ = nullptr;
  std::unique_ptr<RepConstraints> constraints_record_;
  std::vector<double> discontinuity_params_;
};

}  // namespace qmr
