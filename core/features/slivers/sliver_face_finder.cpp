/*
 * Tests a list of faces for slivers, marks those it finds, and removes slivers one at a time.
 * Removal does not depend on a search: RemoveSliverFace takes a face, settles the width to work
 * with, and runs RemoveSliver as a protected step. The same touched_edges_ goes to each removal
 * and is not cleared between calls, and RemoveSliverFaces repairs the edges in it that are still
 * alive once its loop is done.
 */
#include "core/features/slivers/sliver_face_finder.h"

#include <algorithm>

#include "core/algo/query/edge_queries.h"
#include "core/features/protected_removal.h"
#include "core/features/slivers/sliver_removal.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/topol.h"
#include "core/math/box.h"
#include "core/math/model/entities.h"
#include "core/qd/qd_face.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A tolerance this small asks for the face's own width.
constexpr double kMeasureWidth = 1e-8 + 1e-15;
// The sliver test of a face of unknown width runs this far beyond its middle extent.
constexpr double kWidthSlack = 1.2;

// The second largest of three extents.
double MiddleExtent(double x, double y, double z) {
  // The largest of the pairwise minima is the middle value: for 5, 1 and 3 the minima are 1, 1 and
  // 3, which gives 3.
  return std::max({std::min(x, y), std::min(y, z), std::min(x, z)});
}

std::optional<double> FaceBoxMiddleExtent(Tag face) {
  Box3 box;
  // If the face's own box cannot be found, the boxes of its edges are united instead. Edges
  // without a box are skipped, and there is no answer when none has one.
  if (Topol::FindBox(face, box) != 0) {
    std::vector<Tag> edges;
    if (Face::AskEdges(face, edges) != 0) return std::nullopt;
    bool found = false;
    for (Tag edge : edges) {
      Box3 edge_box;
      if (Topol::FindBox(edge, edge_box) != 0) continue;
      box = found ? BoxUnion(box, edge_box) : edge_box;
      found = true;
    }
    if (!found) return std::nullopt;
  }
  const Vector3 size = box.max - box.min;
  return MiddleExtent(size.x, size.y, size.z);
}

std::optional<double> AlignedBoxMiddleExtent(Tag face, int version) {
  QK_NABOX_t box{};
  if (Topol::FindNonAlignedBox(face, box, VersionAtLeast(version, Release(31, 1))) != 0)
    return std::nullopt;
  return MiddleExtent(box.box.max_x - box.box.min_x, box.box.max_y - box.box.min_y,
                      box.box.max_z - box.box.min_z);
}

}  // namespace

SliverFaceFinder::SliverFaceFinder(std::vector<Tag> faces, double tolerance, int version)
    : faces_(std::move(faces)), tolerance_(tolerance), version_(version) {}

SliverFaceFinder::SliverFaceFinder(Tag body, double tolerance, int version)
    : tolerance_(tolerance), version_(version) {
  if (Body::AskFaces(body, faces_) != 0) faces_.clear();
}

int SliverFaceFinder::FindSliverFaces(std::vector<Tag>& faces, std::vector<double>& widths) const {
  int code = 0;
  for (Tag face : faces_) {
    TinyFeatureFaceAttrib attrib(face);
    if (attrib.IsSmall() || !QD_Face(face).IsSliverAt(tolerance_)) continue;
    DebugTrace(0, "Sliver face %d\n", face);
    std::vector<Tag> edges;
    code = Face::AskEdges(face, edges);
    for (Tag edge : edges) {
      code = TinyFeatureEdgeAttrib(edge).AddSliverFace(face);
      std::vector<Tag> edge_faces;
      Tag other = kNullTag;
      // Only an edge between exactly two faces has a single neighbour to mark; others are passed
      // over.
      if (Edge::AskFaces(edge, edge_faces) == 0 && edge_faces.size() == 2 &&
          OtherFaceOfEdge(face, edge, other) == 0)
        code = TinyFeatureFaceAttrib(other).AddSliverFaceNeighbour(face);
    }
    code = attrib.SetSliver(0);
    faces.push_back(face);
    widths.push_back(0);
  }
  return code;
}

int SliverFaceFinder::RemoveSliverFace(Tag face, double tolerance) {
  int loops = 0;
  Face::CountLoops(face, loops);
  // SliverFaceRecord::BuildChains accepts a single loop only, so other faces are declined here,
  // before the model is touched.
  if (loops != 1) {
    DebugTrace(0, "%d looped sliver, skipping removal\n", loops);
    return kLeftAlone;
  }
  double width = tolerance_;
  if (VersionAtLeast(version_, Release(16, 0))) {
    width = tolerance;
    // Here the width is measured, not given: with a middle extent of 0.5 the sliver test runs at
    // 0.6 and fills in width. The axis-aligned box used before 16.1 can be far larger than a
    // sliver that lies at a slant.
    if (tolerance < kMeasureWidth) {
      const std::optional extent = VersionAtLeast(version_, Release(16, 1))
                                       ? AlignedBoxMiddleExtent(face, version_)
                                       : FaceBoxMiddleExtent(face);
      if (!extent || !QD_Face(face).IsSliver(kWidthSlack * *extent, width)) return kNotASliver;
    }
  }
  SliverFaceRecord record(face, width, version_, {});
  return ProtectedRemoval([&] { return RemoveSliver(record, touched_edges_); });
}

int SliverFaceFinder::RemoveSliverFaces(std::span<const Tag> faces,
                                        std::span<const double> tolerances,
                                        std::vector<bool>& removed) {
  int result = 0;
  for (size_t i = 0; i < faces.size(); ++i) {
    // Where tolerances is the shorter list the finder's own value steps in: with three faces and
    // one entry, the second and third use tolerance_.
    result = RemoveSliverFace(faces[i], i < tolerances.size() ? tolerances[i] : tolerance_);
    removed.push_back(result == 0);
  }
  for (Tag edge : touched_edges_) {
    // A later removal may have deleted an edge that an earlier one recorded, so each tag is tested
    // before use.
    if (IsEntityAlive(edge)) RepairTouchedEdge(version_, edge, tolerance_);
  }
  return result;
}

}  // namespace qmr
