#include "core/algo/surface/extension.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "core/algo/curve/tolerant_edge_curve.h"
#include "core/algo/surface/edge_shapes.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/resolution.h"
#include "qk/spline_edit.h"
#include "qk/types.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A box is grown by a little more than the precision, in each parameter's own units.
constexpr double kMarginFactor = 1.05;
// An extension goes this part of the surface's range beyond what is needed.
constexpr double kExtraExtension = 0.01;
// The replacement may let an edge grow to this part of the largest precision, and no less than
// the floor.
constexpr double kReplaceFactor = 0.7;
constexpr double kLeastReplaceTolerance = 1e-7;
// What the rebuilt edges aim for.
constexpr double kRebuiltEdgeTolerance = 5e-7;

// A fin of a tolerant edge, and the face that it lies in.
struct TolerantFin {
  double precision;
  Tag fin, surf;
  bool sense;
  Tag face;
};

// Records the fins of the tolerant edges. From 30.0.0 an edge with one face on both sides is
// deleted first, and leaves the list.
bool CollectTolerantFins(std::vector<Tag>& edges, int version, std::vector<TolerantFin>& fins) {
  bool ok = true;
  for (auto edge = edges.begin(); edge != edges.end();) {
    bool same_face = false;
    if (VersionAtLeast(version, Release(30, 0)) &&
        Edge::HasSameFaceBothSides(*edge, same_face) == 0 && same_face &&
        Edge::Delete(*edge, /*with_rollback=*/true) == 0) {
      edge = edges.erase(edge);
      continue;
    }
    double precision;
    std::vector<Tag> edge_fins;
    if (Edge::AskPrecision(*edge, precision) != 0) {
      ok = false;
    } else if (precision > QK_EXACT_PRECISION) {
      if (Edge::AskFins(*edge, edge_fins) != 0) ok = false;
      for (size_t i = 0; ok && edge_fins.size() >= 2 && i < edge_fins.size(); ++i) {
        TolerantFin fin{.precision = precision, .fin = edge_fins[i]};
        ok = Fin::AskFace(fin.fin, fin.face) == 0 &&
             Face::AskOrientedSurfSense(fin.face, fin.surf, fin.sense) == 0 && fin.surf != kNullTag;
        if (ok) fins.push_back(fin);
      }
    }
    ++edge;
  }
  return ok;
}

// For each surface, the box that its fins need.
bool FindNeededBoxes(const std::vector<TolerantFin>& fins, std::map<Tag, UVBox>& boxes) {
  for (const TolerantFin& fin : fins) {
    auto box = boxes.find(fin.surf);
    if (box == boxes.end()) {
      UVBox own;
      if (Surf::AskUVBox(fin.surf, own) != 0) return false;
      box = boxes.emplace(fin.surf, own).first;
    }
    if (!GrowUVBoxForFin(fin.fin, fin.surf, fin.precision, box->second)) return false;
  }
  return true;
}

struct Replacement {
  std::vector<Tag> faces, surfs;
  std::vector<QK_LOGICAL_t> senses;
  double max_precision = 0;
};

Replacement PlanReplacement(const std::vector<TolerantFin>& fins,
                            const std::map<Tag, GeomTagGuard>& extensions) {
  Replacement plan;
  std::set<Tag> seen;
  for (const TolerantFin& fin : fins) {
    if (!seen.insert(fin.face).second) continue;
    const auto extension = extensions.find(fin.surf);
    plan.faces.push_back(fin.face);
    plan.surfs.push_back(extension != extensions.end() ? extension->second.tag() : fin.surf);
    plan.senses.push_back(fin.sense ? QK_LOGICAL_true : QK_LOGICAL_false);
    plan.max_precision = std::max(plan.max_precision, fin.precision);
  }
  return plan;
}

// Puts the extended surfaces on the faces, and lets the kernel rebuild the edges, save those that
// it would move out of shape. From 30.0.0 a failure leaves the faces as they were.
bool ReplaceSurfacesKeepingShape(const Replacement& plan, const std::vector<Tag>& edges,
                                 int version) {
  const double tolerance = std::max(kReplaceFactor * plan.max_precision, kLeastReplaceTolerance);
  std::vector<std::vector<Vector3>> shapes;
  std::vector<std::vector<double>> deviations;
  if (!SampleEdgesForComparison(edges, plan.max_precision, shapes, deviations, version))
    return false;
  // The kernel's call leaves the edges that it is given where they are, so it is given every other
  // edge of the faces: the listed edges are those that it may rebuild on the new surfaces, and an
  // edge that moved keeps its geometry once it is left out of the list.
  std::set<Tag> around;
  for (Tag face : plan.faces) {
    std::vector<Tag> face_edges;
    if (Face::AskEdges(face, face_edges) != 0) return false;
    around.insert(face_edges.begin(), face_edges.end());
  }
  const auto replace = [&](const std::vector<Tag>& rebuilt) {
    std::vector<Tag> kept;
    std::ranges::set_difference(around, std::set<Tag>(rebuilt.begin(), rebuilt.end()),
                                std::back_inserter(kept));
    return Face::ReplaceSurfsKeepingEdges(plan.faces, plan.surfs, plan.senses, tolerance, &kept) ==
           0;
  };
  ScopedMark mark;
  if (!mark.made()) return false;
  std::vector<Tag> moved;
  bool replaced = replace(edges) &&
                  FindMovedEdges(edges, shapes, deviations, plan.max_precision, moved, version);
  if (replaced && !moved.empty()) {
    mark.RollBack();
    std::vector<Tag> unmoved = edges;
    std::erase_if(unmoved, [&](Tag edge) { return std::ranges::count(moved, edge) > 0; });
    replaced = replace(unmoved);
  }
  if (replaced || !VersionAtLeast(version, Release(30, 0))) mark.Keep();
  return replaced;
}

// Shrinks the precisions of the edges, or from 29.0.0 of every edge at their vertices, and then
// those of the vertices.
void TightenEdgesAndVertices(const std::vector<Tag>& edges, int version) {
  std::set<Tag> vertices;
  if (Edge::AskVertexSetOfEdges(edges, vertices) != 0) vertices.clear();
  if (VersionAtLeast(version, Release(29, 0))) {
    std::set<Tag> around;
    if (Vertex::AskEdgeSetOfVertices(vertices, around) != 0) around.clear();
    for (Tag edge : around) RebuildTolerantEdgeCurve(edge, version, kRebuiltEdgeTolerance);
  } else {
    for (Tag edge : edges) {
      if (VersionAtLeast(version, Release(27, 1)))
        RebuildTolerantEdgeCurve(edge, version, kRebuiltEdgeTolerance);
      else
        Edge::OptimisePrecision(edge);
    }
  }
  for (Tag vertex : vertices)
    Vertex::OptimisePrecision(vertex, /*widen=*/false, /*allow_set=*/false);
}

// The amounts by which the surface must grow at low u, high u, low v and high v, as parts of its
// ranges.
bool ExtensionAmounts(Tag surf, const UVBox& box, double amounts[4]) {
  bool periodic[2], degenerate[2][2];
  UVBox own;
  if (Surf::AskParamInfo(surf, periodic[0], periodic[1], degenerate[0], degenerate[1], &own) != 0)
    return false;
  for (int direction : {0, 1}) {
    const Interval range = own.Range(direction), wanted = box.Range(direction);
    const double overshoots[2] = {range.low - wanted.low, wanted.high - range.high};
    for (int side : {0, 1}) {
      double& amount = amounts[2 * direction + side];
      amount = 0;
      if (periodic[direction] || degenerate[direction][side]) continue;
      if (overshoots[side] > kParamResolution)
        amount = overshoots[side] / range.Length() + kExtraExtension;
    }
  }
  return true;
}

}  // namespace

bool GrowUVBoxForFin(Tag fin, Tag surf, double precision, UVBox& box) {
  UVBox fin_box;
  Interval scales[2];
  bool periodic[2], degenerate[2][2];
  if (Fin::FindUVBoxUnderMark(fin, fin_box) != 0 ||
      Surf::AskParamScales(surf, fin_box, scales[0], scales[1]) != 0 ||
      Surf::AskParamInfo(surf, periodic[0], periodic[1], degenerate[0], degenerate[1]) != 0)
    return false;
  for (int direction : {0, 1}) {
    if (periodic[direction]) continue;
    const double margin =
        kMarginFactor * precision / std::max(scales[direction].low, kParamResolution);
    if (!degenerate[direction][0])
      box.low[direction] = std::min(box.low[direction], fin_box.low[direction] - margin);
    if (!degenerate[direction][1])
      box.high[direction] = std::max(box.high[direction], fin_box.high[direction] + margin);
  }
  return true;
}

bool ExtendSurfToUVBox(Tag surf, bool no_discontinuity, const UVBox& box, Tag& new_surf) {
  new_surf = kNullTag;
  double amounts[4];
  if (!ExtensionAmounts(surf, box, amounts)) return false;
  if (std::ranges::all_of(amounts, [](double amount) { return amount < kParamResolution; }))
    return true;
  GeomTagGuard copy;
  int status;
  if (Geom::CopyInPartition(surf, copy.out()) != 0 ||
      Surf::Extend(copy.tag(), no_discontinuity ? QK_extension_smooth : QK_extension_linear,
                   amounts[0], amounts[1], amounts[2], amounts[3], status) != 0 ||
      (status != QK_SURF_extend_ok && status != QK_SURF_extend_partial))
    return false;
  new_surf = copy.Release();
  return true;
}

bool ExtendSurfacesAtTolerantEdges(std::vector<Tag>& edges, int version) {
  std::vector<TolerantFin> fins;
  std::map<Tag, UVBox> boxes;
  bool ok = CollectTolerantFins(edges, version, fins) && FindNeededBoxes(fins, boxes);
  if (!ok) return false;

  ScopedMark mark;
  if (!mark.made()) return false;
  // Extensions that no face comes to use are deleted at the end: a copy that the replacement
  // passed over, or that a rollback took off its face again, would stay in the partition as a
  // surface that nothing owns.
  std::map<Tag, GeomTagGuard> extensions;
  for (const auto& [surf, box] : boxes) {
    bool smooth;
    if (Surf::IsFreeOfDiscontinuities(surf, smooth) != 0) smooth = true;
    Tag extended;
    if (ExtendSurfToUVBox(surf, smooth, box, extended) && extended != kNullTag)
      extensions.emplace(surf, GeomTagGuard(extended));
  }
  if (!fins.empty() &&
      !ReplaceSurfacesKeepingShape(PlanReplacement(fins, extensions), edges, version) &&
      !VersionAtLeast(version, Release(30, 0)))
    return false;
  TightenEdgesAndVertices(edges, version);
  mark.Keep();
  return true;
}

}  // namespace qmr
