#include "qk/edge_measures.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/deviation.h"
#include "qdkernel/store/memory.h"
#include "qdkernel/topol/course.h"

using namespace qk;

namespace {

void HandBackPairs(const std::vector<FacingPair>& pairs, int* count, double** distances,
                   QK_VECTOR_t** positions_1, QK_VECTOR_t** positions_2) {
  const auto positions = [&](int curve) {
    return std::views::transform(pairs,
                                 [=](const FacingPair& pair) { return pair.position[curve]; });
  };
  HandBack(std::views::transform(pairs, &FacingPair::distance), count, distances);
  HandBackParallel(positions(0), positions_1);
  HandBackParallel(positions(1), positions_2);
}

QK_EDGE_overlap_t ForCaller(const Overlap& overlap) {
  QK_EDGE_overlap_t out{.interval_1 = ToApi(overlap.On(0)), .interval_2 = ToApi(overlap.On(1))};
  HandBackPairs(overlap.pairs, &out.n_samples, &out.distances, &out.positions_1, &out.positions_2);
  return out;
}

std::vector<FacingPair> PickPairs(const std::vector<Overlap>& overlaps, int wanted) {
  std::vector<FacingPair> all, picked;
  for (const Overlap& overlap : overlaps) std::ranges::copy(overlap.pairs, back_inserter(all));
  if (std::ssize(all) <= wanted) return all;
  if (wanted == 1) return {std::ranges::max(all, {}, &FacingPair::distance)};
  for (int i = 0; i < wanted; ++i) picked.push_back(all[i * (all.size() - 1) / (wanted - 1)]);
  return picked;
}

}  // namespace

QK_ERROR_code_t QK_EDGE_contains_vector(QK_EDGE_t edge, QK_VECTOR_t position, QK_TOPOL_t* topol) {
  return Entry(__func__,
               [&] { HandBack(LocateOnEdge(Arg<Edge>(edge), FromApi(position)), topol); });
}

QK_ERROR_code_t QK_EDGE_find_end_tangents(QK_EDGE_t edge, QK_VECTOR_t* start,
                                          QK_VECTOR_t* start_tangent, QK_VECTOR_t* end,
                                          QK_VECTOR_t* end_tangent) {
  return Entry(__func__, [&] {
    const Course course = RequireCourse(Arg<Edge>(edge));
    HandBackIfWanted(course.start(), start);
    HandBackIfWanted(course.Tangent(course.Parameter(false)), start_tangent);
    HandBackIfWanted(course.end(), end);
    HandBackIfWanted(course.Tangent(course.Parameter(true)), end_tangent);
  });
}

QK_ERROR_code_t QK_EDGE_is_smooth(QK_EDGE_t edge, double max_angle, QK_LOGICAL_t* is_smooth) {
  return Entry(__func__, [&] {
    Require(max_angle >= 0, QK_ERROR_bad_value);
    HandBack(GreatestCreaseAngle(Arg<Edge>(edge)) <= max_angle, is_smooth);
  });
}

QK_ERROR_code_t QK_EDGE_find_deviation_2(QK_EDGE_t edge_1, QK_EDGE_t edge_2,
                                         const QK_EDGE_find_deviation_o_t*,
                                         QK_EDGE_find_deviation_r_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(result);
    const std::vector<Overlap> overlaps = FindOverlaps(Arg<Edge>(edge_1), Arg<Edge>(edge_2));
    HandBack(std::views::transform(overlaps, ForCaller), &result->n_overlaps, &result->overlaps);
  });
}

QK_ERROR_code_t QK_EDGE_find_deviation_r_f(QK_EDGE_find_deviation_r_t* result) {
  return Entry(__func__, [&] {
    for (QK_EDGE_overlap_t& overlap :
         std::span(Pointee(result).overlaps, Pointee(result).n_overlaps)) {
      Release(overlap.distances);
      Release(overlap.positions_1);
      Release(overlap.positions_2);
    }
    Release(result->overlaps);
    *result = {};
  });
}

QK_ERROR_code_t QK_EDGE_find_deviation(QK_EDGE_t edge_1, QK_EDGE_t edge_2, int n_wanted,
                                       int* n_samples, double** distances,
                                       QK_VECTOR_t** positions_1, QK_VECTOR_t** positions_2) {
  return Entry(__func__, [&] {
    Require(n_wanted >= 1, QK_ERROR_bad_value);
    HandBackPairs(PickPairs(FindOverlaps(Arg<Edge>(edge_1), Arg<Edge>(edge_2)), n_wanted),
                  n_samples, distances, positions_1, positions_2);
  });
}
