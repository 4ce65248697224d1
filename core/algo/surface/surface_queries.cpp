/*
 * The functions here put questions to the kernel through the ToQKApi wrappers and turn its codes
 * into plainer answers. Where the method depends on the kind of geometry, the class is asked first
 * and picks the branch, as in ranging, gathering offset owners and copying. They share no state.
 * Copying makes a new surface, and extending changes the given one under a rollback mark.
 */
#include "core/algo/surface/surface_queries.h"

#include <vector>

#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "qk/spline_edit.h"

namespace qmr {

namespace {
// Enough to tell one fault from several; callers compare counts, never read the records.
constexpr int kMaxCountedGeomFaults = 20;

// A side of a face this near a side of its surface's box reaches it.
constexpr double kBoundaryReach = 1e-8;

// Each bounded side grows by this share of its parameter range.
constexpr double kSideExtension = 0.1;

// Asks a standard form and makes a new surface of it.
template <class Form>
bool CopyForm(Tag surf, int (*ask)(Tag, Form&), int (*create)(const Form&, Tag&), Tag& copy) {
  // A form that could not be read never reaches the creator, so a failed ask makes no surface.
  Form form;
  return ask(surf, form) == 0 && create(form, copy) == 0;
}

}  // namespace

// Both outputs are zeroed before the first call that can fail, so an early return leaves zeros and
// not old values. A zero distance therefore means contact only when the returned code is 0.
int RangePointToSurf(const Vector3& point, Tag surf, double& distance, Vector3* nearest) {
  distance = 0;
  if (nearest) *nearest = {};
  QK_CLASS_t surf_class = QK_CLASS_null;
  if (const int code = ToQKApi::AskClass(surf, surf_class)) return code;
  if (surf_class == QK_CLASS_bsurf) {
    // The kernel's nearest point is unreliable across the join of a surface that closes up with
    // no period to carry it round.
    QKBSurfFormHolder form;
    if (const int code = ToQKApi::AskBSurfForm(surf, form)) return code;
    if ((form.is_u_closed && !form.is_u_periodic) || (form.is_v_closed && !form.is_v_periodic))
      return -1;
  }
  return nearest ? ToQKApi::Geom::RangeVectorNearest(surf, point, *nearest, distance)
                 : ToQKApi::Geom::RangeVectorDistance(surf, point, distance);
}

bool FaceTouchesSurfBoundary(Tag face, bool check_u, bool check_v) {
  UVBox face_box, surf_box;
  Tag surf = kNullTag;
  if (ToQKApi::Face::FindUvBox(face, face_box) != 0 || ToQKApi::Face::AskSurf(face, surf) != 0 ||
      ToQKApi::Surf::AskUVBox(surf, surf_box) != 0)
    return false;
  // Both boxes are in the surface's own parameters. With a low side at 0, a face that starts at
  // 5e-9 reaches it and one that starts at 1e-6 does not; a face box that runs past the side
  // counts as well.
  const auto reaches = [&](int direction) {
    return face_box.low[direction] <= surf_box.low[direction] + kBoundaryReach ||
           face_box.high[direction] >= surf_box.high[direction] - kBoundaryReach;
  };
  return (check_u && reaches(0)) || (check_v && reaches(1));
}

int CountGeomCheckFaults(Tag geom) {
  std::vector<CheckRecord> faults;
  if (ToQKApi::Geom::Check(geom, faults, kMaxCountedGeomFaults, /*full=*/false,
                           /*data_only=*/false))
    return -1;
  return static_cast<int>(faults.size());
}

bool AskOffsetUnderlyingSurf(Tag offset_surf, Tag& underlying) {
  double distance = 0;
  return ToQKApi::AskOffset(offset_surf, underlying, distance) == 0;
}

bool CollectOffsetOwners(Tag geom, std::set<Tag>& offsets) {
  std::vector<Tag> owners;
  if (ToQKApi::Geom::AskOwners(geom, owners) != 0) return false;
  // An owner whose class cannot be asked is passed over without failing the search. The set keeps
  // what it held before, so the owners of several geometries can be gathered by repeated calls.
  for (const Tag owner : owners) {
    QK_CLASS_t owner_class = QK_CLASS_null;
    if (ToQKApi::AskClass(owner, owner_class) == 0 && owner_class == QK_CLASS_offset)
      offsets.insert(owner);
  }
  return true;
}

bool CopySurfFromStandardForm(Tag surf, Tag& copy) {
  copy = kNullTag;
  QK_CLASS_t surf_class = QK_CLASS_null;
  if (ToQKApi::AskClass(surf, surf_class) != 0) return false;
  // Classes whose form is one plain struct share CopyForm; B-surfaces need a holder for theirs,
  // and swept and spun surfaces are rebuilt from separate values.
  switch (surf_class) {
    case QK_CLASS_plane:
      return CopyForm(surf, ToQKApi::AskPlaneForm, ToQKApi::CreatePlaneFromForm, copy);
    case QK_CLASS_cyl:
      return CopyForm(surf, ToQKApi::AskCylForm, ToQKApi::CreateCylFromForm, copy);
    case QK_CLASS_sphere:
      return CopyForm(surf, ToQKApi::AskSphereForm, ToQKApi::CreateSphereFromForm, copy);
    case QK_CLASS_torus:
      return CopyForm(surf, ToQKApi::AskTorusForm, ToQKApi::CreateTorusFromForm, copy);
    case QK_CLASS_offset:
      return CopyForm(surf, ToQKApi::AskOffsetForm, ToQKApi::CreateOffsetFromForm, copy);
    case QK_CLASS_bsurf: {
      QKBSurfFormHolder form;
      return ToQKApi::AskBSurfForm(surf, form) == 0 && ToQKApi::CreateBSurf(form, copy) == 0;
    }
    case QK_CLASS_swept: {
      Tag profile = kNullTag;
      Vector3 direction;
      return ToQKApi::AskSwept(surf, profile, direction) == 0 &&
             ToQKApi::CreateSwept(profile, direction, copy) == 0;
    }
    case QK_CLASS_spun: {
      Tag profile = kNullTag;
      Vector3 location, direction;
      return ToQKApi::AskSpun(surf, profile, location, direction) == 0 &&
             ToQKApi::CreateSpun(profile, location, direction, copy) == 0;
    }
    default:
      return false;
  }
}

int ExtendSurfaceSides(Tag& surf) {
  if (surf == kNullTag) return 0;
  int u_bounds[2], v_bounds[2];
  if (ToQKApi::Surf::AskBoundTokens(surf, u_bounds, v_bounds) != 0) return 0;
  // A side that is not extendable gets 0 and stays where it is. With u from 0 to 5 and only the
  // high side extendable, u_high is 0.1 and the range ends at 5.5.
  const auto amount = [](int bound) { return bound == QK_bound_extendable ? kSideExtension : 0.0; };
  QK_SURF_extend_o_t options = QK_SURF_extend_o_default();
  options.measure = QK_SURF_extend_by_ratio;
  options.u_low = amount(u_bounds[0]);
  options.u_high = amount(u_bounds[1]);
  options.v_low = amount(v_bounds[0]);
  options.v_high = amount(v_bounds[1]);
  options.allow_partial = QK_LOGICAL_true;
  options.shape = QK_extension_smooth;
  options.precision = QK_SURF_extend_precision_any;

  ScopedMark mark;
  int status = QK_SURF_extend_failed;
  // The call can return no error and still report failure in the status, so both are tested. A
  // partial extension counts as success, since the options allow it.
  const bool extended = QK_SURF_extend(surf, &options, &status) == QK_ERROR_none &&
                        (status == QK_SURF_extend_ok || status == QK_SURF_extend_partial);
  return mark.KeepIf(extended) ? 1 : 0;
}

}  // namespace qmr
