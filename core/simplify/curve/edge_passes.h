// Simplifying the curves of the edges of faces, in place. What cannot be simplified stays as it is.
// An edge of one of the simplifier's sliver faces only has its vertices repaired.
//
// A pass sets the simplification tolerance, and appends the curves that it has put on the model to
// `installed`, which may be null. The passes over a body are false when its faces cannot be asked.
#pragma once

#include <array>
#include <list>
#include <span>

#include "core/math/tag.h"
#include "core/simplify/tolerances.h"

namespace qmr {

class QIM_GeomSimplifier;

struct BCurvePassChoices {
  bool try_analytic = true;
  // Converts what is above cubic, to no effect: ReplaceCurveOfEdges takes no B-curve.
  bool reduce_degree = false;
};

// B-curves become lines, circles and ellipses.
bool SimplifyEdgeCurvesOfFaces(const QIM_GeomSimplifier& simplifier, std::span<const Tag> faces,
                               const PassTolerances& tolerances, const BCurvePassChoices& choices,
                               std::list<Tag>* installed);
bool SimplifyEdgeCurvesOfBody(const QIM_GeomSimplifier& simplifier, Tag body,
                              const PassTolerances& tolerances, const BCurvePassChoices& choices,
                              std::list<Tag>* installed);

// Offers the new curve, which runs as the old and is no B-curve, to every edge of the old; or a
// reversed copy, to those that run against it. True when one took it. `installed` then has one of
// the two, or both, and whichever of the three curves is left unused has been deleted.
bool ReplaceCurveOfEdges(const QIM_GeomSimplifier& simplifier, Tag old_curve, Tag new_curve,
                         double tolerance, std::array<Tag, 2>& installed);

struct SPCurvePassChoices {
  bool straighten = true;  // By SimplifySPCurveToIsoLine.
  bool rebuild = true;     // Failing that, by SimplifySPCurve.
};

// The SP-curves of edges, and of the fins of tolerant edges. False when neither choice is set.
bool SimplifySPCurvesOfFaces(const QIM_GeomSimplifier& simplifier, std::span<const Tag> faces,
                             const PassTolerances& tolerances, const SPCurvePassChoices& choices,
                             std::list<Tag>* installed);
bool SimplifySPCurvesOfBody(const QIM_GeomSimplifier& simplifier, Tag body,
                            const PassTolerances& tolerances, const SPCurvePassChoices& choices,
                            std::list<Tag>* installed);

}  // namespace qmr
