// A vertex off the surface of its face: put onto it, or, on cones and spun surfaces, the surface
// turned over to one that suits the boundary.
#include <set>

#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"
#include "core/sew/merge/euler_steps.h"
#include "qk/surf_forms.h"

namespace qmr {

namespace {

// Nearer than this beyond its precision, a vertex already counts as on the surface.
constexpr double kOnSurface = 5e-9;
constexpr double kMoveMargin = 1e-8;
// What a vertex counts as when the kernel gives it no precision, or it has no point.
constexpr double kUnknownPrecision = 1e-8;

// Passed to both the test for an alternative surface and the search for it, so that the two agree
// on which faces qualify.
bool OldConeBehaviour(int version) { return VersionBefore(version, Release(26, 0, 1)); }

// The faces whose surface a reversed cone or spun surface would fit.
class ReversedConeSelector : public ToQKApi::Face::Predicate {
 public:
  ReversedConeSelector(double tolerance, bool old, int version)
      : tolerance_(tolerance), old_(old), version_(version) {}

  // A face for which the query fails is left out, just like one without an alternative.
  bool Test(Tag face) override {
    bool found = false;
    return ToQKApi::Face::HasAlternativeConeOrSpun(face, tolerance_, old_, version_, found) == 0 &&
           found;
  }

 private:
  double tolerance_;
  bool old_;
  int version_;
};

double PrecisionOrUnknown(Tag vertex) {
  double precision = 0;
  if (ToQKApi::Vertex::AskPrecision(vertex, precision) != 0 || precision <= 0)
    return kUnknownPrecision;
  return precision;
}

}  // namespace

// Returns true if the vertex already lies on the surface or could be moved there. With tolerance
// 1e-5 and precision 1e-6, a distance of 1.004e-6 exceeds the precision by 4e-9 and needs no move,
// 5e-6 is moved, and 9.995e-6 is refused because it comes within 1e-8 of the tolerance.
bool RemoveFaceErrors::MoveVertexOntoFaceSurf(Tag face, Tag vertex, double tolerance) {
  Tag surf = kNullTag;
  Vector3 position, nearest;
  double precision = 0, distance = 0;
  if (ToQKApi::Face::AskSurf(face, surf) != 0 ||
      ToQKApi::Vertex::AskPosition(vertex, position) != 0 ||
      ToQKApi::Vertex::AskPrecision(vertex, precision) != 0 ||
      ToQKApi::Geom::RangeVectorNearest(surf, position, nearest, distance) != 0)
    return false;
  if (distance - precision < kOnSurface) return true;
  if (distance - (precision + tolerance) > kMoveMargin) return false;
  if (tolerance - distance <= kMoveMargin) return false;
  if (ToQKApi::Vertex::MovePoint(vertex, nearest) == 0) return true;
  // A failed move must not leave the vertex elsewhere, so its first position is set again.
  ToQKApi::Vertex::MovePoint(vertex, position);
  return false;
}

// Tests the given face before the search spreads to its neighbours, so a face without an
// alternative surface costs one query and changes nothing.
bool RemoveFaceErrors::RemoveConesSpunsErrs(Tag face) {
  bool found = false;
  if (ToQKApi::Face::HasAlternativeConeOrSpun(face, tolerance_, OldConeBehaviour(version_),
                                              version_, found) != 0 ||
      !found)
    return false;
  return RemoveConesSpunsNotOnEdgesOfFacesErrs(face);
}

// Replaces the surfaces of a connected group of faces in one call, since changing one face alone
// could pull it away from neighbours that share the same fault.
bool RemoveFaceErrors::RemoveConesSpunsNotOnEdgesOfFacesErrs(Tag face) {
  const bool old = OldConeBehaviour(version_);
  ReversedConeSelector selector(tolerance_, old, version_);
  std::set<Tag> group;
  ToQKApi::Face::AskConnectedFacesWhere(face, group, selector);
  std::vector<Tag> faces, surfs;
  std::vector<QK_LOGICAL_t> senses;
  for (Tag member : group) {
    Tag surf = kNullTag, reversed = kNullTag;
    QK_LOGICAL_t sense;
    if (ToQKApi::Face::AskOrientedSurf(member, surf, sense) != 0 ||
        ToQKApi::Face::FindAlternativeConeOrSpun(member, tolerance_, old, version_, reversed) !=
            0 ||
        reversed == kNullTag)
      continue;
    // The three lists run in parallel and must grow together: entry i of each belongs to the same
    // face. A member that fails a query is skipped before any of them is touched.
    faces.push_back(member);
    surfs.push_back(reversed);
    senses.push_back(sense);
  }
  if (faces.empty()) return false;
  if (ToQKApi::Face::ReplaceSurfsEntry(faces, surfs, senses, tolerance_, {}) == 0) return true;
  // The opposite sense is tried only for a lone face; for a larger group the first failure is
  // final.
  if (faces.size() == 1) {
    senses.front() = senses.front() ? QK_LOGICAL_false : QK_LOGICAL_true;
    if (ToQKApi::Face::ReplaceSurfsEntry(faces, surfs, senses, tolerance_, {}) == 0) return true;
  }
  // After a failed replacement no face took the new surfaces, so they would stay behind as loose
  // geometry.
  for (Tag surf : surfs) ToQKApi::Geom::DeleteIfOrphan(surf);
  return false;
}

// Tries to mend the vertices first. If that fails, it reverses the cone only when the number of
// faults equals the number of vertices away from the cone's location, that is, when the faults are
// explained by the surface and not by single vertices. With five vertices, one of them at the
// location, four faults are needed.
bool RemoveFaceErrors::RemoveConeApexErrs() {
  const Tag face = fault_.entity_1;
  if (RepairFaceVertexFaults(face, fault_.entity_2, tolerance_)) return true;
  Tag surf = kNullTag;
  int off_apex = 0;
  if (ToQKApi::Face::AskSurf(face, surf) == 0 && ClassOf(surf) == QK_CLASS_cone) {
    QK_CONE_sf_t cone;
    std::vector<Tag> vertices;
    Tag apex = kNullTag;
    if (QK_CONE_ask(surf, &cone) == 0 && ToQKApi::Face::AskVertices(face, vertices) == 0) {
      const Vector3 location = cone.frame.location;
      for (Tag vertex : vertices) {
        double distance = kUnknownPrecision;
        // A vertex whose distance cannot be found is treated as 1e-8 away, so it counts as at the
        // location unless its own precision is smaller.
        if (!VertexPointDistance(vertex, location, distance)) distance = kUnknownPrecision;
        if (PrecisionOrUnknown(vertex) >= distance) {
          apex = vertex;
        } else {
          ++off_apex;
        }
      }
    }
    std::vector<Tag> apex_edges;
    // Worked case: six vertices off the location and four edges at the apex ask for 6 - 4 + 2 = 4
    // faults. If two of the edges are then collapsed, off_apex drops to 4, equals the fault count,
    // and the cone is reversed.
    if (apex != kNullTag && ToQKApi::Vertex::AskEdgesOfFace(apex, face, apex_edges) == 0 &&
        apex_edges.size() > 2 &&
        fault_count_ == off_apex - static_cast<int>(apex_edges.size()) + 2) {
      // Short edges that fan out from the apex to dangling vertices on the cone are collapsed.
      std::vector<Tag> ends;
      ToQKApi::Edge::AskVerticesOfEdges(apex_edges, ends);
      for (Tag end : ends) {
        if (end == apex) continue;
        std::vector<Tag> edges;
        Vector3 position;
        QKRangeResult range;
        // Only an end with a single edge that lies on the cone within its own precision may go; an
        // end shared with other edges carries the boundary.
        if (ToQKApi::Vertex::AskOrientedEdges(end, edges) != 0 || edges.size() != 1 ||
            ToQKApi::Vertex::AskPosition(end, position) != 0 ||
            ToQKApi::Geom::RangeVector(surf, position, &range) != 0 ||
            PrecisionOrUnknown(end) < range.distance)
          continue;
        CollapseEdgeToMidpoint(edges.front());
        // Keeps the count in step with the collapsed vertex, for the comparison that follows.
        --off_apex;
      }
    }
  }
  if (fault_count_ == off_apex) return ReverseConeErrs(face);
  return false;
}

// Puts the reversed cone on the face with the opposite sense. If the face cannot change alone,
// neighbours on the same cone are changed with it in one call.
bool RemoveFaceErrors::ReverseConeErrs(Tag face) {
  Tag surf = kNullTag;
  QK_LOGICAL_t sense;
  if (ToQKApi::Face::AskOrientedSurf(face, surf, sense) != 0) return false;
  const QK_LOGICAL_t new_sense = sense ? QK_LOGICAL_false : QK_LOGICAL_true;
  Tag reversed = kNullTag;
  if (ToQKApi::ReverseCone(surf, reversed) != 0 || reversed == kNullTag) return false;
  if (ToQKApi::Face::ReplaceSurfInBox(face, reversed, new_sense, options_->tolerance, {}) == 0)
    return true;

  std::set<Tag> neighbours;
  std::vector<Tag> faces{face};
  if (ToQKApi::Face::AskNeighbourFaceSet(face, neighbours) == 0) {
    for (Tag other : neighbours) {
      Tag other_surf = kNullTag;
      QK_LOGICAL_t other_sense;
      bool coincident = false;
      // Neighbours must have the same sense as the face, because a single new sense is applied to
      // them all.
      if (other == face || ToQKApi::Face::AskOrientedSurf(other, other_surf, other_sense) != 0 ||
          ClassOf(other_surf) != QK_CLASS_cone || other_sense != sense ||
          ToQKApi::Geom::IsCoincident(other_surf, surf, coincident) != 0 || !coincident)
        continue;
      faces.push_back(other);
    }
  }
  bool replaced = false;
  // With no neighbour added, this would only be the single face again, which has just failed.
  if (faces.size() > 1) {
    const std::vector<Tag> surfs(faces.size(), reversed);
    const std::vector<QK_LOGICAL_t> senses(faces.size(), new_sense);
    replaced = ToQKApi::Face::ReplaceSurfsEntry(faces, surfs, senses, options_->tolerance, {}) == 0;
  }
  // The reversed cone is shared by all the faces in the call, so it is dropped only when none of
  // them took it.
  if (!replaced) ToQKApi::Geom::DeleteIfOrphan(reversed);
  return replaced;
}

}  // namespace qmr
