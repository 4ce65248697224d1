#pragma once

namespace qmr {

// The sides of a box of surface parameters.
inline constexpr int kNoSide = 0;
inline constexpr int kULowSide = 1;
inline constexpr int kUHighSide = 2;
inline constexpr int kVLowSide = 3;
inline constexpr int kVHighSide = 4;

}  // namespace qmr
