// Edges that follow each other, and one curve along them.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/geom/fit/curve_fit.h"
#include "qdkernel/topol/construction.h"
#include "qdkernel/topol/course.h"

namespace qk {

// The edges in their order along one chain, open or closed, each with the way it is passed. The
// chain begins at `start`; without one, it runs as the first edge leads into the second. Refuses
// edges that form no such chain.
std::vector<EdgeUse> OrderChain(std::span<const Edge> edges, Vertex start = {});

// Refuses an edge without geometry.
std::vector<Course> CoursesOf(std::span<const EdgeUse> chain);

// One B-curve over courses that follow each other, kinks and all. Its deviation is at most
// `tolerance`, if that can be met, plus half the widest gap between them.
CurveFit JoinCourses(std::span<const Course> courses, double tolerance);

// A smooth B-curve along the courses: compare its deviation with the tolerance.
CurveFit FitAlongCourses(std::span<const Course> courses, double tolerance);

}  // namespace qk
