// Surfaces that could take the place of a face's own.
#include <optional>

#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"

namespace qmr::ToQKApi::Face {
namespace {

// The first error ends the test with its code, and on_surf then keeps what the caller put in it.
// LiesOnSurf relies on its own earlier reset to false.
int AreVerticesOnSurf(Tag face, Tag surf, double tolerance, bool& on_surf) {
  std::vector<Tag> vertices;
  std::vector<Vector3> positions;
  if (int code = AskVertices(face, vertices)) return code;
  if (int code = Vertex::AskPositions(vertices, positions)) return code;
  return Surf::ArePointsWithin(surf, positions, tolerance, on_surf);
}

// Each curve is tested over the interval of its fin, so what a curve does beyond the edge does not
// count against the surface.
int AreFinsOnSurf(Tag face, Tag surf, double tolerance, bool& on_surf) {
  std::vector<Tag> fins, curves;
  std::vector<Interval> intervals;
  if (int code = AskFins(face, fins)) return code;
  if (int code = Fin::AskCurvesAndIntervals(fins, curves, intervals)) return code;
  return Surf::AreCurvesWithin(surf, curves, intervals, tolerance, on_surf);
}

// The face's surface if it is of the class, else null.
Tag SurfOfClass(Tag face, QK_CLASS_t wanted) {
  // A class that cannot be asked counts as a mismatch. The && keeps surf_class from being read
  // before the call has filled it.
  Tag surf;
  QK_CLASS_t surf_class;
  return AskSurfAndClass(face, surf, surf_class) == QK_ERROR_none && surf_class == wanted
             ? surf
             : kNullTag;
}

// The candidate if the face lies on it. Otherwise it is deleted.
Tag KeepIfFits(Tag face, Tag candidate, double tolerance) {
  // A candidate that cannot be tested is treated like one that does not fit. After a null result
  // the caller has no candidate left to clean up.
  bool fits;
  if (LiesOnSurf(face, candidate, tolerance, fits) == QK_ERROR_none && fits) return candidate;
  Geom::DeleteIfOrphan(candidate);
  return kNullTag;
}

// Nothing, rather than null, when the face's orientation cannot be asked.
std::optional<Tag> AlternativeCone(Tag face, double tolerance, bool keep_first) {
  // Two candidates are tried in turn: the cone made at the apex, then the reversed cone. With
  // keep_first the apex cone is returned even if the face does not lie on it, as long as the test
  // itself ran.
  const Tag cone = SurfOfClass(face, QK_CLASS_cone);
  if (cone == kNullTag) return kNullTag;
  Tag own_surf, other_nappe, mirrored;
  // Only the success of this call matters here. Its failure gives nullopt, which
  // FindAlternativeCone tells apart from null.
  if (QK_LOGICAL_t sense; AskOrientedSurf(face, own_surf, sense)) return std::nullopt;
  if (MakeApexCone(cone, nullptr, other_nappe)) return kNullTag;
  bool fits;
  const bool tested = LiesOnSurf(face, other_nappe, tolerance, fits) == QK_ERROR_none;
  if (tested && (fits || keep_first)) return other_nappe;
  Geom::DeleteIfOrphan(other_nappe);
  // A test that failed ends the search. The reversed cone is tried only after a clear answer that
  // the first one does not fit.
  if (!tested || ReverseCone(cone, mirrored)) return kNullTag;
  return KeepIfFits(face, mirrored, tolerance);
}

// A respin may succeed and still make no sheet, so null is checked as well as the code.
Tag AlternativeSpun(Tag face, double tolerance) {
  const Tag spun = SurfOfClass(face, QK_CLASS_spun);
  Tag other_sheet;
  if (spun == kNullTag || RespinSpun(spun, other_sheet) || other_sheet == kNullTag) return kNullTag;
  return KeepIfFits(face, other_sheet, tolerance);
}

}  // namespace

// The vertices go first, and the fins are tested only if every vertex passed. The last reset is
// needed because the vertices may have set on_surf to true before the fins failed with an error.
int LiesOnSurf(Tag face, Tag surf, double tolerance, bool& on_surf) {
  on_surf = false;
  int code = AreVerticesOnSurf(face, surf, tolerance, on_surf);
  if (code == QK_ERROR_none && on_surf) code = AreFinsOnSurf(face, surf, tolerance, on_surf);
  if (code != QK_ERROR_none) on_surf = false;
  return code;
}

int FitBSurfOverFace(Tag face, double tolerance, double angular_tolerance, Tag& bsurf) {
  bsurf = kNullTag;
  Tag surf;
  UVBox box;
  if (int code = AskSurf(face, surf)) return code;
  if (int code = FindUvBox(face, box)) return code;
  return Surf::FitBSurfToSurf(surf, box, tolerance, angular_tolerance, bsurf);
}

// When the orientation cannot be asked, surf keeps the value that the caller gave it, so it must
// be initialised before the call. A null result does overwrite it.
int FindAlternativeCone(Tag face, double tolerance, bool keep_first, Tag& surf) {
  if (const std::optional<Tag> found = AlternativeCone(face, tolerance, keep_first)) surf = *found;
  return QK_ERROR_none;
}

// Unlike FindAlternativeCone, this turns a missing answer into null, so surf is written on every
// path. The spun surface is tried only when no cone was found and the version is 33.1 or later.
int FindAlternativeConeOrSpun(Tag face, double tolerance, bool keep_first, int version, Tag& surf) {
  surf = AlternativeCone(face, tolerance, keep_first).value_or(kNullTag);
  if (surf == kNullTag && VersionAtLeast(version, Release(33, 1)))
    surf = AlternativeSpun(face, tolerance);
  return QK_ERROR_none;
}

// The surface is made only to learn whether one exists, so it is deleted again once the answer is
// known.
int HasAlternativeConeOrSpun(Tag face, double tolerance, bool keep_first, int version,
                             bool& found) {
  Tag surf;
  FindAlternativeConeOrSpun(face, tolerance, keep_first, version, surf);
  found = surf != kNullTag;
  if (found) Geom::DeleteIfOrphan(surf);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Face
