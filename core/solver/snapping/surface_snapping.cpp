/*
 * Pulls the directions and radii of surfaces onto ones met earlier, so that nearly equal values
 * become equal. SnapDirections and SnapSizes work on a list of surfaces and fill a parallel list
 * with what each became, the same tag where nothing changed. The face versions gather the distinct
 * working surfaces of the faces, run one of these, and then record the new surfaces on the faces.
 * Reference surfaces are never changed themselves; they are visited early so that others can take
 * their values.
 */
#include "core/solver/snapping/surface_snapping.h"

#include <cmath>
#include <map>
#include <optional>
#include <ranges>

#include "core/kernel/body.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/math/resolution.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/evaluators/evaluator_runs.h"
#include "core/solver/properties/surface_properties.h"
#include "core/solver/relations/relation.h"

namespace qmr {
namespace {

// The working surfaces of the faces, each once in the order first met, and where each face's is.
struct SurfaceIndex {
  std::vector<Tag> surfaces;
  std::map<Tag, std::size_t> index_of_face;
  std::map<Tag, bool> sense_of_face;
  std::set<Tag> reference;
};

bool GatherFaceSurfaceIndex(const std::vector<Tag>& faces, const std::set<Tag>& reference_faces,
                            SurfaceIndex& index) {
  for (const Tag face : faces) {
    Tag surface = kNullTag;
    bool sense = true;
    // A face without a working surface gets no entry, and RecordSnappedSurfaces passes over it.
    if (!AskFaceSolverSurface(face, surface, sense, nullptr)) continue;
    index.sense_of_face[face] = sense;
    const auto at = std::ranges::find(index.surfaces, surface);
    // For a surface not met before, `at` is the end, so this is the slot that the push below
    // fills. It has to be taken before the push, which can invalidate `at`.
    index.index_of_face[face] = static_cast<std::size_t>(at - index.surfaces.begin());
    if (at == index.surfaces.end()) index.surfaces.push_back(surface);
    // One reference face is enough to protect a surface that it shares with others.
    if (reference_faces.contains(face)) index.reference.insert(surface);
  }
  return true;
}

// The reference surfaces first, when there are any, then the others, each in list order.
template <class Visit>
void InReferenceOrder(const std::vector<Tag>& surfaces, const std::set<Tag>& reference,
                      const Visit& visit) {
  for (const bool references : {true, false}) {
    if (references && reference.empty()) continue;
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
      if (surfaces[i] != kNullTag && reference.contains(surfaces[i]) == references) visit(i);
    }
  }
}

bool IsTorus(Tag surface) {
  QK_CLASS_t kind = QK_CLASS_null;
  return ToQKApi::AskClass(surface, kind) == 0 && kind == QK_CLASS_torus;
}

double WithSignOf(double value, double sign) { return sign < 0 ? -value : value; }

// Radii met so far. A reference surface takes only one that is the same to the resolution.
class KnownSizes {
 public:
  // The first of the first `count` known radii that `radius` matches.
  std::optional<double> Match(double radius, bool reference, std::size_t count) const {
    // The first match wins, not the closest, so values added earlier take precedence.
    for (std::size_t i = 0; i < std::min(count, sizes_.size()); ++i) {
      const RelationCode code = RelationComparer::RadiusRatioWithin(radius, sizes_[i]);
      if (code == RelationCode::kExact || (code == RelationCode::kCorrected && !reference))
        return sizes_[i];
    }
    return std::nullopt;
  }
  std::optional<double> Match(double radius, bool reference) const {
    return Match(radius, reference, sizes_.size());
  }
  void Add(double radius) { sizes_.push_back(radius); }
  std::size_t size() const { return sizes_.size(); }

 private:
  std::vector<double> sizes_;
};

// Snaps the radii of one surface to those met before, and adds its own.
void SnapSurfaceSizes(int version, Tag surface, bool reference, KnownSizes& known,
                      Tag& new_surface) {
  SurfaceSizes sizes;
  if (!AskSurfaceSizes(version, surface, sizes) || sizes.a == 0) return;
  const double a = sizes.a, b = sizes.b;
  bool snapped = false;
  double minor = a;
  // Counted before this surface adds anything, so a torus cannot match its outer or inner radius
  // against its own tube.
  const std::size_t before = known.size();
  if (const std::optional<double> k = known.Match(std::abs(a), reference)) {
    minor = WithSignOf(*k, a);
    snapped = true;
  } else {
    // Added only when nothing matched, which keeps the earlier value as the one to meet.
    known.Add(std::abs(a));
  }
  double major = b;
  if (b != 0) {
    // The outer and inner radii of a torus may match those met before it too.
    const double tube = std::abs(minor), ring = std::abs(b);
    std::optional<double> changed;
    if (const std::optional<double> outer = known.Match(ring + tube, reference, before)) {
      // With a tube of 1 and a ring of 5, a known 6.01 that matches the outer radius 6 makes the
      // ring 5.01.
      changed = *outer - tube;
    } else if (ring != tube && before >= 1) {
      // When the tube is the larger, the difference swaps round: tube 5 and ring 3 give 2, and a
      // known 2.01 that matches makes the ring 2.99. Equal sizes leave no inner radius to match.
      if (const std::optional<double> inner = known.Match(std::abs(ring - tube), reference, before))
        changed = ring > tube ? tube + *inner : tube - *inner;
    }
    if (changed) {
      major = WithSignOf(*changed, b);
      snapped = true;
    }
    // These come from the adjusted ring and tube, so later surfaces meet the snapped sizes.
    known.Add(std::abs(std::abs(major) + tube));
    known.Add(std::abs(std::abs(major) - tube));
  }
  // A reference can be marked as snapped only through exact matches, which need no change.
  if (snapped && !reference) {
    const Tag made = SetSurfaceSize(version, surface, {minor, major});
    if (made != kNullTag) new_surface = made;
  }
}

// The body of the last face that can tell it.
std::optional<Tag> BodyOfFaces(const std::vector<Tag>& faces) {
  for (const Tag face : std::views::reverse(faces)) {
    Tag body = kNullTag;
    if (ToQKApi::Face::AskBody(face, body) == 0) return body;
  }
  return std::nullopt;
}

void ReleaseRecorded(Tag surface) {
  int owners = 0;
  if (ASolverSurfGroupAttrib(surface).DecrementOwners(owners, 1) == 0 && owners == 0)
    ToQKApi::Geom::DeleteIfOrphan(surface);
}

// Records on each face the surface that its working surface became.
bool RecordSnappedSurfaces(const std::vector<Tag>& faces, const SurfaceIndex& index,
                           std::vector<Tag>& new_surfaces, std::set<Tag>& changed_faces) {
  const std::optional<Tag> body = BodyOfFaces(faces);
  std::set<Tag> added;
  for (const Tag face : faces) {
    const auto at = index.index_of_face.find(face);
    if (at == index.index_of_face.end()) continue;
    // A reference into the list: clearing it after a failed AddGeom makes the other faces of that
    // surface skip it too.
    Tag& made = new_surfaces[at->second];
    if (made == kNullTag || made == index.surfaces[at->second]) continue;
    // Several faces can share one new surface, which is added to the body just once.
    if (!added.contains(made)) {
      if (!body || ToQKApi::Body::AddGeom(*body, made) != 0) {
        ToQKApi::Geom::DeleteIfOrphan(made);
        made = kNullTag;
        continue;
      }
      added.insert(made);
    }
    Tag previous = kNullTag;
    bool sense = true, recorded = false;
    // Read before Set replaces it, since the old surface is needed for its release below.
    AskFaceSolverSurface(face, previous, sense, recorded, nullptr);
    ASolverFaceSimpSurfAttrib(face).Set(made, index.sense_of_face.at(face), kSnappedState);
    int owners = 0;
    // One owner is counted per face, matching the one that ReleaseRecorded takes off.
    ASolverSurfGroupAttrib(made).IncrementOwners(owners, 1);
    changed_faces.insert(face);
    if (recorded) ReleaseRecorded(previous);
  }
  return body.has_value();
}

template <class Snap>
bool SnapFaces(int version, const std::vector<Tag>& faces, const std::set<Tag>& reference_faces,
               std::set<Tag>& changed_faces, const Snap& snap) {
  SurfaceIndex index;
  if (!GatherFaceSurfaceIndex(faces, reference_faces, index)) return false;
  std::vector<Tag> new_surfaces;
  // The result is not used, which lets one template take both SnapDirections, which returns an
  // int, and SnapSizes, which returns a bool.
  snap(version, index.surfaces, index.reference, new_surfaces);
  return RecordSnappedSurfaces(faces, index, new_surfaces, changed_faces);
}

}  // namespace

int SnapDirections(int version, const std::vector<Tag>& surfaces,
                   const std::set<Tag>& reference_surfaces, std::vector<Tag>& new_surfaces) {
  new_surfaces = surfaces;
  // The coordinate axes come first, so a direction near both an axis and an earlier surface goes
  // to the axis.
  std::vector<Vector3> known{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  InReferenceOrder(surfaces, reference_surfaces, [&](std::size_t i) {
    const Tag surface = surfaces[i];
    const bool reference = reference_surfaces.contains(surface);
    Vector3 direction{};
    if (!AskSurfaceDirection(version, surface, direction)) return;
    for (const Vector3& k : known) {
      const RelationCode code = RelationComparer::AngleWithin(direction, k, 0);
      if (code == RelationCode::kExact) return;
      // A reference that is merely near keeps its own direction and, if it equals none, joins the
      // known ones.
      if (code == RelationCode::kCorrected && !reference) {
        const Tag turned = SetSurfaceDirection(version, surface, k);
        if (turned != kNullTag) new_surfaces[i] = turned;
        return;
      }
    }
    known.push_back(direction);
  });
  return 0;
}

bool SnapSizes(int version, const std::vector<Tag>& surfaces,
               const std::set<Tag>& reference_surfaces, std::vector<Tag>& new_surfaces) {
  new_surfaces = surfaces;
  KnownSizes known;
  // Tori first, so that their outer and inner radii are there for the others to meet.
  std::vector<bool> torus(surfaces.size());
  for (std::size_t i = 0; i < surfaces.size(); ++i) torus[i] = IsTorus(surfaces[i]);
  // Within each pass references still go first, but a torus that is no reference comes before a
  // cylinder that is one.
  for (const bool tori : {true, false}) {
    InReferenceOrder(surfaces, reference_surfaces, [&](std::size_t i) {
      if (torus[i] != tori) return;
      SnapSurfaceSizes(version, surfaces[i], reference_surfaces.contains(surfaces[i]), known,
                       new_surfaces[i]);
    });
  }
  return true;
}

bool SnapFaceDirections(int version, const std::vector<Tag>& faces,
                        const std::set<Tag>& reference_faces, std::set<Tag>& changed_faces) {
  return SnapFaces(version, faces, reference_faces, changed_faces, SnapDirections);
}

bool SnapFaceSizes(int version, const std::vector<Tag>& faces, const std::set<Tag>& reference_faces,
                   std::set<Tag>& changed_faces) {
  return SnapFaces(version, faces, reference_faces, changed_faces, SnapSizes);
}

}  // namespace qmr
