#include "core/features/faces/small_face_finder.h"

#include <numbers>

#include "core/algo/query/lengths.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/frame/errors.h"
#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "qk/curve_forms.h"
#include "qk/face_measures.h"
#include "qk/measures.h"
#include "qk/topology.h"

namespace qmr {

namespace {

namespace Face = ToQKApi::Face;

// The area of a face that is small whatever its shape: a disc of radius 2.5e-9.
constexpr double kNegligibleArea = 1.9634954e-17;
constexpr double kMassAccuracy = 0.95;
// The search for the ball's surface crossing the face.
constexpr double kCrossingTolerance = 1e-5;

// The area of the sphere of that radius, as 4 pi times the square of the radius.
double BallArea(double radius) { return 4 * std::numbers::pi * (radius * radius); }

int VertexPosition(Tag vertex, Vector3& position) {
  Tag point;
  if (int code = QK_VERTEX_ask_point(vertex, &point)) return code;
  QK_POINT_sf_t form;
  if (int code = QK_POINT_ask(point, &form)) return code;
  position = form.position;
  return QK_ERROR_none;
}

bool VerticesWithinBall(Tag face, const Vector3& centre, double radius) {
  std::vector<Tag> vertices;
  if (Face::AskVertices(face, vertices)) return false;
  for (Tag vertex : vertices) {
    Vector3 position;
    if (VertexPosition(vertex, position) || VectorDistance(position, centre) > radius) return false;
  }
  return true;
}

// Whether the face stays inside the sphere, never reaching its surface.
bool FaceInsideSphere(Tag face, const Vector3& centre, double radius) {
  QK_SPHERE_sf_t form{};
  form.frame = {centre, Vector3(0, 0, 1), Vector3(1, 0, 0)};
  form.radius = radius;
  Tag sphere;
  if (ToQKApi::CreateSphereFromForm(form, sphere)) return false;

  QK_SURF_intersect_surf_o_t options = QK_SURF_intersect_surf_o_default();
  options.tolerance = kCrossingTolerance;
  int n_points = 0, n_curves = 0;
  QK_VECTOR_t* points = nullptr;
  QK_CURVE_t* curves = nullptr;
  QK_INTERVAL_t* intervals = nullptr;
  int* types = nullptr;
  const int code = QK_FACE_intersect_surf(face, sphere, &options, &n_points, &points, &n_curves,
                                          &curves, &intervals, &types);
  if (code == QK_ERROR_none) {
    // The curves of the crossing are new orphans that only told us the face reaches the sphere;
    // left alone they would pile up in the session, one set for each face tested.
    ToQKApi::DeleteEntities(ArrayOf(n_curves, curves));
    for (const void* block : {static_cast<const void*>(points), static_cast<const void*>(curves),
                              static_cast<const void*>(intervals), static_cast<const void*>(types)})
      ToQKApi::FreeMemory(block);
  }
  ToQKApi::DeleteEntity(sphere);
  return code == QK_ERROR_none && n_points == 0 && n_curves == 0;
}

// A face whose area cannot be found: small only as a ring of negligible length.
int JudgeDegenerateFace(Tag face, bool& small, double& size) {
  std::vector<Tag> vertices;
  if (int code = Face::AskVertices(face, vertices); code || vertices.size() >= 2) return code;
  std::vector<Tag> edges;
  const int code = Face::AskEdges(face, edges);
  if (code == QK_ERROR_none && edges.size() == 1) {
    const double length = GetEdgeLength(edges.front());
    size = length * length / (4 * std::numbers::pi);
    small = size < kNegligibleArea;
  }
  return code;
}

// Whether the two vertices are at most twice the tolerance apart, as in a small face. A distance
// that cannot be measured passes.
bool CloseEnough(Tag first, Tag second, double tolerance) {
  double distance;
  return DistanceBetweenVertices(first, second, distance) || distance <= 2 * tolerance;
}

}  // namespace

int DistanceBetweenVertices(Tag first, Tag second, double& distance) {
  distance = 0;
  Vector3 a, b;
  if (int code = VertexPosition(first, a)) return code;
  if (int code = VertexPosition(second, b)) return code;
  distance = VectorDistance(a, b);
  return QK_ERROR_none;
}

int FaceAreaAndCentroid(Tag face, double& area, Vector3& centroid) {
  area = 0;
  centroid = Vector3();
  const QK_TOPOL_eval_mass_props_o_t options = QK_TOPOL_eval_mass_props_o_default();
  double amount;
  Vector3 centre;
  if (int code = QK_TOPOL_eval_mass_props(1, &face, kMassAccuracy, &options, &amount, nullptr,
                                          AsKernel(&centre), nullptr, nullptr))
    return code;
  area = std::abs(amount);
  centroid = centre;
  return QK_ERROR_none;
}

bool SmallFacePreFilter(Tag face, double tolerance) {
  std::vector<Tag> vertices;
  Face::AskVertices(face, vertices);
  const size_t n = vertices.size();
  if (n <= 1) return true;
  if (n == 2) return CloseEnough(vertices[0], vertices[1], tolerance);
  // Two vertices of a face that fits the ball are never more than its diameter apart; those about
  // half way round the boundary are the likeliest to show it.
  const size_t half = (n + 1) / 2;
  return CloseEnough(vertices[0], vertices[half - 1], tolerance) &&
         CloseEnough(vertices[0], vertices[half], tolerance);
}

int IsFaceSmall(Tag face, double tolerance, bool& small, double& size) {
  small = false;
  size = 0;
  if (!SmallFacePreFilter(face, tolerance)) return QK_ERROR_none;
  DebugTrace(3, "Unfiltered face %d\n", face);

  double area;
  Vector3 centroid;
  if (FaceAreaAndCentroid(face, area, centroid)) return JudgeDegenerateFace(face, small, size);
  size = area;
  if (area > BallArea(tolerance)) return QK_ERROR_none;
  small = area < kNegligibleArea || (VerticesWithinBall(face, centroid, tolerance) &&
                                     FaceInsideSphere(face, centroid, tolerance));
  return QK_ERROR_none;
}

SmallFaceFinder::SmallFaceFinder(std::vector<Tag> faces, double tolerance, int version)
    : faces_(std::move(faces)), tolerance_(tolerance), version_(version) {
  if (!faces_.empty() && Face::AskBody(faces_.front(), body_)) body_ = kNullTag;
}

SmallFaceFinder::SmallFaceFinder(Tag body, double tolerance, int version)
    : body_(body), tolerance_(tolerance), version_(version) {
  ToQKApi::Body::AskFaces(body, faces_);
}

int SmallFaceFinder::FindSmallFaces(std::vector<Tag>& faces, std::vector<double>& sizes,
                                    std::map<int, int>* input_map) const {
  if (input_map) input_map->clear();
  int code = QK_ERROR_none;
  for (int i = 0; i < Count(faces_); ++i) {
    const Tag face = faces_[i];
    bool small;
    double size;
    code = IsFaceSmall(face, tolerance_, small, size);
    if (!small) continue;
    DebugTrace(3, "Small face %d\n", face);
    if (input_map) (*input_map)[i] = Count(faces);
    faces.push_back(face);
    sizes.push_back(size);
    std::vector<Tag> edges;
    code = Face::AskEdges(face, edges);
    for (Tag edge : edges) TinyFeatureEdgeAttrib(edge).AddSmallFace(face);
    code = TinyFeatureFaceAttrib(face).SetSmall(size);
  }
  return code;
}

}  // namespace qmr
