/*
 * Picks the curve and the interval that stand for an edge, each by a preferred query with a
 * fallback.
 */
#include "core/algo/sampling/sampling_curve.h"

#include "core/algo/query/intervals.h"
#include "core/kernel/edge.h"
#include "qk/errors.h"

namespace qmr {

Tag EdgeSamplingCurve(Tag edge) {
  Tag curve = kNullTag;
  // The return code is dropped; a tag still null is what leads to the second query.
  ToQKApi::Edge::AskNmnlCurve(edge, curve);
  if (curve == kNullTag) ToQKApi::Edge::AskCurveOrFinCurve(edge, curve);
  return curve;
}

int EdgeSamplingInterval(Tag edge, Tag curve, Interval& range) {
  if (ToQKApi::Edge::FindInterval(edge, range) == QK_ERROR_none) return QK_ERROR_none;
  return FindEdgeIntervalOnCurve(edge, curve, range);
}

}  // namespace qmr
