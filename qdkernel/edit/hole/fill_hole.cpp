#include "qdkernel/edit/hole/fill_hole.h"

#include <map>

#include "qdkernel/edit/imprint/projection.h"
#include "qdkernel/edit/imprint/trimmed_sheet.h"
#include "qdkernel/edit/refit/boundary_surface.h"
#include "qdkernel/edit/replace/local_check.h"
#include "qdkernel/edit/sew/join.h"
#include "qdkernel/edit/sew/sew.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/query/mass.h"
#include "qdkernel/query/range.h"
#include "qdkernel/query/samples.h"
#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/copy.h"
#include "qdkernel/topol/disjoint_sets.h"
#include "qdkernel/topol/ownership.h"
#include "qdkernel/topol/removal.h"
#include "qdkernel/topol/shells.h"

namespace qk {
namespace {

constexpr int kDensity = 3;
constexpr std::array kToleranceShares{0.01, 0.1, 1.0};

// The laminar fin that is met by turning about the start of `fin` through its faces.
Fin BorderBefore(Fin fin) {
  Fin before = fin.previous();
  while (before.edge().fin_count() == 2 && before.mate() != fin) before = before.mate().previous();
  return before;
}

// For each fin along the hole, the one that comes before it. Empty if they do not close up.
std::map<Fin, Fin> OrderRim(std::span<const Edge> edges) {
  std::multimap<Vertex, Fin> arriving;
  for (const Edge edge : edges) arriving.emplace(edge.first_fin().end(), edge.first_fin());
  std::map<Fin, Fin> before;
  for (const Edge edge : edges) {
    const Fin fin = edge.first_fin();
    if (edge.is_ring()) {
      before[fin] = fin;
      continue;
    }
    auto [chosen, last] = arriving.equal_range(fin.start());
    if (chosen == last) return {};
    // Where the hole touches itself, its corners lead from one fan of faces to the next.
    if (std::next(chosen) != last && chosen->second == BorderBefore(fin)) ++chosen;
    before[fin] = chosen->second;
    arriving.erase(chosen);
  }
  return before;
}

// Until its face has a surface, the new fin of a tolerant edge borrows the curve of the old.
Fin MakeMate(Fin fin) {
  const Fin mate = Fin::Create(fin.edge(), !fin.positive());
  if (const auto course = OwnCourse(fin))
    AttachCurveOver(mate, course->entity, !course->sense, course->interval);
  return mate;
}

// A face without a surface on the far side of the edges; null if they form no loops.
Face MakeCap(std::span<const Edge> edges) {
  std::map<Fin, Fin> before = OrderRim(edges);
  if (before.empty()) return {};
  const Face cap = Face::Create(edges.front().body());
  while (!before.empty()) {
    std::vector<Fin> fins;
    for (auto node = before.extract(before.begin()); node; node = before.extract(node.mapped())) {
      fins.push_back(MakeMate(node.key()));
    }
    Loop::Create(cap).SetFins(fins);
  }
  return cap;
}

// The sense with which the cap's loops enclose a part of `model`. On a closed surface both senses
// give a face, and the one that keeps better to the model, or else the smaller, is meant.
std::optional<bool> SenseOn(Face model, Face cap) {
  const auto extent = DomainOf(model);
  std::optional<bool> best;
  std::pair least{kInfinity, kInfinity};
  for (const bool sense : {true, false}) {
    const FaceDomain domain(model.surface().shared(), sense, cap.loops());
    const std::vector<Vec2> samples = domain.InteriorSamples(kDensity);
    if (!IsEnclosed(domain) || samples.empty()) continue;
    const double beyond =
        std::ranges::count_if(samples, [&](Vec2 uv) { return !extent->Contains(uv); });
    const std::pair misfit{beyond / samples.size(),
                           domain.extent().u.length() * domain.extent().v.length()};
    if (misfit >= least) continue;
    least = misfit;
    best = sense;
  }
  return best;
}

// One face has only to lend its surface, which leaves the edges whole.
std::vector<Face> FillFromFace(std::span<const Edge> edges, Face model, double tolerance) {
  const auto lies_on_surface = [&](Edge edge) {
    const std::vector<Ball> balls = BallsOf(edge);
    const double reach = tolerance + edge.precision();
    return Stray(RequireCourse(edge), SurfaceOf(model), {balls, reach, reach}) <= reach;
  };
  if (!std::ranges::all_of(edges, lies_on_surface)) return {};
  const Face cap = MakeCap(edges);
  const std::optional<bool> sense = cap ? SenseOn(model, cap) : std::nullopt;
  if (!sense) return {};
  const SurfaceEntity surface = CopyOf(model.surface(), {.share_surfaces = false});
  if (!AttachSurfaceAndRefit(cap, surface.shared(), *sense, tolerance)) return {};
  CopyAttributes(model, cap);
  DeleteBody(model.body());
  CompleteAtSingularities(cap);
  CloseUp(cap.body());
  return {cap};
}

bool ReachesAllRound(const TopolTree& rim, const std::vector<Face>& faces, double reach) {
  const TopolTree tree(faces);
  return std::ranges::all_of(rim.topols(), [&](Topol edge) {
    return NearestOn(tree, CourseOfEither(edge)->Position(0.5), reach).has_value();
  });
}

// The least connected set of the sheet's faces that is bounded by all the rim and nothing else.
std::vector<Face> FacesWithin(const TopolTree& rim, Body sheet, double reach) {
  const std::vector<Face> faces = sheet.faces();
  DisjointSets sets(faces.size());
  std::vector<Face> leaking;
  for (const Edge edge : sheet.edges()) {
    const auto is_on_rim = [&](const Vec3& point) {
      return NearestOn(rim, point, reach).has_value();
    };
    if (std::ranges::all_of(PointsAlong(edge, kDensity), is_on_rim)) continue;
    if (edge.is_laminar()) leaking.push_back(edge.first_fin().face());
    for (const Face face : edge.faces())
      sets.Unite(IndexIn(faces, face), IndexIn(faces, edge.faces().front()));
  }
  std::vector<Face> least;
  double least_area = kInfinity;
  for (const std::vector<Face>& set : sets.Group(faces)) {
    if (std::ranges::find_first_of(set, leaking) != set.end() || !ReachesAllRound(rim, set, reach))
      continue;
    double area = 0;
    for (const Face face : set) area += Area(face);
    if (area >= least_area) continue;
    least_area = area;
    least = set;
  }
  return least;
}

std::vector<Face> FillFromFaces(std::span<const Edge> edges, Body sheet, double tolerance) {
  const Body body = edges.front().body();
  double slack = 0;
  for (const Edge edge : edges) slack = std::max(slack, SlackOf(edge));
  const double reach = 2 * (tolerance + slack);

  ImprintEdges(sheet, edges, tolerance);
  const std::vector<Face> kept =
      FacesWithin(TopolTree(std::vector(edges.begin(), edges.end())), sheet, reach);
  if (kept.empty()) return {};
  std::vector<Face> overrun;
  std::ranges::set_difference(sheet.faces(), kept, std::back_inserter(overrun));
  if (!overrun.empty()) DeleteFaces(overrun);

  SewOptions sewing{.tolerances = {tolerance, reach}, .ambiguity = Ambiguity::kNearest};
  std::ranges::set_difference(LaminarEdgesOf(body), edges, std::back_inserter(sewing.spared));
  Sew({body, sheet}, sewing);
  return !sheet.alive() && LaminarEdgesOf(body) == sewing.spared ? kept : std::vector<Face>();
}

}  // namespace

std::vector<Face> FillWithPatch(std::span<const Edge> edges, double tolerance) {
  const Face cap = MakeCap(edges);
  if (!cap || !AttachFittedSurface(cap, tolerance)) return {};
  CompleteAtSingularities(cap);
  CloseUp(cap.body());
  return {cap};
}

std::vector<Face> FillWithSheet(std::span<const Edge> edges, Body sheet, double tolerance) {
  const std::vector<Face> faces = sheet.faces();
  if (faces.size() == 1) return FillFromFace(edges, faces.front(), tolerance);
  // The whole tolerance blurs features of its own size, so it is used only where it is needed.
  for (const double share : kToleranceShares) {
    Transaction attempt;
    std::vector<Face> made =
        FillFromFaces(edges, sheet, std::max(share * tolerance, kLinearResolution));
    if (made.empty() || (share < 1 && !IsSoundFilling(made, /*against_others=*/false))) continue;
    attempt.Keep();
    return made;
  }
  return {};
}

bool IsSoundFilling(std::span<const Face> faces, bool against_others) {
  return std::ranges::all_of(faces, [](Face face) { return BoundaryFaults(face).empty(); }) &&
         (!against_others || ClashingFaces(faces).empty());
}

}  // namespace qk
