#include "core/solver/application/simplified_surfaces.h"

#include <map>

#include "core/algo/face/clusters.h"
#include "core/algo/face/fault_census.h"
#include "core/algo/replace/face_surface.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/math/resolution.h"
#include "core/solver/attributes/solver_attributes.h"

namespace qmr {
namespace {

// What the faces recorded, taken off them.
struct Records {
  std::vector<Tag> faces;
  std::map<Tag, Tag> surface_of;
  std::map<Tag, bool> sense_of;
  std::set<Tag> surfaces;
};

Records TakeRecords(const std::vector<Tag>& faces) {
  Records records;
  for (const Tag face : faces) {
    const ASolverFaceSimpSurfAttrib record(face);
    Tag surface = kNullTag;
    bool sense = true;
    if (!record.Ask(surface, sense, nullptr)) continue;
    records.faces.push_back(face);
    records.surface_of[face] = surface;
    records.sense_of[face] = sense;
    DeleteAttribRecordAttribs(record);
    ASolverSurfGroupAttrib(surface).Delete();
    records.surfaces.insert(surface);
  }
  return records;
}

// Edges may move further only when the second tolerance is really wider.
std::optional<double> WideTolerance(double tolerance, double second_tolerance) {
  if (second_tolerance - tolerance > kLinearResolution) return second_tolerance;
  return std::nullopt;
}

// The replacements, and what they did with the recorded surfaces.
class Application {
 public:
  Application(const Records& records, double tolerance, double second_tolerance, bool avoid)
      : records_(records),
        tolerance_(tolerance),
        wide_tolerance_(WideTolerance(tolerance, second_tolerance)),
        avoid_(avoid) {}

  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // A cluster that would leave a fault which was not there is left for its faces one by one.
  bool ReplaceCluster(const std::vector<Tag>& faces) {
    ScopedMark mark;
    census_.Before({.faces = faces, .boundaries_checked = true});
    std::vector<Tag> surfaces;
    std::vector<QK_LOGICAL_t> senses;
    for (const Tag face : faces) {
      surfaces.push_back(SurfaceFor(face));
      senses.push_back(records_.sense_of.at(face) ? QK_LOGICAL_true : QK_LOGICAL_false);
    }
    if (!ReplaceFaceSurfacesChecked(faces, surfaces, tolerance_, senses,
                                    {.optimise_vertices = true,
                                     .override_tolerance = wide_tolerance_,
                                     .check_face_face = avoid_}) ||
        census_.Worsened({.faces = faces, .boundaries_checked = true}))
      return false;
    mark.Keep();
    for (std::size_t i = 0; i < faces.size(); ++i) Took(faces[i], surfaces[i]);
    return true;
  }

  // A face whose new surface would leave a fault which was not there keeps its old one.
  void ReplaceSingle(Tag face) {
    ScopedMark mark;
    census_.Before({.faces = {&face, 1}, .boundaries_checked = true});
    const Tag surface = SurfaceFor(face);
    int result = 0;
    if (!ReplaceFaceSurface(face, surface, tolerance_, result, records_.sense_of.at(face),
                            {.optimise_vertices = true,
                             .override_tolerance = wide_tolerance_,
                             .check_face_face = avoid_}) ||
        census_.Worsened({.faces = {&face, 1}, .boundaries_checked = true}))
      return;
    mark.Keep();
    Took(face, surface);
  }

  // Deletes what no face took.
  void DeleteUnapplied() const {
    for (const Tag surface : records_.surfaces) {
      if (!applied_.contains(surface)) ToQKApi::Geom::DeleteIfOrphan(surface);
    }
  }

  std::set<Tag> replaced_faces, edges;

 private:
  // The recorded surface, or what a face that took it before carries in its place.
  Tag SurfaceFor(Tag face) const {
    const Tag recorded = records_.surface_of.at(face);
    const auto substitute = substitutes_.find(recorded);
    return substitute == substitutes_.end() ? recorded : substitute->second;
  }

  void Took(Tag face, Tag surface) {
    applied_.insert(surface);
    replaced_faces.insert(face);
    ToQKApi::Face::AskEdgeSet(face, edges, /*append=*/true);
    // The kernel may have used up the surface; later faces that recorded it take the face's.
    bool alive = false;
    if (ToQKApi::IsEntityBool(surface, alive) != 0 || !alive) {
      Tag carried = kNullTag;
      if (ToQKApi::Face::AskSurf(face, carried) != 0) carried = kNullTag;
      substitutes_[surface] = carried;
    }
  }

  const Records& records_;
  double tolerance_;
  std::optional<double> wide_tolerance_;
  bool avoid_;
  // The kernel sees to the boundaries round a replacement.
  FaultCensus census_;
  std::map<Tag, Tag> substitutes_;
  std::set<Tag> applied_;
};

}  // namespace

int MostClusteredFaces(int version) { return VersionAtLeast(version, Release(30, 1)) ? 25 : 15; }

bool ApplySimplifiedSurfaces(int version, const std::vector<Tag>& faces, double tolerance,
                             double second_tolerance, std::set<Tag>& replaced_faces,
                             std::set<Tag>& edges, bool avoid_face_clashes) {
  const Records records = TakeRecords(faces);
  replaced_faces.clear();
  FaceClusters clusters;
  std::vector<Tag> single_faces;
  if (!VersionAtLeast(version, Release(16, 1)) ||
      !SplitFacesIntoClusters(records.faces, MostClusteredFaces(version), clusters, version,
                              &single_faces)) {
    clusters.clear();
    single_faces = records.faces;
  }
  Application application(records, tolerance, second_tolerance, avoid_face_clashes);
  application.edges = std::move(edges);
  for (const std::vector<Tag>& cluster : clusters) {
    if (!application.ReplaceCluster(cluster))
      single_faces.insert(single_faces.end(), cluster.begin(), cluster.end());
  }
  for (const Tag face : single_faces) application.ReplaceSingle(face);
  application.DeleteUnapplied();
  replaced_faces = std::move(application.replaced_faces);
  edges = std::move(application.edges);
  return true;
}

}  // namespace qmr
