// One new curve along a chain of edges.
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "qk/refit.h"

namespace qmr::ToQKApi::Edge {

namespace {

int AskFinPolyline(Tag edge, Tag& pline) {
  std::vector<Tag> fins;
  int code = AskFins(edge, fins);
  for (Tag fin : fins) {
    QK_CLASS_t curve_class = QK_CLASS_null;
    code = Fin::AskCurve(fin, pline);
    if (pline != kNullTag) code = AskClass(pline, curve_class);
    if (curve_class == QK_CLASS_pline) return QK_ERROR_none;
  }
  pline = kNullTag;
  return code;
}

// The edge's own where all its faces are meshes, that of a fin where only some are.
int AskPolyline(Tag edge, Tag& pline) {
  switch (CategoriseGeom(edge)) {
    case kCategoryFacet:
      return AskCurve(edge, pline);
    case kCategoryMixed:
      return AskFinPolyline(edge, pline);
    default:
      return QMR_ERROR_unsuitable_entity;
  }
}

// Adds the piece at the end of the chain that it meets, turned round if need be. False when it
// meets neither.
bool ExtendChain(std::vector<Vector3>& chain, std::vector<Vector3> piece, bool& turned) {
  turned = false;
  if (chain.empty()) {
    chain = std::move(piece);
    return true;
  }
  const auto meets = [&](const Vector3& end) {
    return PointsCoincide(end, piece.front()) || PointsCoincide(end, piece.back());
  };
  const bool at_back = meets(chain.back());
  if (!at_back && !meets(chain.front())) return false;
  turned = at_back ? !PointsCoincide(chain.back(), piece.front())
                   : !PointsCoincide(chain.front(), piece.back());
  if (turned) std::ranges::reverse(piece);
  if (at_back) {
    chain.insert(chain.end(), piece.begin() + 1, piece.end());
  } else {
    chain.insert(chain.begin(), piece.begin(), piece.end() - 1);
  }
  return true;
}

}  // namespace

int MakeCurveAlongEdges(std::span<const Tag> edges, double tolerance, Tag reference_edge,
                        Tag& curve) {
  curve = kNullTag;
  QK_EDGE_make_curve_o_t options = QK_EDGE_make_curve_o_default();
  options.direction = QK_EDGE_make_curve_as_fin;
  options.edge = reference_edge;
  bool fin_is_positive;
  if (int code = AskPositiveFin(reference_edge, options.fin, fin_is_positive)) return code;

  KernelResult<QK_ENTITY_track_r_t, QK_ENTITY_track_r_f> tracking;
  if (int code = QK_EDGE_make_curve(Count(edges), edges.data(), tolerance, &options, &tracking))
    return code;
  std::vector<Tag> made;
  for (const auto& record : ArrayOf(tracking.n_track_records, tracking.track_records))
    made.insert(made.end(), record.product_topols, record.product_topols + record.n_product_topols);

  int code = QMR_ERROR_unsuitable_entity;
  if (tracking.n_track_records == 1 && made.size() == 1) {
    // A reference edge without fins gives the kernel no fin to follow, so the curve already runs
    // with the edge and is not turned.
    if (fin_is_positive || options.fin == kNullTag) {
      curve = made[0];
      return QK_ERROR_none;
    }
    code = Curve::MakeReversed(made[0], curve);
  }
  Geom::DeleteAll(made);
  return code;
}

int JoinPolylineEdges(std::span<const Tag> edges, double /*unused_tolerance*/, Tag reference_edge,
                      Tag& pline) {
  std::vector<Tag> plines;
  if (int code = AppendEach(plines, edges, AskPolyline)) return code;
  if (std::ranges::count(plines, kNullTag) > 0) return QK_ERROR_none;

  std::vector<Vector3> chain;
  bool reference_turned = false;
  for (size_t i = 0; i < edges.size(); ++i) {
    std::vector<Vector3> piece;
    bool turned;
    if (int code = AskPline(plines[i], piece)) return code;
    if (!ExtendChain(chain, std::move(piece), turned)) return QMR_ERROR_unsuitable_entity;
    if (edges[i] == reference_edge) reference_turned = turned;
  }
  if (reference_turned) std::ranges::reverse(chain);
  return CreatePolyline(chain, pline);
}

}  // namespace qmr::ToQKApi::Edge
