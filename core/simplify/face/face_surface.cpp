/*
 * Looks for a simpler surface for one face and hands it back without putting it on, except that a
 * blend change alters the model directly. SimplifyFaceSurf turns away faces that may not be
 * simplified, then FindSimplerFaceSurf tries in order an analytic, swept or spun form, a change to
 * a blend, and a converted B-surface. Candidates hold their surfaces in guards, so one that is
 * dropped on the way is deleted, and the tag is released to the caller at the very end.
 * SimplifyFaceSurfByFitting is a separate way in.
 */
#include "core/simplify/face/face_surface.h"

#include <algorithm>

#include "core/algo/convert/spline_conversion.h"
#include "core/kernel/bspline.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/values.h"
#include "core/math/model/entities.h"
#include "core/simplify/analytic_surface.h"
#include "core/simplify/constraints.h"
#include "core/simplify/face/blend_faces.h"
#include "core/simplify/face/slivers.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/recognise/surface_probe.h"
#include "core/simplify/surf_fit/face/face_fit.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

using namespace ToQKApi;
using enum FaceSurfResult;

// A new surface, which part of the old one it fits, and whether it faces the same way.
struct Candidate {
  FaceSurfResult fits = kNone;
  GeomTagGuard surf = {};
  bool same_sense = true;
};

struct FaceOnSurf {
  Tag face, surf;
  UVBox face_box, surf_box;
};

// The whole surface is tried first, so that faces that share it go on sharing.
Candidate FindSimplerForm(const QIM_GeomSimplifier& simplifier, const FaceOnSurf& at) {
  const SurfSimplifyChoices usual{
      .try_analytic = simplifier.try_analytic_profiles || simplifier.BehavesFrom(33, 0, 4),
      .replace_only = !simplifier.recognise_analytic};
  const auto attempt = [&](FaceSurfResult part, const SurfSimplifyChoices& choices,
                           const Vector2* uv = nullptr) {
    Candidate found;
    const UVBox& box = part == kForFace ? at.face_box : at.surf_box;
    if (SimplifySurfToAnalytic(simplifier, at.surf, box, found.surf.out(), found.same_sense,
                               choices, uv))
      found.fits = part;
    return found;
  };

  const IntervalRelation relation = CompareUVBoxes(at.surf_box, at.face_box);
  // With equal boxes one attempt answers for both. With a surface box of 0 to 10 each way, a face
  // box of 2 to 4 goes on to the steps below, while one of 8 to 12 is tried for the face alone.
  if (relation == IntervalRelation::kEqual) return attempt(kForSurface, usual);
  if (relation != IntervalRelation::kSecondInside) return attempt(kForFace, usual);

  // Only the older treatment of swept surfaces looks at the point.
  Vector3 position;
  Vector2 inside;
  const bool has_inside =
      IsOfClass(at.surf, QK_CLASS_swept) && simplifier.BehavesFrom(30, 0, 1) &&
      Face::FindInteriorPoint(at.face, position, inside.u, inside.v) == QK_ERROR_none;
  Candidate whole = attempt(kForSurface, usual, has_inside ? &inside : nullptr);
  if (!whole.surf) return attempt(kForFace, usual);

  const QK_CLASS_t found_class = QKOrThrow::AskClass(whole.surf.tag());
  if (simplifier.recognise_analytic &&
      (found_class == QK_CLASS_swept || found_class == QK_CLASS_spun)) {
    // A swept or spun form of the whole surface gives way to an analytic one that fits just this
    // face, for example where that part is flat. The guard in `whole` then deletes the form not
    // used.
    Candidate part = attempt(kForFace, {.try_analytic = usual.try_analytic, .analytic_only = true});
    if (part.surf) return part;
  }
  return whole;
}

// The face's box with a margin, as far as the surface goes.
UVBox GrownFaceBox(const FaceOnSurf& at) {
  constexpr double kMargin = 0.1;
  UVBox box;
  for (const int direction : {0, 1}) {
    const Interval range = at.face_box.Range(direction);
    // A face range of 2 to 4 has a margin of 0.2 and grows to 1.8 to 4.2; if the surface starts at
    // 1.9, so does the box.
    const double margin = kMargin * range.Length();
    box.low[direction] = std::max(range.low - margin, at.surf_box.low[direction]);
    box.high[direction] = std::min(range.high + margin, at.surf_box.high[direction]);
  }
  return box;
}

Candidate RefitBSurf(const QIM_GeomSimplifier& simplifier, const FaceOnSurf& at) {
  const UVBox grown = GrownFaceBox(at);
  // Trimming needs a grown box inside the surface's, and it forces the conversion. Untrimmed, the
  // conversion takes place only for a surface of high degree, or a rational one, that the
  // simplifier wants changed.
  const bool trim = (simplifier.simplify_bgeometry || !simplifier.BehavesFrom(30, 0)) &&
                    CompareUVBoxes(grown, at.surf_box) == IntervalRelation::kFirstInside;
  // Reported for the face alone even when untrimmed, so other faces on the old surface are left as
  // they are; same_sense keeps its default of true.
  Candidate found;
  if (SplineConvertBSurf(at.surf, trim ? grown : at.surf_box, SimplifyTolerance(), found.surf.out(),
                         /*force=*/trim, simplifier.simplify_bgeometry,
                         simplifier.simplify_rational_bgeometry))
    found.fits = kForFace;
  return found;
}

FaceSurfResult Refuse(const char* reason) {
  DebugTrace(0, reason);
  return kNone;
}

}  // namespace

bool IsQuadricClass(QK_CLASS_t surf_class) {
  return surf_class == QK_CLASS_plane || surf_class == QK_CLASS_cyl ||
         surf_class == QK_CLASS_cone || surf_class == QK_CLASS_sphere;
}

FaceSurfResult SimplifyFaceSurf(const QIM_GeomSimplifier& simplifier, Tag face, Tag& new_surf,
                                bool& sense, std::list<Tag>& smooth_edges) {
  const Tag surf = QKOrThrow::Face::AskSurf(face);
  if (surf == kNullTag) return Refuse("SimplifyFaceSurf: failed: face rubber\n ");
  const QK_CLASS_t surf_class = ClassOf(surf);
  if (IsQuadricClass(surf_class))
    return Refuse("SimplifyFaceSurf: failed: surf already analytic \n");
  const bool is_allowed = (simplifier.class_mask & ClassMaskBit(surf_class)) ||
                          (simplifier.simplify_rational_bgeometry && IsRationalBGeom(surf));
  if (!is_allowed) return Refuse("SimplifyFaceSurf: forbidden to simplify");
  // From 34.0.5 neighbouring slivers do not matter here. Before that, a sliver test that fails
  // also refuses the face.
  if (!simplifier.BehavesFrom(34, 0, 5) && HasSliverNeighbour(simplifier, face))
    return Refuse("SimplifyFaceSurf: failed: face has neighbouring sliver or is sliver\n");
  return FindSimplerFaceSurf(simplifier, face, surf, smooth_edges, new_surf, sense);
}

FaceSurfResult FindSimplerFaceSurf(const QIM_GeomSimplifier& simplifier, Tag face, Tag surf,
                                   std::list<Tag>& smooth_edges, Tag& new_surf, bool& sense) {
  FaceOnSurf at{face, surf, {}, {}};
  if (!QKOrDefault::Face::FindUVBoxUnchecked(face, at.face_box) ||
      !QKOrDefault::Surf::AskUVBox(surf, at.surf_box))
    return kNone;
  bool face_sense;
  Face::AskSenseIsPositive(face, face_sense);

  // A copy, which ChangeFaceToBlend clears once it has collected the edges itself, so that they
  // are not collected twice.
  bool collect = simplifier.keep_smooth_edges;
  Candidate found = FindSimplerForm(simplifier, at);
  if (!found.surf) {
    if (ChangeFaceToBlend(simplifier, face, collect, smooth_edges, SimplifyAngularTolerance(),
                          simplifier.blend_token))
      return kMadeBlend;
    found = RefitBSurf(simplifier, at);
    if (!found.surf) return kNone;
  }

  // Collected now, while the face still lies on its old surface; after the replacement, smoothness
  // would be measured on the new one.
  if (collect) CollectSmoothEdges(face, SimplifyAngularTolerance(), smooth_edges);
  if (!MeetRepConstraints(simplifier, found.surf)) return kNone;
  new_surf = found.surf.Release();
  // A surface that faces the other way under a negative face gives true, as false equals false; if
  // just one of the two is reversed, the result is false.
  sense = found.same_sense == face_sense;
  return found.fits;
}

FaceSurfResult SimplifyFaceSurfByFitting(const QIM_GeomSimplifier& simplifier, Tag face,
                                         Tag& new_surf, bool& sense) {
  QK_CLASS_t surf_class;
  if (Face::AskSurfClass(face, surf_class) || HasSliverNeighbour(simplifier, face)) return kNone;
  // Comes after the sliver test, so a masked face beside a sliver gives kNone and not
  // kClassMasked.
  if (!(simplifier.class_mask & ClassMaskBit(surf_class))) return kClassMasked;
  const SurfFitOptions options(SimplifyTolerance(), SimplifyFineTolerance(),
                               simplifier.behaviour_version);
  bool whole_surface = false;
  if (!FitFaceSurf(options, face, simplifier.keep_shared_surfaces, simplifier.selected_faces,
                   new_surf, sense, whole_surface)) {
    sense = true;
    return kNone;
  }
  return whole_surface ? kForSurface : kForFace;
}

bool SplineConvertBSurf(Tag bsurf, const UVBox& box, double tolerance, Tag& new_bsurf, bool force,
                        bool reduce_degree, bool make_non_rational) {
  constexpr int kCubic = 3;
  int u_degree, v_degree;
  if (!IsBSurf(bsurf) || AskBSurfDegrees(bsurf, u_degree, v_degree)) return false;
  // The larger degree decides: 5 by 3 is high, 3 by 3 is not.
  const bool is_high = reduce_degree && std::max(u_degree, v_degree) > kCubic;
  const bool is_rational = make_non_rational && IsRationalBGeom(bsurf);
  return (force || is_high || is_rational) &&
         SplineConvertSurfaceGeometry(bsurf, box, is_high, is_rational, tolerance, new_bsurf);
}

}  // namespace qmr
