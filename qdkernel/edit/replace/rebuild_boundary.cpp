/*
 * Puts new surfaces on faces and refits the boundary to them in stages: merge faces that have
 * become one, move the vertices to where the surfaces now meet, rebuild the edges between them,
 * then size the vertices' balls to cover the gaps that are left. The stages share lists of the
 * edges and vertices concerned, and sets of what has changed, from which the last stage works out
 * the faces affected. A stage may blame several entities, but the next does not start after a
 * failure, and the half-made changes are left in the model.
 */
#include "qdkernel/edit/replace/rebuild_boundary.h"

#include "qdkernel/check/missing_geometry.h"
#include "qdkernel/check/self_contact.h"
#include "qdkernel/edit/precision/exact_edge.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/edit/replace/rebuild_edge.h"
#include "qdkernel/edit/replace/rebuild_vertex.h"
#include "qdkernel/edit/topology/merge.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/euler.h"

namespace qk {
namespace {

// Surfaces that have each moved by a distance meet this many times as far from where they did: at
// a fair angle, and at the flattest that is worth following.
constexpr double kNearReach = 2;
constexpr double kFarReach = 12;

// With gaps of 0.01 around it, an edge up to 0.04 long counts as lost.
constexpr double kLeastLengthInGaps = 4;
constexpr double kCornerMargin = 1.5;

template <class Key, class Wish>
const Wish* WishFor(const std::map<Key, Wish>& wishes, Key key) {
  const auto found = wishes.find(key);
  return found == wishes.end() ? nullptr : &found->second;
}

Vec3 ChordOf(Edge edge) { return edge.end().position() - edge.start().position(); }

class BoundaryBuilder {
 public:
  BoundaryBuilder(const ReplaceOptions& options, const Approach& approach)
      : options_(options), approach_(approach) {}

  // The order matters: NoteVertices must record the balls before PlaceVertices moves them, edges
  // need their ends in place, and balls can be sized only when the edges have their final curves.
  // The old surfaces are dropped last, on failure too, and only where nothing else uses them.
  Rebuilt Build(std::span<const Replacement> replacements) {
    const std::vector<SurfaceEntity> former = Attach(replacements);
    if (options_.merge) MergeFaces();
    NoteVertices();
    PlaceVertices();
    if (succeeding()) RebuildEdges();
    if (succeeding()) SettleVertices();
    if (succeeding()) Finish();
    for (const SurfaceEntity surface : former) DiscardIfUnused(surface);
    return std::move(result_);
  }

 private:
  bool succeeding() const { return result_.status == QK_local_ok; }

  // Culprits are listed for the first kind of failure only.
  void Blame(int status, Entity culprit) {
    if (succeeding()) result_.status = status;
    if (result_.status == status) result_.entities.push_back(culprit);
  }

  bool Stays(Topol topol) const { return approach_.all_stay || approach_.staying.contains(topol); }
  bool IsHeld(Vertex vertex) const {
    const VertexWish* wish = WishFor(options_.vertices, vertex);
    return wish && wish->held;
  }

  // All faces let go first, since one may be about to take another's surface.
  std::vector<SurfaceEntity> Attach(std::span<const Replacement> replacements) {
    std::vector<SurfaceEntity> former;
    for (const Replacement& next : replacements) former.push_back(DetachSurface(next.face));
    for (const auto& [face, surface, sense] : replacements) {
      AttachSurface(face, surface, sense);
      changed_.insert(face);
      Append(edges_, face.edges());
      Append(vertices_, face.vertices());
    }
    // Neighbouring faces name the same edge twice. IsSideEdge also relies on this order for its
    // binary search, so later removals from edges_ must keep it.
    SortUnique(edges_);
    SortUnique(vertices_);
    return former;
  }

  // ---- Merging ----

  static bool PartsEqualFaces(Edge edge) {
    const std::vector<Face> faces = edge.faces();
    return faces.size() == 2 && faces[0].surface() == faces[1].surface() &&
           faces[0].sense() == faces[1].sense();
  }

  void MergeFaces() {
    // Listed before any edge is dissolved, since each dissolution changes the faces that the test
    // looks at.
    std::vector<Edge> between;
    std::ranges::copy_if(edges_, std::back_inserter(between), PartsEqualFaces);
    for (const Edge edge : between) {
      const auto [survivor, doomed] = std::ranges::minmax(edge.faces());
      // Read now, because the edge is gone once it is dissolved.
      const std::array ends{edge.start(), edge.end()};
      if (!DissolveEdge(edge)) continue;
      result_.tracking.Deleted(edge);
      // Two faces may share several edges. The first to go merges them, and the next then has the
      // survivor on both sides, with no merge to report.
      if (doomed != survivor) result_.tracking.Merged(survivor, doomed);
      changed_.erase(doomed);
      changed_.insert(survivor);
      loose_ends_.insert(loose_ends_.end(), ends.begin(), ends.end());
    }
    // Only vertices left without any edge go here. Those between two edges wait for Finish, when
    // both edges have been rebuilt.
    DissolveLooseEnds(/*edge_ends=*/0);
    std::erase_if(edges_, std::not_fn(&Edge::alive));
    std::erase_if(vertices_, std::not_fn(&Vertex::alive));
  }

  void DissolveLooseEnds(int edge_ends) {
    for (const Vertex vertex : loose_ends_) {
      if (!vertex.alive() || vertex.edge_end_count() != edge_ends) continue;
      const std::vector<Edge> edges = vertex.edges();
      if (!DissolveVertex(vertex)) continue;
      result_.tracking.Deleted(vertex);
      if (edges.size() == 2) result_.tracking.Merged(edges.front(), edges.back());
    }
  }

  // ---- Points ----

  void NoteVertices() {
    for (const Vertex vertex : vertices_) {
      const VertexWish* wish = WishFor(options_.vertices, vertex);
      // A vertex without a point takes the wished one first, so that the ball noted below has a
      // centre to measure from.
      if (!vertex.point() && wish && wish->position) PlaceVertex(vertex, *wish->position);
      before_.emplace(vertex, Ball{vertex.position(), vertex.precision()});
    }
  }

  // How large the vertex's ball may become. With an old precision of 1e-6, a tolerance of 1e-5 and
  // an edge of precision 3e-5, the ceiling is 3e-5. A vertex that was not noted at the start
  // counts as having had no precision.
  double CeilingOf(Vertex vertex) const {
    const VertexWish* wish = WishFor(options_.vertices, vertex);
    const auto before = before_.find(vertex);
    const double old_precision = before == before_.end() ? 0 : before->second.radius;
    double ceiling = std::max(wish ? wish->tolerance : 0, old_precision + options_.tolerance);
    for (const Edge edge : vertex.edges()) ceiling = std::max(ceiling, edge.precision());
    return ceiling;
  }

  bool IsSideEdge(Edge edge) const { return !std::ranges::binary_search(edges_, edge); }

  Vec3 PlaceFor(Vertex vertex) const {
    const VertexWish* wish = WishFor(options_.vertices, vertex);
    const Vec3 start = wish && wish->position ? *wish->position : vertex.position();
    if (Stays(vertex) || IsHeld(vertex)) return start;

    // The edges that lead away set a floor to the ball, within which nothing is gained by moving.
    double slack = kLinearResolution;
    for (const Edge edge : vertex.edges()) {
      if (IsSideEdge(edge)) slack = std::max(slack, edge.precision());
    }
    const double gap = GapToFaces(vertex, start);
    if (gap <= slack) return start;
    // With a ceiling of 0.002 and a gap of 0.01, the search goes out to 0.004, or to 0.12 on a far
    // try.
    const double reach =
        std::max(kNearReach * CeilingOf(vertex), approach_.far ? kFarReach * gap : 0);
    // Finding no corner is not yet a failure. The vertex stays where it is, and SettleVertices
    // decides whether a ball within the ceiling can cover the gap.
    return CornerNear(vertex, start, reach).value_or(start);
  }

  std::vector<Edge> OpenEdgesAtVertices() const {
    std::vector<Edge> edges;
    for (const Vertex vertex : vertices_) Append(edges, vertex.edges());
    SortUnique(edges);
    std::erase_if(edges, [](Edge edge) {
      return !edge.is_open() || !edge.start().point() || !edge.end().point();
    });
    return edges;
  }

  void PlaceVertices() {
    // Taken before any vertex moves, since HasShrunk compares the new chord with the old one.
    std::map<Edge, Vec3> chords;
    for (const Edge edge : OpenEdgesAtVertices()) chords.emplace(edge, ChordOf(edge));
    for (const Vertex vertex : vertices_) {
      const Vec3 place = PlaceFor(vertex);
      if (place == vertex.position()) continue;
      MoveVertex(vertex, place);
      touched_.insert(vertex);
    }
    for (const auto& [edge, chord] : chords) {
      // Collapsing one of two edges between the same vertices closes the other, which then has no
      // chord to judge.
      if (!edge.is_open()) continue;
      const bool shrunk = HasShrunk(edge, chord);
      if (approach_.far && (shrunk || IsLostInGap(edge)) && CanVanish(edge)) {
        Collapse(edge);
      } else if (shrunk && ChordOf(edge) != chord) {
        Blame(QK_local_no_edge_curve, edge);
      }
    }
  }

  // Whether the edge is too short to keep apart the balls that the gaps around it call for.
  bool IsLostInGap(Edge edge) const {
    const std::optional<Course> course = CourseOf(edge);
    if (!course || Norm(ChordOf(edge)) > options_.tolerance) return false;
    double gap = 0;
    for (const Vertex vertex : {edge.start(), edge.end()}) {
      gap = std::max(gap, GapToFaces(vertex, vertex.position()));
      for (const Edge other : vertex.edges()) gap = std::max(gap, RoughGap(other));
    }
    return Length(*course->curve, course->interval) <= kLeastLengthInGaps * gap;
  }

  // Whether the vertices have met, or passed each other.
  static bool HasShrunk(Edge edge, const Vec3& old_chord) {
    const Vec3 chord = ChordOf(edge);
    // If the chord was (1, 0, 0) and is now (-0.2, 0, 0), the product is negative: the ends have
    // passed each other and the edge would run backwards.
    return Dot(chord, old_chord) <= 0 || Norm(chord) <= kLinearResolution;
  }

  // The balls at the two ends must be able to span the chord between them, and no loop may consist
  // of this edge alone, or it would be left without a fin.
  bool CanVanish(Edge edge) const {
    const auto has_company = [](Fin fin) { return fin.next() != fin; };
    return Norm(ChordOf(edge)) <= CeilingOf(edge.start()) + CeilingOf(edge.end()) &&
           std::ranges::all_of(edge.fins(), has_company);
  }

  void Collapse(Edge edge) {
    const auto [survivor, doomed] = std::ranges::minmax({edge.start(), edge.end()});
    // Worked out while both vertices exist. Each end then moves by only half the chord.
    const Vec3 middle = Midpoint(survivor.position(), doomed.position());
    result_.tracking.Deleted(edge);
    result_.tracking.Merged(survivor, doomed);
    MergeVertices(edge, doomed);
    MoveVertex(survivor, middle);
    std::erase(edges_, edge);
    std::erase(vertices_, doomed);
    // An edge that leads away from the faces may end at a vertex that was not on the list, and as
    // survivor it has to be settled too. Appending it here breaks the tag order of vertices_, so
    // nothing after this may search that list by halves.
    if (std::ranges::count(vertices_, survivor) == 0) vertices_.push_back(survivor);
    touched_.insert(survivor);
  }

  // ---- Edges ----

  EdgeTask TaskFor(Edge edge, const EdgeWish* wish) const {
    // A wished tolerance of zero counts as none. With a tolerance of 1e-5 and an edge already at
    // 4e-5, the ceiling is 4e-5 and the reach 8e-5. A tighter wish lowers the ceiling, but not the
    // reach below twice the general tolerance.
    const double tolerance = wish && wish->tolerance > 0 ? wish->tolerance : options_.tolerance;
    const double ceiling = std::max(tolerance, edge.precision());
    const double reach = std::max(kNearReach * std::max(ceiling, options_.tolerance),
                                  approach_.far ? kFarReach * RoughGap(edge) : 0);
    return {changed_, wish, ceiling, reach, Stays(edge) || (wish && wish->held), approach_.far};
  }

  EdgeOutcome Rebuild(Edge edge, const EdgeTask& task) {
    PollAbort();
    const EdgeOutcome outcome = RebuildEdge(edge, task);
    if (outcome == EdgeOutcome::kRebuilt) {
      rebuilt_.push_back(edge);
      if (!edge.is_ring()) touched_.insert({edge.start(), edge.end()});
    }
    return outcome;
  }

  bool RebuildInPieces(Edge edge, const EdgeTask& task) {
    // Without a joint there are no pieces, and the answer below is false, so the failure of the
    // whole edge stands.
    const std::vector<Vertex> joints = SplitAtFixedSeams(edge, task.ceiling / kFarReach);
    std::vector<Edge> pieces;
    for (const Vertex joint : joints) Append(pieces, joint.edges());
    SortUnique(pieces);
    // The joints need balls like the other vertices, so SettleVertices must find them on the list.
    Append(vertices_, joints);
    result_.tracking.Created(joints);
    if (pieces.size() > 1) result_.tracking.Split(edge, pieces);
    return !pieces.empty() && std::ranges::all_of(pieces, [&](Edge piece) {
      return Rebuild(piece, task) != EdgeOutcome::kNoCurve;
    });
  }

  void RebuildEdges() {
    for (const Edge edge : edges_) {
      const EdgeTask task = TaskFor(edge, WishFor(options_.edges, edge));
      const EdgeOutcome outcome = Rebuild(edge, task);
      if (outcome == EdgeOutcome::kBadCurveWished) Blame(QK_local_bad_edge_data, edge);
      if (outcome == EdgeOutcome::kNoCurve && !RebuildInPieces(edge, task)) {
        // The ceiling can be below the general tolerance only if the edge's wish asked for a
        // tighter one, so the wish is then at fault and not the surfaces.
        Blame(task.ceiling < options_.tolerance ? QK_local_bad_edge_data : QK_local_no_edge_curve,
              edge);
      }
    }
  }

  // ---- Balls ----

  // An exact edge that leads away from a vertex may stop short of its new place.
  void LengthenSideEdges(Vertex vertex) {
    const auto before = before_.find(vertex);
    if (before == before_.end()) return;
    const double moved = Distance(vertex.position(), before->second.centre);
    for (const EdgeEnd end : vertex.edge_ends()) {
      if (moved == 0 || end.edge.is_tolerant() || !IsSideEdge(end.edge)) continue;
      // The old ball's reach is the measure here: an end that is still within it needs no new
      // curve.
      if (EndGap(end) <= ReachOf(before->second.radius)) continue;
      Transaction attempt;
      MakeEdgeExact(end.edge, {kNearReach * moved, /*prefer_nominal=*/false, /*search=*/false});
      // Kept only if the edge then truly arrives. Otherwise its old curve comes back and the ball
      // has to cover the distance.
      if (EndGap(end) <= kLinearResolution) attempt.Keep();
    }
  }

  // A held vertex may not move even if its surroundings have changed. Of the rest, those that were
  // touched and need not stay are settled tightly, and the others only as far as needed.
  Settling SettlingOf(Vertex vertex) const {
    if (IsHeld(vertex)) return Settling::kInPlace;
    return Stays(vertex) || !touched_.contains(vertex) ? Settling::kAsNeeded : Settling::kTight;
  }

  void SettleVertices() {
    for (const Vertex vertex : vertices_) {
      LengthenSideEdges(vertex);
      const Revision before = LastChange(vertex);
      if (!SettleVertex(vertex, CeilingOf(vertex), SettlingOf(vertex))) {
        Blame(QK_local_failed, vertex);
      }
      // A new ball affects the faces around it, so Finish has to visit them even if the point has
      // not moved.
      if (LastChange(vertex) != before) touched_.insert(vertex);
    }
    // What a ball used to spare may now count towards the gap.
    for (const Edge edge : rebuilt_) {
      if (!edge.is_tolerant() || CoversItsGap(edge)) continue;
      const double ceiling = TaskFor(edge, WishFor(options_.edges, edge)).ceiling;
      if (!OptimiseEdge(edge, ceiling).applied) Blame(QK_local_no_edge_curve, edge);
    }
  }

  // Fins that leave a vertex at a sharp angle may now touch just outside its ball.
  void CoverSharpCorners(Face face) {
    if (!HasAllGeometry(face)) return;
    for (const Fault& contact : FindSelfContacts(face)) {
      const Fin a = contact.first.As<Fin>(), b = contact.second.As<Fin>();
      if (!a || !b) continue;
      for (const Vertex vertex : {a.start(), a.end()}) {
        // Only a vertex that both fins share can excuse the contact.
        if (!touched_.contains(vertex) || (vertex != b.start() && vertex != b.end())) continue;
        const double distance = Distance(vertex.position(), contact.position);
        const double ceiling = CeilingOf(vertex);
        if (distance > vertex.precision() && distance < ceiling) {
          // A contact at 4e-6 from the vertex gives a ball of 6e-6. At 8e-6 it would be 1.2e-5,
          // which a ceiling of 1e-5 cuts back.
          SetVertexPrecision(vertex, std::min(kCornerMargin * distance, ceiling));
        }
      }
    }
  }

  void Finish() {
    for (const Face face : changed_) {
      result_.tracking.Created(GiveTipsVertices(face, options_.tolerance));
    }
    std::vector<Face> reached;
    for (const Edge edge : rebuilt_) Append(reached, edge.faces());
    for (const Vertex vertex : touched_) {
      // Merged vertices may still be in the set, because Collapse does not take them out.
      if (vertex.alive()) Append(reached, vertex.faces());
    }
    SortUnique(reached);
    // Both ranges must be sorted alike: reached has just been, and changed_ is a set.
    std::ranges::set_difference(reached, changed_, std::back_inserter(result_.neighbours));
    result_.faces.assign(changed_.begin(), changed_.end());
    for (const Face face : reached) CoverSharpCorners(face);

    DissolveLooseEnds(/*edge_ends=*/2);
    for (const auto& [vertex, ball] : before_) {
      if (vertex.alive() && vertex.precision() > ball.radius) {
        result_.grown_vertices.push_back(vertex);
      }
    }
  }

  const ReplaceOptions& options_;
  const Approach& approach_;
  std::set<Face> changed_;
  std::vector<Edge> edges_;  // of the faces given, in tag order
  std::vector<Vertex> vertices_;
  // The balls as they were before anything moved, for ceilings, side edges and the report of
  // growth.
  std::map<Vertex, Ball> before_;
  std::vector<Vertex> loose_ends_;  // of the edges that merging has removed
  // Vertices that were moved, that end a rebuilt edge, or whose balls were changed by settling.
  std::set<Vertex> touched_;
  std::vector<Edge> rebuilt_;
  Rebuilt result_;
};

}  // namespace

Rebuilt RebuildBoundary(std::span<const Replacement> replacements, const ReplaceOptions& options,
                        const Approach& approach) {
  return BoundaryBuilder(options, approach).Build(replacements);
}

}  // namespace qk
