// Many kernel calls take a token that selects the generation of their behaviour. A wrapper builds
// its option record, then calls the matching setter to have the token that goes with the behaviour
// version in force.
#pragma once

#include "core/frame/version.h"
#include "qk/tokens.h"

namespace qmr {

// The calls that have a series of tokens of their own.
enum class VersionedKernelOptions {
  kUpdate,  // Shared by the local operations.
  kBoolean,
  kBooleanMatch,
  kCheck,
  kFillHole,
  kLoft,
  kCurveSelfInt,
  kAttachCurves,
  kEdgeOptimise,
  kMakeBSurf,
};

int VersionedToken(VersionedKernelOptions series);

inline int VersionedUpdateToken() { return VersionedToken(VersionedKernelOptions::kUpdate); }

#define QMR_VERSIONED_SETTER(Name, field, series) \
  void Name(auto& options) { options.field = VersionedToken(VersionedKernelOptions::series); }

QMR_VERSIONED_SETTER(SetVersionedBodyCheckOptions, generation, kCheck)
QMR_VERSIONED_SETTER(SetVersionedEdgeCheckOptions, generation, kCheck)
QMR_VERSIONED_SETTER(SetVersionedFaceCheckOptions, generation, kCheck)
QMR_VERSIONED_SETTER(SetVersionedBooleanSubOptions, update, kBooleanMatch)
QMR_VERSIONED_SETTER(SetVersionedFillHoleOptions, update, kFillHole)
QMR_VERSIONED_SETTER(SetVersionedLoftOptions, update, kLoft)
QMR_VERSIONED_SETTER(SetVersionedCurveSelfIntOptions, update, kCurveSelfInt)
QMR_VERSIONED_SETTER(SetVersionedAttachCurvesOptions, update, kAttachCurves)
QMR_VERSIONED_SETTER(SetVersionedEdgeOptimiseOptions, update, kEdgeOptimise)
QMR_VERSIONED_SETTER(SetVersionedMakeBSurfOptions, update, kMakeBSurf)
QMR_VERSIONED_SETTER(SetVersionedEdgeDeleteOptions, update, kUpdate)
QMR_VERSIONED_SETTER(SetVersionedFaceChangeOptions, update, kUpdate)
QMR_VERSIONED_SETTER(SetVersionedIdentifyBlendsOptions, update, kUpdate)
QMR_VERSIONED_SETTER(SetVersionedFaceOffsetOptions, update, kUpdate)
QMR_VERSIONED_SETTER(SetVersionedReplaceSurfsOptions, update, kUpdate)
QMR_VERSIONED_SETTER(SetVersionedVertexOptimiseOptions, update, kUpdate)

#undef QMR_VERSIONED_SETTER

// The options of a matched region, where there are any, follow the generation of the boolean.
void SetVersionedBooleanOptions(auto& options) {
  options.update = VersionedToken(VersionedKernelOptions::kBoolean);
  if (options.matched_region) SetVersionedBooleanSubOptions(*options.matched_region);
}

// Older releases leave the field as the caller set it.
void SetVersionedGeomCheckOptions(auto& options) {
  if (BehaviourFrom(29, 0)) options.states = QK_check_states_detailed;
}

}  // namespace qmr
