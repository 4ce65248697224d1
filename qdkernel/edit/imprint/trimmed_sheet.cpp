/*
 * Builds a sheet body from a surface and its trims. MakeTrimmedSheet turns the trims into links,
 * Chainer strings the links of each set into closed chains by the gaps between their ends, and
 * AddChain makes every chain a loop of edges that meet in common vertices. Each face is then
 * finished in a fixed order: vertex precisions, the joining of doubled edges, and last what the
 * surface itself demands. The shells are regrouped once all faces exist.
 */
#include "qdkernel/edit/imprint/trimmed_sheet.h"

#include <map>

#include "qdkernel/check/face_fit.h"
#include "qdkernel/edit/imprint/imprint.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/edit/refit/surface_sheet.h"
#include "qdkernel/edit/sew/matching.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/construction.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/shells.h"
#include "qk/errors.h"

namespace qk {
namespace {

// An edge is at least this many times as long as its precision, and as those of its neighbours.
constexpr double kLeastLength = 8;
// A closed curve that turns by more than this where its ends meet gets a vertex there.
constexpr double kRingJoinAngle = 1e-3;

// A trim ready for chaining. Its length is kept because it limits both the gaps allowed beside it
// and the precision of its edge.
struct Link {
  Course course;
  int loop;
  double length;
};
using Chain = std::vector<Link>;

Link MakeLink(const Trim& trim, SurfaceEntity surface) {
  const SpCurve& given = *trim.curve.value().As<SpCurve>();
  // The curve has to refer to this very surface object, so one made on another is rebuilt from its
  // uv curve. That changes the caller's entity in place, hence the refusal if it already belongs
  // to a body.
  if (given.surface() != surface.shared()) {
    Require(!trim.curve.body(), QK_ERROR_has_parent, trim.curve.tag());
    trim.curve.SetValue(std::make_shared<SpCurve>(surface.shared(), given.uv_curve()));
  }
  return {{trim.curve, trim.curve.shared(), trim.part},
          trim.loop,
          Length(trim.curve.value(), trim.part)};
}

double GapAfter(const Link& link, const Link& next) {
  return Distance(link.course.end(), next.course.start());
}

// Puts each link into exactly one chain. A loop number may yield several chains, but a chain never
// mixes loop numbers.
class Chainer {
 public:
  Chainer(std::vector<Link> links, double reach)
      : links_(std::move(links)), used_(links_.size()), reach_(reach) {}

  std::vector<Chain> Chains() {
    std::vector<Chain> chains;
    for (int first = 0; first < std::ssize(links_); ++first) {
      if (used_[first]) continue;
      chains.emplace_back();
      // Ends when Successor returns `first`, which is already used. Four sides given in order run
      // 0, 1, 2, 3; after 3 there is no unused neighbour, so the chain closes on 0.
      for (int link = first; !used_[link]; link = Successor(link, first)) {
        used_[link] = true;
        chains.back().push_back(links_[link]);
      }
    }
    return chains;
  }

 private:
  // Where several curves start at one place, as at the end of a seam, only the list tells which.
  bool FollowsPlainly(int link, int next) const {
    if (next < 0 || next >= std::ssize(links_) || used_[next]) return false;
    const Link &a = links_[link], &b = links_[next];
    // Half the length of either link also limits the gap, so that the far end of a short link is
    // not taken for its near one: with a reach of 0.02 and a link 0.01 long, only 0.005 is
    // allowed.
    return a.loop == b.loop && GapAfter(a, b) <= std::min({reach_, a.length / 2, b.length / 2});
  }

  // `first` closes the chain.
  int Successor(int link, int first) const {
    // Neighbours in the list come first, the following one before the preceding, and win even if
    // another link starts nearer.
    for (const int next : {link + 1, link - 1}) {
      if (FollowsPlainly(link, next)) return next;
    }
    const auto gap = [&](int next) { return GapAfter(links_[link], links_[next]); };
    // Closing the chain is the default; an unused link has to be strictly nearer to be preferred.
    int nearest = first;
    for (int next = 0; next < std::ssize(links_); ++next) {
      if (!used_[next] && links_[next].loop == links_[link].loop && gap(next) < gap(nearest)) {
        nearest = next;
      }
    }
    Require(gap(nearest) <= reach_, QK_ERROR_curves_dont_meet, links_[link].course.entity.tag());
    return nearest;
  }

  std::vector<Link> links_;
  std::vector<bool> used_;
  double reach_;
};

// A single link that closes smoothly on itself. One that closes at an angle is no ring and gets a
// vertex at the join.
bool IsRing(const Chain& chain, double precision) {
  const Course& course = chain.front().course;
  return chain.size() == 1 && GapAfter(chain.front(), chain.front()) <= precision &&
         AngleBetween(course.Tangent(course.At(0)), course.Tangent(course.At(1))) <= kRingJoinAngle;
}

// A boundary that passes one place twice has one vertex there.
Vertex VertexAt(Body body, const Vec3& position, std::multimap<double, Vertex>& by_x) {
  // The map is ordered by x alone, so this window only narrows the search and the full distance
  // decides.
  const auto last = by_x.upper_bound(position.x + kLeastTolerantPrecision);
  for (auto known = by_x.lower_bound(position.x - kLeastTolerantPrecision); known != last;
       ++known) {
    if (Distance(known->second.position(), position) <= kLeastTolerantPrecision)
      return known->second;
  }
  return by_x.emplace(position.x, AddVertex(body, position))->second;
}

void AddChain(Face face, const Chain& chain, double precision) {
  const std::size_t count = chain.size();
  const auto before = [&](std::size_t i) -> const Link& { return chain[(i + count - 1) % count]; };
  // Edges shrink their precision beside short neighbours: with 0.01 asked for and a shortest
  // length of 0.04, the edge gets 0.04 / 8 = 0.005.
  const auto precision_of = [&](std::size_t i) {
    const double shortest =
        std::min({before(i).length, chain[i].length, chain[(i + 1) % count].length});
    return std::min(precision, shortest / kLeastLength);
  };

  std::vector<Vertex> starts(count);
  std::multimap<double, Vertex> by_x;
  // For a ring the loop does not run, and the null vertices left in `starts` make its edge one
  // without ends. A single link that is no ring starts and ends at the same vertex.
  for (std::size_t i = 0; i < count && !IsRing(chain, precision_of(0)); ++i) {
    starts[i] =
        VertexAt(face.body(), Midpoint(before(i).course.end(), chain[i].course.start()), by_x);
  }
  std::vector<Fin> fins;
  for (std::size_t i = 0; i < count; ++i) {
    const Edge edge = Edge::Create(face.body(), starts[i], starts[(i + 1) % count]);
    edge.set_precision(precision_of(i));
    fins.push_back(Fin::Create(edge, true));
  }
  Loop::Create(face).SetFins(fins);
  for (std::size_t i = 0; i < count; ++i) {
    AttachCurveOver(fins[i], chain[i].course.entity, true, chain[i].course.interval);
  }
}

// The two sides of a seam or of a slit are one edge.
void JoinDoubledEdges(Face face) {
  Joiner joiner;
  for (const MatchGroup& group : FindMatches(face.edges(), kLinearResolution)) {
    // Just pairs are joined; a group of three or more edges does not tell which two belong
    // together.
    const EdgeMatch& match = group.matches.front();
    if (group.edges.size() == 2 && match.fins_opposed() && !AreSidesOfStrip(match))
      joiner.Join(match);
  }
  joiner.SettleVertices();
}

void AddTrimmedFace(Body body, SurfaceEntity surface, std::vector<Link> links, double precision) {
  const Face face = Face::Create(body);
  AttachSurface(face, surface, true);
  for (const Chain& chain : Chainer(std::move(links), 2 * precision).Chains()) {
    AddChain(face, chain, precision);
  }
  // Vertices were put midway between curve ends, so their precision can be settled only now that
  // the edges have their curves.
  for (const Vertex vertex : face.vertices()) vertex.set_precision(NeededPrecision(vertex));
  JoinDoubledEdges(face);
  CompleteAtSingularities(face);
}

}  // namespace

Body MakeTrimmedSheet(SurfaceEntity surface, std::span<const Trim> trims, double precision) {
  std::map<int, std::vector<Link>> sets;
  for (const Trim& trim : trims) {
    Link link = MakeLink(trim, surface);
    // Links too short to become edges are left out here; Chainer then has to bridge the gap they
    // leave within its reach.
    if (link.length >= kLeastLength * kLeastTolerantPrecision)
      sets[trim.set].push_back(std::move(link));
  }
  if (sets.empty()) {
    // Without trims the sheet covers the whole uv box. Trims that were all too short are an error,
    // not a request for that.
    Require(trims.empty(), QK_ERROR_zero_length);
    return MakeSheetOver(surface, surface.value().uv_box());
  }
  const Body body = Body::Create(surface.partition());
  for (auto& [set, links] : sets) {
    AddTrimmedFace(body, surface, std::move(links), std::max(precision, kLeastTolerantPrecision));
  }
  RegroupShells(body);
  return body;
}

void CompleteAtSingularities(Face face) {
  for (const Fault& tip : TipsWithoutVertex(face))
    PlaceVertex(MakeIsolatedVertex(face), tip.position);
  for (const int direction : {kU, kV}) {
    const ParameterRange& range = SurfaceOf(face).range(direction);
    // Fetched anew for each direction, because a seam imprinted for the first one changes the
    // loops of the face.
    const auto domain = DomainOf(face);
    if (range.periodic || !domain->Wraps(direction) ||
        domain->closure() != FaceDomain::Closure::kLoops)
      continue;
    Imprinter imprinter(face);
    ImprintIsoLine(imprinter, direction, range.interval.low);
  }
}

}  // namespace qk
