// A lower bound of a face's area, at a small part of the cost of the area itself.
#pragma once

#include <span>

#include "qdkernel/geom/curve.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// A lower bound of Area(face) found from the fins' curves alone, at a small part of its cost: on a
// plane the area is what the loops enclose about its normal, on a cylinder, sphere or ring torus
// an integral round the loops in the parameters that the kernel traces them in, and a curve strays
// from the chords of its pieces by no more than its nets allow. On a B-surface that is not closed,
// Area's own integral round the traced loops, with the density bounded over each patch by the
// surface's Bezier nets rather than found. Where that says nothing, on other
// surfaces, or where loops wind round in a way whose layout is left to the kernel, what the loops
// enclose seen along the way that they face most; 0 if that says nothing either. Never more than
// Area(face), whose refusals it leaves to that.
double AreaAtLeast(Face face);

// The length of a curve over an interval, found already, or a bound above it, which only loosens
// the bound below the area.
struct KnownLength {
  const Curve* curve = nullptr;
  Interval interval;
  double length = 0;
};
// The same, where some lengths of the fins' curves are known: a curve over an interval that is one
// of them, bit for bit, takes the length found rather than measuring it again. With `enough`, a
// cheaper bound that reaches it may be given instead.
double AreaAtLeast(Face face, std::span<const KnownLength> known, double enough = kInfinity);

}  // namespace qk
