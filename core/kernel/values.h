// Kernel inquiries for code that reads better with values than with codes. When the kernel refuses,
// those of QKOrThrow throw qmr_unexpected with its code, and roll nothing back; those of
// QKOrDefault give a default. Unless a comment says more, each is the ToQKApi member of its name.
#pragma once

#include <utility>

#include "core/kernel/geom_guard.h"
#include "core/kernel/memory.h"
#include "core/kernel/range_result.h"
#include "core/math/box.h"

namespace qmr {

template <class T>
using QKArray = KernelArray<T>;

inline void ThrowIfError(int code) {
  if (code != QK_ERROR_none) throw qmr_unexpected{code};
}

// Throws, with the code 0, when the kernel has an error pending.
void CheckKernelLastError();

}  // namespace qmr

namespace qmr::QKOrThrow {

// 0 for the null tag.
QK_CLASS_t AskClass(Tag entity);
GeomTagGuard CopyEntity(Tag geom);
// The direction may have any length.
GeomTagGuard CreateLine(const Vector3& direction, const Vector3& location);
GeomTagGuard CreatePlaneFromNormal(const Vector3& normal, const Vector3& location);

namespace Body {
int AskType(Tag body);
}

namespace BSurf {
GeomTagGuard MakeUIsoparamBCurve(Tag bsurf, double u);
GeomTagGuard MakeVIsoparamBCurve(Tag bsurf, double v);
}  // namespace BSurf

namespace Curve {
Interval AskInterval(Tag curve);
Vector3 Eval(Tag curve, double t);

// Where the curve is straight the count is 0, and the radius and `t` are kHugeValue.
double FindMinRadius(Tag curve, const Interval& interval, int& count, double& t);
// The same for a B-curve, span by span. A span that fails ends the search without a throw.
double FindMinRadiusOverKnotSpans(Tag bcurve, const Interval& interval, double* t = nullptr);

// The nearest points of two stretches, with their parameters on the given curves.
void FindRange(Tag curve_1, const Interval& interval_1, Tag curve_2, const Interval& interval_2,
               QKRangeResult& result);

GeomTagGuard MakeBCurve(Tag curve, const Interval& interval, double tolerance);
GeomTagGuard MakeReversed(Tag curve);
// A trimmed curve on the curve itself, or on a copy of it. The ends may come in either order.
GeomTagGuard MakeTrimmed(Tag curve, const Interval& interval);
GeomTagGuard MakeTrimmedCopy(Tag curve, const Interval& interval);
}  // namespace Curve

namespace Edge {
Tag AskBody(Tag edge);
QKArray<Tag> AskFaces(Tag edge);
void AskVertices(Tag edge, Tag vertices[2]);
// Null when the vertex is neither end.
Tag AskOtherVertex(Tag vertex, Tag edge);
// Whether the edge is laminar.
bool HasTypeToken(Tag edge);

// Its nominal curve, else its own, else its first fin's.
Tag AskAnyCurve(Tag edge);
// Whether its curve runs with it. From 31.1.3 a failure gives true.
bool AskCurveSense(Tag edge);
// Throws QK_ERROR_no_curve when it has none.
double FindLength(Tag edge);

// The new vertex and the new edge. From 32.0.7 a failure gives two null tags.
std::pair<Tag, Tag> ImprintPoint(Tag edge, Tag point);
}  // namespace Edge

namespace Face {
QKArray<Tag> AskEdges(Tag face);
Tag AskSurf(Tag face);
// Whether any of its edges is laminar.
bool HasEdgeWithTypeToken(Tag face);
}  // namespace Face

namespace Fin {
Tag AskStartVertex(Tag fin);
Tag AskEndVertex(Tag fin);
Tag AskLoop(Tag fin);
Tag AskNextInLoop(Tag fin);
Tag AskPreviousInLoop(Tag fin);
// Whether its curve runs with it.
bool AskSense(Tag fin);
int AskType(Tag fin);
}  // namespace Fin

namespace Geom {
bool IsCoincident(Tag geom_1, Tag geom_2);
// Finding no nearest point leaves zeros, without a throw.
void FindRangeToVector(Tag geom, const Vector3& position, QKRangeResult& result);
}  // namespace Geom

namespace Point {
// Whether they are closer than the distance.
bool AreWithin(Tag point_1, Tag point_2, double distance);
}  // namespace Point

namespace Surf {
QKArray<Tag> AskFaces(Tag surf);
Vector3 Eval(Tag surf, const Vector2& uv);
}  // namespace Surf

namespace Vector {
Vector3 Normalise(const Vector3& vector);
}

namespace Vertex {
// A sense is true where the edge ends at the vertex. A closed edge comes, and counts, twice.
QKArray<Tag> AskOrientedEdges(Tag vertex, QKArray<QK_LOGICAL_t>* senses = nullptr);
int CountEdges(Tag vertex);
Tag AskPoint(Tag vertex);
double AskPrecision(Tag vertex);
}  // namespace Vertex

}  // namespace qmr::QKOrThrow

// The default is zero, null or false unless a comment names another.
namespace qmr::QKOrDefault {

bool IsFace(Tag entity);

namespace Body {
int CountFaces(Tag body);
}

namespace Edge {
inline constexpr double kUnknownDeviation = 100000.0;

Tag AskFirstFin(Tag edge);
// Tried both ways round; kUnknownDeviation when neither works.
double FindDeviation(Tag edge_1, Tag edge_2);
}  // namespace Edge

namespace Face {
// Works on a surface that is creased or intersects itself. Returns whether it succeeded.
bool FindUVBoxUnchecked(Tag face, UVBox& box);
}  // namespace Face

namespace Fin {
Tag AskEdge(Tag fin);
}

namespace Geom {
// Deletes a curve or surface that is alive and that no topology uses.
void DeleteIfUnused(Tag geom);
// Leaves the geometry that it is made from.
void DeleteSingle(Tag geom);
}  // namespace Geom

namespace Surf {
// Returns whether it succeeded.
bool AskUVBox(Tag surf, UVBox& box);
}  // namespace Surf

namespace Topol {
// The volume, area or length, without its sign. False, with `amount` left alone, on failure.
bool EvalAmount(Tag topol, double& amount);
}  // namespace Topol

}  // namespace qmr::QKOrDefault
