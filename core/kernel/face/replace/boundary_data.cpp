/*
 * Gathers the edge curves, vertex positions and tolerances that a surface replacement hands to the
 * kernel. The sections keep them in parallel vectors and lend them out as kernel structures, so a
 * view must not outlive its section or a change to it. The collecting functions raise edge
 * tolerances to what the model already needs and hold back curves that lie in a surface about to
 * be replaced. For a face bounded by the sides of its surface, an edge is first matched to a side,
 * and an iso curve of the new surface is then made in the direction of its fin.
 */
#include "core/kernel/face/replace/boundary_data.h"

#include <algorithm>

#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"

namespace qmr::ToQKApi::Face {
namespace {

// An array of the kernel's options that is null stands for zeros.
template <class T>
std::vector<T> CopyOrZeros(int count, const auto* items) {
  // The vector starts out full of zeros and is then overwritten with whatever the array holds. A
  // negative count gives an empty vector.
  std::vector<T> copy(std::max(count, 0));
  std::ranges::copy(ArrayOf(count, items), copy.begin());
  return copy;
}

// The curve of an exact edge is an SP-curve.
bool IsExactSPCurve(Tag curve, double edge_precision) {
  QK_CLASS_t curve_class;
  return edge_precision <= QK_EXACT_PRECISION && AskClass(curve, curve_class) == QK_ERROR_none &&
         curve_class == QK_CLASS_spcurve;
}

// Whether the surface may be that of one of the faces at the edge.
bool MayBeSurfOf(Tag surf, Tag edge, std::span<const Tag> faces) {
  // Doubt counts as yes, both when the faces of the edge cannot be asked and when the surface of a
  // listed one cannot. Faces outside the list keep their surfaces, so they are passed over.
  std::vector<Tag> own_faces;
  if (Edge::AskFaces(edge, own_faces)) return true;
  return std::ranges::any_of(own_faces, [&](Tag face) {
    Tag own_surf;
    return std::ranges::count(faces, face) > 0 && (AskSurf(face, own_surf) || own_surf == surf);
  });
}

}  // namespace

// The three vectors have the same length from the start, and Add and Append keep it so. Entry i of
// each one describes the same edge.
EdgeSection::EdgeSection(const QK_edge_data_t& data)
    : edges(CopyOrZeros<Tag>(data.n_edges, data.edges)),
      curves(CopyOrZeros<Tag>(data.n_edges, data.curves)),
      tolerances(CopyOrZeros<double>(data.n_edges, data.tolerances)) {}

void EdgeSection::Add(Tag edge, Tag curve, double tolerance) {
  edges.push_back(edge);
  curves.push_back(curve);
  tolerances.push_back(tolerance);
}

void EdgeSection::Append(const EdgeSection& more) {
  edges.insert(edges.end(), more.edges.begin(), more.edges.end());
  curves.insert(curves.end(), more.curves.begin(), more.curves.end());
  tolerances.insert(tolerances.end(), more.tolerances.begin(), more.tolerances.end());
}

QK_edge_data_t EdgeSection::View(int curve_use) const {
  // An empty section gives null arrays, but the curve use is still passed on.
  if (edges.empty()) return {0, nullptr, nullptr, nullptr, curve_use};
  return {Count(edges), edges.data(), curves.data(), tolerances.data(), curve_use};
}

VertexSection::VertexSection(const QK_vertex_data_t& data)
    : vertices(CopyOrZeros<Tag>(data.n_vertices, data.vertices)),
      positions(CopyOrZeros<Vector3>(data.n_vertices, data.positions)),
      tolerances(CopyOrZeros<double>(data.n_vertices, data.tolerances)) {}

void VertexSection::Add(Tag vertex, const Vector3& position, double tolerance) {
  vertices.push_back(vertex);
  positions.push_back(position);
  tolerances.push_back(tolerance);
}

void VertexSection::Append(const VertexSection& more) {
  vertices.insert(vertices.end(), more.vertices.begin(), more.vertices.end());
  positions.insert(positions.end(), more.positions.begin(), more.positions.end());
  tolerances.insert(tolerances.end(), more.tolerances.begin(), more.tolerances.end());
}

// The pointers lead into the vectors of the section, so adding to it or destroying it makes the
// view invalid.
QK_vertex_data_t VertexSection::View() const {
  if (vertices.empty()) return {};
  return {Count(vertices), vertices.data(), AsKernel(positions.data()), tolerances.data()};
}

// With 0 for an unknown precision, the std::max that the callers take falls back to the requested
// tolerance.
double EdgePrecisionOrZero(Tag edge) {
  double precision;
  return Edge::AskPrecision(edge, precision) ? 0 : precision;
}

double VertexPrecisionOrZero(Tag vertex) {
  double precision;
  return Vertex::AskPrecision(vertex, precision) ? 0 : precision;
}

Tag CurveToOffer(Tag edge) {
  Tag curve;
  // The nominal curve is a last resort for an edge that answers with null. If the first question
  // fails outright, the nominal curve is not asked for.
  if (Edge::AskCurveOrFinCurve(edge, curve)) return kNullTag;
  if (curve == kNullTag && Edge::AskNmnlCurve(edge, curve)) return kNullTag;
  return curve;
}

Tag SurfUnderExactCurve(Tag curve, double edge_precision) {
  Tag surf = kNullTag;
  if (IsExactSPCurve(curve, edge_precision)) AskSPCurveSurf(curve, surf);
  return surf;
}

// Entries are added behind those already in the arrays. A vertex without a position ends the loop,
// and the entries made before it stay.
int AppendVertexData(std::span<const Tag> vertices, double tolerance,
                     std::vector<Vector3>& positions, std::vector<double>& tolerances) {
  for (Tag vertex : vertices) {
    const double precision = VertexPrecisionOrZero(vertex);
    Vector3 position;
    if (Vertex::AskPosition(vertex, position)) {
      DebugTrace(0, "No vector for vertex %d", vertex);
      return QK_ERROR_too_few_points;
    }
    positions.push_back(position);
    // A vertex gets its own tolerance only if its precision exceeds the requested one by more than
    // the linear resolution. With a tolerance of 0.001, a precision of 0.001 gives 0.
    tolerances.push_back(precision - tolerance > kLinearResolution ? precision : 0);
  }
  return QK_ERROR_none;
}

// One curve and one tolerance are appended for each edge, so the arrays match `edges` by index
// only if `curves` and `tolerances` come in empty.
int CollectReplaceEdgeData(std::span<const Tag> faces, double tolerance, bool with_curves,
                           std::vector<Tag>& edges, std::vector<Tag>& curves,
                           std::vector<double>& tolerances) {
  if (int code = AskEdgesOfFaceList(faces, edges)) return code;
  for (Tag edge : edges) {
    const double precision = EdgePrecisionOrZero(edge);
    const Tag curve = with_curves ? CurveToOffer(edge) : kNullTag;
    // An SP-curve whose surface cannot be told is judged by the faces at the edge all the same:
    // when they cannot be asked either, it is not offered.
    const bool exact_spcurve = IsExactSPCurve(curve, precision);
    const Tag under = SurfUnderExactCurve(curve, precision);
    curves.push_back(exact_spcurve && MayBeSurfOf(under, edge, faces) ? kNullTag : curve);
    // The tolerance is at least the requested one: with 0.01 asked, an edge of precision 0.002
    // gets 0.01 and one of 0.05 keeps 0.05.
    tolerances.push_back(std::max(tolerance, precision));
  }
  return QK_ERROR_none;
}

int AskVertexPositionsAndTols(Tag face, double tolerance, std::vector<Tag>& vertices,
                              std::vector<Vector3>& positions, std::vector<double>& tolerances) {
  if (int code = AskVertices(face, vertices)) return code;
  return AppendVertexData(vertices, tolerance, positions, tolerances);
}

BoundarySide FindBoundarySide(Tag face, Tag edge) {
  std::vector<Tag> fins;
  // A seam has two fins on the face, and neither could stand for the edge alone.
  if (Edge::AskFinsOnFace(edge, face, fins) || fins.size() != 1) return {};
  BoundarySide found{fins.front()};
  double parameter;
  bool covers_side;
  // On failure the fin is dropped as well, so no caller gets a fin whose side was not determined.
  // The parameter and the coverage of the side are not used.
  if (Fin::FindSurfBoundarySide(found.fin, found.side, parameter, covers_side, kLinearResolution))
    return {};
  return found;
}

// Not getting a curve is no error here. The code is none on every path, and the caller has to look
// at `curve` to see whether one was made.
int MakeBoundaryIsoCurve(Tag face, Tag edge, Tag surf, const UVBox& box, bool sense, bool allow_u,
                         bool allow_v, Tag& curve) {
  curve = kNullTag;
  const BoundarySide along = FindBoundarySide(face, edge);
  // Without its sense the fin cannot say which way the iso curve must run.
  bool positive;
  if (along.fin == kNullTag || Fin::IsPositive(along.fin, positive)) return QK_ERROR_none;
  // An edge along a side of constant u needs allow_u, and one of constant v needs allow_v. Without
  // a side both tests fail, and no curve is made.
  if (!(along.HasConstantU() && allow_u) && !(along.HasConstantV() && allow_v))
    return QK_ERROR_none;
  Tag iso_curve;
  if (Surf::MakeSideCurveInBox(surf, box, along.side, iso_curve) || iso_curve == kNullTag)
    return QK_ERROR_none;
  if (!Fin::IsReversedOnSide(along.fin, sense, along.side)) {
    curve = iso_curve;
  } else {
    // The reversed curve is a separate entity, so the first one is deleted whether or not the
    // reversal worked.
    if (Curve::MakeReversed(iso_curve, curve)) curve = kNullTag;
    DeleteEntity(iso_curve);
  }
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Face
