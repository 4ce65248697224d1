// One blend among the faces being optimised, or a chain of blends that is treated as one: its
// faces, its radius and convexity, and for each face the faces that the ball rolls on.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/math/tag.h"
#include "qk/tokens.h"

namespace qmr {

struct BlendRecord {
  BlendRecord(const std::vector<Tag>& faces, double radius, int kind, double tolerance, int version)
      : radius(radius), tolerance(tolerance), kind(kind), faces(faces), version(version) {}
  // An empty record.
  explicit BlendRecord(int version) : version(version) {}

  // Starts the record afresh on the faces. The edge lists stay as they were.
  void Reset(const std::vector<Tag>& new_faces, double new_radius, int new_kind,
             double new_tolerance);

  double radius = 0;
  double tolerance = 0;       // Of the surface fit.
  double edge_tolerance = 0;  // 0 until SetEdgeTolerance stores one.
  bool avoid_face_face = false;
  int kind = QK_convexity_unknown;  // QK_convexity_
  std::vector<Tag> faces;
  // The boundary edges of the faces: those that also bound an under-face outside the record, and
  // the others. An edge between two faces of the record is in neither.
  std::vector<Tag> support_edges;
  std::vector<Tag> free_edges;
  // Per face: whether the kernel recognises it as a blend.
  std::map<Tag, bool> blend_flags;
  // Per face: all the faces it rests on, and the kernel's answer side by side.
  std::map<Tag, std::set<Tag>> under_face_sets;
  std::map<Tag, std::vector<std::vector<Tag>>> under_face_lists;
  int version = 0;  // The behaviour version asked for.
};

// Asks the kernel for the under-faces of every face with `tolerance_a` (the record's own when it is
// 0), and where that fails with `tolerance_b` unless that is 0 or the same. When any face got an
// answer the boundary edges are classified again and the result is true; otherwise the edge lists
// keep what they held.
bool FindUnderFaces(BlendRecord& record, double tolerance_a, double tolerance_b);

// Sorts the edges that bound just one face of the record into support and free edges. Every face
// gets an entry, perhaps empty, among the under-face sets. A face whose edges cannot be asked adds
// none. Returns true.
bool ClassifyBoundaryEdges(BlendRecord& record);

// Flags each face that the kernel recognises as a blend. When it cannot tell, every flag is false
// and the result is false.
bool MarkBlendFaces(BlendRecord& record);

// Stores `edge_tolerance` unless it lies below the fit tolerance by 1e-8 or more; then false.
bool SetEdgeTolerance(BlendRecord& record, double edge_tolerance);

// Appends, in ascending order, the faces of the record that rest on `under`.
void FacesRestingOn(const BlendRecord& record, Tag under, std::vector<Tag>& faces);

// The faces that any face of the record rests on, and how many faces rest on each. Both true.
bool AllUnderFaces(BlendRecord& record, std::set<Tag>& unders);
bool CountUnderFaces(BlendRecord& record, std::map<Tag, int>& counts);

// Forgets the faces and under-faces that have died since the record was made, then classifies the
// boundary edges again. Returns true.
bool RefreshUnderFaces(BlendRecord& record);
// That, then MarkBlendFaces; its result.
bool RefreshRecord(BlendRecord& record);

// Moves one face, with its flag and under-faces, into `split` as a record of its own. False, with
// nothing changed, for the only face of a record or a face outside it.
bool SplitOffFace(BlendRecord& record, Tag face, BlendRecord& split);

}  // namespace qmr
