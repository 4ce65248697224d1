// Topology of any class. conventions.h says what all wrappers do alike.
#pragma once

#include <list>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "core/kernel/range_result.h"
#include "core/math/box.h"
#include "core/math/tag.h"
#include "qk/measures.h"
#include "qk/topology_edit.h"

namespace qmr::ToQKApi::Topol {

// ---- What holds it, and what it holds ----

// A body is its own. QK_ERROR_wrong_class for what is no topology.
int AskBody(Tag topol, Tag& body);
int IsInCompoundBody(Tag topol, bool& in_compound);
int IsVertexEdgeOrFace(Tag entity, bool& is_one);

// The entities of a class in a vertex, edge, face, shell or body; the first three count as their
// own. QK_ERROR_bad_value for a class that is not found there, QK_ERROR_wrong_class for another
// kind of `topol`.
int CollectSubEntities(Tag topol, QK_CLASS_t wanted_class, std::set<Tag>& entities);

// Those of a class that have an attribute of the definition.
int AskEntitiesByAttdef(Tag topol, QK_CLASS_t wanted_class, Tag attdef, std::vector<Tag>& entities);

// QK_geom_category_ tokens: for the geometry of the entity and its parts, and for the faces in or
// round it. Both are classic on failure.
int CategoriseGeom(Tag topol, int& own_category, int& category);

// ---- Boxes ----

int FindBox(Tag topol, Box3& box);
int FindGrownBox(Tag topol, double distance, Box3& box);

// Up to the first failure; zeros for no entities.
int FindBoxOfSet(const std::set<Tag>& topols, Box3& box);
int FindBoxOfList(std::span<const Tag> topols, Box3& box);

// A box turned to suit the entity. Its frame is not preset.
int FindNonAlignedBox(Tag topol, QK_NABOX_t& box, bool tight);

// ---- Changes ----

// Takes the geometry off a vertex, edge, fin or face, and if asked deletes it where nothing else
// uses it. Asking that of another class gives -1.
int DetachGeom(Tag topol, bool delete_geometry);

// Removes the edges and vertices that do not shape the body. On success the caller releases
// `tracking`.
int DeleteRedundant(std::span<const Tag> topols, QK_TOPOL_track_r_t* tracking = nullptr);
int DeleteRedundantWithList(std::span<const Tag> topols, std::span<const Tag> spared,
                            QK_TOPOL_track_r_t* tracking = nullptr);
int DeleteRedundantWithOptions(std::span<const Tag> topols,
                               const QK_TOPOL_delete_redundant_o_t& options,
                               QK_TOPOL_track_r_t* tracking = nullptr);
int DeleteRedundantOne(Tag topol);
// By the kernel's older call, which takes no options.
int DeleteRedundantPlain(Tag topol);

// Gives faces meshes, and edges polylines, in place of their geometry.
int MakeFacetTopol(std::span<const Tag> topols, double tolerance, bool have_angle, double angle,
                   bool have_chord_length, double max_chord_length, bool have_width,
                   double max_facet_width, bool store_normals);

// ---- Orderings and pairs ----

using IdentifierCache = std::map<Tag, int>;

// GetEntityIdentifier, asked once for each tag.
int CachedIdentifier(IdentifierCache& cache, Tag entity);

// Stable, and the same from session to session, which an order of tags is not.
void SortByIdentifier(std::vector<Tag>& entities);

// What RelateBoxClashes does with each pair.
class Relation {
 public:
  static constexpr int kGoOn = 0;
  static constexpr int kStop = 1;

  virtual ~Relation() = default;

  virtual int Filter() { return 1; }
  virtual int Relate(Tag /*later*/, Tag /*earlier*/) { return kStop; }
};

// Relates, once, each pair whose boxes touch, the later tag first. An entity without a box is in no
// pair. Returns 0.
int RelateBoxClashes(const std::set<Tag>& topols, Relation& relation);

// ---- Least distances ----
// No nearest point, none within `bound`, and an empty list are all QK_ERROR_no_nearest_point.

// Between entities.
int FindRange(Tag topol_1, Tag topol_2, QKRangeResult* result);
int FindRangeWithin(Tag topol_1, Tag topol_2, double bound, QKRangeResult* result);
int RangeArray(std::span<const Tag> topols_1, std::span<const Tag> topols_2, QKRangeResult* result);

// To geometry, with the parameters of the nearest point on that. Nothing is preset.
int RangeGeomArray(std::span<const Tag> topols, Tag geom, double& distance,
                   Vector2* geom_parameters = nullptr);

// From a position to one entity.
int RangeVector(Tag topol, const Vector3& position, QKRangeResult* result);
int RangeVectorWithin(Tag topol, const Vector3& position, double bound, QKRangeResult* result);
// The distance is written only on success; the nearest point and distance are zeroed first.
int RangeVectorDistance(Tag topol, const Vector3& position, double& distance);
int RangeVectorNearest(Tag topol, const Vector3& position, Vector3& nearest, double& distance);
// The same, measured to a temporary point.
int FindRangeToPoint(Tag topol, const Vector3& position, double& distance,
                     Vector3* nearest = nullptr);

// From a position to the nearest of several.
int RangeArrayVector(std::span<const Tag> topols, const Vector3& position, QKRangeResult* result);
int RangeArrayVectorN(int count, const Tag* topols, const Vector3& position, QKRangeResult* result);
int RangeListVector(const std::list<Tag>& topols, const Vector3& position, QKRangeResult* result);
int RangeArrayVectorWithin(int count, const Tag* topols, const Vector3& position, double bound,
                           QKRangeResult* result);
// A bound of 0 is none. `distance` is kModelSize on failure.
int RangeArrayVectorDistance(std::span<const Tag> topols, const Vector3& position, double& distance,
                             double bound);

}  // namespace qmr::ToQKApi::Topol
