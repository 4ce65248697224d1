// What a body holds.
#include <algorithm>

#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "qk/part.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Body {

// Without flags the kernel's list is returned as it is, and no face is classified. With flags,
// erasing keeps the order of the faces that remain.
int AskFaces(Tag body, std::vector<Tag>& faces, bool skip_facet, bool skip_mixed) {
  const int code = AskList(faces, QK_BODY_ask_faces, body);
  if (!skip_facet && !skip_mixed) return code;
  std::erase_if(faces, [&](Tag face) {
    std::vector<Tag> mixed_edges;
    switch (Face::Classify(face, mixed_edges)) {
      case Face::kMesh:
        return skip_facet;
      case Face::kClassicWithMixedEdges:
        return skip_mixed;
      case Face::kMeshWithMixedEdges:
        // Such a face falls under both flags, and at least one of them is set by the time this
        // runs, so it always goes. With `skip_mixed` alone, a pure mesh face stays but this one is
        // dropped.
        return true;
      default:
        return false;
    }
  });
  return code;
}

int AskEdges(Tag body, std::vector<Tag>& edges, bool skip_facet, bool skip_mixed) {
  const int code = AskList(edges, QK_BODY_ask_edges, body);
  if (!skip_facet && !skip_mixed) return code;
  std::erase_if(edges, [&](Tag edge) {
    const int category = Edge::ClassifyFaceCategories(edge);
    // Each flag removes just its own category: `skip_facet` alone keeps the mixed edges, and
    // `skip_mixed` alone keeps those wholly on meshes.
    return (skip_facet && category == kCategoryFacet) || (skip_mixed && category == kCategoryMixed);
  });
  return code;
}

int AskEdgeSet(Tag body, std::set<Tag>& edges, bool skip_facet, bool skip_mixed) {
  std::vector<Tag> list;
  const int code = AskEdges(body, list, skip_facet, skip_mixed);
  // Going through a set gives up the kernel's order and sorts by tag; use AskEdges where the order
  // counts.
  edges = {list.begin(), list.end()};
  return code;
}

int AskFaceSet(Tag body, std::set<Tag>& faces) { return AskList(faces, QK_BODY_ask_faces, body); }
int CountFaces(Tag body, int& count) { return AskCount(count, QK_BODY_ask_faces, body); }
int CountEdges(Tag body, int& count) { return AskCount(count, QK_BODY_ask_edges, body); }
int AskFins(Tag body, std::vector<Tag>& fins) { return AskList(fins, QK_BODY_ask_fins, body); }
int AskFinSet(Tag body, std::set<Tag>& fins) { return AskList(fins, QK_BODY_ask_fins, body); }
int AskLoops(Tag body, std::vector<Tag>& loops) { return AskList(loops, QK_BODY_ask_loops, body); }

int AskVertices(Tag body, std::vector<Tag>& vertices) {
  return AskList(vertices, QK_BODY_ask_vertices, body);
}

int AskVertexSet(Tag body, std::set<Tag>& vertices) {
  return AskList(vertices, QK_BODY_ask_vertices, body);
}

int AskShellSet(Tag body, std::set<Tag>& shells) {
  return AskList(shells, QK_BODY_ask_shells, body);
}

int AskWireframeEdges(Tag body, std::vector<Tag>& edges) {
  edges.clear();
  std::vector<Tag> shells;
  if (int code = AskList(shells, QK_BODY_ask_shells, body)) return code;
  // Works shell by shell and stops at the first failure, so `edges` may then hold those of the
  // earlier shells.
  return ForEachUntilError(
      shells, [&](Tag shell) { return AppendList(edges, QK_SHELL_ask_wireframe_edges, shell); });
}

int AskAnyFace(Tag body, Tag& face) {
  // The quick inquiry is trusted only if it succeeds with a face. A failure or a null falls
  // through to the full list, whose code is the one returned.
  if (AskValue(face, QK_BODY_ask_first_face, body) == QK_ERROR_none && face != kNullTag)
    return QK_ERROR_none;
  std::vector<Tag> faces;
  const int code = AskFaces(body, faces);
  if (!faces.empty()) face = faces.front();
  return code;
}

int AskOnlyFace(Tag body, Tag& face) {
  if (int code = AskValueUnset(face, QK_BODY_ask_first_face, body)) return code;
  Tag next;
  if (int code = AskValue(next, QK_FACE_ask_next_in_body, face)) return code;
  // A second face makes the body unsuitable, but `face` has been set by then, so the caller still
  // gets the first one.
  return next == kNullTag ? QK_ERROR_none : QMR_ERROR_unsuitable_entity;
}

int AskRegions(Tag body, std::vector<Tag>& regions) {
  return AskList(regions, QK_BODY_ask_regions, body);
}

int AskRegionSet(Tag body, std::set<Tag>& regions) {
  return AskList(regions, QK_BODY_ask_regions, body);
}

int CountRegions(Tag body, int& count) { return AskCount(count, QK_BODY_ask_regions, body); }

int AskFirstRegion(Tag body, Tag& region) {
  std::vector<Tag> regions;
  const int code = AskRegions(body, regions);
  // This relies on the kernel's order, in which the outside comes first. Taking the front of an
  // AskRegionSet result instead would give the lowest tag, which need not be the outside.
  region = regions.empty() ? kNullTag : regions.front();
  return code;
}

int AskFirstRegionShells(Tag body, std::vector<Tag>& shells) {
  shells.clear();
  Tag region;
  const int code = AskFirstRegion(body, region);
  // Without a region, `shells` stays empty and the code is that of the region inquiry. Otherwise
  // the code of the shell inquiry is returned.
  return region == kNullTag ? code : AskRegionShells(region, shells);
}

int FindLaminarLoops(Tag body, std::vector<std::vector<Tag>>& loops) {
  loops.clear();
  KernelArray<QK_BODY_boundary_t> boundaries;
  const int code =
      CallOn(QK_BODY_find_laminar_edges, body, boundaries.count_out(), boundaries.out());
  for (QK_BODY_boundary_t& boundary : boundaries) {
    const std::span edges = ArrayOf(boundary.n_edges, boundary.edges);
    loops.emplace_back(edges.begin(), edges.end());
    // Each boundary has an edge array of its own, apart from the array of boundaries, so each is
    // freed here. The edges must be copied into `loops` before this.
    FreeAndClear(boundary.edges);
  }
  return code;
}

// Adds to what `edges` already holds and loses where one loop ends and the next begins.
// AskLaminarEdges is the same with the list emptied first.
int AppendLaminarEdges(Tag body, std::vector<Tag>& edges) {
  std::vector<std::vector<Tag>> loops;
  const int code = FindLaminarLoops(body, loops);
  for (const std::vector<Tag>& loop : loops) edges.insert(edges.end(), loop.begin(), loop.end());
  return code;
}

int AskLaminarEdges(Tag body, std::vector<Tag>& edges) {
  edges.clear();
  return AppendLaminarEdges(body, edges);
}

int FindLaminarLoopsOfFaces(std::span<const Tag> faces, std::vector<std::vector<Tag>>& loops) {
  loops.clear();
  Tag body;
  std::set<Tag> edges;
  // The order of these tests matters: front() needs a face, and `body` may be read only once
  // AskBody has succeeded.
  if (faces.empty() || Face::AskBody(faces.front(), body) || body == kNullTag ||
      Face::AskEdgeSetOfFaceList(faces, edges)) {
    return QMR_ERROR_unsuitable_entity;
  }
  const int code = FindLaminarLoops(body, loops);
  // A loop is kept whole or dropped whole. If three of its four edges lie on the faces and the
  // fourth does not, the loop goes.
  std::erase_if(loops, [&](const std::vector<Tag>& loop) {
    return !std::ranges::all_of(loop, [&](Tag edge) { return edges.contains(edge); });
  });
  return code;
}

int AskAllCurves(Tag body, std::set<Tag>& curves, bool with_construction) {
  curves.clear();
  // Everything is gathered in `found` and handed over at the end, so a failure at any step leaves
  // `curves` empty rather than partly filled.
  std::set<Tag> edges, fins, found, fin_curves;
  if (int code = AskEdgeSet(body, edges)) return code;
  if (int code = Edge::AskNmnlCurveSet(edges, found)) return code;
  if (int code = AskFinSet(body, fins)) return code;
  if (int code = Fin::AskCurvesOfFins(fins, fin_curves)) return code;
  // A curve that is in both sets is kept once; merge leaves the repeat behind in `fin_curves`.
  found.merge(fin_curves);
  if (with_construction) {
    if (int code = AppendList(found, QK_PART_ask_construction_curves, body)) return code;
  }
  curves = std::move(found);
  return QK_ERROR_none;
}

int AskAllSurfaces(Tag body, std::set<Tag>& surfs, bool with_construction) {
  surfs.clear();
  // Filled on the side, as in AskAllCurves, so a failure gives an empty `surfs`. Being a set, it
  // holds a surface shared by several faces once.
  std::set<Tag> faces, found;
  if (int code = AskFaceSet(body, faces)) return code;
  if (int code = Face::AskSurfSetOfFaceSet(faces, found)) return code;
  if (with_construction) {
    if (int code = AppendList(found, QK_PART_ask_construction_surfs, body)) return code;
  }
  surfs = std::move(found);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Body
