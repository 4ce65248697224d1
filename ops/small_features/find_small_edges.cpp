/*
 * Finds chains of small edges in a body and hands them back as records, each with its edges and
 * their lengths. The version in force picks one of two searches, and both leave their answer in
 * chains_, so ReturnResults does not depend on which of them ran. The caller gives the records
 * back one at a time through the release function at the end.
 */
#include <numbers>
#include <optional>
#include <vector>

#include "core/algo/query/lengths.h"
#include "core/features/body_operation.h"
#include "core/features/chains/loop_edge_chain_finder.h"
#include "core/features/chains/small_edge_chain_finder.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

class QIM_BodyFindSmallEdges : public QIM_BodyFeatureOperation<QMR_BODY_find_small_edges_o_t> {
 public:
  int SetArguments(Tag body, const QMR_BODY_find_small_edges_o_t* given) {
    return TakeArguments(body, given, nullptr);
  }

  int Run() override {
    // Version 26.0 goes to the loop search, 27.0 and later to FindChains, so a change to one
    // search leaves the results of the other versions alone.
    const int code = VersionAtLeast(version_, Release(27, 0)) ? FindChains() : FindLoopChains();
    if (code != QMR_ERROR_no_errors) ReportError(code, QMR_ERROR_mild);
    return code;
  }

  void ReturnResults(int* n, QMR_BODY_edge_chain_r_t** chains) {
    *n = Count(chains_);
    *chains = CopyForCaller<QMR_BODY_edge_chain_r_t>(
        std::vector<QMR_BODY_edge_chain_r_t>(chains_.size()));
    for (int i = 0; i < *n; ++i) {
      // Runs parallel to the edges of the chain: entry k is the length of edge k, so n_edges
      // counts both arrays.
      std::vector<double> lengths;
      for (Tag edge : chains_[i]) lengths.push_back(GetEdgeLength(edge, false));
      (*chains)[i] = {.n_edges = Count(chains_[i]),
                      .edges = CopyForCaller<QK_EDGE_t>(chains_[i]),
                      .length = CopyForCaller<double>(lengths)};
    }
    JournalResults([&](ArgumentList& out) {
      out.Value("n_returned_edge_chains", *n).Records("returned_edge_chains", ArrayOf(*n, *chains));
    });
  }

 private:
  int FindChains() {
    const double tolerance = options_->tolerance;
    SmallEdgeChainFinder finder(body_, tolerance, tolerance, tolerance, version_);
    if (!finder.FindChains()) return QMR_ERROR_internal_error;
    chains_ = finder.GetChains();
    return QMR_ERROR_no_errors;
  }

  // Any turn is allowed from one edge of a chain to the next; the search leaves no marks.
  int FindLoopChains() {
    const LoopEdgeChainFinder finder(body_, options_->tolerance, std::numbers::pi);
    finder.FindChains(chains_);
    std::vector<Tag> edges;
    const int code = ToQKApi::Body::AskEdges(body_, edges);
    // The attributes come off each edge that AskEdges lists, whether or not it ended up in a
    // chain.
    for (Tag edge : edges) TinyFeatureEdgeAttrib(edge).DeleteAttribs();
    return code;
  }

  std::vector<std::vector<Tag>> chains_;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_find_small_edges(QK_BODY_t body,
                                           const QMR_BODY_find_small_edges_o_t* options,
                                           int* n_returned_edge_chains,
                                           QMR_BODY_edge_chain_r_t** returned_edge_chains) {
  return qmr::ExportedOperation<qmr::QIM_BodyFindSmallEdges>(
      __func__, std::tuple(body, options),
      std::tuple(n_returned_edge_chains, returned_edge_chains));
}

QMR_ERROR_code_t QMR_BODY_edge_chain_r_f(QMR_BODY_edge_chain_r_t* chain) {
  return qmr::ExportedRelease(__func__, chain, [](QMR_BODY_edge_chain_r_t& record) {
    if (record.n_edges <= 0) return QMR_ERROR_no_errors;
    // A second release of the same record then stops at the test above.
    record.n_edges = 0;
    // Both blocks are freed before either result is looked at, so a failure on the edges does not
    // keep the lengths from being freed.
    const int edges = qmr::FreeAndClear(record.edges), lengths = qmr::FreeAndClear(record.length);
    return edges || lengths ? 1 : QMR_ERROR_no_errors;
  });
}
