// Bodies, with their regions and shells. conventions.h says what all wrappers do alike.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/math/check_record.h"
#include "core/math/tag.h"
#include "qk/check.h"

namespace qmr {

class QMR_GroupManager;
struct FeatureGroupRecord;

using QKBodyCheckOptions = QK_BODY_check_o_t;

// Edges that match but were left unsewn.
struct SewProblem {
  int code = 0;  // A QK_sew_problem_ token.
  std::vector<Tag> entities;
};

// The tools that clash with a target, by how they lie against it.
struct ToolClashes {
  std::vector<Tag> in_target;               // QK_clash_tool_in_target
  std::vector<Tag> in_target_touching;      // QK_clash_tool_in_target_touching
  std::vector<Tag> around_target;           // QK_clash_target_in_tool
  std::vector<Tag> around_target_touching;  // QK_clash_target_in_tool_touching
  std::vector<Tag> crossing;                // QK_clash_crossing
  std::vector<Tag> touching;                // QK_clash_touching
};

}  // namespace qmr

namespace qmr::ToQKApi::Topol {
class Matcher;
}

namespace qmr::ToQKApi::Body {

// ---- What a body holds, in the kernel's order ----

// The flags leave out what rests on meshes, and what rests partly on them, as Face::Classify and
// Edge::ClassifyFaceCategories tell.
int AskFaces(Tag body, std::vector<Tag>& faces, bool skip_facet = false, bool skip_mixed = false);
int AskEdges(Tag body, std::vector<Tag>& edges, bool skip_facet = false, bool skip_mixed = false);
int AskEdgeSet(Tag body, std::set<Tag>& edges, bool skip_facet = false, bool skip_mixed = false);

int AskFaceSet(Tag body, std::set<Tag>& faces);
int CountFaces(Tag body, int& count);
int CountEdges(Tag body, int& count);
int AskFins(Tag body, std::vector<Tag>& fins);
int AskFinSet(Tag body, std::set<Tag>& fins);
int AskLoops(Tag body, std::vector<Tag>& loops);
int AskVertices(Tag body, std::vector<Tag>& vertices);
int AskVertexSet(Tag body, std::set<Tag>& vertices);
int AskShellSet(Tag body, std::set<Tag>& shells);
int AskWireframeEdges(Tag body, std::vector<Tag>& edges);

// Null for a body without faces.
int AskAnyFace(Tag body, Tag& face);
// QMR_ERROR_unsuitable_entity unless the body has exactly one face. Of several, `face` is the
// first.
int AskOnlyFace(Tag body, Tag& face);

// The first region is the outside.
int AskRegions(Tag body, std::vector<Tag>& regions);
int AskRegionSet(Tag body, std::set<Tag>& regions);
int CountRegions(Tag body, int& count);
int AskFirstRegion(Tag body, Tag& region);
int AskFirstRegionShells(Tag body, std::vector<Tag>& shells);

// The open boundaries: their edges in one list, or a list for each.
int AppendLaminarEdges(Tag body, std::vector<Tag>& edges);
int AskLaminarEdges(Tag body, std::vector<Tag>& edges);
int FindLaminarLoops(Tag body, std::vector<std::vector<Tag>>& loops);
// Those boundaries of the first face's body whose edges all lie on the faces.
// QMR_ERROR_unsuitable_entity for no faces, or ones that cannot be asked.
int FindLaminarLoopsOfFaces(std::span<const Tag> faces, std::vector<std::vector<Tag>>& loops);

// The nominal curves of the edges and the curves of the fins; the surfaces of the faces.
int AskAllCurves(Tag body, std::set<Tag>& curves, bool with_construction);
int AskAllSurfaces(Tag body, std::set<Tag>& surfs, bool with_construction);

// ---- What kind of body it is ----

// A QK_BODY_type_ token; unspecified on failure.
int AskType(Tag body, int& type);
int IsSolid(Tag body, bool& is_solid);
int IsSheet(Tag body, bool& is_sheet);
int IsSolidOrSheet(Tag body, bool& is_either);
// Whether it is a solid, a sheet or a wire.
int HasSupportedType(Tag body, bool& is_supported);
// Whether it is empty.
int IsType5608(Tag body, bool& is_empty);
// Whether it is a sheet that encloses nothing.
int IsSingleRegionSheet(Tag body, bool& is_open_sheet);
// Whether it is in separate pieces.
int HasSeveralShellsInFirstRegion(Tag body, bool& has_several);
int IsCompound(Tag body, bool& is_compound);
// Whether its tolerant edges keep nominal curves.
int IsCurveNmnlStateOn(Tag body, bool& is_on);

// Whether any topological entity rests on meshes or polylines, wholly or in part.
int IsGeomCategory2Or3(Tag topol, bool& has_facets);

// A QK_containment_ token, on the boundary on failure, and what the position is on or in.
int ContainsVector(Tag body, const Vector3& position, int& containment, Tag* topol = nullptr);

// ---- The body as a part ----

// Its construction geometry.
int AskPartGeoms(Tag part, std::vector<Tag>& geoms);
int AskPartAttribs(Tag part, Tag attdef, std::vector<Tag>& attribs);
int HasRefInstances(Tag part, bool& has_instances);

// Makes it construction geometry. That it belongs to this part already is no error.
int AddGeom(Tag part, Tag geom);

// Deletes the attributes of a definition from those parts that are alive, up to the first failure.
int DeleteAttribsOfParts(const std::set<Tag>& parts, Tag attdef);

// ---- Simple edits ----

int SetType(Tag body, int type);
int ShareGeom(Tag body, bool check, int* n_shared = nullptr);
int ReverseOrientation(Tag body);

// A body of one vertex.
int MakeMinimumBody(const Vector3& position, Tag& body);

// ---- Checks ----

int CheckWithOptions(Tag body, const QKBodyCheckOptions& options, std::vector<CheckRecord>& faults);

// Every stage, and all the faults.
int Check(Tag body, std::vector<CheckRecord>& faults);
int CountCheckFaults(Tag body, int& count);

// One stage, and at most ten faults. 28: boundaries of faces that touch themselves. 32: the
// arrangement of loops. 44: the structure of the topology.
int FaultsOfCheck28(Tag body, std::vector<CheckRecord>& faults);
int CountFaultsOfCheck28(Tag body, int& count);
int FaultsOfCheck32(Tag body, std::vector<CheckRecord>& faults);
int CountFaultsOfCheck32(Tag body, int& count);
int CountFaultsOfCheck44(Tag body, int& count);

// Whether the body is inside out.
int HasOrientationFault(Tag body, bool& found);

// Whether its structure is corrupt: from version 33.1.1, beyond what RepairShells cures. True when
// the check itself fails.
int HasNonShellFault(Tag body, bool& found, int version);

// ---- Bodies against each other ----

// Whether two bodies have as many regions, loops and faces, and each face of either lies on one of
// the other. An inquiry that fails gives false and no error. No body coincides with itself.
int FacesCoincidentWithin(Tag body_1, Tag body_2, double tolerance, bool& coincident);

// Groups the entities that match, directly or through others; only those whose boxes overlap are
// compared. `singles` match nothing.
int GroupMatchingEntities(std::span<const Tag> entities, Topol::Matcher* matcher,
                          std::vector<Tag>& singles, std::vector<std::vector<Tag>>& groups);

int ClashWithTools(Tag target, std::span<const Tag> tools, ToolClashes& clashes);

// ---- Regions and shells ----

// Moves all that the donor holds into the outside of the body; the donor dies.
int CombineIntoFirstRegion(Tag body, Tag donor);

// Parts the body wherever it is not manifold, and keeps the pieces in it.
int SplitManifoldAndRecombine(Tag body);

// Makes every region void. Then, if asked, deletes the faces that have no surface, whose outcome
// replaces that of the regions, and reverses a body that is inside out.
int VoidRegions(Tag body, bool reverse_if_fault, bool delete_faces_without_surf);
// The same for each, up to the first failure.
int VoidRegionsOfBodies(std::span<const Tag> bodies, bool reverse_if_fault,
                        bool delete_faces_without_surf);

// Makes the regions void and solid in turn from the outside in, then makes the body manifold. A
// body of one region is left alone. `several_regions` is true when they cannot be asked.
int AlternateRegionSolidity(Tag body, bool& several_regions, bool fix_orientation);

// Deletes the whole shell behind each face; from a general body, just the faces.
int DeleteShellsOfFaces(Tag body, std::vector<Tag> faces);

// Whether two regions meet in more than one pair of shells, or that cannot be told. Returns the
// answer, as 1 or 0, in place of a code.
int HasRepeatedRegionAdjacency(Tag body, bool& repeated);

// A body for each separate piece, the given one first. QK_ERROR_cannot_disjoin for a body with
// repeated adjacency.
int Disjoin(Tag body, std::vector<Tag>& bodies);

// The body keeps its tag, loses its faces and takes the donor's; the donor dies. A failure changes
// nothing. QMR_ERROR_unsuitable_entity for a body without faces.
int TransplantBody(Tag body, Tag donor);
// The same, applying the records to the groups while the old and the new faces both stand.
int TransplantBodyTracked(Tag body, Tag donor, QMR_GroupManager& groups,
                          std::span<const FeatureGroupRecord> records);

// Regroups and nests the shells; QMR_ERROR_unsuitable_entity when they cannot be. `records` are
// replaced on success only.
int RepairShells(Tag body, std::vector<FeatureGroupRecord>* records = nullptr);

// ---- Construction ----

// Closes the hole that the edges bound with part of the sheet, which is used up. A hole that stays
// open gives the kernel's code, or else kFailed.
int FillHole(Tag body, std::span<const Tag> edges, Tag sheet, double tolerance);

// A sheet through the profiles, each from its start vertex, and a QK_loft_ status. With
// `require_success_status`, any status but QK_loft_ok gives a null body and no error.
int MakeLoftedBody(std::span<const Tag> profiles, std::span<const Tag> start_vertices,
                   std::span<const Tag> guides, Tag& body, int& status,
                   bool require_success_status);

// The tools become part of the target; with `keep_type`, it is then given its former type again. A
// union that the kernel refuses changes nothing. Having no tool is no error.
int UniteWithTools(Tag target, std::span<const Tag> tools, bool keep_type);
// The first body is the target, and keeps its type.
int UniteBodies(std::span<const Tag> bodies);

// ---- Sewing: a ProtectedCall each. No bodies is QK_ERROR_too_few_bodies. ----
//
// `tolerances` are those of successive passes; with none there is one, at `tolerance`. Solids that
// do not touch become one body if `allow_disjoint`. `result_type`, `duplicates` and `ambiguous` are
// QK_sew_ tokens; where a member lacks them the type is any, duplicates are removed and ambiguous
// edges left. `split_non_manifold` makes general results manifold.

// Appends to `problems`.
int ProtectedSewBodies(std::span<const Tag> bodies, double tolerance,
                       std::span<const double> tolerances, bool allow_disjoint, int result_type,
                       int duplicates, int ambiguous, bool split_non_manifold,
                       std::vector<Tag>& sewn, std::vector<Tag>& unsewn,
                       std::vector<SewProblem>& problems);
int ProtectedSewBodiesWithProblems(std::span<const Tag> bodies, double tolerance,
                                   std::span<const double> tolerances, bool allow_disjoint,
                                   std::vector<Tag>& sewn, std::vector<Tag>& unsewn,
                                   std::vector<SewProblem>& problems);
int ProtectedSewBodiesSewnUnsewn(std::span<const Tag> bodies, double tolerance,
                                 std::span<const double> tolerances, bool allow_disjoint,
                                 int result_type, int duplicates, std::vector<Tag>& sewn,
                                 std::vector<Tag>& unsewn);

// Ignores duplicates and sews ambiguous edges too: those that are clearly each other's nearest, or
// else all that it can. Appends to `problems`.
int SewBodiesByMode(std::span<const Tag> bodies, double tolerance, bool clearest_only,
                    bool split_non_manifold, std::vector<Tag>& sewn, std::vector<Tag>& unsewn,
                    std::vector<SewProblem>& problems);
// Appends to `problems`.
int SewBodiesCollectingProblems(std::span<const Tag> bodies, double tolerance, bool allow_disjoint,
                                int duplicates, bool split_non_manifold, std::vector<Tag>& sewn,
                                std::vector<Tag>& unsewn, std::vector<SewProblem>& problems);
int SewBodiesWithTokens(std::span<const Tag> bodies, double tolerance, int result_type,
                        int duplicates, std::vector<Tag>& sewn, std::vector<Tag>& unsewn);

// The last tolerance is that of the call. Having none is QK_ERROR_bad_tolerance.
int SewBodiesWithToleranceList(std::span<const Tag> bodies, std::span<const double> tolerances,
                               bool allow_disjoint, std::vector<Tag>& sewn,
                               std::vector<Tag>& unsewn);
int SewBodiesWithToleranceListAndProblems(std::span<const Tag> bodies,
                                          std::span<const double> tolerances, bool allow_disjoint,
                                          std::vector<Tag>& sewn, std::vector<Tag>& unsewn,
                                          std::vector<SewProblem>& problems);

}  // namespace qmr::ToQKApi::Body
