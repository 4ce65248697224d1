// The records of curves and surfaces. Each names its dependents first, then gives its own numbers.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "qdkernel/geom/geometry.h"
#include "qdkernel/io/fields.h"
#include "qdkernel/store/function_ref.h"

namespace qk {

// Refuses a class that has no record.
std::string_view WordOf(const Geometry& geometry);

// The fields that follow the dependents.
void WriteGeometry(const Geometry& geometry, FieldWriter& out);

// Reads the fields after the id, or returns null if `word` is not that of a curve or surface.
// `next_dependent` reads an id and gives the value that it names.
GeometryPtr ReadGeometry(std::string_view word, FieldReader& in,
                         FunctionRef<GeometryPtr()> next_dependent);

// Whether B-geometry claims to be closed in each direction; a curve has only the first.
using Closure = std::array<bool, 2>;

// The claim of B-geometry whose shape belies it, and which a reader would thus not work out.
std::optional<Closure> FalseClosure(const Geometry& geometry);

// The B-geometry with that claim; null for any other class.
GeometryPtr WithClosure(const Geometry& geometry, Closure closure);

}  // namespace qk
