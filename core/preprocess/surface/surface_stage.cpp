/*
 * Gives the faces of a body new surfaces in a sequence of passes. Run has the face surfaces
 * analysed into items_, one item per surface that needs work, and the clustered passes collect
 * from the items a new surface, a sense and a box per face. ReplaceInClusters attaches them and
 * reports in `done` the faces that took theirs; UpdateItems hands that on to the items, and an
 * item with no faces left is dropped. Whatever is still in items_ after one pass is the work of
 * the next. The version decides between clusters and replacement item by item.
 */
#include "core/preprocess/surface/surface_stage.h"

#include <utility>

#include "core/algo/convert/spline_conversion.h"
#include "core/algo/face/clusters.h"
#include "core/algo/surface/surface_queries.h"
#include "core/frame/protected_frame.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/preprocess/conversion_limits.h"

namespace qmr {

namespace {

namespace Face = ToQKApi::Face;

// Behaviour before these releases replaced one surface at a time, and converted whole surfaces one
// by one.
constexpr int kClusteredReplacement = Release(26, 0);
constexpr int kBatchConversion = Release(30, 1);

constexpr int kClusterSize = 25;

}  // namespace

// The nested option structures are kept as pointers, and the first two may be null, which HasWork
// allows for. With use_fallback_tolerance off the fallback tolerance is 0.0, whatever the options
// hold in that field.
QIM_PreProcessSurfaces::QIM_PreProcessSurfaces(Tag body,
                                               const QMR_BODY_output_preprocess_o_t& options,
                                               int version)
    : body_(body),
      version_(version),
      fallback_tolerance_(IsTrue(options.use_fallback_tolerance) ? options.fallback_tolerance
                                                                 : 0.0),
      spline_conversion_(options.spline_conversion),
      ensure_continuity_(options.ensure_continuity),
      constraints_(options.representation_constraints) {}

// The items are released inside DropExceptions because an exception that left a destructor would
// end the program.
QIM_PreProcessSurfaces::~QIM_PreProcessSurfaces() {
  DropExceptions([&] { ClearItems(); });
}

void QIM_PreProcessSurfaces::ClearItems() { items_.clear(); }

bool QIM_PreProcessSurfaces::HasWork() const {
  const auto* options = spline_conversion_;
  const bool convert =
      options &&
      (IsTrue(options->blend_surf_to_bsurf) || IsTrue(options->offset_surf_to_bsurf) ||
       IsTrue(options->foreign_surf_to_bsurf) || IsTrue(options->swept_and_spun_surf_to_bsurf) ||
       IsTrue(options->surfs_to_bsurfs) || IsTrue(options->degenerate_tori_to_bsurf));
  // Continuity counts as work only at level c2. Representation constraints are not looked at here,
  // so on their own they do not start the stage.
  return convert || (ensure_continuity_ && ensure_continuity_->level == QMR_GEOM_continuity_c2);
}

void QIM_PreProcessSurfaces::RemoveFinishedItems() {
  items_.remove_if([](const auto& item) { return item->faces().empty(); });
}

int QIM_PreProcessSurfaces::Run() {
  if (!HasWork()) return 0;
  if (const int code = Analyse()) return code;
  if (items_.empty()) return 0;

  const bool clustered = VersionAtLeast(version_, kClusteredReplacement);
  if (!clustered) {
    if (ensure_continuity_ && IsTrue(ensure_continuity_->trim)) {
      // On this older path pieces are made only when `trim` is set; the clustered path does not
      // look at that flag here.
      for (auto& item : items_)
        if (item->discontinuous()) item->ReplaceWithPieces();
      RemoveFinishedItems();
    }
  } else {
    ReplacePass(/*per_face=*/true, /*discontinuous_only=*/true);
  }
  if (!items_.empty()) {
    if (!clustered) {
      if (const int code = ReplaceEach()) return code;
    } else {
      if (VersionAtLeast(version_, kBatchConversion)) {
        ConvertWholeSurfaces();
      } else {
        ReplacePass(/*per_face=*/false, /*discontinuous_only=*/false);
      }
      // Runs after the whole-surface pass, for the faces that are still in an item: they may
      // accept a surface made for them alone.
      ReplacePass(/*per_face=*/true, /*discontinuous_only=*/false);
    }
  }
  return items_.empty() ? 0 : FinalPasses();
}

int QIM_PreProcessSurfaces::Analyse() {
  ClearItems();
  std::set<Tag> visited;
  Items others;
  std::vector<Tag> faces;
  if (const int code = ToQKApi::Body::AskFaces(body_, faces, /*skip_facet=*/true)) return code;
  // An item whose surface turns out to need no work is reset and used for the next surface. One
  // that is stored is exchanged for null, so the next surface gets a new object.
  std::unique_ptr<QIM_SurfConversion> spare;
  int code = 0;
  for (Tag face : faces) {
    Tag surf = kNullTag;
    code = Face::AskSurf(face, surf);
    // Leaves the loop rather than the function, so that the items found so far still end up
    // together in items_. Run gives up on the code before it replaces anything.
    if (code != 0) break;
    // Faces can share a surface. If F1 and F2 both lie on S, the insert fails for F2 and S is
    // analysed once.
    if (surf == kNullTag || !visited.insert(surf).second) continue;
    if (spare) {
      spare->Reset(surf, spline_conversion_, ensure_continuity_, constraints_, fallback_tolerance_);
    } else {
      spare = std::make_unique<QIM_SurfConversion>(surf, spline_conversion_, ensure_continuity_,
                                                   constraints_, fallback_tolerance_);
    }
    spare->Analyse();
    if (spare->faces().empty()) continue;
    // Blend surfaces go first: their supports may be among the others.
    (spare->surf_class() == QK_CLASS_blendsf ? items_ : others)
        .push_back(std::exchange(spare, nullptr));
  }
  items_.splice(items_.end(), others);
  return code;
}

// Must run before the next pass collects, or faces that already have their new surfaces would be
// offered again.
void QIM_PreProcessSurfaces::UpdateItems(const std::set<Tag>& done,
                                         const std::map<Tag, Tag>& surf_of_face) {
  for (auto& item : items_) item->UpdateAfterReplace(done, surf_of_face);
  RemoveFinishedItems();
}

bool QIM_PreProcessSurfaces::ReplacePass(bool per_face, bool discontinuous_only) {
  std::optional<double> pass_tolerance;
  std::map<Tag, Tag> surf_of_face;
  std::map<Tag, QK_LOGICAL_t> sense_of_face;
  std::map<Tag, UVBox> box_of_face;
  for (auto& item : items_) {
    double tolerance = 0.0;
    std::vector<Tag> faces, surfs;
    std::vector<QK_LOGICAL_t> senses;
    std::vector<UVBox> boxes;
    if (!item->CollectReplacements(tolerance, per_face, discontinuous_only, faces, surfs, senses,
                                   boxes) ||
        faces.empty())
      continue;
    // The first item that contributes sets the tolerance for the whole pass. With items at 1e-5
    // and then 1e-4, the faces of both are replaced at 1e-5.
    if (!pass_tolerance) pass_tolerance = tolerance;
    for (size_t i = 0; i < faces.size(); ++i) {
      surf_of_face[faces[i]] = surfs[i];
      sense_of_face[faces[i]] = senses[i];
      box_of_face[faces[i]] = boxes[i];
    }
  }
  if (!pass_tolerance) return true;
  std::set<Tag> done;
  ReplaceInClusters(surf_of_face, sense_of_face, box_of_face, *pass_tolerance, done);
  UpdateItems(done, surf_of_face);
  if (per_face) {
    // The surfaces made for single faces that refused them belong to nobody.
    std::set<Tag> kept;
    // Built after UpdateItems, so it holds the replacements of the items that are still waiting.
    // Those surfaces must survive for the later passes.
    for (const auto& item : items_) kept.insert(item->replacement());
    for (const auto& [face, surf] : surf_of_face)
      if (!done.contains(face) && !kept.contains(surf)) ToQKApi::Geom::DeleteIfOrphan(surf);
  }
  return true;
}

bool QIM_PreProcessSurfaces::CollectWholeSurfaceReplacements(double tolerance,
                                                             std::vector<Tag>& faces,
                                                             std::vector<Tag>& surfs,
                                                             std::vector<QK_LOGICAL_t>& senses,
                                                             std::vector<UVBox>& boxes) {
  std::vector<QIM_SurfConversion*> converted;
  std::vector<Tag> sources;
  std::vector<UVBox> source_boxes;
  for (auto& item : items_) {
    // Items that need neither conversion nor smoothing are passed over and stay in the list for
    // the passes that follow.
    if (!item->convert() && !item->discontinuous()) continue;
    Tag surf;
    UVBox box;
    item->AskWork(surf, box);
    converted.push_back(item.get());
    sources.push_back(surf);
    source_boxes.push_back(box);
  }
  if (converted.empty()) return true;
  // Analyse gives the same constraints to all the items, so those of the first one stand for the
  // whole batch.
  const RepConstraints& constraints = converted.front()->constraints();
  std::vector<Tag> results;
  const bool ok = SplineConvertSurfacesGeometry(sources, source_boxes, tolerance, constraints,
                                                results, fallback_tolerance_, kPoleFraction);
  // Nothing has been added to the output vectors at this point, so a failed conversion leaves them
  // as the caller passed them.
  if (!ok) return false;
  // The index ties an item to its source, its box and its result, so `converted`, `sources` and
  // `source_boxes` must be filled in step. A null result leaves its item without a replacement
  // from this pass.
  for (size_t i = 0; i < converted.size() && i < results.size(); ++i) {
    Tag bsurf = results[i];
    if (bsurf == kNullTag) continue;
    QIM_SurfConversion& item = *converted[i];
    // The constraints may yield another surface, and then the unconstrained one is deleted here. A
    // null or unchanged result keeps the converted surface.
    if (const Tag constrained = ApplyRepConstraints(constraints, bsurf);
        constrained != kNullTag && constrained != bsurf) {
      ToQKApi::DeleteEntity(bsurf);
      bsurf = constrained;
    }
    UVBox box;
    // Asked before the sides are extended, so the item and its faces are given the range of the
    // surface as it was converted.
    ToQKApi::Surf::AskUVBox(bsurf, box);
    if (item.strict_continuity()) ExtendSurfaceSides(bsurf);
    item.SetReplacementOwned(bsurf, box);
    for (Tag face : item.faces()) {
      QK_LOGICAL_t sense;
      // A face whose sense cannot be read is left out of this replacement but stays in its item.
      if (Face::AskSense(face, sense) != 0) continue;
      faces.push_back(face);
      surfs.push_back(bsurf);
      senses.push_back(sense);
      boxes.push_back(box);
    }
  }
  return true;
}

bool QIM_PreProcessSurfaces::ConvertWholeSurfaces() {
  if (items_.empty()) return true;
  const double tolerance = items_.front()->tolerance();
  std::vector<Tag> faces, surfs;
  std::vector<QK_LOGICAL_t> senses;
  std::vector<UVBox> boxes;
  // The result can be ignored: after a failure the vectors are empty, no face is replaced, and the
  // per-face pass in Run takes over.
  CollectWholeSurfaceReplacements(tolerance, faces, surfs, senses, boxes);
  std::map<Tag, Tag> surf_of_face;
  std::map<Tag, QK_LOGICAL_t> sense_of_face;
  std::map<Tag, UVBox> box_of_face;
  for (size_t i = 0; i < faces.size(); ++i) {
    surf_of_face[faces[i]] = surfs[i];
    sense_of_face[faces[i]] = senses[i];
    box_of_face[faces[i]] = boxes[i];
  }
  std::set<Tag> done;
  if (!surf_of_face.empty())
    ReplaceInClusters(surf_of_face, sense_of_face, box_of_face, tolerance, done);
  UpdateItems(done, surf_of_face);
  return true;
}

bool QIM_PreProcessSurfaces::ReplaceInClusters(const std::map<Tag, Tag>& surf_of_face,
                                               const std::map<Tag, QK_LOGICAL_t>& sense_of_face,
                                               const std::map<Tag, UVBox>& box_of_face,
                                               double tolerance, std::set<Tag>& done) {
  std::vector<Tag> faces;
  faces.reserve(surf_of_face.size());
  for (const auto& entry : surf_of_face) faces.push_back(entry.first);
  // Looks up one step only. If S1 was lost while being attached and its face ended up with S2, a
  // later face that is due S1 is given S2. The map is a member, so this holds across passes too.
  const auto substitute = [&](Tag surf) {
    const auto found = substitutes_.find(surf);
    return found == substitutes_.end() ? surf : found->second;
  };
  // A new surface that did not survive its attachment is followed to the one that the face has.
  const auto served = [&](Tag face) {
    done.insert(face);
    const Tag given = surf_of_face.at(face);
    bool alive = true;
    if (ToQKApi::IsEntityBool(given, alive) == 0 && !alive) {
      Tag actual = kNullTag;
      if (Face::AskSurf(face, actual) == 0) substitutes_[given] = actual;
    }
  };

  std::vector<Tag> retry;
  FaceClusters clusters;
  // When the faces cannot be split, they all go to the single replacements below.
  if (!SplitFacesIntoClusters(faces, kClusterSize, clusters, version_)) {
    retry = faces;
    clusters.clear();
  }
  for (const auto& cluster : clusters) {
    std::vector<Tag> surfs;
    std::vector<QK_LOGICAL_t> senses;
    for (Tag face : cluster) {
      // Looked up just before the call, so that a substitute found with an earlier cluster is used
      // in this one.
      surfs.push_back(substitute(surf_of_face.at(face)));
      senses.push_back(sense_of_face.at(face));
    }
    // One refusal sends the whole cluster to the retry. Of three faces of which one is at fault,
    // the other two can still take their surfaces there.
    if (Face::ReplaceSurfsEntry(cluster, surfs, senses, tolerance, {}) != 0) {
      retry.insert(retry.end(), cluster.begin(), cluster.end());
      continue;
    }
    for (Tag face : cluster) served(face);
  }
  for (Tag face : retry) {
    // A face refused here as well is not put in `done`, which is how UpdateItems can tell that it
    // still needs work.
    if (Face::ReplaceSurfInGivenBox(face, substitute(surf_of_face.at(face)), box_of_face.at(face),
                                    sense_of_face.at(face), tolerance,
                                    {.accept_touching_fins = true}) == 0)
      served(face);
  }
  return true;
}

int QIM_PreProcessSurfaces::ReplaceEach() {
  for (auto item = items_.begin(); item != items_.end();) {
    // Both tests are needed: an item may report success and still have faces left, and it then
    // stays for FinalPasses.
    if ((*item)->ReplaceOnFaces() == 0 && (*item)->faces().empty()) {
      item = items_.erase(item);
    } else {
      ++item;
    }
  }
  return 0;
}

}  // namespace qmr
