// The results of MergeEdges and of the steps that it is made of.
#pragma once

namespace qmr {

inline constexpr int kMerged = 0;
inline constexpr int kMergeEdgesApart = 1;  // Not within the tolerance, or with no common part.
inline constexpr int kMergeNoCommonFace = 2;
inline constexpr int kMergeNoCurve = 3;
inline constexpr int kMergeBadFaceCount = 4;  // An edge has no face, or more than two.
inline constexpr int kMergeBadPattern = 5;    // Of shared vertices or loops.
inline constexpr int kMergeFaultsRemain = 6;
inline constexpr int kMergeSameEdge = 7;
inline constexpr int kMergeDeadEdge = 8;
inline constexpr int kMergeUnlikeEdges = 9;  // Only one of them has two vertices.
inline constexpr int kMergePartialOverlap = 10;
inline constexpr int kMergeWithinOneFace = 11;
inline constexpr int kMergeAmbiguousFin = 12;  // A loop does not pass the vertex exactly once.
inline constexpr int kMergeKernelFailure = 999;

constexpr int AsMergeCode(int kernel_code) { return kernel_code ? kMergeKernelFailure : kMerged; }

}  // namespace qmr
