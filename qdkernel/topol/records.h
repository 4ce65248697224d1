// The stored form of topology and of geometric entities. Code outside topol/ and io/ goes through
// the handles of topology.h and geometry_entity.h.
#pragma once

#include "qdkernel/geom/geometry.h"
#include "qdkernel/geom/vector.h"
#include "qdkernel/store/record.h"

namespace qk {

// The roles given to RecordWith are the links that a record holds. A body has none: its parts link
// to it, and are found as its referrers.
struct BodyRecord : RecordWith<BodyRecord> {
  using RecordWith::RecordWith;
  bool general = false;
  bool keeps_nominal_curves = false;
  bool hidden = false;  // only there to hold a free-standing edge
};

struct RegionRecord : RecordWith<RegionRecord, Role::kRegionBody> {
  using RecordWith::RecordWith;
  bool solid = false;
  bool unbounded = false;
};

// Faces, wire edges and lone vertices name their shell in their own records, so moving one to
// another shell writes to that part and not here.
struct ShellRecord : RecordWith<ShellRecord, Role::kShellRegion> {
  using RecordWith::RecordWith;
};

// The two shell links stand for the two sides. ReverseFace swaps them together with `sense`.
struct FaceRecord : RecordWith<FaceRecord, Role::kFaceBody, Role::kFaceSurface,
                               Role::kFaceFrontShell, Role::kFaceBackShell> {
  using RecordWith::RecordWith;
  bool sense = true;
};

struct LoopRecord
    : RecordWith<LoopRecord, Role::kLoopFace, Role::kLoopFirstFin, Role::kLoopVertex> {
  using RecordWith::RecordWith;
};

// Belongs to its edge, though it links to its loop too. Destroying a loop therefore does not
// account for its fins, and DeleteLoop erases them one by one.
struct FinRecord : RecordWith<FinRecord, Role::kFinEdge, Role::kFinCurve, Role::kFinLoop,
                              Role::kFinNext, Role::kFinPrevious> {
  using RecordWith::RecordWith;
  bool positive = true;
  bool curve_sense = true;
};

struct EdgeRecord : RecordWith<EdgeRecord, Role::kEdgeBody, Role::kEdgeStart, Role::kEdgeEnd,
                               Role::kEdgeCurve, Role::kEdgeNominal, Role::kEdgeWireShell> {
  using RecordWith::RecordWith;
  bool curve_sense = true;
  bool nominal_sense = true;
  double precision = kExactPrecision;
};

struct VertexRecord
    : RecordWith<VertexRecord, Role::kVertexBody, Role::kVertexPoint, Role::kVertexLoneShell> {
  using RecordWith::RecordWith;
  double precision = kExactPrecision;
};

struct PointRecord : RecordWith<PointRecord, Role::kGeomBody> {
  using RecordWith::RecordWith;
  bool construction = false;
  Vec3 position;
};

// A curve or a surface. Its links follow the value's dependents.
struct ShapeRecord : RecordWith<ShapeRecord, Role::kGeomBody, Role::kGeomFirstDependent,
                                Role::kGeomSecondDependent, Role::kGeomThirdDependent> {
  using RecordWith::RecordWith;
  bool construction = false;
  bool holds_bounds = false;
  // Shared ownership: a caller that holds the pointer keeps the value after the record has changed
  // or gone.
  GeometryPtr value;
};

// Without links it belongs to no body, so BodyOf gives null for it.
struct TransformRecord : RecordWith<TransformRecord> {
  using RecordWith::RecordWith;
  Transform value;
};

}  // namespace qk
