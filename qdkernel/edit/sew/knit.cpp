#include "qdkernel/edit/sew/knit.h"

#include <algorithm>

#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/edit/sew/join.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/topol/course.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/removal.h"
#include "qdkernel/topol/shells.h"
#include "qdkernel/topol/transfer.h"

namespace qk {
namespace {

// The two edges' fins in the face between them. Where they border two, that is the bare one.
std::optional<std::pair<Fin, Fin>> FacingFins(Edge a, Edge b) {
  std::optional<std::pair<Fin, Fin>> facing;
  for (const Fin first : a.fins()) {
    for (const Fin second : b.fins()) {
      if (first.face() == second.face() && (!facing || !first.face().surface())) {
        facing = {first, second};
      }
    }
  }
  return facing;
}

// The fins after `from` in its loop, up to but without `to`.
std::vector<Fin> FinsBetween(Fin from, Fin to) {
  std::vector<Fin> fins;
  for (Fin fin = from.next(); fin != to; fin = fin.next()) fins.push_back(fin);
  return fins;
}

// Takes two facing fins out of their face, and links the rest of it as it will be once their edges
// are one.
void RemoveFacingFins(Fin a, Fin b, Tracking& tracking) {
  const Face face = a.face();
  const Loop loop = a.loop();
  const bool one_loop = loop == b.loop();
  const Loop other_loop = one_loop ? Loop::Create(face) : b.loop();
  std::vector<Fin> rest = FinsBetween(a, one_loop ? b : a);
  std::vector<Fin> other_rest = FinsBetween(b, one_loop ? a : b);
  if (!one_loop || rest.empty()) {
    rest.insert(rest.end(), other_rest.begin(), other_rest.end());
    other_rest.clear();
  }
  Erase(a);
  Erase(b);
  for (const auto& [target, fins] : {std::pair{loop, rest}, std::pair{other_loop, other_rest}}) {
    target.SetFins(fins);
    if (fins.empty()) store.Destroy(target.tag());
  }
  if (!face.loops().empty()) return;
  tracking.Deleted(face);
  Erase(face);
}

// Turns the doomed edge's sheet over. False if the survivor would turn with it.
bool TurnSheetOf(const EdgeMatch& match) {
  const Face kept = match.survivor.first_fin().face(), turned = match.doomed.first_fin().face();
  for (const FaceSet& set : FindFaceSets(turned.body())) {
    if (std::ranges::count(set.faces, turned) == 0) continue;
    if (std::ranges::count(set.faces, kept) > 0) return false;
    for (const Face face : set.faces) ReverseFace(face);
  }
  return true;
}

// Without geometry to go by, the fins are taken to be the right way round.
bool DirectionOfLaminarPair(Edge a, Edge b) {
  if (a.is_open() && b.is_open()) {
    if (a.start() == b.start() || a.end() == b.end()) return true;
    if (a.start() == b.end() || a.end() == b.start()) return false;
  }
  if (CourseOf(a) && CourseOf(b)) return RunTogether(a, b);
  return a.first_fin().positive() != b.first_fin().positive();
}

bool KnitPair(Edge edge, Edge partner, Joiner& joiner, Tracking& tracking) {
  if (edge == partner || !edge.alive() || !partner.alive()) return false;
  EdgeMatch match{edge, partner};
  if (const auto a = CourseOf(edge), b = CourseOf(partner); a && b) match.gap = GapBetween(*a, *b);

  if (edge.is_laminar() && partner.is_laminar()) {
    match.same_direction = DirectionOfLaminarPair(edge, partner);
    if (!match.fins_opposed() && !TurnSheetOf(match)) return false;
    return joiner.Join(match);
  }
  const auto facing = FacingFins(edge, partner);
  if (!facing || edge.fin_count() != 2 || partner.fin_count() != 2) return false;
  match.same_direction = facing->first.positive() != facing->second.positive();
  RemoveFacingFins(facing->first, facing->second, tracking);
  return joiner.Join(match);
}

// A pair that closes a notch from both of its faces leaves a spur in one loop. Where the ball of
// its base swallows its tip it bounds nothing and goes, with the tip.
void CollapseSwallowedSpur(Edge edge, Tracking& tracking) {
  if (!edge.alive() || !edge.is_open() || edge.fin_count() != 2) return;
  const std::vector<Fin> fins = edge.fins();
  if (fins[0].loop() != fins[1].loop() || fins[0].loop().fins().size() <= 2) return;
  Vertex tip;
  if (fins[0].next() == fins[1]) {
    tip = fins[0].end();
  } else if (fins[1].next() == fins[0]) {
    tip = fins[1].end();
  } else {
    return;
  }
  const Vertex base = edge.OtherVertex(tip);
  if (tip.edges().size() != 1 || !base.point() ||
      std::ranges::count(EdgesSwallowedBy(base, {base.position(), base.precision()}), edge) == 0) {
    return;
  }
  tracking.Merged(base, tip);
  tracking.Deleted(edge);
  MergeVertices(edge, tip);
}

}  // namespace

std::optional<int> Knit(Body body, std::span<const Edge> edges, std::span<const Edge> matches,
                        Tracking& tracking) {
  Transaction attempt;
  const bool closes_gaps = std::ranges::any_of(edges, &Edge::is_laminar);
  for (const Edge match : matches) {
    if (match.body() != body) AbsorbBody(body.outside(), match.body());
  }
  Joiner joiner;
  Tracking faces;
  for (int i = 0; i < std::ssize(edges); ++i) {
    if (!KnitPair(edges[i], matches[i], joiner, faces)) return i;
  }
  joiner.SettleVertices();
  Tracking spurs;
  for (const Edge edge : edges) CollapseSwallowedSpur(edge, spurs);
  if (closes_gaps) {
    CloseUp(body);
  } else {
    RegroupShells(body);
  }
  attempt.Keep();
  tracking.Append(faces);
  tracking.Append(joiner.tracking());
  tracking.Append(spurs);
  return std::nullopt;
}

}  // namespace qk
