// Points and curves become vertices and edges of a face.
#include "qk/imprint.h"

#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/neighbours.h"
#include "core/kernel/general.h"

namespace qmr::ToQKApi::Face {
namespace {

// What the tracking of an imprint says of the face's surroundings.
struct ImprintProducts {
  std::set<Tag> edges, faces;
};

// `neighbours` are the faces that bordered `face` before. Returns nothing for a failure, which has
// no code when it is an edge that bounds no face.
std::optional<ImprintProducts> ReadProducts(const QK_TOPOL_track_r_t& tracking, Tag face,
                                            const std::set<Tag>& neighbours, int& code) {
  ImprintProducts products;
  for (const auto& record : ArrayOf(tracking.n_track_records, tracking.track_records)) {
    const std::span record_products = ArrayOf(record.n_product_topols, record.product_topols);
    std::vector<QK_CLASS_t> classes;
    code = AskClasses(record_products, classes);
    if (code != QK_ERROR_none || classes.size() != record_products.size()) return std::nullopt;
    for (size_t i = 0; i < record_products.size(); ++i) {
      const Tag product = record_products[i];
      const QK_CLASS_t product_class = classes[i];
      if (product_class == QK_CLASS_face) products.faces.insert(product);
      if (product_class != QK_CLASS_edge) continue;
      products.edges.insert(product);
      std::vector<Tag> beside;
      code = Edge::AskFaces(product, beside);
      if (beside.empty()) return std::nullopt;
      if (neighbours.empty()) {
        // A face with no neighbours: whatever the new edge bounds is new, but the face itself.
        // It stays out even where the tracking named it as a product before this edge.
        products.faces.insert(beside.begin(), beside.end());
        products.faces.erase(face);
        continue;
      }
      for (Tag other : beside) {
        if (other != face && !neighbours.contains(other)) products.faces.insert(other);
      }
    }
  }
  return products;
}

}  // namespace

int ImprintPoint(Tag face, Tag point) {
  Tag new_vertex;
  return ImprintPointRaw(face, point, new_vertex);
}

int ImprintPointRaw(Tag face, Tag point, Tag& new_vertex) {
  return AskValue(new_vertex, QK_FACE_imprint_point, face, point);
}

int ImprintCurve(Tag face, Tag curve, const Interval& interval) {
  int n_edges = 0, n_faces = 0;
  return CallOn(QK_FACE_imprint_curve, face, curve, interval, &n_edges, nullptr, &n_faces, nullptr);
}

int ImprintCurveWithResults(Tag face, Tag curve, const Interval& interval,
                            std::vector<Tag>& new_edges, std::vector<Tag>& new_faces) {
  KernelArray<Tag> edges;
  const int code = AskList(new_faces, QK_FACE_imprint_curve, face, curve, interval,
                           edges.count_out(), edges.out());
  new_edges.assign(edges.begin(), edges.end());
  return code;
}

int ImprintCurvesByNormal(Tag face, std::span<const Tag> curves, double tolerance,
                          std::vector<Tag>& new_edges, std::vector<Tag>& faces) {
  std::vector<Interval> intervals;
  if (int code = AppendEach(intervals, curves, Curve::AskInterval)) return code;
  std::set<Tag> neighbours;
  if (int code = AskEdgeNeighbourFaceSet(face, neighbours)) return code;

  ScopedTrackResult tracking;
  if (!curves.empty()) {
    const auto options = QK_FACE_imprint_cus_normal_o_default();
    if (int code =
            QK_FACE_imprint_cus_normal(1, &face, Count(curves), curves.data(),
                                       AsKernel(intervals.data()), tolerance, &options, &tracking))
      return code;
  }
  int code = QK_ERROR_none;
  if (const auto products = ReadProducts(tracking, face, neighbours, code)) {
    new_edges.assign(products->edges.begin(), products->edges.end());
    faces.assign(products->faces.begin(), products->faces.end());
  }
  return code;
}

}  // namespace qmr::ToQKApi::Face
