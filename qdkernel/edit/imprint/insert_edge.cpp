#include "qdkernel/edit/imprint/insert_edge.h"

#include "qdkernel/query/compass.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/store/attribute.h"
#include "qk/errors.h"

namespace qk {
namespace {

std::vector<Fin> CycleFrom(Fin first) {
  std::vector<Fin> fins{first};
  while (fins.back().next() != first) fins.push_back(fins.back().next());
  return fins;
}

// The fin that arrives at the corner of the face into which `end` leads; null at an isolated
// vertex.
Fin CornerFor(Face face, EdgeEnd end) {
  std::vector<Fin> arriving = face.fins();
  std::erase_if(arriving, [&](Fin fin) {
    return fin.end() != end.vertex() || EdgeEnd{fin.edge(), fin.positive()} == end;
  });
  if (arriving.size() < 2) return arriving.empty() ? Fin() : arriving.front();

  std::vector<Edge> edges{end.edge};
  for (const Fin fin : arriving) edges.push_back(fin.next().edge());
  const Compass compass(face, end.vertex(), edges);
  const double heading = compass.AngleOf(end);
  // A corner opens counter-clockwise from the fin that leaves it.
  return std::ranges::min(arriving, {}, [&](Fin fin) {
    const Fin leaving = fin.next();
    return kFullTurn.Wrap(heading - compass.AngleOf({leaving.edge(), !leaving.positive()}));
  });
}

Loop IsolatedLoopOf(Face face, Vertex vertex) {
  for (const Loop loop : vertex.isolated_loops()) {
    if (loop.face() == face) return loop;
  }
  Refuse(QK_ERROR_internal, vertex.tag());
}

// Hangs the edge from its start, as a spur. Returns its loop.
Loop HangSpur(Face face, Fin forth, Fin back) {
  const Fin corner = CornerFor(face, {forth.edge(), false});
  const Loop loop = corner ? corner.loop() : IsolatedLoopOf(face, forth.start());
  std::vector<Fin> fins = corner ? CycleFrom(corner.next()) : std::vector<Fin>();
  fins.insert(fins.end(), {forth, back});
  loop.set_isolated_vertex(Vertex());
  loop.SetFins(fins);
  return loop;
}

void Absorb(Loop survivor, Loop doomed) {
  InheritOnMerge(survivor, doomed);
  store.Destroy(doomed.tag());
}

bool EnclosesItsFace(const UvLoop& loop) { return !loop.winds() && loop.area >= 0; }

Vec2 PlaceOn(const FaceDomain& domain, const UvLoop& loop) {
  const auto arc = std::ranges::find(loop.arcs, UvArc::Kind::kFin, &UvArc::kind);
  if (arc != loop.arcs.end()) return arc->At(domain.chart(), arc->interval().mid()).uv;
  Require(!loop.loop.vertices().empty(), QK_ERROR_missing_geometry, loop.loop.tag());
  return Nearest(domain.surface(), loop.loop.vertices().front().position()).uv;
}

// The loops of the piece that `outline` bounds, `opposite` being across the new edge from it. None
// if the face still hangs together the other way round its surface.
std::vector<Loop> LoopsOfPiece(Face face, const FaceDomain& whole, const UvLoop& outline,
                               const UvLoop& opposite) {
  std::vector<Loop> loops{outline.loop};
  std::vector<const UvLoop*> undecided;
  for (const UvLoop& other : whole.loops()) {
    if (&other == &outline || &other == &opposite) continue;
    if (!other.winds()) {
      undecided.push_back(&other);
    } else if (outline.winds() && other.turns == opposite.turns) {
      loops.push_back(other.loop);
    }
  }
  const Vec2 periods = whole.chart().periods();
  if (outline.winds() && loops.size() == 1 && periods.u > 0 && periods.v > 0) return {};
  if (undecided.empty()) return loops;

  const FaceDomain piece(face.surface().shared(), face.sense(), loops);
  for (const UvLoop* other : undecided) {
    if (piece.Contains(PlaceOn(whole, *other))) loops.push_back(other->loop);
  }
  return loops;
}

// Whether the loop runs along the border of the surface, with its face on the outside.
bool BoundsNothing(Face face, Loop loop) {
  const FaceDomain domain(face.surface().shared(), face.sense(), {&loop, 1});
  return domain.closure() == FaceDomain::Closure::kInverted ||
         std::min(domain.box().u.length(), domain.box().v.length()) <= kParameterResolution;
}

// Shares the face's loops out between the two sides of a new edge, whose fins lie in `a` and `b`.
Face Separate(Face face, Loop a, Loop b) {
  const auto whole = DomainOf(face);
  const auto [outline, opposite] =
      std::minmax(whole->Find(a), whole->Find(b), [](const UvLoop& x, const UvLoop& y) {
        return std::tuple(!EnclosesItsFace(x), !x.winds(), x.area) <
               std::tuple(!EnclosesItsFace(y), !y.winds(), y.area);
      });
  std::vector<Loop> parted = LoopsOfPiece(face, *whole, outline, opposite);
  if (parted.empty()) return {};
  if (parted.size() + 1 == whole->loops().size() && !EnclosesItsFace(opposite) &&
      BoundsNothing(face, opposite.loop)) {
    parted = {opposite.loop};
  }

  const Face piece = Face::Create(face.body());
  piece.set_shells(face.front_shell(), face.back_shell());
  piece.set_surface(face.surface());
  piece.set_sense(face.sense());
  for (const Loop loop : parted) loop.set_face(piece);
  InheritOnSplit(face, piece);
  return piece;
}

Loop MakeLoop(Face face, Fin first) {
  const Loop loop = Loop::Create(face);
  loop.SetFins(CycleFrom(first));
  return loop;
}

}  // namespace

Face InsertEdge(Face face, Edge edge) {
  const Fin forth = Fin::Create(edge, true), back = Fin::Create(edge, false);
  if (edge.is_ring()) {
    forth.set_next(forth);
    back.set_next(back);
    const Loop left = MakeLoop(face, forth);
    return Separate(face, left, MakeLoop(face, back));
  }

  const Loop loop = HangSpur(face, forth, back);
  const Fin corner = CornerFor(face, {edge, true});
  if (!corner) {
    Absorb(loop, IsolatedLoopOf(face, edge.end()));
    return {};
  }
  const Loop met = corner.loop();
  forth.set_next(corner.next());
  corner.set_next(back);
  loop.SetFins(CycleFrom(forth));
  if (met != loop) {
    Absorb(loop, met);
    return {};
  }
  const Loop cut_off = MakeLoop(face, back);
  InheritOnSplit(loop, cut_off);
  return Separate(face, loop, cut_off);
}

}  // namespace qk
