/*
 * Answers questions about a face: its surface and sense, its parameter box, its precision and mass
 * properties, and which positions or curves meet it. Most functions wrap one kernel inquiry and
 * return its code, with QK_ERROR_none for success, and write the answer through reference
 * parameters. The larger ones build on AskSurf, FindUvBox and the edge and vertex inquiries.
 * Nothing is kept between calls, so they can be called in any order.
 */
#include "core/kernel/face/geometry.h"

#include <algorithm>

#include "core/algo/sampling/curve_samples.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "qk/face_measures.h"
#include "qk/measures.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Face {
namespace {

// Turns a null surface into an error, so that the callers below never ask for the class of a null
// tag.
int AskPresentSurf(Tag face, Tag& surf) {
  if (int code = AskSurf(face, surf)) return code;
  return surf == kNullTag ? QK_ERROR_missing_geometry : QK_ERROR_none;
}

// Returns the code of the last edge.
int RaiseToEdgePrecisions(std::span<const Tag> edges, double& greatest) {
  // `greatest` is only ever raised, so the caller must set it first. Starting from 1e-8, edges of
  // 1e-6 and 1e-5 with a failing one between them give 1e-5 and a code of none, since the last
  // edge succeeded.
  int code = QK_ERROR_none;
  for (Tag edge : edges) {
    double precision;
    code = Edge::AskPrecision(edge, precision);
    if (code == QK_ERROR_none) greatest = std::max(greatest, precision);
  }
  return code;
}

// `topols` must have room for one tag per position. The options only point at the positions, which
// therefore have to outlive the call.
int Locate(Tag face, std::span<const Vector3> positions, bool on_surf, Tag* topols) {
  auto options = QK_FACE_contains_vectors_o_default();
  options.n_vectors = Count(positions);
  options.vectors = AsKernel(positions.data());
  options.is_on_surf = on_surf;
  return CallOn(QK_FACE_contains_vectors, face, &options, topols);
}

}  // namespace

int AskSurf(Tag face, Tag& surf) { return AskValue(surf, QK_FACE_ask_surf, face); }

int AskOrientedSurf(Tag face, Tag& surf, QK_LOGICAL_t& sense) {
  // Preset, because the surface is a second output that the kernel fills directly, and a failed
  // call should not leave the caller's old tag in it.
  surf = kNullTag;
  return AskValue(sense, QK_FACE_ask_oriented_surf, face, &surf);
}

int AskOrientedSurfSense(Tag face, Tag& surf, bool& sense) {
  surf = kNullTag;
  return AskFlag(sense, QK_FACE_ask_oriented_surf, face, &surf);
}

int AskSense(Tag face, QK_LOGICAL_t& sense) {
  Tag surf;
  return AskOrientedSurf(face, surf, sense);
}

int AskSenseIsPositive(Tag face, bool& positive) {
  QK_LOGICAL_t sense;
  const int code = AskSense(face, sense);
  // The code is tested first, so after a failure `sense` plays no part in the answer. Any value
  // other than QK_LOGICAL_false counts as positive.
  positive = code != QK_ERROR_none || sense != QK_LOGICAL_false;
  return code;
}

int AskSurfAndClass(Tag face, Tag& surf, QK_CLASS_t& surf_class) {
  surf_class = 0;
  if (int code = AskSurf(face, surf)) return code;
  return AskClass(surf, surf_class);
}

int AskSurfClass(Tag face, QK_CLASS_t& surf_class) {
  Tag surf;
  return AskSurfAndClass(face, surf, surf_class);
}

int HasSurfClass100001(Tag face, bool& is_mesh) {
  // Set before the first return, so every failure to get the surface reads as "not a mesh".
  is_mesh = false;
  Tag surf;
  if (int code = AskPresentSurf(face, surf)) return code;
  return Surf::IsMesh(surf, is_mesh);
}

int IsAnalyticSurf(Tag face, bool& is_analytic) {
  is_analytic = false;
  Tag surf;
  if (int code = AskPresentSurf(face, surf)) return code;
  return Surf::IsAnalytic(surf, is_analytic);
}

int AskSurfsOfFaces(std::span<const Tag> faces, std::vector<Tag>& surfs) {
  return AppendEach(surfs, faces, AskSurf);
}

// A surface shared by several faces is kept once here, whereas the vector above gets an entry for
// each face.
int AskSurfSetOfFaceSet(const std::set<Tag>& faces, std::set<Tag>& surfs) {
  return AppendEach(surfs, faces, AskSurf);
}

int IsPeriodic(Tag face, bool& u_periodic, bool& v_periodic) {
  // Presetting both to "no" makes a failed call report neither direction as periodic. Any token
  // other than QK_periodic_yes also reads as false.
  int in_u = QK_periodic_no, in_v = QK_periodic_no;
  const int code = CallOn(QK_FACE_is_periodic, face, &in_u, &in_v);
  u_periodic = in_u == QK_periodic_yes;
  v_periodic = in_v == QK_periodic_yes;
  return code;
}

int FindUvBox(Tag face, UVBox& box) { return AskValueUnset(box, QK_FACE_find_uvbox, face); }

int UnionUvBox(std::span<const Tag> faces, UVBox& box) {
  // A single face needs no comparison of surfaces, and its failure is returned to the caller. With
  // several faces a box that fails is left out and the code is still none.
  if (faces.size() == 1) return FindUvBox(faces.front(), box);
  Tag shared_surf = kNullTag;
  if (!faces.empty()) AskSurf(faces.front(), shared_surf);
  std::vector<Vector2> corners;
  for (Tag face : faces) {
    Tag surf;
    AskSurf(face, surf);
    if (surf != shared_surf) return kFailed;
    // A face whose box cannot be asked adds nothing: what a failed inquiry leaves is not a box.
    if (UVBox own; FindUvBox(face, own) == QK_ERROR_none)
      corners.insert(corners.end(), {own.low, own.high});
  }
  // There are no corners when there are no faces or when every box failed; the result is then the
  // zero box.
  if (!UVBoxOfPoints(corners, box)) box = {};
  return QK_ERROR_none;
}

int FindMaxPrecision(Tag face, double& precision) {
  // The exact precision is the floor, and also the answer for a face whose vertices and edges are
  // no looser.
  precision = QK_EXACT_PRECISION;
  std::vector<Tag> vertices, edges;
  AskVertices(face, vertices);
  if (int code = AskEdges(face, edges)) return code;
  for (Tag vertex : vertices) {
    double own;
    // A vertex that fails ends the search with its code, while `precision` holds the greatest so
    // far. An edge that fails does not end it.
    if (int code = Vertex::AskPrecision(vertex, own)) return code;
    precision = std::max(precision, own);
  }
  return RaiseToEdgePrecisions(edges, precision);
}

int FindMaxEdgePrecision(Tag face, double& precision) {
  precision = QK_EXACT_PRECISION;
  std::vector<Tag> edges;
  if (int code = AskEdges(face, edges)) return code;
  return RaiseToEdgePrecisions(edges, precision);
}

int EvalMassProps(Tag face, double accuracy, double& area, double& perimeter, Vector3& centroid,
                  std::vector<Vector3>& inertia) {
  const auto options = QK_TOPOL_eval_mass_props_o_default();
  // The kernel reports the mass along with the rest; it is received here and dropped.
  double mass, tensor[9];
  if (int code = QK_TOPOL_eval_mass_props(1, &face, accuracy, &options, &area, &mass,
                                          AsKernel(&centroid), tensor, &perimeter))
    return code;
  // The nine numbers are taken as three rows of three: elements 3 to 5, for instance, become the
  // second vector appended.
  for (const double* row = tensor; row != std::end(tensor); row += 3)
    inertia.emplace_back(row[0], row[1], row[2]);
  return QK_ERROR_none;
}

int MaxCurveDistance(Tag face, Tag curve, const Interval& range, double& max_distance) {
  constexpr int kPointsPerSpan = 100;
  // The surface and the box are not used further. Asking for them makes a face that lacks either
  // fail here, even if the curve yields no points.
  if (Tag surf; int code = AskSurf(face, surf)) return code;
  if (UVBox box; int code = FindUvBox(face, box)) return code;
  std::vector<Vector3> points;
  if (!SampleCurvePoints(curve, range, points, kPointsPerSpan, /*refine=*/true, /*min_points=*/0))
    points.clear();
  double greatest = -kHugeValue;
  for (const Vector3& point : points) {
    double distance;
    if (int code = Topol::RangeVectorDistance(face, point, distance)) return code;
    greatest = std::max(greatest, distance);
  }
  // Written only once every point has been measured, so a failure halfway leaves the caller's
  // value alone.
  max_distance = greatest;
  return QK_ERROR_none;
}

int FindInteriorPoint(Tag face, Vector3& position, double& u, double& v) {
  const auto options = QK_FACE_find_interior_vec_o_default();
  position = {};
  Vector2 uv;
  // One call fills both the parameters and the position. `u` and `v` are assigned even on failure,
  // so the code must be checked before they are used.
  const int code = AskValue(uv, QK_FACE_find_interior_vec, face, &options, AsKernel(&position));
  u = uv.u;
  v = uv.v;
  return code;
}

int ContainsPosition(Tag face, const Vector3& position, Tag& topol, bool on_surf) {
  topol = kNullTag;
  // The position is passed as a span of one, so exactly one tag is written.
  return Locate(face, {&position, 1}, on_surf, &topol);
}

int ContainsPositions(Tag face, std::span<const Vector3> positions, std::vector<Tag>& topols,
                      bool on_surf) {
  // An empty list is answered here, without calling the kernel or allocating an array of length
  // zero.
  if (positions.empty()) {
    topols.clear();
    return QK_ERROR_none;
  }
  // The tags go to a separate array first and reach `topols` only after success.
  KernelArray<Tag> found;
  if (int code = found.Allocate(Count(positions))) return code;
  if (int code = Locate(face, positions, on_surf, found.data())) return code;
  topols.assign(found.begin(), found.end());
  return QK_ERROR_none;
}

int IntersectCurve(Tag face, Tag curve, const Interval& interval, std::vector<Tag>& topols) {
  KernelArray<QK_VECTOR_t> positions;
  KernelArray<QK_UV_t> uvs;
  KernelArray<double> parameters;
  KernelArray<int> types;
  // AskList wants a call that takes a tag, a count and a list, so the lambda fits the kernel's
  // longer signature to that. Positions, parameters and types are received only because they come
  // with the list.
  const auto intersect = [&](Tag subject, int* count, Tag** met) {
    return QK_FACE_intersect_curve(subject, curve, interval, count, positions.out(), uvs.out(),
                                   parameters.out(), met, types.out());
  };
  return AskList(topols, intersect, face);
}

int AreCoincident(Tag face_1, Tag face_2, double tolerance, bool different_bodies_only,
                  bool& coincident) {
  coincident = false;
  if (face_1 == face_2) return QK_ERROR_none;
  if (different_bodies_only) {
    Tag body_1, body_2;
    if (int code = AskBody(face_1, body_1)) return code;
    // One return serves two cases: a failure gives its code, and faces of the same body give none
    // with `coincident` still false.
    if (int code = AskBody(face_2, body_2); code || body_1 == body_2) return code;
  }
  const auto options = QK_FACE_is_coincident_o_default();
  int verdict = QK_FACE_coincident_no;
  QK_VECTOR_t apart{};
  if (int code =
          CallOn(QK_FACE_is_coincident, face_1, face_2, tolerance, &options, &verdict, &apart))
    return code;
  // Faces that lie on each other with opposite normals count as well; any other verdict leaves
  // them apart.
  coincident = verdict == QK_FACE_coincident_same || verdict == QK_FACE_coincident_opposed;
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Face
