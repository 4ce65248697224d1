#include "qdkernel/edit/sew/sew.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include "qdkernel/check/missing_geometry.h"
#include "qdkernel/check/self_contact.h"
#include "qdkernel/edit/sew/gathering.h"
#include "qdkernel/edit/sew/junctions.h"
#include "qdkernel/edit/sew/matching.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/area_bound.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/length_bound.h"
#include "qdkernel/query/mass.h"
#include "qdkernel/topol/course.h"
#include "qdkernel/topol/disjoint_sets.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/fans.h"
#include "qdkernel/topol/removal.h"
#include "qdkernel/topol/shells.h"
#include "qk/sew.h"

namespace qk {
namespace {

// A match is clear when every rival for either of its edges is this many times as far.
constexpr double kClearMargin = 4;
// Both ends of an edge can lie within the tolerance of one vertex.
constexpr double kNegligibleTolerances = 2;
// Points inside each side of a strip at which the neighbours across it must meet, evenly spaced.
constexpr int kSideSamples = 3;

bool ShareAnEdge(const EdgeMatch& a, const EdgeMatch& b) {
  return a.survivor == b.survivor || a.survivor == b.doomed || a.doomed == b.survivor ||
         a.doomed == b.doomed;
}

bool IsClear(const EdgeMatch& match, const MatchGroup& group) {
  return std::ranges::none_of(group.matches, [&](const EdgeMatch& rival) {
    return &rival != &match && ShareAnEdge(match, rival) &&
           rival.gap < kClearMargin * match.gap + kLinearResolution;
  });
}

// The length of the boundary, and those of the first few edges, which keeping costs no allocation;
// with `at_most`, bounds above them, or none if an edge has none.
using KnownLengths = std::array<KnownLength, 16>;
std::optional<double> BoundaryLength(Face face, bool at_most, KnownLengths& lengths,
                                     std::size_t& kept) {
  double boundary = 0;
  kept = 0;
  for (const Edge edge : face.edges()) {
    const std::optional<Course> course = CourseOf(edge);
    if (!course) continue;
    const std::optional<double> length = at_most ? LengthAtMost(*course->curve, course->interval)
                                                 : Length(*course->curve, course->interval);
    if (!length) return std::nullopt;
    boundary += *length;
    if (kept < lengths.size()) lengths[kept++] = {course->curve.get(), course->interval, *length};
  }
  return boundary;
}

// Whether twice the area over the length of the boundary, the width of a long strip, is at least
// `width`. A lower bound of the area settles most faces, and finding the area itself is what costs.
// The bound measures the lengths of some of the same curves over the same intervals, so it is given
// those found here: the very numbers it would find. Any lower bound of the area that settles a face
// gives the answer that the area would, and so does one over bounds above the lengths, which cost
// much less than the lengths themselves; the bound takes those in their place, as it may.
bool IsAsWideAs(Face face, double width) {
  KnownLengths lengths;
  std::size_t kept = 0;
  const auto settles = [&](double boundary) {
    return 2 * AreaAtLeast(face, std::span(lengths).first(kept), width * boundary / 2) / boundary >=
           width;
  };
  const std::optional<double> longest = BoundaryLength(face, true, lengths, kept);
  if (longest && *longest > 0 && settles(*longest)) return true;
  const double boundary = *BoundaryLength(face, false, lengths, kept);
  // Without a boundary a face has no width.
  if (!(boundary > 0)) return 0 >= width;
  // A bound that settles a face settles no more than the area does, so once one has been tried the
  // area decides.
  return (!longest && settles(boundary)) || 2 * Area(face) / boundary >= width;
}

// Whether two of the face's edges are joined to its neighbours once the matches are: a strip is
// crushed only where its boundary touches itself between two such edges, and the joins leave every
// edge that was not matched as it was. `matched` is sorted.
bool JoinsTwice(Face face, const std::vector<Edge>& matched) {
  std::vector<Edge> joined;
  for (const Edge edge : face.edges()) {
    if (!edge.is_laminar() || std::binary_search(matched.begin(), matched.end(), edge)) {
      joined.push_back(edge);
    }
  }
  SortUnique(joined);
  return joined.size() >= 2;
}

// The faces of the matches narrower than the tolerance, as they are before the joins: their
// boundaries do not touch themselves. Those that could not be crushed are left out first, since
// finding a face's area is what costs.
std::vector<Face> StripsBeside(const std::vector<EdgeMatch>& matches, double tolerance) {
  std::vector<Face> faces;
  std::vector<Edge> matched;
  for (const EdgeMatch& match : matches) {
    faces.insert(faces.end(), {match.survivor.first_fin().face(), match.doomed.first_fin().face()});
    matched.insert(matched.end(), {match.survivor, match.doomed});
  }
  SortUnique(faces);
  SortUnique(matched);
  std::erase_if(faces, [&](Face face) {
    return !JoinsTwice(face, matched) || !HasAllGeometry(face) || IsAsWideAs(face, tolerance) ||
           !FindSelfContacts(face).empty();
  });
  return faces;
}

// Whether the strip's boundary touches itself between edges that are joined to its neighbours.
bool IsCrushed(Face strip) {
  const auto joined = [](Entity entity) {
    const Fin fin = Topol(entity.tag()).As<Fin>();
    return fin && !fin.edge().is_laminar();
  };
  return std::ranges::any_of(FindSelfContacts(strip), [&](const Fault& contact) {
    return joined(contact.first) && joined(contact.second);
  });
}

// The sides of a strip that its neighbours share with it.
std::vector<Edge> SharedSides(Face strip) {
  std::vector<Edge> sides;
  for (const Edge edge : strip.edges()) {
    if (edge.fin_count() > 1) sides.push_back(edge);
  }
  SortUnique(sides);
  return sides;
}

// Whether each of the sides lies along its length within reach of another: only then can the
// neighbours that share them with a strip be joined to each other once it is gone.
bool MeetAcross(const std::vector<Edge>& sides, double tolerance) {
  const auto within_reach = [&](Edge side, const Vec3& point) {
    return std::ranges::any_of(sides, [&](Edge other) {
      if (other == side) return false;
      const Course course = RequireCourse(other);
      return Nearest(*course.curve, point, course.interval).distance <=
             Reach(side, other, tolerance);
    });
  };
  return std::ranges::all_of(sides, [&](Edge side) {
    const Course course = RequireCourse(side);
    for (int sample = 1; sample <= kSideSamples; ++sample) {
      if (!within_reach(side, course.Position(static_cast<double>(sample) / (kSideSamples + 1))))
        return false;
    }
    return true;
  });
}

// Which sheets must be turned over for the matches accepted so far to be joined. Each sheet is two
// elements, one for each way up, and a set holds ways up that go together.
class Orientations {
 public:
  explicit Orientations(const std::vector<Body>& bodies) {
    for (const Body body : bodies) {
      for (FaceSet& set : FindFaceSets(body)) {
        for (const Face face : set.faces) sheet_of_[face] = static_cast<int>(sheets_.size());
        sheets_.push_back(std::move(set.faces));
      }
    }
    agreeing_ = DisjointSets(2 * sheets_.size());
  }

  // Whether the earlier matches have put the two sheets together just as this one would.
  bool Confirm(const EdgeMatch& match) {
    const auto [first, second] = Elements(match);
    return agreeing_.Find(first) == agreeing_.Find(second);
  }

  // False if the match contradicts the earlier ones.
  bool Accept(const EdgeMatch& match) {
    const auto [first, second] = Elements(match);
    if (agreeing_.Find(first) == agreeing_.Find(Turned(second))) return false;
    agreeing_.Unite(first, second);
    agreeing_.Unite(Turned(first), Turned(second));
    return true;
  }

  // The first sheet of each connected set stays as it is.
  void TurnSheets() {
    std::set<std::size_t> kept;
    for (int sheet = 0; sheet < std::ssize(sheets_); ++sheet) {
      if (kept.contains(agreeing_.Find(Element(sheet, true)))) {
        for (const Face face : sheets_[sheet]) ReverseFace(face);
      } else {
        kept.insert(agreeing_.Find(Element(sheet, false)));
      }
    }
  }

 private:
  static int Element(int sheet, bool turned) { return 2 * sheet + turned; }
  static int Turned(int element) { return element ^ 1; }
  int SheetOf(Edge edge) const { return sheet_of_.at(edge.first_fin().face()); }
  std::pair<int, int> Elements(const EdgeMatch& match) const {
    return {Element(SheetOf(match.survivor), false),
            Element(SheetOf(match.doomed), !match.fins_opposed())};
  }

  std::vector<std::vector<Face>> sheets_;
  std::unordered_map<Face, int> sheet_of_;
  DisjointSets agreeing_{0};
};

// What a pass joins: whole edges alone, or also the pieces of edges split where a neighbour's
// vertex meets them.
enum class Pieces { kWholeEdges, kSplitAtJunctions };

class Sewer {
 public:
  Sewer(std::vector<Body> bodies, const SewOptions& options)
      : bodies_(std::move(bodies)), ambiguity_(options.ambiguity), spared_(options.spared) {}

  // A strip is crushed only where its neighbours then close over it; where they do not, the pass
  // is sewn again with that strip kept. The retries end: each keeps at least one more strip, which
  // no later attempt crushes, and sewing makes no faces, so a pass is retried at most once for each
  // face that it began with.
  void Pass(double tolerance, Pieces pieces = Pieces::kSplitAtJunctions) {
    kept_strips_.clear();
    for (;;) {
      Attempt attempt(*this);
      crushed_.clear();
      JoinAndSplit(tolerance, pieces);
      const std::vector<Edge> free = FreeEdges();
      const std::size_t kept = kept_strips_.size();
      for (const Crush& crush : crushed_) {
        if (std::ranges::any_of(free, [&](Edge edge) { return crush.Freed(edge, tolerance); }))
          kept_strips_.push_back(crush.strip);
      }
      if (kept_strips_.size() == kept) {
        attempt.Keep();
        return;
      }
    }
  }

  bool WasSewn(Body body) const { return sewn_.contains(body); }

  // A free edge beside an edge that two faces already share is where a third sheet meets them: it
  // is reported once, with every such edge it lies along, unless a problem of the last pass names
  // it already.
  void ReportFlaps(double tolerance, std::vector<SewProblem>& problems) const {
    std::vector<Edge> free = FreeEdges();
    std::erase_if(free, [&](Edge edge) {
      return std::ranges::any_of(problems, [&](const SewProblem& problem) {
        return std::ranges::count(problem.edges, edge) > 0;
      });
    });
    if (free.empty()) return;
    std::vector<Edge> joined;
    for (const Body body : bodies_) {
      for (const Edge edge : body.edges()) {
        if (edge.fin_count() > 1 && HasAllGeometry(edge)) joined.push_back(edge);
      }
    }
    const std::size_t first = problems.size();
    for (const auto& [flap, edge] : FindFlaps(free, joined, tolerance)) {
      if (problems.size() > first && problems.back().edges.front() == flap) {
        problems.back().edges.push_back(edge);
      } else {
        problems.push_back({QK_sew_problem_ambiguous, {flap, edge}});
      }
    }
  }

  // Those of the last pass, as far as their edges are still free.
  std::vector<SewProblem> TakeProblems() {
    for (SewProblem& problem : problems_) {
      std::erase_if(problem.edges, [](Edge edge) { return !edge.alive() || !edge.is_laminar(); });
    }
    std::erase_if(problems_, [](const SewProblem& problem) { return problem.edges.size() < 2; });
    return std::move(problems_);
  }

 private:
  // A try at a pass. Unless it is kept, the model and the sewer's bodies are put back as they were
  // at its start, whichever way it is left.
  class Attempt {
   public:
    explicit Attempt(Sewer& sewer) : sewer_(sewer), bodies_(sewer.bodies_), sewn_(sewer.sewn_) {}
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    ~Attempt() {
      if (kept_) return;
      sewer_.bodies_ = std::move(bodies_);
      sewer_.sewn_ = std::move(sewn_);
    }

    void Keep() {
      changes_.Keep();
      kept_ = true;
    }

   private:
    Sewer& sewer_;
    std::vector<Body> bodies_;
    std::set<Body> sewn_;
    Transaction changes_;
    bool kept_ = false;
  };

  std::vector<Edge> FreeEdges() const {
    std::vector<Edge> free;
    for (const Body body : bodies_) {
      for (const Edge edge : LaminarEdgesOf(body)) {
        if (HasAllGeometry(edge) && !std::ranges::binary_search(spared_, edge))
          free.push_back(edge);
      }
    }
    return free;
  }

  void Report(int kind, const EdgeMatch& match) {
    problems_.push_back({kind, {match.survivor, match.doomed}});
  }

  // The matches of the group that are to be joined; no edge is in two. One whose faces lie on each
  // other goes to `folds` instead.
  std::vector<EdgeMatch> Choose(const MatchGroup& group, double tolerance, Orientations& ways_up,
                                std::vector<EdgeMatch>& folds) {
    const bool ambiguous = group.edges.size() > 2;
    if (ambiguous) problems_.push_back({QK_sew_problem_ambiguous, group.edges});
    if (ambiguous && ambiguity_ == Ambiguity::kLeave) return {};

    std::vector<EdgeMatch> chosen;
    for (const EdgeMatch& match : group.matches) {
      const auto rivals = [&](const EdgeMatch& other) { return ShareAnEdge(match, other); };
      if (std::ranges::any_of(chosen, rivals) || AreSidesOfStrip(match)) continue;
      if (ambiguity_ == Ambiguity::kClearest && !IsClear(match, group)) continue;
      if (FacesOverlap(match, tolerance)) {
        if (!ambiguous) folds.push_back(match);
      } else if (!ways_up.Accept(match)) {
        if (!ambiguous) Report(QK_sew_problem_orientation, match);
      } else {
        chosen.push_back(match);
      }
    }
    return chosen;
  }

  // Each connected set of bodies becomes its first.
  void UniteBodies(const std::vector<EdgeMatch>& matches) {
    std::unordered_map<Body, int> index_of;
    for (int index = 0; const Body body : bodies_) index_of[body] = index++;
    DisjointSets linked(bodies_.size());
    for (const EdgeMatch& match : matches) {
      linked.Unite(index_of.at(match.survivor.body()), index_of.at(match.doomed.body()));
    }
    for (const std::vector<Body>& group : linked.Group(bodies_)) AbsorbIntoFirst(group);
    std::erase_if(bodies_, [](Body body) { return !body.alive(); });
    for (const EdgeMatch& match : matches) sewn_.insert(match.survivor.body());
  }

  // Whether it crushed a strip.
  bool JoinMatches(double tolerance) {
    problems_.clear();
    const std::vector<MatchGroup> groups = FindMatches(FreeEdges(), tolerance);
    if (groups.empty()) return false;

    Orientations ways_up(bodies_);
    std::vector<EdgeMatch> matches, folds;
    for (const MatchGroup& group : groups) {
      std::ranges::copy(Choose(group, tolerance, ways_up, folds), std::back_inserter(matches));
    }
    // A fold that the rest of the shell bears out is a thin fin of the part, not a stray sheet.
    for (const EdgeMatch& fold : folds) {
      if (ways_up.Confirm(fold)) {
        matches.push_back(fold);
      } else {
        Report(QK_sew_problem_overlap, fold);
      }
    }
    ways_up.TurnSheets();
    UniteBodies(matches);

    const std::vector<Face> strips = StripsBeside(matches, tolerance);
    // Each edge's precision held its own face's curve. Joined, the larger of them would spread
    // over the neighbour too, and reach faces beside it that lie closer than that; the gap is
    // what the joined edge must cover.
    Joiner joiner(kNegligibleTolerances * tolerance, JoinedPrecision::kCoverGap);
    std::ranges::stable_sort(matches, {}, &EdgeMatch::gap);
    for (const EdgeMatch& match : matches) {
      PollAbort();
      const bool collapsed = !match.survivor.alive() || !match.doomed.alive();
      if (!collapsed && !joiner.Join(match)) Report(QK_sew_problem_precision, match);
    }
    joiner.SettleVertices();
    return CrushStrips(strips, tolerance);
  }

  // Whether the strip's neighbours may be joined across it once it is gone: its sides meet each
  // other along their lengths, and none of them so many at once that the pass would leave them as
  // ambiguous. Crushing one that they could not close over would cost the pass a second sewing,
  // to keep it. Matching looks at nothing but the edges' geometry, which stays as it is when the
  // strip goes, so the sides can be matched while the strip still holds them.
  bool ClosesOver(Face strip, double tolerance) const {
    const std::vector<Edge> sides = SharedSides(strip);
    const auto left = [&](const MatchGroup& group) {
      if (group.edges.size() <= 2 || ambiguity_ == Ambiguity::kNearest) return false;
      return ambiguity_ == Ambiguity::kLeave ||
             std::ranges::none_of(group.matches,
                                  [&](const EdgeMatch& match) { return IsClear(match, group); });
    };
    return MeetAcross(sides, tolerance) &&
           std::ranges::none_of(FindMatches(sides, tolerance), left);
  }

  // A strip narrower than the gaps that its sides were joined across lies within its edges'
  // precisions of itself, and its neighbours within theirs of each other: whatever it bounded, it
  // is crushed, and they are left free to be joined to each other. Whether there was any.
  bool CrushStrips(const std::vector<Face>& strips, double tolerance) {
    bool crushed = false;
    for (const Face face : strips) {
      if (!face.alive() || std::ranges::count(kept_strips_, face) > 0 || !IsCrushed(face) ||
          !ClosesOver(face, tolerance)) {
        continue;
      }
      Crush& crush = crushed_.emplace_back(face, BoxOf(face));
      crush.sides = SharedSides(face);
      for (const Edge edge : face.body().edges()) crush.newest = std::max(crush.newest, edge);
      DeleteFaces(std::vector{face});
      crushed = true;
    }
    return crushed;
  }

  // Whole edges are paired first, so that only those left over are ever split. Where a strip was
  // crushed, its neighbours are free again and are joined across it.
  void JoinAndSplit(double tolerance, Pieces pieces) {
    bool crushed = JoinMatches(tolerance);
    std::vector<Vertex> junctions;
    do {
      const std::vector<Vertex> made = pieces == Pieces::kSplitAtJunctions
                                           ? SplitAtJunctions(FreeEdges(), tolerance)
                                           : std::vector<Vertex>{};
      junctions.insert(junctions.end(), made.begin(), made.end());
      if (made.empty() && !crushed) break;
      crushed = JoinMatches(tolerance);
    } while (crushed);
    UndoIdleSplits(junctions);
  }

  std::vector<Body> bodies_;
  Ambiguity ambiguity_;
  std::span<const Edge> spared_;
  std::set<Body> sewn_;
  std::vector<SewProblem> problems_;
  // A strip that was deleted, and what it left free: its sides, and the pieces later split off
  // them.
  struct Crush {
    Face strip;
    Box3 box;
    std::vector<Edge> sides;  // in tag order
    Edge newest;              // of the body then

    Crush(Face face, const Box3& where) : strip(face), box(where) {}
    bool Freed(Edge edge, double tolerance) const {
      return std::ranges::binary_search(sides, edge) ||
             (newest < edge && BoxOf(edge).Overlaps(box, tolerance));
    }
  };

  std::vector<Crush> crushed_;     // in this attempt at a pass
  std::vector<Face> kept_strips_;  // in this pass
};

bool IsShort(Edge edge, double negligible) {
  const std::optional<Course> course = CourseOf(edge);
  return course && Length(*course->curve, course->interval) < negligible;
}

bool IsNegligible(Edge edge, double negligible) {
  return edge.is_laminar() && !edge.is_ring() && IsShort(edge, negligible);
}

// Whether taking the fins from `first` to `last` out of their loop would leave it two edges that
// are both shorter than `negligible`: they would run between the same two vertices, whose balls
// would then overlap.
bool LeavesShortPair(Fin first, Fin last, double negligible) {
  const Fin next = last.next();
  return next.next().next() == first && IsShort(next.edge(), negligible) &&
         IsShort(next.next().edge(), negligible);
}

// Where a face ended in an edge shorter than the tolerance, joining its neighbours can leave that
// edge closed on itself, or two such edges running out to a tip and back. Neither bounds anything,
// and either would keep the shell open. Whether there were any.
bool RemoveCollapsedEnds(Body body, double negligible) {
  constexpr std::size_t kLeastFins = 2;  // that a loop keeps
  bool removed = false;
  for (const Edge edge : LaminarEdgesOf(body)) {
    if (!edge.alive() || !edge.is_laminar() || edge.is_ring()) continue;
    const Fin fin = edge.first_fin();
    if (edge.is_closed()) {
      if (fin.loop().fins().size() > kLeastFins && IsNegligible(edge, negligible) &&
          !LeavesShortPair(fin, fin, negligible)) {
        UnlinkClosedEdge(edge);
        removed = true;
      }
      continue;
    }
    const Fin back = fin.next();
    const Vertex tip = fin.end();
    if (back.edge() == edge || back.end() != fin.start() || tip.edge_end_count() != 2 ||
        fin.loop().fins().size() < kLeastFins + 2 || !IsNegligible(edge, negligible) ||
        !IsNegligible(back.edge(), negligible) || LeavesShortPair(fin, back, negligible)) {
      continue;
    }
    const Edge closed = back.edge();
    MergeVertices(edge, tip);
    UnlinkClosedEdge(closed);
    removed = true;
  }
  return removed;
}

bool HasNonManifoldVertex(Body body) {
  return !std::ranges::all_of(body.vertices(), [](Vertex vertex) { return IsManifold(vertex); });
}

}  // namespace

std::vector<Edge> LaminarEdgesOf(Body body) {
  std::vector<Edge> edges = body.edges();
  std::erase_if(edges, [](Edge edge) { return !edge.is_laminar(); });
  return edges;
}

SewResult Sew(const std::vector<Body>& bodies, const SewOptions& options) {
  // Twins are judged at the closest tolerance: at a wider one, small neighbouring faces would
  // pass for each other.
  const std::vector<Body> originals =
      options.remove_duplicates ? WithoutDuplicates(bodies, options.tolerances.front()) : bodies;
  // Earlier joins, ours or the caller's, may have left such ends.
  const double negligible = kNegligibleTolerances * options.tolerances.back();
  std::set<Body> tidied;
  for (const Body body : originals) {
    if (RemoveCollapsedEnds(body, negligible)) tidied.insert(body);
  }
  Sewer sewer(originals, options);
  // Edges that lie on each other are each other's partners beyond doubt. Joined first, they are
  // out of the way of the wider matches: a sheet's edges cannot then be taken by a neighbour that
  // lies within the tolerance but not on them, nor a face narrower than the tolerance be crushed
  // between the sheets that it stands between, nor two faces that leave their edge at a tangent be
  // taken for sheets that lie on each other. Only whole edges, though: an edge that runs on past
  // a neighbour's corner by less than the tolerance is joined whole by the wider pass, not split
  // there and left with a stub.
  if (kLinearResolution < options.tolerances.front())
    sewer.Pass(kLinearResolution, Pieces::kWholeEdges);
  for (const double tolerance : options.tolerances) sewer.Pass(tolerance);

  SewResult result;
  for (const Body body : bodies) {
    if (!body.alive()) continue;
    const bool changed = sewer.WasSewn(body) || tidied.contains(body);
    (changed ? result.sewn : result.unsewn).push_back(body);
  }
  // The problems are told once the ends that the joins collapsed are gone: an edge that goes with
  // them was a gap or a flap only while it stood.
  for (const Body body : result.sewn) RemoveCollapsedEnds(body, negligible);
  result.problems = sewer.TakeProblems();
  sewer.ReportFlaps(options.tolerances.back(), result.problems);
  for (const Body body : result.sewn) {
    CloseUp(body);
    if (options.allow_general && HasNonManifoldVertex(body)) body.set_flagged_general(true);
  }
  for (const Body body : GatherSolids(result.sewn, options.allow_disjoint, result.unsewn)) {
    std::erase(result.unsewn, body);
    result.sewn.push_back(body);
  }
  std::erase_if(result.sewn, [](Body body) { return !body.alive(); });
  std::erase_if(result.unsewn, [](Body body) { return !body.alive(); });
  return result;
}

}  // namespace qk
