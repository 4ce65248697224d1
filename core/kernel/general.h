// The wrappers that belong to no one kernel class. conventions.h says what all wrappers do alike.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/kernel/memory.h"
#include "core/math/tag.h"
#include "core/math/vector.h"
#include "qk/classes.h"

namespace qmr {

// The number that names the entity within its part; 0 when it has none.
int GetEntityIdentifier(Tag entity);

}  // namespace qmr

namespace qmr::ToQKApi {

// ---- Errors ----

// The kernel's last error; zeros when there is none.
int AskLastError(int& code, int& severity, Tag* entity = nullptr);

// Hands the record to the application's error handler. What that throws comes out if it is a
// CClientEndogenousException or if the exception policy says so.
int RaiseError(LastErrorRecord error);

// ---- The session's switches; ScopedSwitch sets one for a scope ----

int AskCheckContinuity(bool& on);
int AskCheckSelfInt(bool& on);
int AskCloseKnots(bool& on);
int AskGeneralTopology(bool& on);

// As the kernel's own logicals, to hand back to it.
int AskCheckContinuityRaw(QK_LOGICAL_t& on);
int AskCheckSelfIntRaw(QK_LOGICAL_t& on);
int AskCloseKnotsRaw(QK_LOGICAL_t& on);

int SetCheckContinuity(QK_LOGICAL_t on);
int SetCheckSelfInt(QK_LOGICAL_t on);
int SetCloseKnots(QK_LOGICAL_t on);
int SetGeneralTopology(QK_LOGICAL_t on);

// ---- Entities ----

// A null or dead tag is no error.
int IsEntity(Tag tag, QK_LOGICAL_t& is_entity);
int IsEntityBool(Tag tag, bool& is_entity);

int AskClass(Tag entity, QK_CLASS_t& entity_class);
// The classes before a failure stay.
int AskClasses(std::span<const Tag> entities, std::vector<QK_CLASS_t>& classes);
int IsCurveRaw(Tag entity, QK_LOGICAL_t& is_curve);
int IsCurve(Tag entity, bool& is_curve);
int IsSurf(Tag entity, bool& is_surf);
int IsGeom(Tag entity, bool& is_geom);
int IsTopol(Tag entity, bool& is_topol);
int IsBody(Tag entity, bool& is_body);

int CopyEntity(Tag entity, Tag& copy);

// The body of topology, geometry or a group; QMR_ERROR_unsuitable_entity for anything else.
int AskPart(Tag entity, Tag& part);

int DeleteEntity(Tag entity);
// Deletes those that are alive and can be deleted. Returns 0.
int DeleteEntities(std::span<const Tag> entities);
// Deletes all, or none.
int DeleteEntitiesRaw(int count, const Tag* entities);

// The entities of a class that were made, changed and deleted since a mark. Null lists are not
// asked.
int AskPmarkEntities(QK_PMARK_t mark, QK_CLASS_t entity_class, std::vector<Tag>* made,
                     std::vector<Tag>* changed, std::vector<Tag>* gone);

// ---- Vectors and numbers ----

// In either sense: by the kernel's resolution, or within an angle. By the second, a zero vector is
// parallel to any.
int AreVectorsParallel(const Vector3& a, const Vector3& b, bool& parallel);
int IsParallelWithin(const Vector3& a, const Vector3& b, double angle, bool& parallel);

int NormaliseVector(Vector3 vector, Vector3& unit);

constexpr bool IsPositive(int value) { return value > 0; }

// ---- Regions and shells ----

int AskRegionShells(Tag region, std::vector<Tag>& shells);
int AskShellWireframeEdges(Tag shell, std::vector<Tag>& edges);
int AskAdjacentRegions(Tag region, std::vector<Tag>& regions);
int AskShellRegion(Tag shell, Tag& region);

// A face with both sides in the shell comes twice, once with each orientation; in the others, once.
int AskShellOrientedFaces(Tag shell, std::vector<Tag>& faces, std::vector<bool>& orientations);
int AskShellFacesUnique(Tag shell, std::vector<Tag>& faces);
int AskShellFaceSet(Tag shell, std::set<Tag>& faces);
// The edges of those faces.
int AskShellEdgeSet(Tag shell, std::set<Tag>& edges);

int MakeRegionSolid(Tag region);
int MakeRegionVoid(Tag region);
// Moves all that the donor holds into the region; the donor dies.
int CombineRegionBodies(Tag region, Tag donor);

// ---- Groups and attributes. A walk ends at its first failure, and what it found stays. ----

// The groups that hold the entities directly; for a body, all its groups.
int AskOwningGroups(const std::set<Tag>& entities, std::set<Tag>& groups);
int AskOwningGroupsOfEntity(Tag entity, std::set<Tag>& groups);

// A null definition asks for all.
int AskAttribs(Tag entity, Tag attdef, std::vector<Tag>& attribs);
int AskAttribNthInts(std::span<const Tag> attribs, int field, int index, std::vector<int>& values);
int AskAttribOwners(std::span<const Tag> attribs, std::vector<Tag>& owners);

}  // namespace qmr::ToQKApi
