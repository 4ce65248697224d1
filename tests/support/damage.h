// Ways to damage a sound model, each in one respect.
#pragma once

#include <string>

#include "tests/support/inquiries.h"

namespace support {

// Moves the vertex's point, and nothing else.
void ShiftVertex(Tag vertex, const QK_VECTOR_t& offset);
// Puts the face on another surface, and leaves its boundary where it is.
void SwapSurface(Tag face, Tag surface, bool sense);
// Puts an exact edge on another curve, taken to run with it or against it.
void SwapCurve(Tag edge, Tag curve, bool sense = true);
// Flips the face's sense but not its loops, which then run the wrong way.
void FlipFaceSense(Tag face);
// Flips the sense of an exact edge's curve, which then runs against the vertices.
void FlipCurveSense(Tag edge);
// Takes the geometry off a vertex, edge, fin or face.
void StripGeometry(Tag topol);
// Sets the precision of an edge or vertex, whatever is in the way.
void ForcePrecision(Tag edge_or_vertex, double precision);
// Cuts a piece of that length off the start of a straight edge. Returns the short edge.
Tag CutShortEdge(Tag edge, double length);

// Moves every surface of the body by a tenth of the tolerance, each in a direction of its own that
// the seed chooses, and makes every edge and vertex tolerant to that tolerance.
void Loosen(Tag body, double tolerance, unsigned seed = 7);

// One of the damages above, chosen by the seed, on an entity that the seed chooses: a vertex
// moved within the tolerance, a straight edge's curve shifted within it, an exact edge's curve
// reversed or taken off, a tolerant edge's fin curve taken off, a face's sense flipped, or the
// whole turned inside out. Returns what it did, in words.
std::string DamageAtRandom(Tag body, unsigned seed, double tolerance = 1e-5);

}  // namespace support
