// The fidelity functions, with vectors for their arrays.
#pragma once

#include <optional>

#include "core/fidelity/ask_fidelity.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/inquiries.h"
#include "tests/support/vector_matchers.h"

namespace support {

using Points = std::vector<QK_VECTOR_t>;
using Infidelities = std::vector<QMR_BODY_check_fidelity_r_t>;
using GenerateOptions = QMR_TOPOL_generate_fidelity_info_o_t;

struct Info {
  int id;
  Points points;
  std::vector<double> parameters;
};

// An entity without info is not a failure: the call succeeds with a null pointer, which becomes
// nullopt here. Info with zero points still gives a value, with empty vectors.
inline std::optional<Info> InfoOf(Tag topol) {
  QMR_TOPOL_fidelity_info_t* info = nullptr;
  EXPECT_OK(QMR_TOPOL_ask_fidelity_info(topol, &info));
  if (!info) return std::nullopt;
  const auto [id, count, points, parameters] = *info;
  // The vectors are filled before the info is freed, since its arrays go with it. Null parameters
  // count as none; otherwise their number follows from the entity, so two points give four on a
  // face and two on an edge.
  const Info copy{
      id,
      {points, points + count},
      {parameters, parameters + (parameters ? count * qmr::ParametersPerTestPoint(topol) : 0)}};
  qmr::FreeFidelityInfo(info);
  return copy;
}

inline void Attach(Tag topol, int id, const Points& points) {
  EXPECT_OK(
      QMR_TOPOL_attach_fidelity_info(topol, id, static_cast<int>(points.size()), points.data()));
}

// Each entity's id is its tag.
inline void GenerateOnAll(Tag body) {
  const GenerateOptions options = QMR_TOPOL_generate_fidelity_info_o_default();
  for (const Tags& topols : {FacesOf(body), EdgesOf(body), VerticesOf(body)}) {
    for (const Tag topol : topols)
      EXPECT_OK(QMR_TOPOL_generate_fidelity_info(topol, topol, &options));
  }
}

struct CheckChoices {
  QMR_BODY_find_infidelity_t find = QMR_BODY_find_infidelity_all;
  bool report_missing = false;
  bool geometric = false;
  // Takes effect only when a body is checked; for a single entity it is ignored.
  QK_CLASS_t topology_class = QK_CLASS_topol;
};

// Of a body, or of one entity.
inline Infidelities Check(Tag topol, const CheckChoices& choices = {}) {
  int count = 0;
  QMR_BODY_check_fidelity_r_t* results = nullptr;
  // Generic because the two option types are distinct but share these three field names. The
  // options come in by value, so the defaults can be passed directly and changed here.
  const auto call = [&](auto function, auto options) {
    options.find_infidelity = choices.find;
    options.ignore_missing_info = !choices.report_missing;
    options.check_geometrically_only = choices.geometric;
    EXPECT_OK(function(topol, &options, &count, &results));
  };
  QMR_BODY_check_fidelity_o_t for_body = QMR_BODY_check_fidelity_o_default();
  for_body.topology_class = choices.topology_class;
  if (ClassOf(topol) == QK_CLASS_body) {
    call(QMR_BODY_check_fidelity, for_body);
  } else {
    call(QMR_TOPOL_check_fidelity, QMR_TOPOL_check_fidelity_o_default());
  }
  return Take(count, results);
}

}  // namespace support
