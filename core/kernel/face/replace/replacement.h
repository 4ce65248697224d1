// What the ways of replacing surfaces have in common.
#pragma once

#include <span>

#include "core/frame/rollback.h"
#include "core/kernel/face/replace/boundary_data.h"
#include "core/kernel/memory.h"

namespace qmr::ToQKApi::Face {

// One call of the kernel's, under a mark. While it lives the options may point at arrays of its own
// or of a retry's; when it ends their sections are as they came in, so that the caller is never left
// holding pointers into arrays that are gone.
class Replacement {
 public:
  Replacement(std::span<const Tag> faces, std::span<const Tag> surfs,
              std::span<const QK_LOGICAL_t> senses, double tolerance,
              QKReplaceSurfsOptions& options);
  ~Replacement();

  int code() const { return code_; }
  const QKReplaceSurfsResult& result() const { return result_; }
  const QK_TOPOL_track_r_t& tracking() const { return tracking_; }

  bool Succeeded() const { return HasStatus(QK_local_ok) || HasStatus(QK_local_nothing_to_do); }
  bool LeftFaultyFaces() const { return HasStatus(QK_local_faulty_faces); }

  // Whether to try again with the edges left in place, which behaviour before 32.0.0 does once.
  bool MayRetryLeniently() const;

  void RollBack() { mark_.RollBack(); }

  // Settles the outcome, which may be that of a retry, and returns it. A change that is not to stay
  // is rolled back, and a success is told to the collector.
  int Finish(int outcome, bool accept_partial);

 private:
  bool HasStatus(int status) const { return code_ == QK_ERROR_none && result_.status == status; }
  QKReplaceSurfsOptions AdjustedToMeshBorder(std::span<const Tag> surfs, double tolerance);
  void TellCollector() const;

  const std::span<const Tag> faces_;
  QKReplaceSurfsOptions& options_;
  const QK_edge_data_t given_edges_;
  const QK_vertex_data_t given_vertices_;
  EdgeSection border_edges_;
  VertexSection border_vertices_;
  ScopedMark mark_{{.clear_exclusion = true}};
  ScopedTrackResult tracking_;
  ScopedLocalResult result_;
  int code_;
};

constexpr bool ChangeStays(int outcome, bool accept_partial) {
  return outcome == QK_ERROR_none || (accept_partial && outcome == kFaultyFaces);
}

inline std::span<const Tag> ReportedBy(const QKReplaceSurfsResult& result) {
  return ArrayOf(result.n_topols, result.topols);
}

constexpr bool IsKernelCode(int outcome) { return outcome > 0; }

// Options that point at the sections, with the curves as guides.
QKReplaceSurfsOptions OptionsFor(const EdgeSection& edges, const VertexSection& vertices,
                                 bool merge_faces, bool check_face_face);

// After a try with curves: whether the kernel may have refused because of them. If so, takes them
// out of the section and the options.
bool WithdrawCurves(int outcome, EdgeSection& edges, QKReplaceSurfsOptions& options);

}  // namespace qmr::ToQKApi::Face
