// A face as a trimmed surface.
#include <map>

#include "core/frame/feature_groups.h"
#include "core/frame/rollback.h"
#include "core/kernel/conventions.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "qk/face_measures.h"

namespace qmr::ToQKApi::Face {
namespace {

// The deleter that OutputSurfTrimmed gives its KernelResult. Only the code of the last release is
// returned. OutputSurfTrimmedGrouped does not use it, because there the filled structure goes to
// the caller, arrays included.
int FreeTrimData(QK_SURF_trim_data_t* trim_data) {
  FreeAndClear(trim_data->spcurves);
  FreeAndClear(trim_data->intervals);
  FreeAndClear(trim_data->trim_loop);
  return FreeAndClear(trim_data->trim_set);
}

int OutputTrimmed(Tag face, const QK_FACE_output_surf_trimmed_o_t& options, Tag& surf, bool& sense,
                  QK_SURF_trim_data_t& trim_data, std::vector<Tag>& origins) {
  QK_LOGICAL_t logical = QK_LOGICAL_false;
  KernelArray<Tag> topols;
  if (int code = CallOn(QK_FACE_output_surf_trimmed, face, &options, &surf, &logical, &trim_data,
                        nullptr, nullptr, topols.out()))
    return code;
  sense = IsTrue(logical);
  // The call asks for no separate count of origins: there is one for each trimming curve, so
  // n_spcurves is their length. They are appended, so origins[i] belongs to spcurves[i] only if
  // the vector came in empty, as it does from OutputSurfTrimmedGrouped.
  const std::span<Tag> found = topols.First(trim_data.n_spcurves);
  origins.insert(origins.end(), found.begin(), found.end());
  return QK_ERROR_none;
}

// The vertex or edge that a trimming curve stands for, with its class; null for any other origin.
std::pair<Tag, QK_CLASS_t> OriginalOf(Tag origin) {
  QK_CLASS_t origin_class;
  AskClass(origin, origin_class);
  if (origin_class == QK_CLASS_vertex) return {origin, QK_CLASS_vertex};
  // Both fins of an edge lead to that one edge. For any other class the edge stays null while the
  // class still says edge, so a caller has to test the tag.
  Tag edge = kNullTag;
  if (origin_class == QK_CLASS_fin) Fin::AskEdge(origin, edge);
  return {edge, QK_CLASS_edge};
}

}  // namespace

int OutputSurfTrimmed(Tag face, Tag& surf, bool& sense, std::vector<Interval>& intervals,
                      std::vector<Tag>& curves, std::vector<Tag>& origins, bool with_mark) {
  sense = false;
  intervals.clear();
  curves.clear();
  ScopedMark mark({.clear_exclusion = true, .wanted = with_mark});
  KernelResult<QK_SURF_trim_data_t, FreeTrimData> trim_data;
  if (int code = OutputTrimmed(face, QK_FACE_output_surf_trimmed_o_default(), surf, sense,
                               trim_data, origins))
    return code;
  // Copied, because the kernel's arrays go when trim_data leaves scope.
  intervals.assign(trim_data.intervals, trim_data.intervals + trim_data.n_spcurves);
  curves.assign(trim_data.spcurves, trim_data.spcurves + trim_data.n_spcurves);
  mark.Keep();
  return QK_ERROR_none;
}

int OutputSurfTrimmedGrouped(Tag face, double tolerance, int confine, bool& sense, Tag& surf,
                             QK_SURF_trim_data_t& trim_data,
                             std::vector<FeatureGroupRecord>& records) {
  sense = false;
  records.clear();
  auto options = QK_FACE_output_surf_trimmed_o_default();
  options.confine = confine;
  options.curve_tolerance = tolerance;
  std::vector<Tag> origins;
  if (int code = OutputTrimmed(face, options, surf, sense, trim_data, origins)) return code;

  records.push_back(FeatureGroupRecord::OneToOne(kKindDerived, face, QK_CLASS_face, surf));
  std::map<Tag, size_t> record_of;
  for (size_t i = 0; i < origins.size(); ++i) {
    const auto [original, original_class] = OriginalOf(origins[i]);
    if (original == kNullTag) continue;
    // The index is taken before the push below, so a new original gets the place of its own
    // record; the face holds place 0. With fins of edges A, B and A again, A gets record 1 and B
    // record 2, and the third curve joins the first in record 1.
    const auto [place, is_new] = record_of.emplace(original, records.size());
    if (is_new) records.push_back({kKindDerived, {original}, {original_class}});
    records[place->second].AddProduct(trim_data.spcurves[i]);
  }
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Face
