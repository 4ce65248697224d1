/*
 * Replaces claimed blend faces by exact blends and recomputes the edges of all the changed faces.
 * RadiiOfChains settles one radius for a chain, RecogniseAll reads the shapes with it, and MakeAll
 * builds the surfaces in order of dependence. ChangeFaces stops before touching the model if a
 * claimed face remains unsolved. Otherwise it tries the replacement with the edges bound to the
 * contact curves, and then, if that fails, with the caller's options alone.
 */
#include "qdkernel/edit/blend/change_faces.h"

#include "qdkernel/edit/blend/blend_chains.h"
#include "qdkernel/edit/blend/exact_blend.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/entity_of.h"

namespace qk {
namespace {

using Shapes = std::map<Face, BlendShape>;
using Blends = std::map<Face, ExactBlend>;

bool RestsOn(const BlendShape& shape, Face under) {
  return std::ranges::any_of(shape.sides, [&](const BlendSide& side) {
    return std::ranges::count(side.unders, under) > 0;
  });
}

bool Agrees(const BlendShape& shape, const BlendClaim& claim) {
  // A claim without convexity takes that of the shape, and one without unders agrees with all of
  // them.
  return claim.convex.value_or(shape.convex) == shape.convex &&
         std::ranges::all_of(claim.unders, [&](Face under) { return RestsOn(shape, under); });
}

// The faces of a chain join smoothly only if they have the very same radius. A radius that is known
// is preferred to one that was measured.
std::map<Face, double> RadiiOfChains(std::span<const FaceChange> changes, double tolerance) {
  std::vector<Face> faces;
  std::map<Face, double> radii;
  for (const auto& [face, claim] : changes) {
    if (claim) faces.push_back(face);
    if (claim && claim->radius) radii.emplace(face, *claim->radius);
  }
  // If the claims give every radius, there is no need to search for chains.
  if (radii.size() == faces.size()) return radii;

  SortUnique(faces);
  BlendFinder finder(tolerance);
  // With whole chains, a neighbour outside the change can supply the radius.
  for (const std::vector<Face>& chain : finder.Chains(faces, /*whole=*/true)) {
    // False sorts before true, so a known radius wins over a measured one, and among equals a face
    // that is not a B-surface wins. A B-surface with a known radius, (false, true), comes before a
    // cylinder without one, (true, false).
    const Face model = std::ranges::min(chain, {}, [&](Face face) {
      return std::pair(!radii.contains(face), face.surface().kind() == QK_CLASS_bsurf);
    });
    const double radius = radii.contains(model) ? radii[model] : finder.ShapeOf(model)->radius;
    // emplace leaves the claimed radii as they are and fills in only the rest.
    for (const Face face : chain) radii.emplace(face, radius);
  }
  return radii;
}

Shapes RecogniseAll(std::span<const FaceChange> changes, double tolerance, Entities& unsolved) {
  const std::map<Face, double> radii = RadiiOfChains(changes, tolerance);
  Shapes shapes;
  for (const auto& [face, claim] : changes) {
    if (!claim) continue;
    std::optional<BlendShape> shape;
    if (radii.contains(face)) shape = RecogniseBlend(face, tolerance, radii.at(face));
    // A claimed radius is binding. Only a face without one may fall back to its own measured
    // radius when that of its chain does not fit.
    if (!shape && !claim->radius) shape = RecogniseBlend(face, tolerance);
    if (shape && Agrees(*shape, *claim)) {
      shapes.emplace(face, *std::move(shape));
    } else {
      unsolved.push_back(face);
    }
  }
  return shapes;
}

// A blend waits for those that it rests on, unless they wait for it.
Blends MakeAll(const Shapes& shapes, Entities& unsolved) {
  std::vector<Face> waiting;
  for (const auto& [face, shape] : shapes) waiting.push_back(face);
  const auto is_ready = [&](Face face) {
    return std::ranges::none_of(waiting,
                                [&](Face other) { return RestsOn(shapes.at(face), other); });
  };
  Blends blends;
  while (!waiting.empty()) {
    PollAbort();
    const auto ready = std::ranges::find_if(waiting, is_ready);
    // If all of them wait for each other, the first goes ahead and rests on the present surfaces
    // of those not yet made. One face leaves the list in each round, so the loop ends.
    const Face face = ready == waiting.end() ? waiting.front() : *ready;
    std::erase(waiting, face);
    if (std::optional<ExactBlend> blend = MakeExactBlend(face, shapes.at(face), blends)) {
      blends.emplace(face, *std::move(blend));
    } else {
      unsolved.push_back(face);
    }
  }
  return blends;
}

// Tangent surfaces cannot say where their edge runs, but the ball can.
void WishForContacts(const BlendShape& shape, const ExactBlend& blend, ReplaceOptions& options) {
  for (const int side : {0, 1}) {
    const CurvePtr& contact = blend.contacts[side];
    for (const Edge edge : shape.sides[side].edges) {
      // A wish that is already there wins, be it the caller's or that of a neighbouring blend, and
      // the ends of that edge are then left alone as well.
      if (!options.edges.emplace(edge, EdgeWish{contact, /*binding=*/true}).second) continue;
      for (const Vertex vertex : {edge.start(), edge.end()}) {
        if (!vertex) continue;
        const CurvePoint foot = Nearest(*contact, vertex.position());
        // A vertex that already lies on the contact needs no wish; others are asked to move to the
        // nearest point on it.
        if (foot.distance > kExactPrecision)
          options.vertices.emplace(vertex, VertexWish{foot.position});
      }
    }
  }
}

ReplaceResult Apply(std::span<const FaceChange> changes, const Blends& blends,
                    ReplaceOptions options) {
  std::vector<Replacement> replacements;
  for (const auto& [face, claim] : changes) {
    const auto blend = blends.find(face);
    // A claimed face is sure to have a blend here, as ChangeFaces returns earlier if one is
    // unsolved.
    const SurfacePtr surface = claim ? blend->second.surface : Share(SurfaceOf(face));
    replacements.push_back({face, EntityOf(surface), claim ? blend->second.sense : face.sense()});
    // The empty wishes must come after the contacts and the caller's, which emplace does not
    // overwrite.
    for (const Edge edge : face.edges()) options.edges.emplace(edge, EdgeWish{});
  }
  return ReplaceSurfaces(replacements, options);
}

}  // namespace

ReplaceResult ChangeFaces(std::span<const FaceChange> changes, const ReplaceOptions& options) {
  Entities unsolved;
  const Shapes shapes = RecogniseAll(changes, options.tolerance, unsolved);
  const Blends blends = MakeAll(shapes, unsolved);
  if (!unsolved.empty()) return {{QK_local_failed, unsolved}};

  if (!blends.empty()) {
    ReplaceOptions on_contacts = options;
    for (const auto& [face, blend] : blends) {
      // MakeExactBlend hands back the present surface itself if it was already exact, so comparing
      // pointers is enough.
      if (blend.surface != face.surface().shared())
        WishForContacts(shapes.at(face), blend, on_contacts);
    }
    // Without Keep the attempt ends with this block, so the second one starts from the model as it
    // was.
    Transaction attempt;
    ReplaceResult result = Apply(changes, blends, on_contacts);
    if (result.status == QK_local_ok) {
      attempt.Keep();
      return result;
    }
  }
  Transaction attempt;
  ReplaceResult result = Apply(changes, blends, options);
  // The result may have changed the model without being a full success, and is kept even so.
  if (result.changed_model()) attempt.Keep();
  return result;
}

}  // namespace qk
