// What holds a topological entity, and what it holds.
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "qk/attrib.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Topol {

namespace {

using TagInquiry = int (*)(Tag, Tag*);
using ListInquiry = int (*)(Tag, int*, Tag**);

// Bodies have no row here, since AskBody answers for them itself.
constexpr std::pair<QK_CLASS_t, TagInquiry> kBodyInquiries[] = {
    {QK_CLASS_vertex, QK_VERTEX_ask_body}, {QK_CLASS_edge, QK_EDGE_ask_body},
    {QK_CLASS_loop, QK_LOOP_ask_body},     {QK_CLASS_face, QK_FACE_ask_body},
    {QK_CLASS_shell, QK_SHELL_ask_body},   {QK_CLASS_fin, QK_FIN_ask_body},
    {QK_CLASS_region, QK_REGION_ask_body}};

// One row says that a single kernel call lists the parts of class `part` in an entity of class
// `whole`. Pairs that need more than one call, or none, are handled in the switch of
// AddSubEntities.
struct Containment {
  QK_CLASS_t whole;
  QK_CLASS_t part;
  ListInquiry ask;
};

// A body gives its fins as well as its other parts, since the group manager and the tracker
// collect the fins of a body and would otherwise fail whenever fins are asked for.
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

// The kernel gives a ring null tags for its ends. They name no vertex, so they are left out rather
// than handed on as an entity of the edge.
int AddEdgeVertices(Tag edge, std::set<Tag>& vertices) {
  std::set<Tag> ends;
  const int code = Edge::AskVertexSet(edge, ends);
  // Merged rather than assigned, since the caller's set may already hold the vertices of other
  // entities. The merge comes before the code is returned, so whatever was found is kept even on
  // failure.
  vertices.merge(ends);
  return code;
}

// Goes through the loops, since the table has no row for the fins of a face. An error ends the
// walk, with the fins of earlier loops left in the set.
int AddFaceFins(Tag face, std::set<Tag>& fins) {
  std::vector<Tag> loops;
  if (int code = AskList(loops, QK_FACE_ask_loops, face)) return code;
  return ForEachUntilError(loops,
                           [&](Tag loop) { return AppendList(fins, QK_LOOP_ask_fins, loop); });
}

// Adds to `entities` and never clears it, because the shell case calls this once for each face and
// gathers the answers in one set. An edge shared by two faces of the shell therefore appears once.
int AddSubEntities(Tag topol, QK_CLASS_t whole, QK_CLASS_t wanted, std::set<Tag>& entities) {
  // The table is tried first, and only pairs without a row reach the switch. The fins of an edge
  // are answered here, the vertices of an edge below.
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
      // What remains is an entity asked for its own class, which gives the entity itself. A vertex
      // asked for vertices yields itself, and a vertex asked for edges is refused.
      if (wanted != whole) return QK_ERROR_bad_value;
      entities.insert(topol);
      return QK_ERROR_none;
    case QK_CLASS_shell: {
      // Asked of the class, not of the faces, so that a shell without faces answers alike.
      if (wanted != QK_CLASS_vertex && wanted != QK_CLASS_edge && wanted != QK_CLASS_loop &&
          wanted != QK_CLASS_face && wanted != QK_CLASS_fin)
        return QK_ERROR_bad_value;
      std::set<Tag> faces;
      if (int code = AskShellFaceSet(topol, faces)) return code;
      // The class is passed on as face, so it need not be asked again. Vertices, edges and loops
      // then come from the table, fins from AddFaceFins, and a wanted face is simply inserted.
      return ForEachUntilError(
          faces, [&](Tag face) { return AddSubEntities(face, QK_CLASS_face, wanted, entities); });
    }
    case QK_CLASS_body:
      // Only classes without a row get this far, such as the loops of a body or a body asked for
      // bodies.
      return QK_ERROR_bad_value;
    default:
      // Loops, fins and regions end here whatever is wanted, since none of them is treated as a
      // whole.
      return QK_ERROR_wrong_class;
  }
}

}  // namespace

int AskBody(Tag topol, Tag& body) {
  body = kNullTag;
  QK_CLASS_t topol_class;
  if (int code = AskClass(topol, topol_class)) return code;
  for (const auto& [inquiry_class, ask] : kBodyInquiries) {
    if (inquiry_class == topol_class) return ask(topol, &body);
  }
  // A body is its own body. Any class that is neither a body nor in the table is refused, with
  // `body` still null.
  if (topol_class != QK_CLASS_body) return QK_ERROR_wrong_class;
  body = topol;
  return QK_ERROR_none;
}

int IsInCompoundBody(Tag topol, bool& in_compound) {
  // Set first, so that the answer is false when the body can't be found.
  in_compound = false;
  Tag body;
  if (int code = AskBody(topol, body)) return code;
  return Body::IsCompound(body, in_compound);
}

int IsVertexEdgeOrFace(Tag entity, bool& is_one) {
  QK_CLASS_t entity_class;
  const int code = AskClass(entity, entity_class);
  is_one = entity_class == QK_CLASS_vertex || entity_class == QK_CLASS_edge ||
           entity_class == QK_CLASS_face;
  return code;
}

int CollectSubEntities(Tag topol, QK_CLASS_t wanted_class, std::set<Tag>& entities) {
  // Clearing belongs here and not in AddSubEntities, which must keep what earlier faces gave. A
  // failure further on can leave part of the answer in the set.
  entities.clear();
  QK_CLASS_t topol_class;
  if (int code = AskClass(topol, topol_class)) return code;
  return AddSubEntities(topol, topol_class, wanted_class, entities);
}

int AskEntitiesByAttdef(Tag topol, QK_CLASS_t wanted_class, Tag attdef,
                        std::vector<Tag>& entities) {
  return AskList(entities, QK_TOPOL_ask_entities_by_attdef, topol, wanted_class,
                 /*have_attrib=*/true, attdef);
}

int CategoriseGeom(Tag topol, int& own_category, int& category) {
  own_category = category = QK_geom_category_none;
  const QK_TOPOL_categorise_geom_o_t options = QK_TOPOL_categorise_geom_o_default();
  const int code = CallOn(QK_TOPOL_categorise_geom, topol, &options, &category, &own_category,
                          nullptr, nullptr, nullptr);
  // A failure reports both categories as classic, not as none, so callers that ignore the code
  // treat the geometry as classic.
  if (code != QK_ERROR_none) own_category = category = QK_geom_category_classic;
  return code;
}

}  // namespace qmr::ToQKApi::Topol
