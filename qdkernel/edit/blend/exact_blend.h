// The exact surface of a face that has been recognised as a blend.
#pragma once

#include <array>
#include <map>

#include "qdkernel/edit/blend/recognise_blend.h"
#include "qdkernel/geom/surface.h"

namespace qk {

struct ExactBlend {
  SurfacePtr surface;  // a cylinder, torus or sphere wherever one will do
  bool sense;
  std::array<CurvePtr, 2> contacts;  // along which the ball touches each side; null at a corner
};

// `coming` holds the surfaces, with their senses, that some under-faces are about to get. Nothing
// where the faces of one side differ in shape, or end before the blend does.
std::optional<ExactBlend> MakeExactBlend(Face face, const BlendShape& shape,
                                         const std::map<Face, ExactBlend>& coming);

}  // namespace qk
