// A narrow feature is a stretch of an edge loop in which two parts of the loop run closer to each
// other than a tolerance: the sides of a gash, of a spike or of a sliver. In the order of the loop:
//
//           ---->-- inward edges -->----
//     tail |                            | tip
//           ----<-- outward edges --<---
//
// An end may be a point or have short edges across it. A spike has no tail.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/features/narrow/lengths.h"
#include "core/math/box.h"
#include "core/math/tag.h"
#include "qk/tokens.h"

namespace qmr {

class NarrowFeatureManager;

// The kinds of feature: the face lies between the sides, or all round them.
inline constexpr int kFeatureUnclassified = QK_convexity_unknown;
inline constexpr int kFeatureConvex = QK_convexity_convex;
inline constexpr int kFeatureConcave = QK_convexity_concave;

// How the boundary of a feature crosses from one side to the other.
struct NarrowFeatureEnd {
  explicit NarrowFeatureEnd(int version) : version(version) {}

  bool IsEmpty() const { return !start_edge && !end_edge && middle_edges.empty(); }
  void Clear() { *this = NarrowFeatureEnd(version); }
  const std::vector<Tag>& MiddleEdges() const { return middle_edges; }

  // Sets the edges, and from them the vertices.
  void Set(Tag start, Tag end, std::vector<Tag> middle);
  bool UpdateVertices();

  Tag start_edge = kNullTag;  // The last edge of the side before the end.
  Tag start_vertex = kNullTag;
  std::vector<Tag> middle_edges;
  Tag end_edge = kNullTag;  // The first edge of the side after it.
  Tag end_vertex = kNullTag;
  int version;
};

struct NarrowFeature {
  explicit NarrowFeature(int version) : tip(version), tail(version), version(version) {}

  // Describes a feature that was found elsewhere. Without tail edges it has a tail only if the
  // sides meet there. False, with nothing changed, when a side is empty.
  bool SetFromSides(std::span<const Tag> tip_middle, std::span<const Tag> tail_middle,
                    std::span<const Tag> inward, std::span<const Tag> outward, double known_width);

  // Makes a fresh record the first feature of the loop whose tip starts at or after the position
  // `cursor`, and before the search comes round to the position `limit` or to the cursor again.
  bool FindFromPosition(std::span<const Tag> loop, size_t cursor, size_t limit,
                        NarrowFeatureManager& manager);

  // Empties the tail. With `fold` its middle edges go to the sides that they continue.
  void FoldTailIntoSides(bool fold);

  // ---- Its edges ----

  bool IsEmpty() const;
  bool IsClosed() const { return !tip.IsEmpty() && !tail.IsEmpty(); }
  bool HasMiddleEdges() const { return !tip.middle_edges.empty() || !tail.middle_edges.empty(); }
  bool ContainsEdge(Tag edge) const;

  const std::vector<Tag>& TipMiddleEdges() const { return tip.middle_edges; }
  const std::vector<Tag>& TailMiddleEdges() const { return tail.middle_edges; }
  const std::vector<Tag>& InwardEdges() const { return inward_edges; }
  const std::vector<Tag>& OutwardEdges() const { return outward_edges; }
  void AskParts(std::vector<Tag>& tip_middle, std::vector<Tag>& inward, std::vector<Tag>& outward,
                std::vector<Tag>& tail_middle) const;

  // In the order of the loop, from the first inward edge.
  std::vector<Tag> BoundaryEdges() const;

  // The edges at the mouth; null when the feature is closed.
  Tag FirstInwardEdgeIfOpen() const;
  Tag LastOutwardEdgeIfOpen() const;

  // The first two consecutive edges of the tip that share no vertex, or nulls. `apart` only when
  // those are the sides themselves, with no edges between them.
  void FindTipGap(bool& apart, Tag* edge_a = nullptr, Tag* edge_b = nullptr) const;
  bool TipEdgesApart() const;

  // ---- Its place ----

  // Empty when an edge cannot be asked.
  std::set<Tag> BoundaryFaces() const;
  // The face that holds it; null when it has none, as a gash.
  Tag AskFace(const NarrowFeatureManager& manager) const;
  bool FindBox(Box3& box) const;

  // ---- Its measures ----

  double Width() const { return width; }
  void RaiseWidth(double distance);

  static double SideLength(std::span<const Tag> side, NarrowFeatureManager& manager);
  double ShorterSideLength(NarrowFeatureManager& manager);
  // The width over that length; negative when either is unknown.
  double AspectRatio(NarrowFeatureManager& manager);

  // ---- Removal ----

  // Closes the feature up, and sets `removed` to the result. The caller undoes a failure.
  bool Remove(NarrowFeatureManager& manager);

  // Follows the edges through the removals that the manager has made since they were found. False
  // when a side has gone.
  bool UpdateToModel(NarrowFeatureManager& manager);

  bool IsRemoved() const { return removed; }
  void ClearRemoved() { removed = false; }
  // For a feature that went by other means than Remove.
  void MarkRemoved();
  std::vector<Tag> DeletedEdges() const { return removed ? deleted_edges : std::vector<Tag>{}; }

  NarrowFeatureEnd tip;
  std::vector<Tag> inward_edges;
  std::vector<Tag> outward_edges;
  NarrowFeatureEnd tail;
  double width = kUnknownLength;                // The greatest distance between the sides.
  double shorter_side_length = kUnknownLength;  // Until it is asked for.
  int kind = kFeatureUnclassified;
  bool removed = false;
  std::vector<Tag> deleted_edges;
  int index = -1;  // By which the manager knows it: its position when it was added.
  int version;
  double angle_limit = 0.349066;  // 20 degrees: up to this, facets meet smoothly.
};

}  // namespace qmr
