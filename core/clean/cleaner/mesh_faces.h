// The faults of faces on meshes, gathered into groups of neighbours that are repaired together.
#pragma once

#include <vector>

#include "core/kernel/topol.h"
#include "core/math/check_record.h"

namespace qmr {

class MeshFaultGroup {
 public:
  std::vector<CheckRecord> faults;
  std::vector<Tag> entities;  // The faces and edges that carry them.

  // The faces of the group and those round its edges, by identifier, each once.
  std::vector<Tag> AskFaces() const;
};

class MeshFaultGrouper {
 public:
  // Faces, and maybe edges.
  explicit MeshFaultGrouper(std::vector<Tag> entities) : entities_(std::move(entities)) {}

  // One group for each set of faults whose carriers touch, singletons included.
  std::vector<MeshFaultGroup> Run();

 private:
  std::vector<CheckRecord> CheckEntities() const;
  int Identifier(Tag entity) { return ToQKApi::Topol::CachedIdentifier(identifiers_, entity); }

  std::vector<Tag> entities_;
  ToQKApi::Topol::IdentifierCache identifiers_;
};

}  // namespace qmr
