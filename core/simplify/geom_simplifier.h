#pragma once

namespace qmr {

// The settings of one run of simplification.
class QIM_GeomSimplifier {
 public:
  explicit QIM_GeomSimplifier(int version) : behaviour_version(version) {}

  int behaviour_version;
};

}  // namespace qmr
