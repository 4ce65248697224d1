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
  const std::map<Tag, size_t> face_origins = FaceOrigins(cleaned);
  ScopedMark sewing;
  sewing.Keep();  // Whatever is done again, the last attempt stands.
  sew(cleaned);
  const std::vector<CheckRecord> faults = FaultsOf(results_);

  // The changed sheets that the faults lie on.
  std::set<size_t> parted;
  for (const CheckRecord& fault : faults) {
    for (const Tag entity : {fault.entity_1, fault.entity_2}) {
      for (const Tag face : FacesAt(entity)) {
        const auto origin = face_origins.find(face);
        if (origin != face_origins.end() && pristine_.contains(origin->second))
          parted.insert(origin->second);
      }
    }
  }
  if (parted.empty() || !sewing.RollBack()) return drop_unused_copies();

  std::vector<Tag> as_given = cleaned;
  for (size_t i = 0; i < as_given.size(); ++i) {
    if (const auto copy = pristine_.find(origins_[i]); copy != pristine_.end())
      as_given[i] = copy->second;
  }
  if (faults.size() > CountFaults(as_given)) {
    std::vector<Tag> retried = cleaned;
    for (size_t i = 0; i < retried.size(); ++i) {
      if (!parted.contains(origins_[i])) continue;
      ToQKApi::DeleteEntity(retried[i]);
      retried[i] = pristine_.at(origins_[i]);
    }
    sew(retried);
    if (CountFaults(results_) < faults.size()) {
      restored = parted;
      return drop_unused_copies();
    }
    sewing.RollBack();
  }
  sew(cleaned);
  return drop_unused_copies();
}

}  // namespace qmr
