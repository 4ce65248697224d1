/*
 * Closes one narrow feature in the model by a chain of steps that stops at the first one to return
 * false. The steps share a Closing, which carries the feature, the manager, the tolerance and the
 * edges that remain, and they take edges off the feature's own lists as those vanish. Check faults
 * are gathered before the ends are collapsed and again around the remaining edges, and a new fault
 * makes the removal fail. The predicates towards the end sort boundary edges by category, which
 * decides how the ends and sides are closed.
 */
#include "core/features/narrow/closing/closing.h"

#include <algorithm>

#include "core/algo/query/entity_lists.h"
#include "core/algo/surface/extension.h"
#include "core/features/narrow/closing/short_edges.h"
#include "core/features/narrow/edge_ends.h"
#include "core/features/narrow/edge_joins.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/values.h"
#include "core/math/model/entities.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;
namespace Face = ToQKApi::Face;

// The tolerance of a removal, in widths of the feature; and its most, in those of the manager.
constexpr double kTolerancePerWidth = 2;
constexpr double kTolerancePerWidthBefore160100 = 1.5;
constexpr double kMaxToleranceGrowth = 10;

double RemovalTolerance(const NarrowFeature& feature, double width_bound) {
  const double factor = VersionAtLeast(feature.version, Release(16, 1))
                            ? kTolerancePerWidth
                            : kTolerancePerWidthBefore160100;
  return std::max(width_bound, std::min(factor * feature.width, kMaxToleranceGrowth * width_bound));
}

// None when the manager does not check.
std::vector<CheckRecord> CollectFaultsAround(const Closing& closing, std::span<const Tag> edges) {
  if (!closing.manager.check_faults) return {};
  std::set<Tag> faces;
  // Without edges the loop below finds no faces, so the feature's own face stands in, provided it
  // is still a face.
  if (edges.empty() && closing.From(32, 0, 7) && QKOrDefault::IsFace(closing.face))
    faces.insert(closing.face);
  for (Tag edge : edges) Edge::AskFacesAroundEdge(edge, faces, /*keep=*/true);
  return FaultsOfLiveFaces(faces);
}

// Tightens the vertices of edges, each only once.
class VertexTightener {
 public:
  explicit VertexTightener(bool skip_faceted) : skip_faceted_(skip_faceted) {}

  void TightenEndsOf(Tag edge) {
    const EdgeEnds ends(edge);
    if (!ends.known) return;
    for (Tag vertex : {ends.start, ends.end}) {
      // The insertion comes first, so a faceted vertex that is skipped is remembered too and its
      // category is not asked for again.
      if (treated_.insert(vertex).second && !(skip_faceted_ && IsFaceted(vertex)))
        TightenVertex(vertex);
    }
  }

 private:
  const bool skip_faceted_;
  std::set<Tag> treated_;
};

// Collapses the edges whose vertices overlap even when tightened, and takes them off the list; with
// `drop_dead`, those that have gone already too.
bool CollapseOverlappedEdges(Closing& closing, std::vector<Tag>& edges, VertexTightener& tightener,
                             bool drop_dead) {
  // The list is edited in place: `erase` gives the next edge, and after a failure the edges not
  // yet visited are still listed.
  for (auto edge = edges.begin(); edge != edges.end();) {
    tightener.TightenEndsOf(*edge);
    bool gone = drop_dead && !IsEntityAlive(*edge);
    // The result tells whether the step worked, `gone` whether the edge was collapsed; an edge
    // that is merely long enough stays listed.
    if (!gone && !CollapseEdgeIfShort(closing, *edge, /*floor=*/0, gone)) return false;
    if (gone) closing.NoteDeleted(*edge);
    edge = gone ? edges.erase(edge) : edge + 1;
  }
  return true;
}

bool RemoveSmallSideEdges(Closing& closing) {
  // One tightener serves both sides, so a vertex they share at an end is tightened once, and not
  // again after a collapse.
  VertexTightener tightener(/*skip_faceted=*/false);
  return CollapseOverlappedEdges(closing, closing.feature.inward_edges, tightener,
                                 /*drop_dead=*/false) &&
         CollapseOverlappedEdges(closing, closing.feature.outward_edges, tightener,
                                 /*drop_dead=*/false);
}

bool CloseSides(Closing& closing) {
  // The boundary is categorised here afresh, because the steps before this one may have taken
  // edges off the lists.
  const bool zip = closing.From(33, 0) && closing.feature.kind == kFeatureConvex &&
                   CategoriseBoundary(closing.feature).any_faceted;
  return zip ? ZipAndKnit(closing) : JoinSides(closing);
}

bool TidyNewEdges(Closing& closing) {
  std::vector<Tag>& edges = closing.remaining_edges;
  if (closing.From(26, 0)) {
    // `dead` is a view into `edges`, so it has to be noted before the erasure. The live edges keep
    // their order.
    const auto dead = std::ranges::stable_partition(edges, IsEntityAlive);
    closing.NoteDeleted(dead);
    edges.erase(dead.begin(), dead.end());
  }
  if (closing.manager.heal_wounds) ExtendSurfacesAtTolerantEdges(edges, closing.feature.version);
  VertexTightener tightener(/*skip_faceted=*/closing.From(33, 0));
  return CollapseOverlappedEdges(closing, edges, tightener, /*drop_dead=*/true);
}

bool CloseWithoutHarm(Closing& closing) {
  // The lists must match the model before the boundary edges are read from them just below.
  if (closing.From(16, 1) && !closing.feature.UpdateToModel(closing.manager)) return false;
  const std::vector<CheckRecord> faults =
      CollectFaultsAround(closing, closing.feature.BoundaryEdges());
  // The order matters: the ends become points before the sides are paired, and short side edges go
  // first so that they take no part in the pairing. The faults are compared only when every step
  // has worked.
  return CollapseEnds(closing) && RemoveSmallSideEdges(closing) && CloseSides(closing) &&
         TidyNewEdges(closing) &&
         !AreFaultsNew(faults, CollectFaultsAround(closing, closing.remaining_edges));
}

bool BordersMesh(Tag edge, Tag face) {
  Tag fin, neighbour;
  // An edge with no fin beyond `face` borders no mesh, and neither does one for which a query
  // fails.
  if (Edge::AskFinNotOnFace(edge, face, fin) || ToQKApi::Fin::AskFace(fin, neighbour)) return false;
  std::vector<Tag> mixed_edges;
  const Face::FaceClass face_class = Face::Classify(neighbour, mixed_edges);
  return face_class == Face::kMesh || face_class == Face::kMeshWithMixedEdges;
}

}  // namespace

bool NarrowFeature::Remove(NarrowFeatureManager& manager) {
  // The list then tells of this attempt alone, also when the feature is removed a second time.
  deleted_edges.clear();
  Closing closing{*this, manager, AskFace(manager), RemovalTolerance(*this, manager.tolerance())};
  // An empty feature counts as removed without any change to the model.
  return removed = IsEmpty() || CloseWithoutHarm(closing);
}

BoundaryCategories CategoriseBoundary(const NarrowFeature& feature) {
  // Without edges both `all_` flags stay true and `any_faceted` false. One facet and one mixed
  // edge make both `all_` flags false and `any_faceted` true.
  BoundaryCategories categories;
  for (Tag edge : feature.BoundaryEdges()) {
    const int category = Edge::CategoriseGeom(edge);
    categories.all_facet &= category == kCategoryFacet;
    categories.all_mixed &= category == kCategoryMixed;
    categories.any_faceted |= category == kCategoryFacet || category == kCategoryMixed;
  }
  return categories;
}

const std::vector<Tag>* FindSmoothFacetSide(const NarrowFeature& feature) {
  const auto is_smooth_facet_edge = [&](Tag edge) {
    return Edge::CategoriseGeom(edge) == kCategoryFacet && IsSmoothEdge(edge, feature.angle_limit);
  };
  for (const std::vector<Tag>* side : {&feature.inward_edges, &feature.outward_edges}) {
    // An empty side would pass `all_of`, so it is ruled out first.
    if (!side->empty() && std::ranges::all_of(*side, is_smooth_facet_edge)) return side;
  }
  return nullptr;
}

bool FaceBoundedByFeature(const NarrowFeature& feature, Tag face) {
  const std::vector<Tag> boundary = feature.BoundaryEdges();
  std::set<Tag> edges;
  // Equal counts plus containment prove the sets equal as long as the boundary lists each edge
  // once. Four boundary edges on a face with five fail on the count.
  return !Face::AskEdgeSet(face, edges) && edges.size() == boundary.size() &&
         std::ranges::all_of(boundary, [&](Tag edge) { return edges.contains(edge); });
}

bool MiddleEdgesBorderClass100001Faces(const NarrowFeature& feature, Tag face) {
  // A null face fails only if there is a middle edge to test; without middle edges the answer is
  // true.
  const auto borders_mesh = [&](Tag edge) { return face != kNullTag && BordersMesh(edge, face); };
  return std::ranges::all_of(feature.tip.middle_edges, borders_mesh) &&
         std::ranges::all_of(feature.tail.middle_edges, borders_mesh);
}

bool IsSmoothEdge(Tag edge, double max_angle) {
  bool smooth;
  // `smooth` is read only after the call has succeeded, as it has no value before.
  return !Edge::IsSmooth(edge, max_angle, smooth) && smooth;
}

std::vector<CheckRecord> FaultsOfLiveFaces(const std::set<Tag>& faces) {
  std::vector<CheckRecord> faults;
  for (Tag face : faces) {
    // The faces were gathered from edges before this check, and a face that has since been deleted
    // cannot be checked.
    if (IsEntityAlive(face)) Face::CheckFaults(face, faults, /*append=*/true);
  }
  return faults;
}

bool AreFaultsNew(std::span<const CheckRecord> before, std::span<const CheckRecord> after) {
  bool has_new;
  // A comparison that cannot be made counts as a new fault, so the removal is refused.
  return !HasNewCheckFaults(before, after, has_new) || has_new;
}

}  // namespace qmr
