// Finding a simpler surface for a face. face_replacement.h puts it there.
#pragma once

#include <list>

#include "core/math/box.h"
#include "core/math/tag.h"
#include "qk/classes.h"

namespace qmr {

class QIM_GeomSimplifier;

enum class FaceSurfResult {
  kNone = 0,
  kForFace = 1,      // The new surface fits this face.
  kForSurface = 2,   // It fits the whole of the old one, and so all its faces.
  kMadeBlend = 3,    // The face has been changed in the model, and there is no new surface.
  kClassMasked = 4,  // From SimplifyFaceSurfByFitting only.
};

// A plane, a cylinder, a cone or a sphere.
bool IsQuadricClass(QK_CLASS_t surf_class);

// An analytic, swept or spun surface; failing that a blend, or a simpler B-surface, if the
// simplifier asks for those. `new_surf` is an orphan, and `sense` is that
// which the face must have on it. `smooth_edges` are those that must stay smooth, if the simplifier
// keeps them. May throw qmr_unexpected.
FaceSurfResult SimplifyFaceSurf(const QIM_GeomSimplifier& simplifier, Tag face, Tag& new_surf,
                                bool& sense, std::list<Tag>& smooth_edges);

// The same without asking whether the face may be simplified.
FaceSurfResult FindSimplerFaceSurf(const QIM_GeomSimplifier& simplifier, Tag face, Tag surf,
                                   std::list<Tag>& smooth_edges, Tag& new_surf, bool& sense);

// By least squares, with FitFaceSurf: slower, but it finds what is only nearly analytic.
FaceSurfResult SimplifyFaceSurfByFitting(const QIM_GeomSimplifier& simplifier, Tag face,
                                         Tag& new_surf, bool& sense);

// A new B-surface of the part within the box: if that is forced, or the surface is above cubic or
// rational and is not to be. Otherwise false, with `new_bsurf` left alone.
bool SplineConvertBSurf(Tag bsurf, const UVBox& box, double tolerance, Tag& new_bsurf, bool force,
                        bool reduce_degree, bool make_non_rational);

}  // namespace qmr
