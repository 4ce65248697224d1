// What a surface replacement tells the kernel of edges and vertices, in arrays that own themselves.
#pragma once

#include <span>
#include <vector>

#include "core/kernel/box_sides.h"
#include "core/kernel/face/replace_surfs.h"

namespace qmr::ToQKApi::Face {

struct EdgeSection {
  std::vector<Tag> edges, curves;
  std::vector<double> tolerances;

  EdgeSection() = default;
  explicit EdgeSection(const QK_edge_data_t& data);

  void Add(Tag edge, Tag curve, double tolerance);
  void Append(const EdgeSection& more);
  // Valid until the section changes. `curve_use` is a QK_edge_curves_ token.
  QK_edge_data_t View(int curve_use) const;
};

struct VertexSection {
  std::vector<Tag> vertices;
  std::vector<Vector3> positions;
  std::vector<double> tolerances;

  VertexSection() = default;
  explicit VertexSection(const QK_vertex_data_t& data);

  void Add(Tag vertex, const Vector3& position, double tolerance);
  void Append(const VertexSection& more);
  QK_vertex_data_t View() const;
};

// 0 when it cannot be asked.
double EdgePrecisionOrZero(Tag edge);
double VertexPrecisionOrZero(Tag vertex);

// The curve of the edge, else that of its first fin, else its nominal curve; null for none.
Tag CurveToOffer(Tag edge);

// The surface that holds the SP-curve of an exact edge; null for any other edge or curve. Such a
// curve is no guide once that surface is replaced.
Tag SurfUnderExactCurve(Tag curve, double edge_precision);

// As AskVertexPositionsAndTols, for any vertices.
int AppendVertexData(std::span<const Tag> vertices, double tolerance,
                     std::vector<Vector3>& positions, std::vector<double>& tolerances);

// The one fin of an edge on a face, and the side of the face's surface that it runs along.
struct BoundarySide {
  Tag fin = kNullTag;
  int side = kNoSide;

  bool HasConstantU() const { return side == kULowSide || side == kUHighSide; }
  bool HasConstantV() const { return side == kVLowSide || side == kVHighSide; }
};

// No side for a seam, or an edge that is along none.
BoundarySide FindBoundarySide(Tag face, Tag edge);

// Where a face that is, or is to be, on a mesh meets one that is not, no exact edge or vertex is
// possible. Makes sections from those of the options in which such edges have no curve and enough
// tolerance, and appends them to `edges` and `vertices`. Returns whether it made either.
bool AdjustMeshBorderTolerances(std::span<const Tag> faces, std::span<const Tag> surfs,
                                const QKReplaceSurfsOptions& options, double tolerance,
                                EdgeSection& edges, VertexSection& vertices);

}  // namespace qmr::ToQKApi::Face
