// Lengths, areas and volumes, with their moments.
#pragma once

#include <array>
#include <span>

#include "qdkernel/topol/topology.h"

namespace qk {

// The integrals of 1, of x and of x xT over something, x being measured from an origin near it.
struct Moments {
  double amount = 0;
  Vec3 first;
  std::array<Vec3, 3> second{};

  Moments& operator+=(const Moments& other);
  Moments operator*(double factor) const;
};

// Along the edge's geometry. Refuses an edge that has none.
Moments LengthMoments(Edge edge, const Vec3& origin);

// Over the face; negative if its loops all run the wrong way on an open surface. Refuses a face
// without a surface, or of infinite area.
Moments AreaMoments(Face face, const Vec3& origin);

// Over the cone from the origin to the face: positive where the face's normal points away from the
// origin. Summed over a closed set of faces, these are the moments of what it encloses.
Moments VolumeMoments(Face face, const Vec3& origin);
// Its amount alone, which is much quicker to find.
double ConeVolume(Face face, const Vec3& origin);

double Area(Face face);

// A lower bound of Area(face) found from the fins' curves alone, at a small part of its cost: on a
// plane the area is what the loops enclose about its normal, on a cylinder, sphere or ring torus
// an integral round the loops in the parameters that the kernel traces them in, and a curve strays
// from the chords of its pieces by no more than its nets allow. On a B-surface that is neither
// rational nor closed, Area's own integral round the traced loops, with the density bounded over
// each patch by the surface's Bezier nets rather than found. 0 on other surfaces, where loops wind
// round in a way whose layout is left to the kernel, or where the bound says nothing; never more
// than Area(face), whose refusals it leaves to that.
double AreaAtLeast(Face face);

// The length of a curve over an interval, found already.
struct KnownLength {
  const Curve* curve = nullptr;
  Interval interval;
  double length = 0;
};
// The same, where some lengths of the fins' curves are known: a curve over an interval that is one
// of them, bit for bit, takes the length found rather than measuring it again.
double AreaAtLeast(Face face, std::span<const KnownLength> known);

// What a closed set of faces encloses: positive when their normals point outwards.
double EnclosedVolume(std::span<const Face> faces);

// The same for the sides of a shell: positive when the shell's region is inside it, negative when
// that is outside it. Faces with both sides in the shell count for nothing.
double EnclosedVolume(Shell shell);

struct MassProperties {
  double amount = 0;
  Vec3 centroid;
  std::array<Vec3, 3> inertia{};  // about the centroid
  double periphery = 0;           // only if asked for
};

// The sums over solids, or sheets and faces, or wires and edges. Refuses a mixture. A solid is
// closed across the gap of each tolerant edge by a strip from the one fin curve to the other.
MassProperties MassPropertiesOf(std::span<const Topol> topols, bool with_periphery);

}  // namespace qk
