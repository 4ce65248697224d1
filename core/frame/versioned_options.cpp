/*
 * Turns a series and the version in force into the token that the kernel expects. VersionedToken
 * picks between the kernel version and the library version for each series, and Select looks that
 * version up in the series' list of older tokens. With no operation running both versions are the
 * latest, which gives the newest token.
 */
#include "core/frame/versioned_options.h"

#include <initializer_list>

#include "core/frame/session_state.h"
#include "qk/boolean.h"

namespace qmr {
namespace {

// The token of the releases up to and including one.
struct Generation {
  int major;
  int minor;
  int token;
};

// Each entry covers versions up to its own, so a version between two entries takes the later one:
// with the kLoft list, 25.0 gives 22525, the token of 26.0. Versions past the last entry and
// kLatestVersion get `newest`, and those before the first entry get the first token.
int Select(int version, int newest, std::initializer_list<Generation> older) {
  VersionedValueTable<int> table(version, newest);
  for (const Generation& generation : older)
    table.Add(generation.token, generation.major, generation.minor, 0);
  return table.SelectAtOrAfter().value;
}

}  // namespace

int VersionedToken(VersionedKernelOptions series) {
  const ApiSessionState* state = OutermostSessionState();
  const int kernel = state ? state->kernel_version() : kLatestVersion;
  const int library = BehaviourVersion();

  using enum VersionedKernelOptions;
  // clang-format off
  switch (series) {
    case kUpdate:
      return Select(kernel, QK_update_default,
                    {{22, 0, 24332}, {22, 1, 24333}, {23, 0, 24334}, {23, 1, 24335}, {24, 0, 24336},
                     {24, 1, 24337}, {25, 0, 24338}, {25, 1, 24339}, {26, 0, 25540}, {26, 1, 25591},
                     {27, 0, 25592}, {27, 1, 25593}, {28, 0, 25594}});
    case kBoolean:
      return Select(kernel, QK_update_boolean,
                    {{23, 1, 24940}, {24, 0, 24942}, {24, 1, 24943}, {25, 0, 24944}, {25, 1, 24945},
                     {26, 0, 24946}, {26, 1, 24947}, {27, 0, 24948}, {27, 1, 24949}, {28, 0, 25750}});
    case kBooleanMatch:
      return QK_update_boolean_match;
    case kCheck:
      // Checks follow the library version: 13.1 and older use the oldest generation, 20.0 uses
      // 23663 and 31.0 the last one.
      return Select(library, QK_check_generation_last,
                    {{13, 1, QK_check_generation_oldest}, {27, 0, 23663}, {30, 1, 23664}});
    case kFillHole:
      return Select(kernel, QK_update_fill_hole,
                    {{22, 0, 22616}, {23, 0, 22617}, {23, 1, 22618}, {24, 0, 22619}, {25, 0, 25330},
                     {25, 1, 25331}, {26, 0, 25332}, {26, 1, 25333}, {27, 0, 25334}, {27, 1, 25335},
                     {28, 0, 25336}});
    case kLoft:
      return Select(kernel, QK_update_loft,
                    {{24, 1, 22524}, {26, 0, 22525}, {26, 1, 22526}, {27, 1, 22527}, {28, 0, 22529}});
    case kCurveSelfInt:
      return Select(library, QK_update_curve_self_int, {{27, 1, 25710}, {28, 0, 25712}});
    case kAttachCurves:
      return Select(kernel, QK_update_attach_curves, {{24, 0, 25051}});
    case kEdgeOptimise:
      return Select(library, QK_update_edge_optimise, {{27, 0, 25640}});
    case kMakeBSurf:
      return Select(kernel, QK_update_make_bsurf, {{23, 1, 24971}, {24, 0, 24972}});
  }
  // clang-format on
  return QK_update_default;
}

}  // namespace qmr
