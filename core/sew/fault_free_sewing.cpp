// Sewing that leaves no checker fault that the sheets lacked. Cleaning a sheet by itself may
// close a notch or shorten an edge within its tolerance where the sheet's neighbours keep theirs;
// sewn, the sheets then meet only by folding faces onto each other. Such a sheet is sewn as it came.
#include <algorithm>

#include "core/frame/rollback.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/vertex.h"
#include "core/sew/sheet_sewer.h"

namespace qmr {
namespace {

size_t CountFaults(std::span<const Tag> bodies) {
  size_t count = 0;
  for (const Tag body : bodies) {
    std::vector<CheckRecord> faults;
    if (ToQKApi::Body::Check(body, faults) == 0) count += faults.size();
  }
  return count;
}

// The edges of one face: what sewing has left open.
size_t CountFreeEdges(std::span<const Tag> bodies) {
  size_t count = 0;
  for (const Tag body : bodies) {
    std::vector<Tag> edges;
    if (ToQKApi::Body::AskEdges(body, edges) != 0) continue;
    for (const Tag edge : edges) {
      int faces = 0;
      count += ToQKApi::Edge::CountFaces(edge, faces) == 0 && faces == 1;
    }
  }
  return count;
}

// The tolerant edges of the bodies.
std::vector<Tag> TolerantEdgesOf(std::span<const Tag> bodies) {
  std::vector<Tag> tolerant;
  for (const Tag body : bodies) {
    std::vector<Tag> edges;
    if (ToQKApi::Body::AskEdges(body, edges) != 0) continue;
    for (const Tag edge : edges) {
      bool is_tolerant = false;
      if (ToQKApi::Edge::IsTolerant(edge, is_tolerant) == 0 && is_tolerant)
        tolerant.push_back(edge);
    }
  }
  return tolerant;
}

std::vector<CheckRecord> FaultsOf(std::span<const Tag> bodies) {
  std::vector<CheckRecord> all;
  for (const Tag body : bodies) {
    std::vector<CheckRecord> faults;
    if (ToQKApi::Body::Check(body, faults) == 0) all.insert(all.end(), faults.begin(), faults.end());
  }
  return all;
}

// The faces that the entity of a fault lies on or bounds; none for a body, a shell or geometry.
std::vector<Tag> FacesAt(Tag entity) {
  QK_CLASS_t entity_class = 0;
  std::vector<Tag> faces;
  Tag face = kNullTag;
  if (entity == kNullTag || ToQKApi::AskClass(entity, entity_class) != 0) return faces;
  switch (entity_class) {
    case QK_CLASS_face:
      faces.push_back(entity);
      break;
    case QK_CLASS_edge:
      ToQKApi::Edge::AskFaces(entity, faces);
      break;
    case QK_CLASS_vertex:
      ToQKApi::Vertex::AskFaces(entity, faces);
      break;
    case QK_CLASS_fin:
      if (ToQKApi::Fin::AskFace(entity, face) == 0) faces.push_back(face);
      break;
    case QK_CLASS_loop:
      if (ToQKApi::Loop::AskFace(entity, face) == 0) faces.push_back(face);
      break;
    default:
      break;
  }
  return faces;
}

}  // namespace

std::map<Tag, size_t> SheetSewer::FaceOrigins(std::span<const Tag> bodies) const {
  std::map<Tag, size_t> origins;
  for (size_t i = 0; i < bodies.size() && i < origins_.size(); ++i) {
    std::vector<Tag> faces;
    if (ToQKApi::Body::AskFaces(bodies[i], faces) != 0) continue;
    for (const Tag face : faces) origins.emplace(face, origins_[i]);
  }
  return origins;
}

std::vector<Tag> SheetSewer::WithSheetsAsTheyCame(const std::vector<Tag>& cleaned,
                                                   const std::set<size_t>& sheets,
                                                   bool delete_cleaned) {
  std::vector<Tag> bodies = cleaned;
  std::set<size_t> placed;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const auto copy = pristine_.find(origins_[i]);
    if (copy == pristine_.end() || !sheets.contains(copy->first)) continue;
    if (delete_cleaned) ToQKApi::DeleteEntity(bodies[i]);
    bodies[i] = copy->second;
    placed.insert(copy->first);
  }
  // The sheets that cleaning emptied come back at the end.
  for (const auto& [index, copy] : pristine_) {
    if (sheets.contains(index) && !placed.contains(index)) bodies.push_back(copy);
  }
  return bodies;
}

bool SheetSewer::LeftTolerantByCleaning(const std::map<Tag, size_t>& face_origins) const {
  const std::vector<Tag> tolerant = TolerantEdgesOf(results_);
  if (tolerant.empty()) return false;
  // A sheet that cleaning emptied leaves no face to tell by: its neighbours may meet across it.
  const bool emptied = std::ranges::any_of(pristine_, [&](const auto& entry) {
    return std::ranges::find(origins_, entry.first) == origins_.end();
  });
  // A vertex that cleaning moved takes the ends of its neighbours' edges along when it is fused.
  const auto ends_at_changed_sheet = [&](Tag edge) {
    Tag ends[2] = {kNullTag, kNullTag};
    ToQKApi::Edge::AskVertices(edge, ends);
    for (const Tag vertex : ends) {
      std::vector<Tag> faces;
      if (vertex == kNullTag || ToQKApi::Vertex::AskFaces(vertex, faces) != 0) continue;
      for (const Tag face : faces) {
        const auto origin = face_origins.find(face);
        if (origin != face_origins.end() && pristine_.contains(origin->second)) return true;
      }
    }
    return false;
  };
  return emptied || std::ranges::any_of(tolerant, ends_at_changed_sheet);
}

int SheetSewer::CleanAndSew(std::span<const Tag> work, bool fill_holes) {
  std::vector<Tag> cleaned;
  if (int code = CleanSheets(work, cleaned)) return code;
  const auto sew = [&](const std::vector<Tag>& bodies) {
    Sew(bodies);
    if (fill_holes) FillHoles();
  };
  // Sewn as they came, sheets that cleaning left alone would come out just the same.
  if (pristine_.empty()) {
    sew(cleaned);
    return QMR_ERROR_no_errors;
  }

  // The copies of the sheets that are not sewn as they came are no longer needed.
  std::set<size_t> restored;
  const auto drop_unused_copies = [&] {
    for (const auto& [index, copy] : pristine_) {
      if (!restored.contains(index)) ToQKApi::DeleteEntity(copy);
    }
    pristine_.clear();
    return QMR_ERROR_no_errors;
  };
  // A sound sewing of the cleaned sheets, made since `sewing`, whose edges are tolerant where
  // cleaning changed sheets, may owe that to the cleaning: a sheet cleaned by itself loses its
  // short edges and narrow strips, which its neighbours keep, and they then meet only across the
  // gap. The changed sheets are then sewn as they came, which stands if it leaves no fault, no
  // more edges open and fewer tolerant; otherwise the cleaned sheets are sewn again.
  const auto sew_as_they_came_if_tighter = [&](const std::map<Tag, size_t>& face_origins,
                                               ScopedMark& sewing) {
    if (!LeftTolerantByCleaning(face_origins)) return;
    const size_t tolerant = TolerantEdgesOf(results_).size();
    const size_t free_edges = CountFreeEdges(results_);
    std::set<size_t> changed;
    for (const auto& [index, copy] : pristine_) changed.insert(index);
    if (!sewing.RollBack()) return;
    sew(WithSheetsAsTheyCame(cleaned, changed, /*delete_cleaned=*/true));
    if (CountFaults(results_) == 0 && CountFreeEdges(results_) <= free_edges &&
        TolerantEdgesOf(results_).size() < tolerant) {
      restored = changed;
      return;
    }
    if (sewing.RollBack()) sew(cleaned);
  };
  {
    // First with the balls that the sheets came with, so that the copies of each vertex meet as
    // they did. Where that leaves a fault, the balls that cleaning gave stand.
    ScopedMark restoring;
    if (RestoreReceivedBalls(cleaned)) {
      const std::map<Tag, size_t> face_origins = FaceOrigins(cleaned);
      ScopedMark sewing;
      sewing.Keep();
      sew(cleaned);
      if (CountFaults(results_) == 0) {
        restoring.Keep();
        sew_as_they_came_if_tighter(face_origins, sewing);
        return drop_unused_copies();
      }
    }
  }
  const std::map<Tag, size_t> face_origins = FaceOrigins(cleaned);
  ScopedMark sewing;
  sewing.Keep();  // Whatever is done again, the last attempt stands.
  sew(cleaned);
  const std::vector<CheckRecord> faults = FaultsOf(results_);
  if (faults.empty()) {
    sew_as_they_came_if_tighter(face_origins, sewing);
    return drop_unused_copies();
  }
  // An attempt that leaves more open is no better, whatever it leaves sound.
  const size_t free_edges = CountFreeEdges(results_);
  if (!sewing.RollBack()) return drop_unused_copies();

  // First the changed sheets that the faults lie on; then every changed sheet, for a fault may
  // lie where a sheet that cleaning emptied is missing.
  std::set<size_t> parted, changed;
  for (const CheckRecord& fault : faults) {
    for (const Tag entity : {fault.entity_1, fault.entity_2}) {
      for (const Tag face : FacesAt(entity)) {
        const auto origin = face_origins.find(face);
        if (origin != face_origins.end() && pristine_.contains(origin->second))
          parted.insert(origin->second);
      }
    }
  }
  for (const auto& [index, copy] : pristine_) changed.insert(index);
  std::vector<std::set<size_t>> tries;
  if (!parted.empty()) tries.push_back(parted);
  if (changed != parted) tries.push_back(changed);

  const size_t sheet_faults = CountFaults(WithSheetsAsTheyCame(cleaned, changed, false));
  size_t fewest = faults.size();
  std::set<size_t> best;  // None: the sheets as cleaned.
  bool standing = false, best_stands = false;
  for (const std::set<size_t>& sheets : tries) {
    if (fewest <= sheet_faults) break;
    if (standing) sewing.RollBack();
    sew(WithSheetsAsTheyCame(cleaned, sheets, true));
    standing = true;
    const size_t count = CountFaults(results_);
    best_stands = count < fewest && CountFreeEdges(results_) <= free_edges;
    if (best_stands) {
      fewest = count;
      best = sheets;
    }
  }
  if (!best_stands) {
    if (standing) sewing.RollBack();
    sew(best.empty() ? cleaned : WithSheetsAsTheyCame(cleaned, best, true));
  }
  restored = best;
  return drop_unused_copies();
}

}  // namespace qmr
