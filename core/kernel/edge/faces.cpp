// The faces, loops and fins along an edge.
#include "core/kernel/edge.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"

namespace qmr::ToQKApi::Edge {

namespace {

// Finds the faces, fins and loops that meet at edges, and picks single ones or pairs out of them.
// The fin queries start from AskFins and then either filter by owner through SelectFinsByOwner,
// with the face or the loop as owner, or split a pair by direction through SortBySense. AskCommon
// intersects the faces or loops of several edges. AskRunWithSameLoops goes further and walks from
// fin to fin round a loop, for as long as the edges it meets have the same loops as the first.
int CollectFaces(const auto& edges, std::set<Tag>& faces, bool keep) {
  if (!keep) faces.clear();
  return ForEachUntilError(edges,
                           [&](Tag edge) { return AppendList(faces, QK_EDGE_ask_faces, edge); });
}

// What `ask` gives for every one of the edges, ascending; after a failure, for those before it.
int AskCommon(std::span<const Tag> edges, int (*ask)(Tag, std::vector<Tag>&),
              std::vector<Tag>& common) {
  common.clear();
  // The first edge's list is taken whole and later ones can only shrink it, so the loop ends as
  // soon as nothing is left. Edges after that point are not asked, and an error from them would
  // not show.
  for (size_t i = 0; i < edges.size() && (i == 0 || !common.empty()); ++i) {
    std::vector<Tag> found;
    if (int code = ask(edges[i], found)) return code;
    if (i > 0) std::erase_if(found, [&](Tag tag) { return !Includes(common, tag); });
    // Going through a set sorts the tags and drops repeats, which AskLoops can give. If 3, 5, 8
    // are common so far and the next edge gives 8, 3, 9, then 3, 8 remain.
    const std::set<Tag> sorted(found.begin(), found.end());
    common.assign(sorted.begin(), sorted.end());
  }
  return QK_ERROR_none;
}

// Appends those of the fins that do, or do not, have that owner, up to the first that cannot be
// asked.
int SelectFinsByOwner(std::span<const Tag> fins, int (*ask_owner)(Tag, Tag&), Tag owner,
                      bool owned, std::vector<Tag>& selected) {
  return ForEachUntilError(fins, [&](Tag fin) {
    Tag found = kNullTag;
    const int code = ask_owner(fin, found);
    if (code == QK_ERROR_none && (found == owner) == owned) selected.push_back(fin);
    return code;
  });
}

int AppendFinsByOwner(Tag edge, int (*ask_owner)(Tag, Tag&), Tag owner, bool owned,
                      std::vector<Tag>& selected) {
  std::vector<Tag> fins;
  if (int code = AskFins(edge, fins)) return code;
  return SelectFinsByOwner(fins, ask_owner, owner, owned, selected);
}

int AskSingleFin(Tag edge, Tag face, bool on_face, Tag& fin) {
  fin = kNullTag;
  std::vector<Tag> fins, selected;
  if (int code = AskFins(edge, fins)) return code;
  const int code = SelectFinsByOwner(fins, Fin::AskFace, face, on_face, selected);
  // The count is tested before the code, so a failure that leaves none or several selected comes
  // back as QK_ERROR_not_applicable. A failure after exactly one match returns its own code with
  // `fin` set.
  if (selected.size() != 1) return QK_ERROR_not_applicable;
  fin = selected[0];
  return code;
}

int SortBySense(std::span<const Tag> fins, Tag& positive_fin, Tag& negative_fin) {
  // Demands exactly one fin of each sense, and leaves both outputs untouched otherwise. If the
  // senses are false, true, the positive fin is fins[1] and the negative one fins[0].
  if (fins.size() != 2) return QK_ERROR_wrong_class;
  std::vector<bool> positive;
  if (int code = AppendEach(positive, fins, Fin::IsPositive)) return code;
  if (positive[0] == positive[1]) return QK_ERROR_wrong_class;
  positive_fin = fins[positive[0] ? 0 : 1];
  negative_fin = fins[positive[0] ? 1 : 0];
  return QK_ERROR_none;
}

// Sorting lets two edges be compared whatever order their fins come in. Repeats stay, so an edge
// with loop 7 on both sides gives 7, 7 and does not match one that gives a single 7.
int AskSortedLoops(Tag edge, std::vector<Tag>& loops) {
  const int code = AskLoops(edge, loops);
  std::ranges::sort(loops);
  return code;
}

// Steps round the loop from `fin`, short of `stop`, while the edges lie between `loops`. Appends
// those edges, and returns the last fin reached.
Tag FollowLoops(Tag fin, Tag stop, bool forwards, const std::vector<Tag>& loops,
                std::vector<Tag>& edges) {
  Tag next, edge;
  std::vector<Tag> next_loops;
  // The order matters, as each call fills what the next one uses. A failed call ends the walk
  // without an error, and `stop` keeps it from circling a loop in which every edge matches.
  while (!Fin::AskNeighbourInLoop(fin, forwards, next) && next != stop &&
         !Fin::AskEdge(next, edge) && !AskSortedLoops(edge, next_loops) && next_loops == loops) {
    edges.push_back(edge);
    fin = next;
  }
  return fin;
}

}  // namespace

int CountFaces(Tag edge, int& count) { return AskCount(count, QK_EDGE_ask_faces, edge); }

int AskFaces(Tag edge, std::vector<Tag>& faces) { return AskList(faces, QK_EDGE_ask_faces, edge); }

int AskFaceSet(Tag edge, std::set<Tag>& faces) { return AskList(faces, QK_EDGE_ask_faces, edge); }

int AskSingleFace(Tag edge, Tag& face) {
  face = kNullTag;
  std::vector<Tag> faces;
  if (int code = AskFaces(edge, faces)) return code;
  if (faces.size() != 1) return QMR_ERROR_unsuitable_entity;
  face = faces[0];
  return QK_ERROR_none;
}

int AskFacePair(Tag edge, Tag& face_1, Tag& face_2) {
  face_1 = face_2 = kNullTag;
  std::vector<Tag> faces;
  if (int code = AskFaces(edge, faces)) return code;
  if (faces.size() == 1) {
    bool laminar;
    if (int code = HasTypeToken(edge, laminar)) return code;
    // A single face on an edge that is not laminar lies on both sides, so it is listed twice to
    // make the pair. A laminar edge keeps its one face and is refused below.
    if (!laminar) faces.push_back(faces[0]);
  }
  if (faces.size() != 2) return QMR_ERROR_unsuitable_entity;
  face_1 = faces[0];
  face_2 = faces[1];
  return QK_ERROR_none;
}

int HasSameFaceBothSides(Tag edge, bool& same_face) {
  same_face = false;
  std::vector<Tag> faces;
  if (int code = AskFaces(edge, faces)) return code;
  if (faces.size() == 1) {
    bool laminar;
    if (int code = HasTypeToken(edge, laminar)) return code;
    same_face = !laminar;
  } else {
    same_face = faces.size() == 2 && faces[0] == faces[1];
  }
  return QK_ERROR_none;
}

int AskFacesIfSameSurfaceBothSides(Tag edge, bool& same_surface, std::vector<Tag>& faces) {
  same_surface = false;
  std::vector<Tag> surfs;
  // An edge with the same face on both sides settles the question at once, and `faces` may then
  // hold just one entry. Only two different faces have their surfaces compared. A call that fails
  // in this condition counts as a no, and the function still returns QK_ERROR_none.
  if (!AskFaces(edge, faces) && !HasSameFaceBothSides(edge, same_surface) && !same_surface &&
      faces.size() == 2 && !Face::AskSurfsOfFaces(faces, surfs)) {
    Geom::IsCoincident(surfs[0], surfs[1], same_surface);
  }
  if (!same_surface) faces.clear();
  return QK_ERROR_none;
}

int AskFacesOfEdges(const std::set<Tag>& edges, std::set<Tag>& faces, bool keep) {
  return CollectFaces(edges, faces, keep);
}

int AskFacesOfEdgeList(std::span<const Tag> edges, std::set<Tag>& faces, bool keep) {
  return CollectFaces(edges, faces, keep);
}

int AskFacesAroundEdge(Tag edge, std::set<Tag>& faces, bool keep) {
  if (!keep) faces.clear();
  std::vector<Tag> around, vertices;
  if (int code = AskFaces(edge, around)) return code;
  if (int code = AskVertexList(edge, vertices)) return code;
  for (Tag vertex : vertices) {
    if (int code = AppendList(around, QK_VERTEX_ask_faces, vertex)) return code;
  }
  // The faces are gathered in `around` first, so a failure adds nothing to the caller's set,
  // although it has already been emptied unless `keep` is set. The set also merges faces met at
  // both the edge and its vertices.
  faces.insert(around.begin(), around.end());
  return QK_ERROR_none;
}

int AskCommonFaces(std::span<const Tag> edges, std::vector<Tag>& faces) {
  const int code = AskCommon(edges, AskFaces, faces);
  // After a failure AskCommon leaves what the earlier edges share, which may be more than all of
  // them share, so it is dropped here. AskCommonLoops hands it on with the error.
  if (code != QK_ERROR_none) faces.clear();
  return code;
}

int AskFaceSurfs(Tag edge, std::set<Tag>& surfs) {
  surfs.clear();
  std::vector<Tag> faces;
  if (int code = AskFaces(edge, faces)) return code;
  return AppendEach(surfs, faces, Face::AskSurf);
}

void CountFins(Tag edge, int& count) { AskCount(count, QK_EDGE_ask_fins, edge); }

int AskFirstFin(Tag edge, Tag& fin) { return AskValue(fin, QK_EDGE_ask_first_fin, edge); }

int AskFins(Tag edge, std::vector<Tag>& fins) { return AskList(fins, QK_EDGE_ask_fins, edge); }

int AskFinSet(Tag edge, std::set<Tag>& fins) { return AskList(fins, QK_EDGE_ask_fins, edge); }

int AskFinsAndSenses(Tag edge, std::vector<Tag>& fins, std::vector<bool>& positive) {
  positive.clear();
  if (int code = AskFins(edge, fins)) return code;
  const int code = AppendEach(positive, fins, Fin::IsPositive);
  // The two lists are matched by index, so both are emptied when a sense cannot be had.
  if (code != QK_ERROR_none) {
    fins.clear();
    positive.clear();
  }
  return code;
}

int AppendFinsOnFace(Tag edge, Tag face, std::vector<Tag>& fins) {
  return AppendFinsByOwner(edge, Fin::AskFace, face, /*owned=*/true, fins);
}

int AskFinsOnFace(Tag edge, Tag face, std::vector<Tag>& fins) {
  fins.clear();
  return AppendFinsOnFace(edge, face, fins);
}

int AskFinsNotOnFace(Tag edge, Tag face, std::vector<Tag>& fins) {
  fins.clear();
  return AppendFinsByOwner(edge, Fin::AskFace, face, /*owned=*/false, fins);
}

int AskFinOnFace(Tag edge, Tag face, Tag& fin) {
  return AskSingleFin(edge, face, /*on_face=*/true, fin);
}

int AskFinNotOnFace(Tag edge, Tag face, Tag& fin) {
  return AskSingleFin(edge, face, /*on_face=*/false, fin);
}

int AskFinsOnFaceBySense(Tag edge, Tag face, Tag& first, Tag& second, bool& first_is_positive) {
  first = second = kNullTag;
  first_is_positive = false;
  std::vector<Tag> fins;
  if (int code = AskFinsOnFace(edge, face, fins); code && !fins.empty()) return code;
  // A lone fin comes back with its own sense in `first_is_positive`. Of two fins, `first` is the
  // positive one, so the flag is then true.
  if (fins.size() == 1) {
    first = fins[0];
    return Fin::IsPositive(first, first_is_positive);
  }
  const int code = SortBySense(fins, first, second);
  first_is_positive = code == QK_ERROR_none;
  return code;
}

int AskOnlyFin(Tag edge, Tag& fin, bool& positive) {
  fin = kNullTag;
  positive = false;
  std::vector<Tag> fins;
  if (int code = AskFins(edge, fins)) return code;
  if (fins.size() != 1) return QK_ERROR_wrong_class;
  if (int code = Fin::IsPositive(fins[0], positive)) return code;
  // Set last, so that `fin` stays null unless its sense is known too.
  fin = fins[0];
  return QK_ERROR_none;
}

int AskFinsBySense(Tag edge, Tag& positive_fin, Tag& negative_fin) {
  positive_fin = negative_fin = kNullTag;
  std::vector<Tag> fins;
  if (int code = AskFins(edge, fins)) return code;
  return SortBySense(fins, positive_fin, negative_fin);
}

int AskPositiveFin(Tag edge, Tag& fin, bool& found) {
  fin = kNullTag;
  found = true;
  std::vector<Tag> fins;
  if (int code = AskFins(edge, fins)) return code;
  found = false;
  for (Tag candidate : fins) {
    if (int code = Fin::IsPositive(candidate, found)) return code;
    // The first fin stands in until a positive one turns up, and `found` tells the two apart.
    // Senses false, false, true give the third fin; without any positive fin the first is returned
    // with `found` false. An edge without fins gives a null tag and no error.
    if (found || fin == kNullTag) fin = candidate;
    if (found) break;
  }
  return QK_ERROR_none;
}

int AskFinsInLoop(std::span<const Tag> edges, Tag loop, std::vector<Tag>& fins) {
  fins.clear();
  // Adds one entry per edge, null where the edge is not in the loop, so that `fins` lines up with
  // `edges`. An edge that the loop passes along twice has no single answer and is refused.
  return AppendEach(fins, edges, [&](Tag edge, Tag& fin) {
    std::vector<Tag> in_loop;
    if (int code = AppendFinsByOwner(edge, Fin::AskLoop, loop, /*owned=*/true, in_loop))
      return code;
    if (in_loop.size() > 1) return QK_ERROR_not_applicable;
    fin = in_loop.empty() ? kNullTag : in_loop[0];
    return QK_ERROR_none;
  });
}

// Gives one entry per fin, in the order of the fins, so a loop with two fins on the edge is listed
// twice.
int AskLoops(Tag edge, std::vector<Tag>& loops) {
  loops.clear();
  std::vector<Tag> fins;
  int code = AskFins(edge, fins);
  for (Tag fin : fins) code = Fin::AskLoop(fin, loops.emplace_back(kNullTag));
  return code;
}

int AskCommonLoops(std::span<const Tag> edges, std::vector<Tag>& loops) {
  return AskCommon(edges, AskLoops, loops);
}

int AskRunWithSameLoops(Tag edge, std::vector<Tag>& run) {
  run.clear();
  Tag fin;
  std::vector<Tag> loops;
  QK_EDGE_type_t type;
  if (int code = AskValue(type, QK_EDGE_ask_type, edge)) return code;
  if (int code = AskFirstFin(edge, fin)) return code;
  if (int code = AskSortedLoops(edge, loops)) return code;
  run.push_back(edge);
  // The backward walk lists the nearest edge first. Starting from C it gives C, B, A, which is
  // reversed to A, B, C before the forward walk adds D and E. Passing `first` as the stop keeps a
  // run that goes right round the loop from being listed twice.
  const Tag first = FollowLoops(fin, fin, /*forwards=*/false, loops, run);
  std::ranges::reverse(run);
  FollowLoops(fin, first, /*forwards=*/true, loops, run);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Edge
