/*
 * Finds the curves that stand for an edge, taking the edge's own curve first and falling back on
 * those of its fins, and pairs curves with the intervals they cover. The collecting functions fill
 * parallel lists, so one index serves for a curve and its interval. Kernel codes are passed up
 * where a caller can use them, and turned into a bool elsewhere.
 */
#include "core/algo/edge/edge_curves.h"

#include <algorithm>

#include "core/frame/errors.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"

namespace qmr {
namespace {

// The curve is null, and the interval zeros, for a fin without one.
int AskFinCurveAndInterval(Tag fin, Tag& curve, Interval& interval) {
  // Cleared first, so that a fin without a curve hands back zeros and not what the caller's
  // variable held from the fin before.
  interval = {};
  bool same_sense;
  if (int code = ToQKApi::Fin::AskOrientedCurve(fin, curve, same_sense)) return code;
  return curve == kNullTag ? QK_ERROR_none : ToQKApi::Fin::FindInterval(fin, interval);
}

}  // namespace

int AskEdgeCurveAndSense(Tag edge, Tag& curve, bool& same_sense) {
  curve = kNullTag;
  same_sense = true;
  // A kernel error here is not returned: it leads on to the first fin, as a missing curve does.
  if (!ToQKApi::Edge::AskOrientedCurve(edge, curve, same_sense) && curve != kNullTag)
    return QK_ERROR_none;
  Tag fin;
  bool positive, with_fin;
  if (int code = ToQKApi::Edge::AskFirstFin(edge, fin)) return code;
  if (int code = ToQKApi::Fin::IsPositive(fin, positive)) return code;
  if (int code = ToQKApi::Fin::AskOrientedCurve(fin, curve, with_fin)) return code;
  // A fin that is not positive runs against the edge, so two reversals cancel out. A curve against
  // such a fin runs with the edge (false == false), and one along it runs against the edge.
  same_sense = with_fin == positive;
  return QK_ERROR_none;
}

int CollectEdgeCurvesWithIntervals(Tag edge, bool include_nominal, std::vector<Tag>& curves,
                                   std::vector<Interval>& intervals) {
  Tag own, curve;
  Interval interval;
  const auto add = [&](Tag found) {
    curves.push_back(found);
    intervals.push_back(interval);
  };

  if (int code = ToQKApi::Edge::AskCurve(edge, own)) return code;
  if (own != kNullTag) {
    if (int code = ToQKApi::Edge::FindInterval(edge, interval)) return code;
    add(own);
  } else {
    std::vector<Tag> fins;
    if (int code = AskFinsPositiveFirst(edge, fins)) return code;
    int last_code = QK_ERROR_none;
    for (Tag fin : fins) {
      last_code = AskFinCurveAndInterval(fin, curve, interval);
      if (!last_code && curve != kNullTag) add(curve);
    }
    // Holds the code of the last fin alone. An earlier fin that fails merely leaves its curve out.
    if (last_code) return last_code;
  }

  if (!include_nominal) return QK_ERROR_none;
  if (int code = ToQKApi::Edge::AskNmnlCurveAndInterval(edge, curve, interval)) return code;
  if (curve != kNullTag && curve != own) add(curve);
  return QK_ERROR_none;
}

bool CollectFinCurvesWithIntervals(Tag edge, std::vector<Tag>& fins, std::vector<Tag>& curves,
                                   std::vector<Interval>& intervals, bool keep_fins_without_curve) {
  fins.clear();
  curves.clear();
  intervals.clear();
  std::vector<Tag> all_fins;
  if (ToQKApi::Edge::AskFins(edge, all_fins)) return false;
  for (Tag fin : all_fins) {
    Tag curve;
    Interval interval;
    if (AskFinCurveAndInterval(fin, curve, interval) ||
        (curve == kNullTag && !keep_fins_without_curve))
      continue;
    fins.push_back(fin);
    curves.push_back(curve);
    intervals.push_back(interval);
  }
  return true;
}

int CollectNeighbourEdges(Tag edge, std::vector<Tag>& edges) {
  return ToQKApi::Edge::AppendAdjacentEdges(edge, edges);
}

bool AskDistinctVertices(Tag edge, Tag& start, Tag& end) {
  return !ToQKApi::Edge::AskVertexPair(edge, start, end) && start != kNullTag && end != kNullTag &&
         start != end;
}

int AskFinsPositiveFirst(Tag edge, std::vector<Tag>& fins) {
  if (int code = ToQKApi::Edge::AskFins(edge, fins)) return code;
  if (fins.size() != 2) return QK_ERROR_none;
  bool positive;
  if (int code = ToQKApi::Fin::IsPositive(fins[0], positive)) return code;
  // Asking one fin is enough: when the first of a pair is not positive, the second is taken to be.
  if (!positive) std::swap(fins[0], fins[1]);
  return QK_ERROR_none;
}

}  // namespace qmr
