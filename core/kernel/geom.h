// Curves, surfaces and points alike. conventions.h says what all wrappers do alike.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/kernel/range_result.h"
#include "core/math/check_record.h"
#include "core/math/tag.h"

namespace qmr::ToQKApi::Geom {

// ---- What geometry is made of, and what uses it ----

// The geometry that it is made from: directly, or through any number of steps.
int AskDependents(Tag geom, std::vector<Tag>& dependents);
int CollectDependents(Tag geom, std::set<Tag>& dependents);
// The geometry that is made from it.
int AskOwners(Tag geom, std::vector<Tag>& owners);

// Null for an orphan. `part` is not preset.
int AskPart(Tag geom, Tag& part);
int IsInCompoundBody(Tag geom, bool& in_compound);
// Whether it, or anything in its part, rests on meshes or polylines.
int HasRestrictedCategory(Tag geom, bool& restricted);

// The faces of a surface, the vertex of a point, and for a curve the fins and then the edges whose
// nominal curve it is: its own edges are Curve::AskEdges. What is no geometry has none.
int AskUsers(Tag geom, std::vector<Tag>& users);
int CountUsers(Tag geom, int& count);
// Whether a surface has faces, a point a vertex, or a curve edges of its own. True where that
// cannot be told, and for what is no geometry.
int HasUsers(Tag geom, bool& has_users);

// ---- Deleting, copying and moving ----

// These leave the geometry that it is made from. The last two return 0 whatever happens.
int DeleteSingle(Tag geom);
int DeleteArray(int count, const Tag* geoms);
int DeleteAll(std::vector<Tag>& geoms);  // Empties the list.

// Deletes geometry that no other is made from. For a curve whose only owner is a trimmed curve,
// does the same with that.
int DeleteIfNoOwners(Tag geom);
// The same, for geometry that is alive and has no users.
int DeleteIfOrphan(Tag geom);

// The copy is in the partition of the original, whichever is current.
int CopyInPartition(Tag geom, Tag& copy);
// The result is a new orphan.
int Transform(Tag geom, Tag transform, Tag& result);

// ---- Checks. Unless `full`, the kernel may trust what it found before. ----

// `data_only` looks for nothing but invalid data and close knots, and overrides `full`.
int Check(Tag geom, std::vector<CheckRecord>& faults, int max_faults, bool full, bool data_only);
int CountCheckFaults(Tag geom, int& count, int max_faults);
int HasCheckFaults(Tag geom, bool& has_faults, bool full);
// Whether the gravest fault that a full check finds has the state.
int HasCheckState(Tag geom, int state, bool& has_state);
int HasDegenerateFault(Tag geom, bool& degenerate);

// Whether the state is one of the details of invalid geometry that the cleaner takes for a fault.
bool IsCheckStateInList(int state);

// ---- Distances. Finding no nearest point is QK_ERROR_no_nearest_point. ----

int IsCoincident(Tag geom_1, Tag geom_2, bool& coincident);

// Between two geometries.
int FindRange(Tag geom_1, Tag geom_2, double& distance);
int FindRangeDefault(Tag geom_1, Tag geom_2, double& distance);
int FindRangeResult(Tag geom_1, Tag geom_2, QKRangeResult* result);

// From a position.
int RangeVector(Tag geom, const Vector3& position, QKRangeResult* result);
int RangeVectorDistance(Tag geom, const Vector3& position, double& distance);
int RangeVectorNearest(Tag geom, const Vector3& position, Vector3& nearest, double& distance);
// `accuracy` is how well the distance is wanted, and cuts nothing off.
int RangeVectorWithin(Tag geom, const Vector3& position, double accuracy, QKRangeResult* result);
// A distance above `upper`, or no more than `lower`, counts as no nearest point.
int RangeVectorBounded(Tag geom, const Vector3& position, double upper, QKRangeResult* result);
int RangeVectorDistanceBounded(Tag geom, const Vector3& position, double lower, double& distance);
// Here it does not: the QK_range_ status tells.
int RangeVectorBoundedTwice(Tag geom, const Vector3& position, double lower, double upper,
                            int* status, QKRangeResult* result);

// From a position to the nearest of several geometries; the second as RangeVectorBoundedTwice.
int RangeArrayVectorDistance(int count, const Tag* geoms, const Vector3& position,
                             double& distance);
int RangeArrayVectorBounded(int count, const Tag* geoms, const Vector3& position, double lower,
                            int* status, QKRangeResult* result);

// Every local minimum of the distance, with two parameters for each.
int FindLocalRanges(Tag geom, const Vector3& position, std::vector<Vector3>& nearest,
                    std::vector<double>& distances, std::vector<double>& parameters);

// ---- From many positions in one call. The answers are in their order. ----

// `mean` is left alone when there are no positions.
int FindMaxDistanceToPoints(Tag geom, std::span<const Vector3> positions, double& max_distance,
                            double* mean = nullptr);
int NearestPointsAndMaxDistance(Tag geom, std::span<const Vector3> positions,
                                std::vector<Vector3>& nearest, double& max_distance);
int DistancesToPoints(Tag geom, std::span<const Vector3> positions, std::vector<double>& distances);
int ParameterisePoints(Tag geom, std::span<const Vector3> positions,
                       std::vector<Vector2>& parameters);

// Keeps the nearest points that are closer than `max_distance`, or all when that is negative.
int ProjectPoints(Tag geom, std::span<const Vector3> positions, std::vector<Vector3>& nearest,
                  bool append, double max_distance);

// Leaves out the positions that have no nearest point.
int ParamsAndMaxDistance(Tag geom, std::span<const Vector3> positions, double& max_distance,
                         std::vector<Vector2>& parameters);

// Each answer is the one near its guess, on the same side of a seam.
int ParameterisePointsFromGuesses(Tag geom, std::span<const Vector3> positions,
                                  std::span<const Vector2> guesses, std::vector<double>& distances,
                                  std::vector<Vector2>& parameters);

}  // namespace qmr::ToQKApi::Geom
