#include "tests/support/damage.h"

#include "qk/attachment.h"
#include "qk/euler.h"
#include "qk/topology.h"
#include "qk/unchecked.h"
#include "tests/support/builders.h"

namespace support {
namespace {

void GivePoint(Tag vertex, const QK_VECTOR_t& position) {
  const Tag point = MakePoint(position);
  EXPECT_OK(QK_VERTEX_attach_points(1, &vertex, &point));
}

}  // namespace

void ShiftVertex(Tag vertex, const QK_VECTOR_t& offset) {
  const QK_VECTOR_t p = PositionOf(vertex);
  StripGeometry(vertex);
  GivePoint(vertex, {p.x + offset.x, p.y + offset.y, p.z + offset.z});
}

void SwapSurface(Tag face, Tag surface, bool sense) {
  const QK_LOGICAL_t flag = sense;
  StripGeometry(face);
  EXPECT_OK(QK_FACE_attach_surfs(1, &face, &surface, &flag));
}

void SwapCurve(Tag edge, Tag curve, bool sense) {
  const QK_LOGICAL_t flag = sense;
  QK_EDGE_attach_curves_o_t options = QK_EDGE_attach_curves_o_default();
  options.have_senses = QK_LOGICAL_true;
  options.senses = &flag;
  options.vertices_check = QK_EDGE_attach_vertices_check_no;
  StripGeometry(edge);
  EXPECT_OK(QK_EDGE_attach_curves_2(1, &edge, &curve, &options, nullptr));
}

void FlipFaceSense(Tag face) {
  Tag surface = 0;
  QK_LOGICAL_t sense = 0;
  EXPECT_OK(QK_FACE_ask_oriented_surf(face, &surface, &sense));
  SwapSurface(face, surface, !sense);
}

void FlipCurveSense(Tag edge) {
  Tag curve = 0;
  QK_LOGICAL_t sense = 0;
  EXPECT_OK(QK_EDGE_ask_oriented_curve(edge, &curve, &sense));
  SwapCurve(edge, curve, !sense);
}

void StripGeometry(Tag topol) { EXPECT_OK(QK_TOPOL_detach_geom(topol)); }

void ForcePrecision(Tag edge_or_vertex, double precision) {
  EXPECT_OK(QK_TOPOL_force_precision(edge_or_vertex, precision));
}

Tag CutShortEdge(Tag edge, double length) {
  const QK_VECTOR_t a = PositionOf(VerticesOf(edge)[0]);
  const QK_VECTOR_t b = PositionOf(VerticesOf(edge)[1]);
  const double part = length / std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
  Tag vertex = 0;
  Tag piece = 0;
  EXPECT_OK(QK_EDGE_euler_split(edge, QK_LOGICAL_false, &vertex, &piece));
  GivePoint(vertex,
            {std::lerp(a.x, b.x, part), std::lerp(a.y, b.y, part), std::lerp(a.z, b.z, part)});
  SwapCurve(piece, MakeLine(a, b));
  return piece;
}

}  // namespace support
