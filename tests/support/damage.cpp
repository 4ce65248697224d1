/*
 * Spoils sound bodies in small, chosen ways, so that tests have faults to find. Most of the
 * functions detach a point, curve or surface and attach a changed one, reading what they need from
 * the old geometry first. The random variant picks one such fault from a seed, applies it and
 * returns a text that names the entity hit, while another function loosens a whole body by
 * shifting its surfaces and raising its precisions.
 */
#include "tests/support/damage.h"

#include <cmath>
#include <random>
#include <set>

#include "qdkernel.h"
#include "qk/attachment.h"
#include "qk/euler.h"
#include "qk/topology.h"
#include "qk/unchecked.h"
#include "tests/support/builders.h"

namespace support {
namespace {

// The vertex should have no point at this time: callers strip it first or have just made it by a
// split.
void GivePoint(Tag vertex, const QK_VECTOR_t& position) {
  const Tag point = MakePoint(position);
  EXPECT_OK(QK_VERTEX_attach_points(1, &vertex, &point));
}

}  // namespace

void ShiftVertex(Tag vertex, const QK_VECTOR_t& offset) {
  // Must be read before the stripping, which takes away the point it comes from.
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
  // The ends of the edge needn't lie on the new curve, so the check is turned off to let a
  // misplaced curve be attached.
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

void Loosen(Tag body, double tolerance, unsigned seed) {
  // Faces may share a surface, and the set makes sure it is shifted once.
  std::set<Tag> surfaces;
  for (const Tag face : FacesOf(body)) surfaces.insert(Ask(QK_FACE_ask_surf, face));
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  QK_GEOM_transform_2_o_t options = QK_GEOM_transform_2_o_default();
  options.copy = QK_LOGICAL_false;
  for (Tag surface : surfaces) {
    const double d[3] = {normal(random), normal(random), normal(random)};
    // Scales the random direction to a tenth of the tolerance. With tolerance 1e-3 and d = (3, 4,
    // 0), the scale is 2e-5 and the shift (6e-5, 8e-5, 0), which is 1e-4 long.
    const double scale = tolerance / 10 / std::hypot(d[0], d[1], d[2]);
    QK_TRANSF_sf_t form{
        {{1, 0, 0, d[0] * scale}, {0, 1, 0, d[1] * scale}, {0, 0, 1, d[2] * scale}, {0, 0, 0, 1}}};
    QK_TRANSF_t shift = QK_ENTITY_null;
    EXPECT_OK(QK_TRANSF_create(&form, &shift));
    QK_GEOM_t moved = QK_ENTITY_null;
    EXPECT_OK(QK_GEOM_transform_2(1, &surface, shift, &options, &moved));
  }
  for (const Tag vertex : VerticesOf(body)) ForcePrecision(vertex, tolerance);
  for (const Tag edge : EdgesOf(body)) ForcePrecision(edge, tolerance);
}

Tag CutShortEdge(Tag edge, double length) {
  const QK_VECTOR_t a = PositionOf(VerticesOf(edge)[0]);
  const QK_VECTOR_t b = PositionOf(VerticesOf(edge)[1]);
  // The share of the edge that the length makes up: 0.1 on an edge 10 long gives 0.01. The new
  // vertex is placed on the chord, so the edge must be straight, with two distinct ends.
  const double part = length / std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
  Tag vertex = 0;
  Tag piece = 0;
  EXPECT_OK(QK_EDGE_euler_split(edge, QK_LOGICAL_false, &vertex, &piece));
  GivePoint(vertex,
            {std::lerp(a.x, b.x, part), std::lerp(a.y, b.y, part), std::lerp(a.z, b.z, part)});
  SwapCurve(piece, MakeLine(a, b));
  return piece;
}

std::string DamageAtRandom(Tag body, unsigned seed, double tolerance) {
  std::mt19937 random(seed);
  const auto pick = [&](const Tags& tags) {
    // Both bounds are inclusive, so the list must not be empty. The cases that draw from vertex,
    // edge or fin lists test this first.
    return tags[std::uniform_int_distribution<size_t>(0, tags.size() - 1)(random)];
  };
  const double small = tolerance / 2;
  Tags exact_edges, straight_edges, tolerant_fins;
  for (const Tag edge : EdgesOf(body)) {
    const Tag curve = Ask(QK_EDGE_ask_curve, edge);
    // An edge without a curve of its own is taken as tolerant, and its fins that carry curves are
    // collected instead.
    if (!curve) {
      for (const Tag fin : FinsOf(edge))
        if (Ask(QK_FIN_ask_curve, fin)) tolerant_fins.push_back(fin);
      continue;
    }
    exact_edges.push_back(edge);
    if (ClassOf(curve) == QK_CLASS_line) straight_edges.push_back(edge);
  }
  enum Kind {
    kMoveVertex,
    kShiftCurve,
    kReverseCurve,
    kDetachCurve,
    kDetachFin,
    kFlipFace,
    kInsideOut,
    kKinds
  };
  // Starts at a random kind and moves on, wrapping round, until one applies. A body without
  // tolerant fins that starts at the fin case goes on to flip a face. Turning the body inside out
  // needs no candidates, so the loop ends there at the latest.
  for (int kind = std::uniform_int_distribution<int>(0, kKinds - 1)(random);;
       kind = (kind + 1) % kKinds) {
    switch (kind) {
      case kMoveVertex: {
        const Tags vertices = VerticesOf(body);
        if (vertices.empty()) break;
        const Tag vertex = pick(vertices);
        // The offset is 1.5 times the small step, so the vertex moves by three quarters of the
        // tolerance.
        ShiftVertex(vertex, {small, -small, small / 2});
        return "vertex " + std::to_string(vertex) + " moved";
      }
      case kShiftCurve: {
        if (straight_edges.empty()) break;
        const Tag edge = pick(straight_edges);
        Tag curve = 0;
        QK_LOGICAL_t sense = QK_LOGICAL_true;
        QK_LINE_sf_t line;
        EXPECT_OK(QK_EDGE_ask_oriented_curve(edge, &curve, &sense));
        EXPECT_OK(QK_LINE_ask(curve, &line));
        line.location.x += small;
        Tag shifted = 0;
        EXPECT_OK(QK_LINE_create(&line, &shifted));
        // The edge's own sense is passed on, so that the position of the curve changes but not its
        // direction.
        SwapCurve(edge, shifted, sense);
        return "curve of edge " + std::to_string(edge) + " shifted";
      }
      case kReverseCurve:
      case kDetachCurve: {
        if (exact_edges.empty()) break;
        const Tag edge = pick(exact_edges);
        kind == kReverseCurve ? FlipCurveSense(edge) : StripGeometry(edge);
        return "curve of edge " + std::to_string(edge) +
               (kind == kReverseCurve ? " reversed" : " taken off");
      }
      case kDetachFin: {
        if (tolerant_fins.empty()) break;
        const Tag fin = pick(tolerant_fins);
        StripGeometry(fin);
        return "curve of fin " + std::to_string(fin) + " taken off";
      }
      case kFlipFace: {
        const Tag face = pick(FacesOf(body));
        FlipFaceSense(face);
        return "sense of face " + std::to_string(face) + " flipped";
      }
      default:
        EXPECT_OK(QK_BODY_reverse_orientation(body));
        return "body turned inside out";
    }
  }
}

}  // namespace support
