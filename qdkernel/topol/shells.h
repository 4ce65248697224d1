// Shells and regions, as far as connectivity decides them. edit/nesting.h adds what needs geometry.
#pragma once

#include <span>
#include <unordered_map>
#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// A QK_BODY_type_ token. A body that is not manifold is general only once it is flagged so.
int TypeOf(Body body);

// The face sides that one can walk over, from edge to edge, without passing through a face.
using Wall = std::vector<FaceSide>;

// Faces connected by edges. An open set has one wall. A closed one has two, or more where it is not
// manifold; the first is the one with the most front sides, which is the outer wall when the
// normals point outwards.
struct FaceSet {
  std::vector<Face> faces;
  std::vector<Wall> walls;

  bool closed() const { return walls.size() > 1; }
};

// The sets of the body's faces, by their oldest face.
std::vector<FaceSet> FindFaceSets(Body body);

// `faces` in groups that are connected among themselves by edges or vertices, each in tag order.
std::vector<std::vector<Face>> ConnectedGroups(std::span<const Face> faces);

// The faces, other than `faces`, that share an edge with one of them or, `by_vertices`, a vertex.
std::vector<Face> AdjacentFaces(std::span<const Face> faces, bool by_vertices);

// The fins of an edge as their faces follow each other, turning right-handedly about it. Geometry
// decides where there are more than two; without it they stay in tag order.
std::vector<Fin> FinsAround(Edge edge);

// Brings shells and regions into line with how the faces, wire edges and lone vertices connect now.
// New ones need no shell yet: they go to the outside. Shells and regions keep their tags where they
// can, and all stays in the region that it was in, except that
// - regions that a wall now joins become one, which is void;
// - a set that has become closed gets a new region behind it: with `fill`, a solid one in a void.
// Takes time in proportion to the body, so call it once after a batch of changes.
void RegroupShells(Body body, bool fill = false);

// The number of faces to be crossed to reach each region from the outside.
std::unordered_map<Region, int> RegionDepths(Body body);
// With `solid`, fills every other region from the outside inwards; otherwise empties them all.
void FillRegions(Body body, bool solid);
// The other regions that lie across a face, in tag order.
std::vector<Region> AdjacentRegions(Region region);
// Moves the shells of `doomed` to `survivor`, and deletes it.
void MergeRegions(Region survivor, Region doomed);
// Moves all that `doomed` holds to `survivor`, and deletes it.
void MergeShells(Shell survivor, Shell doomed);

// Turns a face over: its sense, its loops and the signs of its fins. The curves keep their places,
// and each side its shell. To stay oriented, turn all of a FaceSet.
void ReverseFace(Face face);

// The laminar edges of each connected boundary, in order along it.
std::vector<std::vector<Edge>> FindBoundaries(Body body);

}  // namespace qk
