/*
 * Brings a body's surfaces into line in passes, each working on what the one before left, and then
 * hands the body to the graph solver. The first pass merges coincident surfaces across edges, the
 * next snaps directions to those already met, and the last does the same for radii. A changed
 * surface is made as a new one, and faces move to it through PutOnSurface; a face that cannot move
 * stays where it was. Results depend on the order in which the kernel lists faces, because the
 * first value met becomes the one that later ones snap to.
 */
#include "core/solver/healing/edge_accuracy_solver.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/algo/replace/face_surface.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/solver/coincidence/surface_coincidence.h"
#include "core/solver/relations/relation.h"

namespace qmr {
namespace {

using RelationComparer::AngleWithin;
using RelationComparer::RadiusRatioWithin;

// Counts a relation that holds already and one that holds after a correction within tolerance.
bool Agrees(RelationCode code) {
  return code == RelationCode::kExact || code == RelationCode::kCorrected;
}

// Puts the face on the surface, in its own sense or against it.
bool PutOnSurface(Tag face, Tag surface, bool reversed, bool made_here) {
  bool sense = true;
  ToQKApi::Face::AskSenseIsPositive(face, sense);
  if (reversed) sense = !sense;
  int result = 0;
  // `made_here` is false when the target already carries a neighbouring face, so a failed
  // replacement is not asked to delete it.
  return ReplaceFaceSurface(face, surface, kSolvedFaceTolerance, result, sense,
                            {.optimise_vertices = true, .delete_on_failure = made_here});
}

// Every face of the old surface onto the new one, which goes again when none takes it.
void MoveFaces(Tag from, Tag to) {
  std::vector<Tag> faces;
  ToQKApi::Surf::AskFaces(from, faces);
  bool taken = false;
  // The call stands before `|| taken` so that it runs for every face; the other way round, the
  // first success would stop the rest from being moved.
  for (const Tag face : faces) taken = PutOnSurface(face, to, false, true) || taken;
  if (!taken) ToQKApi::Geom::DeleteIfOrphan(to);
}

// The first known radius that `radius` matches; none when it matches none.
std::optional<double> Match(double radius, const std::vector<double>& known) {
  // Takes the earliest match in the list, not the nearest, so the order in which radii were met
  // matters.
  for (const double k : known) {
    if (Agrees(RadiusRatioWithin(radius, k))) return k;
  }
  return std::nullopt;
}

// Radii are compared by magnitude, and this gives the snapped value its old sign back: 5 with sign
// -5.1 becomes -5.
double WithSign(double value, double sign) { return sign < 0 ? -value : value; }

}  // namespace

int EdgeAccuracySolver::Run() {
  UnifyCoincidentSurfaces(version_, body_);
  SnapBodyDirections(version_, body_);
  SnapBodySizes(version_, body_);
  solver_.SolveForEdgeHealing();
  return 1;
}

int UnifyCoincidentSurfaces(int version, Tag body) {
  ToQKApi::Body::ShareGeom(body, false);
  std::vector<Tag> edges;
  ToQKApi::Body::AskEdges(body, edges);
  // Each pair of surfaces is tried once, not again at every edge between their faces: a face that
  // would not move the first time stays where it is, and on a part whose edges are loose each try
  // rebuilds the boundary of a large face for nothing.
  std::set<std::pair<Tag, Tag>> tried;
  for (const Tag edge : edges) {
    bool live = false;
    std::vector<Tag> faces;
    // The list of edges was taken before any face moved, so an edge in it may be gone by now.
    // Edges that do not join exactly two faces are passed over.
    if (ToQKApi::Edge::IsEdge(edge, live) != 0 || !live ||
        ToQKApi::Edge::AskFaces(edge, faces) != 0 || faces.size() != 2) {
      continue;
    }
    Tag a = kNullTag, b = kNullTag;
    ToQKApi::Face::AskSurf(faces[0], a);
    ToQKApi::Face::AskSurf(faces[1], b);
    // The key is ordered, as a's faces would move onto b; the same two surfaces met the other way
    // round count as a new pair.
    if (a != kNullTag && b != kNullTag && a != b && tried.insert({a, b}).second)
      UnifyCoincidentSurfacePair(version, a, b);
  }
  return 0;
}

int UnifyCoincidentSurfacePair(int version, Tag a, Tag b) {
  CoincidenceResult result;
  bool exact = false;
  if (!AnalyticSurfaceCoincidence(version, a, b, result, exact, QK_CLASS_null, nullptr)) return 0;
  std::vector<Tag> faces;
  ToQKApi::Surf::AskFaces(a, faces);
  // All faces of the first surface are tried, not just the one at the edge. One that fails stays
  // behind, and the others still move.
  for (const Tag face : faces) PutOnSurface(face, b, result.opposite, false);
  return 0;
}

int SnapBodyDirections(int version, Tag body) {
  std::vector<Tag> faces;
  if (const int code = ToQKApi::Body::AskFaces(body, faces)) return code;
  // The coordinate axes come first, so a direction near one of them snaps to it before it is
  // compared with any direction found on the body.
  std::vector<Vector3> known{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Tag face : faces) {
    Tag surface = kNullTag;
    Vector3 direction;
    if (ToQKApi::Face::AskSurf(face, surface) != 0 || surface == kNullTag ||
        !AskSurfaceDirection(version, surface, direction)) {
      continue;
    }
    bool matched = false;
    for (const Vector3& k : known) {
      const RelationCode code = AngleWithin(direction, k, 0);
      if (code == RelationCode::kViolated) continue;
      if (code == RelationCode::kCorrected) ReplaceSurfaceDirection(version, surface, k);
      // Set even if the replacement did not succeed, so a direction close to a known one is not
      // added as a second reference.
      matched = true;
      break;
    }
    if (!matched) known.push_back(direction);
  }
  return 0;
}

int ReplaceSurfaceDirection(int version, Tag surface, const Vector3& direction) {
  const Tag turned = SetSurfaceDirection(version, surface, direction);
  // The faces keep their sense, because SetSurfaceDirection turns the direction to the side of the
  // present one.
  if (turned != kNullTag) MoveFaces(surface, turned);
  return 0;
}

void SnapBodySizes(int version, Tag body) {
  std::vector<Tag> faces;
  if (ToQKApi::Body::AskFaces(body, faces) != 0) return;
  std::vector<double> known;
  for (const bool tori : {true, false}) {
    for (const Tag face : faces) {
      Tag surface = kNullTag;
      QK_CLASS_t kind = QK_CLASS_null;
      if (ToQKApi::Face::AskSurf(face, surface) != 0 || ToQKApi::AskClass(surface, kind) != 0 ||
          (kind == QK_CLASS_torus) != tori) {
        continue;
      }
      SurfaceSizes sizes;
      if (!AskSurfaceSizes(version, surface, sizes)) continue;
      double& radius = sizes.a;  // a torus's minor radius
      double& major = sizes.b;
      // Taken before this face's own radius is added, so that a torus is not compared with itself.
      // With tube 2 and ring 4 the inner radius is 2, which would otherwise match its own tube.
      const std::vector<double> before = known;
      if (const std::optional<double> k = Match(std::abs(radius), known)) {
        radius = WithSign(*k, radius);
        ReplaceFaceSizes(version, face, sizes);
      } else {
        known.push_back(std::abs(radius));
      }
      // Surfaces other than tori report 0 here and are finished.
      if (std::abs(major) < kLinearResolution) continue;
      // A torus's outer and inner radii may match those met before it too.
      const double tube = std::abs(radius), ring = std::abs(major);
      std::optional<double> changed;
      // The tube radius is settled by now, so the ring radius alone gives way. A known outer
      // radius of 12 with tube 2 makes the ring 10. The inner radius is tried only if the outer
      // finds no match: a known 8 with tube 2 gives 10, and where the tube is larger than the
      // ring, a known 2 with tube 5 gives 3.
      if (const std::optional<double> outer = Match(tube + ring, before)) {
        changed = *outer - tube;
      } else if (ring != tube) {
        if (const std::optional<double> inner = Match(std::abs(ring - tube), before))
          changed = ring > tube ? tube + *inner : tube - *inner;
      }
      if (changed) {
        major = WithSign(*changed, major);
        // The face is asked for its surface again, so this builds on the copy that already has the
        // new tube radius.
        ReplaceFaceSizes(version, face, sizes);
      }
      known.push_back(std::abs(major) + tube);
      known.push_back(std::abs(std::abs(major) - tube));
    }
  }
}

void ReplaceFaceSizes(int version, Tag face, const SurfaceSizes& sizes) {
  Tag surface = kNullTag;
  if (ToQKApi::Face::AskSurf(face, surface) != 0) return;
  const Tag resized = SetSurfaceSize(version, surface, sizes);
  // A null tag means that there was nothing to change or that no surface could be made, and the
  // face is left alone.
  if (resized != kNullTag && !PutOnSurface(face, resized, false, true))
    ToQKApi::Geom::DeleteIfOrphan(resized);
}

}  // namespace qmr
