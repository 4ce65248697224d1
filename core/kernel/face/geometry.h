// The surface of a face, its measures, and what lies on it.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/math/box.h"
#include "core/math/tag.h"
#include "qk/trim_data.h"

namespace qmr {
struct FeatureGroupRecord;
}

namespace qmr::ToQKApi::Face {

// ---- The surface. A sense is true when the face normal is the surface's natural normal. ----

int AskSurf(Tag face, Tag& surf);
int AskOrientedSurf(Tag face, Tag& surf, QK_LOGICAL_t& sense);
int AskOrientedSurfSense(Tag face, Tag& surf, bool& sense);
int AskSense(Tag face, QK_LOGICAL_t& sense);
int AskSenseIsPositive(Tag face, bool& positive);  // True on failure.

// The class is 0 when the surface cannot be asked. A face without one is an error.
int AskSurfAndClass(Tag face, Tag& surf, QK_CLASS_t& surf_class);
int AskSurfClass(Tag face, QK_CLASS_t& surf_class);

// Whether it is a mesh; whether it is a plane, cylinder, cone, sphere or torus. A face without a
// surface gives QK_ERROR_missing_geometry.
int HasSurfClass100001(Tag face, bool& is_mesh);
int IsAnalyticSurf(Tag face, bool& is_analytic);

// These add the surface of each face, up to the first failure.
int AskSurfsOfFaces(std::span<const Tag> faces, std::vector<Tag>& surfs);
int AskSurfSetOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& surfs);

// ---- Parameters. A box is written only on success. ----

// Whether the face goes right round its surface in each direction.
int IsPeriodic(Tag face, bool& u_periodic, bool& v_periodic);

int FindUvBox(Tag face, UVBox& box);

// The box round those of the faces, which is zero for none; kFailed unless they share one surface.
int UnionUvBox(std::span<const Tag> faces, UVBox& box);

// ---- Measures ----

// The greatest precision of the vertices and edges, or of the edges alone; at least that of exact
// ones. An edge that fails is passed over.
int FindMaxPrecision(Tag face, double& precision);
int FindMaxEdgePrecision(Tag face, double& precision);

// Appends the three rows of the inertia tensor. Nothing is written on failure.
int EvalMassProps(Tag face, double accuracy, double& area, double& perimeter, Vector3& centroid,
                  std::vector<Vector3>& inertia);

// The greatest distance to the face from points along the curve; -kHugeValue when there are none.
// Not written on failure.
int MaxCurveDistance(Tag face, Tag curve, const Interval& range, double& max_distance);

// ---- What lies on a face ----

int FindInteriorPoint(Tag face, Vector3& position, double& u, double& v);

// For each position: the face when it is inside, the edge or vertex that it is on, or null outside.
// With `on_surf` the positions are taken to lie on the surface. A failure leaves `topols` as it was.
int ContainsPosition(Tag face, const Vector3& position, Tag& topol, bool on_surf);
int ContainsPositions(Tag face, std::span<const Vector3> positions, std::vector<Tag>& topols,
                      bool on_surf);

// The face, edge or vertex at each place where the curve meets the face.
int IntersectCurve(Tag face, Tag curve, const Interval& interval, std::vector<Tag>& topols);

// In either sense. A face is not coincident with itself.
int AreCoincident(Tag face_1, Tag face_2, double tolerance, bool different_bodies_only,
                  bool& coincident);

// ---- Other surfaces for a face. One that is returned is a new orphan, and the caller's. ----

// Whether the vertices and the fin curves of the face are within the tolerance of the surface.
int LiesOnSurf(Tag face, Tag surf, double tolerance, bool& on_surf);

// A B-surface fitted to the surface over the face's parameter box, as by Surf::FitBSurfToSurf.
int FitBSurfOverFace(Tag face, double tolerance, double angular_tolerance, Tag& bsurf);

// For a face that has strayed off its cone: the other nappe, or else the mirrored cone, whichever
// the face lies on; null for neither. With `keep_first` the other nappe is taken even if it does
// not fit. From `version` 33.1.0 the second also tries the other sheet of a spun surface, and the
// third only tells whether the second finds one. All return 0; when the face's orientation cannot
// be asked, the first leaves `surf` as it was.
int FindAlternativeCone(Tag face, double tolerance, bool keep_first, Tag& surf);
int FindAlternativeConeOrSpun(Tag face, double tolerance, bool keep_first, int version, Tag& surf);
int HasAlternativeConeOrSpun(Tag face, double tolerance, bool keep_first, int version, bool& found);

// ---- A face as a new surface and new SP-curves that trim it. `sense` is the face's on that. ----

// For each trimming curve: its interval, the curve and, appended, the fin that it follows. With
// `with_mark` a failure is rolled back.
int OutputSurfTrimmed(Tag face, Tag& surf, bool& sense, std::vector<Interval>& intervals,
                      std::vector<Tag>& curves, std::vector<Tag>& origins, bool with_mark);

// `confine` is a QK_trim_confine_ token, and the arrays of `trim_data` are the caller's to free.
// The records lead from the face to the surface, and from each edge or vertex to its curves.
int OutputSurfTrimmedGrouped(Tag face, double tolerance, int confine, bool& sense, Tag& surf,
                             QK_SURF_trim_data_t& trim_data,
                             std::vector<FeatureGroupRecord>& records);

}  // namespace qmr::ToQKApi::Face
