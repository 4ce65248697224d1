/*
 * Makes a kernel point at a position and imprints it, through one helper that both entry points
 * share. The helper answers for the point until the imprint succeeds, and deletes it if the
 * imprint fails. The callers differ in the target: a given edge, or whichever of a face and its
 * edges the position belongs to.
 */
#include "core/algo/topology/imprint_point.h"

#include <vector>

#include "core/kernel/edge.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// `imprint(point)` returns a kernel code.
int ImprintNewPoint(const Vector3& position, const auto& imprint) {
  Tag point;
  if (int code = CreatePoint(position, point)) return code;
  const int code = imprint(point);
  if (code != 0) DeleteEntity(point);
  return code;
}

}  // namespace

int CreateAndImprintPoint(Tag edge, const Vector3& position, Tag& new_vertex, Tag& new_edge) {
  return ImprintNewPoint(position, [&](Tag point) {
    return Edge::ImprintPointSplit(edge, point, new_vertex, new_edge);
  });
}

bool ImprintPointOnFace(Tag face, const Vector3& position, bool check_on_face) {
  constexpr double kOnEdgeDistance = 2e-8;
  Tag surf;
  if (Face::AskSurf(face, surf) != 0 || surf == kNullTag) return false;
  QKRangeResult nearest;
  if (check_on_face && (Topol::RangeVector(face, position, &nearest) != 0 ||
                        std::abs(nearest.distance) >= kLinearResolution))
    return false;

  // The point is made only once it is known where it goes, so that no failure leaves it behind.
  std::vector<Tag> edges;
  if (Face::AskEdges(face, edges) != 0 ||
      (!edges.empty() && Topol::RangeArrayVector(edges, position, &nearest) != 0))
    return false;
  // The result now holds the answer for the edges, not for the face, and is read only if there
  // were edges to ask. A nearest edge at 1e-8 takes the point; with the nearest at 5e-8 it goes to
  // the face.
  const bool on_edge = !edges.empty() && nearest.distance < kOnEdgeDistance;
  return ImprintNewPoint(position, [&](Tag point) {
           return on_edge ? Edge::ImprintPoint(nearest.entity, point)
                          : Face::ImprintPoint(face, point);
         }) == 0;
}

}  // namespace qmr
