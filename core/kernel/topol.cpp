/*
 * Finds what a topological entity belongs to and contains, takes its geometry off, and measures
 * distances from a position to it. The inquiries into bodies and parts ask for the entity's class
 * first and then choose the kernel call for it, from constant tables where one call suffices and
 * in code where several must be combined. Detaching goes by class too when the geometry is to be
 * deleted, since the tag must be read beforehand. The distance functions differ in their options
 * and share the same kernel call. No state is kept between calls.
 */
#include "core/kernel/topol.h"

#include <algorithm>

#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "qk/attachment.h"
#include "qk/measures.h"
#include "qk/topology.h"
#include "qk/topol_range.h"

namespace qmr::ToQKApi::Topol {

namespace {

using TagInquiry = int (*)(Tag, Tag*);
using ListInquiry = int (*)(Tag, int*, Tag**);

// A body has no row, since AskBody answers for it without the kernel.
constexpr std::pair<QK_CLASS_t, TagInquiry> kBodyInquiries[] = {
    {QK_CLASS_vertex, QK_VERTEX_ask_body}, {QK_CLASS_edge, QK_EDGE_ask_body},
    {QK_CLASS_loop, QK_LOOP_ask_body},     {QK_CLASS_face, QK_FACE_ask_body},
    {QK_CLASS_shell, QK_SHELL_ask_body},   {QK_CLASS_fin, QK_FIN_ask_body},
    {QK_CLASS_region, QK_REGION_ask_body}};

// A row stands for a pair that one kernel call lists directly. Pairs without a row are put
// together in AddSubEntities.
struct Containment {
  QK_CLASS_t whole;
  QK_CLASS_t part;
  ListInquiry ask;
};

constexpr Containment kContainments[] = {{QK_CLASS_edge, QK_CLASS_fin, QK_EDGE_ask_fins},
                                         {QK_CLASS_face, QK_CLASS_vertex, QK_FACE_ask_vertices},
                                         {QK_CLASS_face, QK_CLASS_edge, QK_FACE_ask_edges},
                                         {QK_CLASS_face, QK_CLASS_loop, QK_FACE_ask_loops},
                                         {QK_CLASS_body, QK_CLASS_vertex, QK_BODY_ask_vertices},
                                         {QK_CLASS_body, QK_CLASS_edge, QK_BODY_ask_edges},
                                         {QK_CLASS_body, QK_CLASS_fin, QK_BODY_ask_fins},
                                         {QK_CLASS_body, QK_CLASS_face, QK_BODY_ask_faces},
                                         {QK_CLASS_body, QK_CLASS_shell, QK_BODY_ask_shells},
                                         {QK_CLASS_body, QK_CLASS_region, QK_BODY_ask_regions}};

int AddEdgeVertices(Tag edge, std::set<Tag>& vertices) {
  Tag ends[2] = {};
  const int code = QK_EDGE_ask_vertices(edge, ends);
  // An edge without vertices leaves the tags null and adds nothing. A closed edge that has the
  // same vertex at both ends adds it once, as the set drops the repeat.
  if (ends[0] != kNullTag) vertices.insert(std::begin(ends), std::end(ends));
  return code;
}

// Goes by way of the loops. The first loop that fails ends it, and the fins added by then stay in
// the set.
int AddFaceFins(Tag face, std::set<Tag>& fins) {
  std::vector<Tag> loops;
  if (int code = AskList(loops, QK_FACE_ask_loops, face)) return code;
  return ForEachUntilError(loops,
                           [&](Tag loop) { return AppendList(fins, QK_LOOP_ask_fins, loop); });
}

// The table is searched first, so the switch sees only pairs that have no row there. Entities are
// added to the set, never cleared, which lets the shell case gather from face after face.
int AddSubEntities(Tag topol, QK_CLASS_t whole, QK_CLASS_t wanted, std::set<Tag>& entities) {
  for (const Containment& row : kContainments) {
    if (row.whole == whole && row.part == wanted) return AppendList(entities, row.ask, topol);
  }
  switch (whole) {
    case QK_CLASS_vertex:
    case QK_CLASS_edge:
    case QK_CLASS_face:
      if (whole == QK_CLASS_edge && wanted == QK_CLASS_vertex)
        return AddEdgeVertices(topol, entities);
      if (whole == QK_CLASS_face && wanted == QK_CLASS_fin) return AddFaceFins(topol, entities);
      // A vertex, edge or face counts as its own part; another class that reaches this line is not
      // found there.
      if (wanted != whole) return QK_ERROR_bad_value;
      entities.insert(topol);
      return QK_ERROR_none;
    // A shell is answered through its faces, each treated as the whole. Two faces sharing an edge
    // both report it, and the set keeps one.
    case QK_CLASS_shell: {
      std::set<Tag> faces;
      if (int code = AskShellFaceSet(topol, faces)) return code;
      return ForEachUntilError(
          faces, [&](Tag face) { return AddSubEntities(face, QK_CLASS_face, wanted, entities); });
    }
    // The pairs a body can answer have rows above, so one that gets here, such as body and loop,
    // is refused.
    case QK_CLASS_body:
      return QK_ERROR_bad_value;
    default:
      return QK_ERROR_wrong_class;
  }
}

// Codes from the geometry calls are dropped: an entity without geometry leaves `geom` as the
// caller preset it and does not stop the detaching. Only a failed class inquiry or a class without
// geometry of its own is an error.
int AskGeomToDelete(Tag topol, Tag& geom) {
  QK_CLASS_t topol_class;
  if (int code = AskClass(topol, topol_class)) return code;
  switch (topol_class) {
    case QK_CLASS_vertex:
      AskValue(geom, QK_VERTEX_ask_point, topol);
      break;
    case QK_CLASS_edge:
      Edge::AskCurveOrFinCurve(topol, geom);
      break;
    case QK_CLASS_face:
      Face::AskSurf(topol, geom);
      break;
    case QK_CLASS_fin:
      Fin::AskCurve(topol, geom);
      break;
    default:
      return kFailed;
  }
  return QK_ERROR_none;
}

}  // namespace

int AskBody(Tag topol, Tag& body) {
  body = kNullTag;
  QK_CLASS_t topol_class;
  if (int code = AskClass(topol, topol_class)) return code;
  for (const auto& [inquiry_class, ask] : kBodyInquiries) {
    if (inquiry_class == topol_class) return ask(topol, &body);
  }
  if (topol_class != QK_CLASS_body) return QK_ERROR_wrong_class;
  body = topol;
  return QK_ERROR_none;
}

int CollectSubEntities(Tag topol, QK_CLASS_t wanted_class, std::set<Tag>& entities) {
  entities.clear();
  QK_CLASS_t topol_class;
  if (int code = AskClass(topol, topol_class)) return code;
  return AddSubEntities(topol, topol_class, wanted_class, entities);
}

// The order matters. The geometry's tag is read while the entity still leads to it, and deletion
// waits until the entity has let go. If detaching fails, the geometry is not deleted; if deletion
// was not asked for, `geom` stays null.
int DetachGeom(Tag topol, bool delete_geometry) {
  Tag geom = kNullTag;
  if (delete_geometry) {
    if (int code = AskGeomToDelete(topol, geom)) return code;
  }
  if (int code = CallOn(QK_TOPOL_detach_geom, topol)) return code;
  DeleteEntity(geom);
  return QK_ERROR_none;
}

int CategoriseGeom(Tag topol, int& own_category, int& category) {
  own_category = category = QK_geom_category_none;
  const QK_TOPOL_categorise_geom_o_t options = QK_TOPOL_categorise_geom_o_default();
  // The kernel takes the overall category before the entity's own, the reverse of this function's
  // parameters.
  const int code = CallOn(QK_TOPOL_categorise_geom, topol, &options, &category, &own_category,
                          nullptr, nullptr, nullptr);
  if (code != QK_ERROR_none) own_category = category = QK_geom_category_classic;
  return code;
}

int RangeVector(Tag topol, const Vector3& position, QKRangeResult* result) {
  const QK_TOPOL_range_vector_o_t options = QK_TOPOL_range_vector_o_default();
  return AskRange(*result, QK_TOPOL_range_vector, topol, position, &options);
}

int RangeVectorWithin(Tag topol, const Vector3& position, double bound, QKRangeResult* result) {
  QK_TOPOL_range_vector_o_t options = QK_TOPOL_range_vector_o_default();
  // The bound goes in as the upper limit of the search, the one difference from RangeVector.
  SetUpperLimit(options.limits, bound);
  return AskRange(*result, QK_TOPOL_range_vector, topol, position, &options);
}

int RangeVectorDistance(Tag topol, const Vector3& position, double& distance) {
  QKRangeResult range;
  const int code = RangeVector(topol, position, &range);
  // Copied whatever the code, so the distance counts only when the code is QK_ERROR_none.
  distance = range.distance;
  return code;
}

}  // namespace qmr::ToQKApi::Topol
