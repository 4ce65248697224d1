// Nearest points of bounded topology. An entity without geometry has none.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/topol/course.h"

namespace qk {

// One end of a shortest distance.
struct Foot {
  Entity entity;  // the one asked about
  Topol part;     // the edge or vertex of it that holds the point; null in its interior
  Vec3 position;
  // On a face's surface; or, as u, on the geometry of an edge or fin.
  Vec2 parameters;
  double distance = kInfinity;
};

// A point of the course of an edge or fin, as a foot.
Foot FootOn(Topol edge_or_fin, const Course& course, const CurvePoint& point);
// A foot on an element of `whole`, or on the rim of a face, as a foot on that.
Foot AsFootOf(Topol whole, Foot foot);

// The point of the entity nearest `point`, if that is no farther than `reach`. For an entity made
// of several (see ElementsOf), `part` is never null.
std::optional<Foot> NearestOn(Topol topol, const Vec3& point, double reach = kInfinity);
// The same over all the entities of a tree.
std::optional<Foot> NearestOn(const TopolTree& topols, const Vec3& point, double reach = kInfinity);

using FootPair = std::array<Foot, 2>;  // both have the distance

// The nearest points of two sets of entities. Edges that share a vertex are nearest at it.
std::optional<FootPair> NearestBetween(std::span<const Topol> first, std::span<const Topol> second);

// The same for topology and whole points, curves and surfaces.
std::optional<FootPair> NearestBetween(std::span<const Topol> topols,
                                       std::span<const GeomEntity> geoms);

}  // namespace qk
