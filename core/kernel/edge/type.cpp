// What kind of edge it is, and what the kernel's checker makes of it.
#include "core/frame/versioned_options.h"
#include "core/kernel/check_stages.h"
#include "core/kernel/edge.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/topol.h"
#include "qk/edge_measures.h"

namespace qmr::ToQKApi::Edge {

namespace {

// In radians: 0.5 * pi / 180.
constexpr double kHalfDegree = 0.008726646259972;

// `aspect` picks the field to compare, so one body serves the questions about fins and about
// vertices. The answer means something only if the code is no error, which callers must test.
int HasType(Tag edge, int QK_EDGE_type_t::*aspect, int token, bool& has_type) {
  QK_EDGE_type_t type;
  const int code = AskValue(type, QK_EDGE_ask_type, edge);
  has_type = type.*aspect == token;
  return code;
}

// Turns the kernel's token into our category values, which ClassifyFaceCategories combines as
// bits. A token not listed becomes unknown.
int CategoryOfToken(int token) {
  switch (token) {
    case QK_geom_category_classic:
      return kCategoryClassic;
    case QK_geom_category_facet:
      return kCategoryFacet;
    case QK_geom_category_mixed:
      return kCategoryMixed;
    default:
      return kCategoryUnknown;
  }
}

QKEdgeCheckOptions CheckOptions(int geom_check) {
  QKEdgeCheckOptions options = QK_EDGE_check_o_default();
  SetVersionedEdgeCheckOptions(options);
  // Set after the versioned options, so the caller's level of geometry checking has the last word.
  options.geom = geom_check;
  return options;
}

QKEdgeCheckOptions CheckOptionsForAllFaults(bool full) {
  QKEdgeCheckOptions options = CheckOptions(full ? QK_check_geom_full : QK_check_geom_lazy);
  options.max_faults = kEveryFault;
  return options;
}

}  // namespace

int IsEdge(Tag tag, bool& is_edge) { return IsLiveOfClass(tag, QK_CLASS_edge, is_edge); }

int AskBody(Tag edge, Tag& body) { return AskValueUnset(body, QK_EDGE_ask_body, edge); }

int AskType(Tag edge, QK_EDGE_type_t& type) { return AskValueUnset(type, QK_EDGE_ask_type, edge); }

// The type tested for is laminar. EdgePair relies on it to decide between asking an edge for one
// face and for two.
int HasTypeToken(Tag edge, bool& is_laminar) {
  return HasType(edge, &QK_EDGE_type_t::fins_type, QK_EDGE_type_laminar, is_laminar);
}

int HasTypeToken3702(Tag edge, bool& is_manifold) {
  return HasType(edge, &QK_EDGE_type_t::fins_type, QK_EDGE_type_manifold, is_manifold);
}

int HasFirstTypeToken3650(Tag edge, bool& is_open) {
  const int code = HasType(edge, &QK_EDGE_type_t::vertex_type, QK_EDGE_type_open, is_open);
  // A failed inquiry reads as open, so a caller that ignores the code goes on as with an open
  // edge.
  if (code != QK_ERROR_none) is_open = true;
  return code;
}

int HasFirstTypeToken3651(Tag edge, bool& is_closed) {
  return HasType(edge, &QK_EDGE_type_t::vertex_type, QK_EDGE_type_closed, is_closed);
}

// A ring has no vertices at all, whereas a closed edge has the same one at both ends.
int HasFirstTypeToken3652(Tag edge, bool& is_ring) {
  return HasType(edge, &QK_EDGE_type_t::vertex_type, QK_EDGE_type_ring, is_ring);
}

// Returns a category, not an error code; a failure shows as unknown. The second of the two
// categories that the inquiry gives is the one used.
int CategoriseGeom(Tag topol) {
  int own_category, category;
  if (Topol::CategoriseGeom(topol, own_category, category)) return kCategoryUnknown;
  return CategoryOfToken(category);
}

// Joins the categories of the faces as bits: one classic and one facet face make mixed, which the
// assertion guarantees. An edge without faces stays unknown.
int ClassifyFaceCategories(Tag edge) {
  static_assert((kCategoryClassic | kCategoryFacet) == kCategoryMixed);
  std::vector<Tag> faces;
  AskFaces(edge, faces);
  int category = kCategoryUnknown;
  for (Tag face : faces) {
    // A face whose category cannot be asked is taken for ordinary geometry, as the inquiry
    // answers then.
    int own_category, face_category;
    Topol::CategoriseGeom(face, own_category, face_category);
    category |= CategoryOfToken(face_category);
  }
  return category;
}

int IsSmooth(Tag edge, double max_angle, bool& smooth) {
  bool answer;
  const int code = AskFlag(answer, QK_EDGE_is_smooth, edge, max_angle);
  // `smooth` is written only on success, so a value that the caller set beforehand survives a
  // failure.
  if (code == QK_ERROR_none) smooth = answer;
  return code;
}

int IsSmoothWithinHalfDegree(Tag edge, bool& smooth) { return IsSmooth(edge, kHalfDegree, smooth); }

int CheckWithOptions(Tag edge, const QKEdgeCheckOptions& options,
                     std::vector<CheckRecord>& faults) {
  return AskList(faults, QK_EDGE_check, edge, &options);
}

// The count is written whatever the code, so a zero means "no faults" only together with no error.
int CountFaults(Tag edge, const QKEdgeCheckOptions& options, int& count) {
  std::vector<CheckRecord> faults;
  const int code = CheckWithOptions(edge, options, faults);
  count = Count(faults);
  return code;
}

// Uses the lazy geometry check; CheckAllFaults lets the caller ask for the full one.
int CheckFaults(Tag edge, std::vector<CheckRecord>& faults) {
  return CheckWithOptions(edge, CheckOptionsForAllFaults(/*full=*/false), faults);
}

int CheckAllFaults(Tag edge, bool full, std::vector<CheckRecord>& faults) {
  return CheckWithOptions(edge, CheckOptionsForAllFaults(full), faults);
}

int CountCheckFaults(Tag edge, bool full, int& count) {
  return CountFaults(edge, CheckOptionsForAllFaults(full), count);
}

// Leaves geometry unchecked and does not raise the fault limit, so the list may stop at the limit
// that the options came with.
int CheckFaults18280(Tag edge, std::vector<CheckRecord>& faults) {
  return CheckWithOptions(edge, CheckOptions(QK_check_geom_no), faults);
}

}  // namespace qmr::ToQKApi::Edge
