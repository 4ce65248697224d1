/*
 * Walks once through a body's shells, faces, edges and vertices, compares links with those that
 * lead back, and gathers the complaints in one string, which stays empty for a well-linked body.
 * The order of the passes matters: shells fill the sets that faces and edges look up, and faces
 * record the fins that edges expect to find. A mismatch does not stop the walk, so one run can
 * report several.
 */
#include "tests/support/linkage.h"

#include <set>

#include "qk/attachment.h"
#include "qk/topology.h"
#include "tests/support/inquiries.h"

namespace support {
namespace {

bool Holds(const Tags& tags, Tag tag) { return std::ranges::count(tags, tag) > 0; }

class LinkageCheck {
 public:
  explicit LinkageCheck(Tag body) : body_(body) {
    for (const Tag shell : ShellsOf(body)) CheckShell(shell);
    for (const Tag face : FacesOf(body)) CheckFace(face);
    for (const Tag edge : EdgesOf(body)) CheckEdge(edge);
    for (const Tag vertex : VerticesOf(body)) CheckVertex(vertex);
    // A vertex with neither edge nor face needs a shell with neither wires nor faces to hold it. A
    // body of one lone vertex therefore counts one of each.
    Expect(lone_vertices_ == bare_shells_, body, "has lone vertices and shells that do not match");
  }

  const std::string& complaints() const { return complaints_; }

 private:
  void Expect(bool condition, Tag entity, const char* complaint) {
    if (!condition) complaints_ += std::to_string(entity) + " " + complaint + "; ";
  }

  void CheckGeometry(QK_ERROR_code_t (*ask_part)(Tag, Tag*), Tag geom) {
    // Missing geometry is accepted, and testing for it first keeps a null tag from being passed to
    // the kernel.
    Expect(!geom || Ask(ask_part, geom) == body_, geom, "is not the body's geometry");
  }

  void CheckShell(Tag shell) {
    const Tags wires = Ask(QK_SHELL_ask_wireframe_edges, shell);
    wire_edges_.insert(wires.begin(), wires.end());
    shells_.insert(shell);
    if (wires.empty() && FacesOf(shell).empty()) ++bare_shells_;
  }

  void CheckFace(Tag face) {
    std::array<Tag, 2> shells{};
    QK_FACE_ask_shells(face, shells.data());
    Expect(shells_.contains(shells[0]) && shells_.contains(shells[1]), face, "lacks a shell");
    CheckGeometry(QK_SURF_ask_part, Ask(QK_FACE_ask_surf, face));
    for (const Tag loop : LoopsOf(face)) {
      const Tags fins = FinsOf(loop);
      // A loop may lack fins only when it is a single vertex, as at the apex of a cone.
      Expect(!fins.empty() || VerticesOf(loop).size() == 1, loop, "is an empty loop");
      for (const Tag fin : fins) CheckFin(fin, loop);
    }
  }

  void CheckFin(Tag fin, Tag loop) {
    const Tag next = Ask(QK_FIN_ask_next_in_loop, fin);
    const Tag end = VerticesOf(fin)[1];
    // The insertion records the fin for CheckEdge and also detects one already met, because a set
    // refuses duplicates.
    Expect(fins_.insert(fin).second && Ask(QK_FIN_ask_loop, fin) == loop, fin, "is in two loops");
    Expect(Ask(QK_FIN_ask_previous_in_loop, next) == fin, fin, "is not before its successor");
    // A fin without an end vertex lies on a ring edge and must be its own successor. Otherwise the
    // next fin has to start where this one ends.
    Expect(end ? VerticesOf(next)[0] == end : next == fin, fin, "does not meet its successor");
    Expect(Ask(QK_FIN_ask_body, fin) == body_, fin, "has an edge of another body");
    CheckGeometry(QK_CURVE_ask_part, Ask(QK_FIN_ask_curve, fin));
  }

  void CheckEdge(Tag edge) {
    const Tags fins = FinsOf(edge);
    Expect(fins.empty() == wire_edges_.contains(edge), edge, "is wrongly listed as a wire");
    for (const Tag fin : fins) Expect(fins_.contains(fin), fin, "is in no loop");
    const Tags ends = VerticesOf(edge);
    // Both ends or neither: 0 and 0 is a ring, 5 and 5 a closed edge with one vertex, while 5 and
    // 0 draws the complaint.
    Expect(!ends[0] == !ends[1], edge, "has one end only");
    for (const Tag vertex : ends) {
      if (!vertex) continue;
      Expect(Ask(QK_VERTEX_ask_body, vertex) == body_, vertex, "is of another body");
      Expect(Holds(EdgesOf(vertex), edge), vertex, "does not know its edge");
    }
    CheckGeometry(QK_CURVE_ask_part, Ask(QK_EDGE_ask_curve, edge));
  }

  void CheckVertex(Tag vertex) {
    if (EdgesOf(vertex).empty() && FacesOf(vertex).empty()) ++lone_vertices_;
    CheckGeometry(QK_POINT_ask_part, Ask(QK_VERTEX_ask_point, vertex));
  }

  Tag body_;
  std::set<Tag> shells_, fins_, wire_edges_;
  int bare_shells_ = 0, lone_vertices_ = 0;
  std::string complaints_;
};

}  // namespace

testing::AssertionResult IsLinked(QK_BODY_t body) {
  const LinkageCheck check(body);
  return testing::AssertionResult(check.complaints().empty()) << check.complaints();
}

}  // namespace support
