// The shape that the operations on the small features of one body share.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/frame/errors.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/operation.h"
#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/topol.h"
#include "core/report/argument_list.h"
#include "qmr/small_features.h"

namespace qmr {

// A gash bound narrower than this is taken as this.
inline constexpr double kNarrowestGashBound = 1e-8;

// The tolerances and bounds of each operation's options, which must be finite numbers.
inline std::vector<double> TolerancesOf(const QMR_BODY_find_small_edges_o_t& o) {
  return {o.tolerance};
}
inline std::vector<double> TolerancesOf(const QMR_BODY_find_small_faces_o_t& o) {
  return {o.face_size};
}
inline std::vector<double> TolerancesOf(const QMR_BODY_find_sliver_faces_o_t& o) {
  return {o.tolerance};
}
inline std::vector<double> TolerancesOf(const QMR_BODY_find_spikes_o_t& o) { return {o.tolerance}; }
inline std::vector<double> TolerancesOf(const QMR_BODY_find_gashes_o_t& o) {
  return {o.gash_width_bound, o.gash_aspect_bound};
}
inline std::vector<double> TolerancesOf(const QMR_BODY_remove_small_entity_o_t& o) {
  return {o.spike_tolerance,      o.min_length,       o.face_size,         o.sliver_tolerance,
          o.edge_pinch_tolerance, o.gash_width_bound, o.gash_aspect_bound, o.fitting_tolerance};
}

template <class Options>
class QIM_BodyFeatureOperation : public QIM_API {
 public:
  Tag TargetEntity() const override { return body_; }

 protected:
  explicit QIM_BodyFeatureOperation(bool nested = false) : QIM_API(nested, false) {}

  // Upgrades the options, lets `adjust` amend them, journals the call, refuses what is not a body
  // of its own that passes `type_check` and tolerances that are not finite, and applies the
  // version.
  int TakeArguments(Tag body, const Options* given, int (*type_check)(Tag, bool&),
                    void (*adjust)(Options&) = nullptr) {
    options_ = UpgradeOptions(given);
    if (!options_) return QMR_ERROR_bad_value;
    if (adjust) adjust(*options_);
    JournalArguments([&](ArgumentList& in) { in.Body("body", body).Record(*options_); });
    AcceptBody(body, type_check);
    for (const double tolerance : TolerancesOf(*options_)) RefuseUnlessFinite({tolerance});
    if (int code = ApplyRequestedVersion(options_->qmr_version)) return code;
    body_ = body;
    version_ = BehaviourVersion();
    return QMR_ERROR_no_errors;
  }

  // Raises the gash bound to the narrowest that is searched with.
  static void WidenGashBound(Options& options) {
    if (std::abs(options.gash_width_bound) < kNarrowestGashBound)
      options.gash_width_bound = kNarrowestGashBound;
  }

  std::optional<Options> options_;
  Tag body_ = kNullTag;
  int version_ = kLatestVersion;

 private:
  static void AcceptBody(Tag body, int (*type_check)(Tag, bool&)) {
    bool is_body = false, in_compound = false, suits = true;
    if (ToQKApi::IsBody(body, is_body) != 0 || !is_body ||
        ToQKApi::Topol::IsInCompoundBody(body, in_compound) != 0)
      RefuseIfError(QMR_ERROR_wrong_entity);
    if (in_compound) RefuseIfError(QMR_ERROR_compound_body);
    if (type_check && (type_check(body, suits) != 0 || !suits))
      RefuseIfError(QMR_ERROR_wrong_entity);
  }
};

// A copy for the application that is made even of no items, as some callers count on a block.
template <class T>
T* CopyEvenIfEmpty(const std::vector<T>& items) {
  void* block = nullptr;
  if (int code = ToQKApi::AllocMemory(items.size() * sizeof(T), block))
    throw CQDSeriousErrorException(code);
  std::copy(items.begin(), items.end(), static_cast<T*>(block));
  return static_cast<T*>(block);
}

}  // namespace qmr
