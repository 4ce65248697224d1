/*
 * Skins a surface through wires: each profile and guide becomes one B-curve, a surface is fitted
 * through them, and a sheet is made over its whole parameter box. The tolerance is shared, so of
 * 1e-3 the conversion of a wire's edges gets 5e-5 and the skin may deviate by 9.5e-4. A skin that
 * is not found or deviates more gives a null body, while an unsuitable wire is refused.
 */
#include "qdkernel/edit/refit/loft.h"

#include "qdkernel/edit/refit/edge_chain.h"
#include "qdkernel/edit/refit/surface_sheet.h"
#include "qdkernel/geom/fit/skinning.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Of the tolerance: what converting the wires may use up, and what the skin may.
constexpr double kWireShare = 0.05;
constexpr double kSkinShare = 0.25;

BCurveData CurveOfWire(Body wire, Vertex start, double tolerance) {
  Require(wire.faces().empty() && (!start || start.body() == wire), QK_ERROR_unsuitable_entity,
          wire.tag());
  const std::vector<Edge> edges = wire.edges();
  if (!edges.empty())
    return JoinCourses(CoursesOf(OrderChain(edges, start)), kWireShare * tolerance).data;
  Require(wire.vertices().size() == 1, QK_ERROR_unsuitable_entity, wire.tag());
  const Vec3 point = wire.vertices().front().position();
  // A lone vertex becomes a curve of zero length, on which the skin closes to a point.
  return BCurveData::Polygon(std::array{point, point}, std::array{0.0, 1.0});
}

}  // namespace

Body Loft(std::span<const Body> profiles, std::span<const Vertex> starts,
          std::span<const Body> guides, double tolerance) {
  std::vector<BCurveData> sections, rails;
  for (size_t i = 0; i < profiles.size(); ++i) {
    // `starts` needs an entry for each profile; a null one lets OrderChain choose.
    sections.push_back(CurveOfWire(profiles[i], starts[i], tolerance));
  }
  for (const Body guide : guides) rails.push_back(CurveOfWire(guide, {}, tolerance));
  std::optional<SurfaceFit> skin = FitSkin(sections, rails, tolerance, kSkinShare * tolerance);
  if (!skin || skin->deviation > (1 - kWireShare) * tolerance) return {};
  const auto surface = std::make_shared<BSurface>(std::move(skin->data));
  return MakeSheetOver(SurfaceEntity::Create(surface), surface->uv_box());
}

}  // namespace qk
