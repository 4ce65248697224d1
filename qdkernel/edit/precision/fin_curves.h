// The curves that the fins of a tolerant edge carry in their faces.
#pragma once

#include <optional>
#include <vector>

#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/topol/course.h"

namespace qk {

// The fin's own curve, with its sense against the edge.
std::optional<Course> AgainstEdge(Fin fin);

// All the curves that the edge has, each with its sense against the edge: its own, its nominal one,
// and those of its fins.
std::vector<Course> CoursesAlong(Edge edge);

// The course with the sense that the slot's vertices show, whatever was stored.
Course TrueToVertices(CurveSlot slot, Course course);

// Whether the fin has an SP-curve on its face's very surface, or any curve on a mesh face.
bool HasCurveInFace(Fin fin);

// Gives the fin a new curve in its face, within `tolerance` of the trace there of `source`, whose
// sense is against the edge. Kinks are smoothed to `level`. Answers how far the new curve lies from
// the source; nothing, and no change, when the face has no surface or no curve can be made that
// never stands still.
std::optional<double> GiveFinCurve(Fin fin, const Course& source, double tolerance,
                                   Continuity level = Continuity::kG1);

// The same for each fin that lacks a curve in its face's surface. The source is the edge's own
// curve, else its nominal curve, else the fin's old curve, else another fin's. Answers the greatest
// distance from a source; on failure the earlier fins keep their new curves.
std::optional<double> GiveFinsCurves(Edge edge, double tolerance,
                                     Continuity level = Continuity::kG1);

}  // namespace qk
