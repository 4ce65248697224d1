#include "qk/topol_range.h"

#include "qdkernel/entry/geom/range_limits.h"
#include "qdkernel/query/range.h"

using namespace qk;

namespace {

template <class Options>
RangeLimits LimitsIn(const Options* options) {
  return RangeLimits(options ? options->limits : QK_range_limits_t{});
}

template <class T>
std::vector<T> SomeArgs(int count, const Tag* tags) {
  Require(count > 0, QK_ERROR_bad_value);
  return Args<T>(count, tags);
}

QK_range_end_t EndAt(const Foot& foot) {
  return {foot.entity.tag(),
          foot.part.tag(),
          ToApi(foot.position),
          {foot.parameters.u, foot.parameters.v}};
}

template <class Other, class Options>
void RangeBetween(const std::vector<Topol>& first, const std::vector<Other>& second,
                  const Options* options, int* status, QK_range_2_r_t* range) {
  const FootPair feet = NearestBetween(first, second).value_or(FootPair{});
  LimitsIn(options).HandBack(QK_range_2_r_t{feet[0].distance, {EndAt(feet[0]), EndAt(feet[1])}},
                             status, range);
}

template <class Target>
void RangeFrom(const Target& target, const QK_VECTOR_t& position, const RangeLimits& limits,
               int* status, QK_range_1_r_t* range) {
  const Foot foot = NearestOn(target, FromApi(position), limits.reach()).value_or(Foot{});
  limits.HandBack(QK_range_1_r_t{foot.distance, EndAt(foot)}, status, range);
}

}  // namespace

QK_ERROR_code_t QK_TOPOL_range(QK_TOPOL_t topol_1, QK_TOPOL_t topol_2,
                               const QK_TOPOL_range_o_t* options, int* status,
                               QK_range_2_r_t* range) {
  return Entry(__func__, [&] {
    RangeBetween(Args<Topol>(1, &topol_1), Args<Topol>(1, &topol_2), options, status, range);
  });
}

QK_ERROR_code_t QK_TOPOL_range_geom(QK_TOPOL_t topol, QK_GEOM_t geom,
                                    const QK_TOPOL_range_geom_o_t* options, int* status,
                                    QK_range_2_r_t* range) {
  return Entry(__func__, [&] {
    RangeBetween(Args<Topol>(1, &topol), Args<GeomEntity>(1, &geom), options, status, range);
  });
}

QK_ERROR_code_t QK_TOPOL_range_array(int n_topols_1, const QK_TOPOL_t* topols_1, int n_topols_2,
                                     const QK_TOPOL_t* topols_2,
                                     const QK_TOPOL_range_array_o_t* options, int* status,
                                     QK_range_2_r_t* range) {
  return Entry(__func__, [&] {
    RangeBetween(SomeArgs<Topol>(n_topols_1, topols_1), SomeArgs<Topol>(n_topols_2, topols_2),
                 options, status, range);
  });
}

QK_ERROR_code_t QK_TOPOL_range_geom_array(int n_topols, const QK_TOPOL_t* topols, int n_geoms,
                                          const QK_GEOM_t* geoms,
                                          const QK_TOPOL_range_geom_array_o_t* options, int* status,
                                          QK_range_2_r_t* range) {
  return Entry(__func__, [&] {
    RangeBetween(SomeArgs<Topol>(n_topols, topols), SomeArgs<GeomEntity>(n_geoms, geoms), options,
                 status, range);
  });
}

QK_ERROR_code_t QK_TOPOL_range_vector(QK_TOPOL_t topol, QK_VECTOR_t position,
                                      const QK_TOPOL_range_vector_o_t* options, int* status,
                                      QK_range_1_r_t* range) {
  return Entry(__func__,
               [&] { RangeFrom(Arg<Topol>(topol), position, LimitsIn(options), status, range); });
}

QK_ERROR_code_t QK_TOPOL_range_array_vector(int n_topols, const QK_TOPOL_t* topols,
                                            QK_VECTOR_t position,
                                            const QK_TOPOL_range_array_vector_o_t* options,
                                            int* status, QK_range_1_r_t* range) {
  return Entry(__func__, [&] {
    RangeFrom(TopolTree(SomeArgs<Topol>(n_topols, topols)), position, LimitsIn(options), status,
              range);
  });
}
