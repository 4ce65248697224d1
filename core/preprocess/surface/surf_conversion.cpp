/*
 * Turns one surface of the body into B-surfaces and puts them on its faces. Analyse settles which
 * of three jobs applies, conversion, discontinuities or the options' form alone, and gathers
 * faces, boxes and a tolerance; the making and replacing methods rest on those results, so it must
 * run after Reset and before them. The new surface sits in one slot, replacement_, with a flag
 * that tells whether a face has taken it, and the per-face passes borrow that slot for surfaces of
 * their own. Faces leave the list as they get a new surface, so what remains there has refused so
 * far. Splitting at discontinuities is a separate path that works on a copy of the list and edits
 * the model directly.
 */
#include "core/preprocess/surface/surf_conversion.h"

#include <algorithm>
#include <cmath>

#include "core/algo/convert/spline_conversion.h"
#include "core/algo/replace/face_surface.h"
#include "core/algo/surface/surface_queries.h"
#include "core/frame/protected_frame.h"
#include "core/frame/rollback.h"
#include "core/kernel/conventions.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/interval.h"
#include "core/preprocess/conversion_limits.h"
#include "qk/fitting.h"
#include "qk/imprint.h"
#include "qk/memory.h"
#include "qk/spline_edit.h"
#include "qk/surf_forms.h"

namespace qmr {

namespace {

namespace Face = ToQKApi::Face;
namespace Surf = ToQKApi::Surf;

// A torus whose tube reaches or passes its axis.
constexpr double kTorusDegeneracy = kLinearResolution;
// Pieces, cuts and the ends of boxes are compared at this.
constexpr double kBoxSlack = kParamResolution;
// A direction whose faces use this much of the period is converted whole.
constexpr double kWholePeriodFraction = 0.79;
// Handed to Surf::Extend for both ends of each direction that is not closed, when a fitted side is
// grown in FitSide.
constexpr double kSplitSideExtension = 0.1;
// Serves twice: as the slack when a face's interval is compared with its surface's, and in
// SetTolerance as the least value taken as a real tolerance.
constexpr double kIntervalTolerance = kLinearResolution;

// Radii 2 and 5 give a difference of -3, below the tolerance, so the torus is degenerate; 5 and 2
// give 3 and it is not. A major radius below minus the tolerance is degenerate whatever the minor
// one. When the kernel cannot give the form the answer is false, which leaves the torus as it is.
bool IsDegenerateTorus(Tag torus) {
  QK_TORUS_sf_t form;
  if (QK_TORUS_ask(torus, &form) != QK_ERROR_none) return false;
  const double major = form.major_radius, minor = form.minor_radius;
  return (major > kTorusDegeneracy && major - minor < kTorusDegeneracy) ||
         major < -kTorusDegeneracy;
}

// The general switch wins over the class, so the single switches matter only when it is off.
// Analyse does not ask for B-surfaces, and classes without a switch of their own stay unconverted.
bool ConversionRequested(const QMR_GEOM_convert_to_bspline_o_t& options, int surf_class, Tag surf) {
  if (IsTrue(options.surfs_to_bsurfs)) return true;
  switch (surf_class) {
    case QK_CLASS_torus:
      return IsTrue(options.degenerate_tori_to_bsurf) && IsDegenerateTorus(surf);
    case QK_CLASS_blendsf:
      return IsTrue(options.blend_surf_to_bsurf);
    case QK_CLASS_offset:
      return IsTrue(options.offset_surf_to_bsurf);
    case QK_CLASS_swept:
    case QK_CLASS_spun:
      return IsTrue(options.swept_and_spun_surf_to_bsurf);
    case QK_CLASS_fsurf:
      return IsTrue(options.foreign_surf_to_bsurf);
    default:
      return false;
  }
}

// The intervals of a face's box, and of its surface's with their periodicity.
void IntervalsOf(Tag surf, const UVBox& face_box, ParamInterval face[2], ParamInterval whole[2]) {
  UVBox box;
  bool u_periodic = false, v_periodic = false;
  const bool known =
      Surf::AskUVBox(surf, box) == 0 && Surf::AskPeriodicity(surf, u_periodic, v_periodic) == 0;
  // When either inquiry fails, both directions are marked undetermined, since a flag still at its
  // initial false would otherwise pass for a real answer.
  const auto mark = [&](bool periodic) {
    return !known     ? Periodicity::kUndetermined
           : periodic ? Periodicity::kPeriodic
                      : Periodicity::kNotPeriodic;
  };
  whole[0] = {box.low.u, box.high.u, mark(u_periodic)};
  whole[1] = {box.low.v, box.high.v, mark(v_periodic)};
  face[0] = {face_box.low.u, face_box.high.u, Periodicity::kUndetermined};
  face[1] = {face_box.low.v, face_box.high.v, Periodicity::kUndetermined};
}

// Depends on the order of the arguments in RebuildEscapingFaces, face first and surface second:
// the second inside means that the face spans more than its surface, as 2 to 8 does over 3 to 7.
bool Escapes(IntervalRelation relation) {
  return relation == IntervalRelation::kOther || relation == IntervalRelation::kSecondInside;
}

}  // namespace

QIM_SurfConversion::QIM_SurfConversion(Tag surf,
                                       const QMR_GEOM_convert_to_bspline_o_t* spline_conversion,
                                       const QMR_GEOM_ensure_continuity_o_t* ensure_continuity,
                                       const QMR_GEOM_rep_constraints_o_t* constraints,
                                       double fallback_tolerance) {
  Reset(surf, spline_conversion, ensure_continuity, constraints, fallback_tolerance);
}

// A destructor must not let an exception out, so one thrown while the kernel deletes the surface
// is dropped here.
QIM_SurfConversion::~QIM_SurfConversion() {
  DropExceptions([&] { DropReplacement(); });
}

// Deletes the surface only while the item still owns it. Once a face has it, the tag is just
// forgotten, because deleting it would hit geometry that the model uses. The flag is cleared too,
// so that a surface put in the slot next starts out as owned.
void QIM_SurfConversion::DropReplacement() {
  if (replacement_ != kNullTag && !replacement_in_use_) ToQKApi::DeleteEntity(replacement_);
  replacement_ = kNullTag;
  replacement_in_use_ = false;
}

void QIM_SurfConversion::Reset(Tag surf, const QMR_GEOM_convert_to_bspline_o_t* spline_conversion,
                               const QMR_GEOM_ensure_continuity_o_t* ensure_continuity,
                               const QMR_GEOM_rep_constraints_o_t* constraints,
                               double fallback_tolerance) {
  // Comes first, while the tag and its flag still describe the old surface; clearing the members
  // before this would lose a surface that nobody else deletes.
  DropReplacement();
  level_c2_ = ensure_continuity && ensure_continuity->level == QMR_GEOM_continuity_c2;
  convert_ = discontinuous_ = false;
  tolerance_ = 0.0;
  fallback_tolerance_ = fallback_tolerance;
  angular_tolerance_ = ensure_continuity ? ensure_continuity->angular_tolerance : 0.0;
  faces_.clear();
  replacement_box_ = faces_box_ = surf_box_ = UVBox();
  face_count_ = 0;
  surf_ = surf;
  class_ = QK_CLASS_null;
  // The option pointers are kept, not copied, so the structures must outlive the item or its next
  // Reset.
  spline_conversion_ = spline_conversion;
  ensure_continuity_ = ensure_continuity;
  constraints_ = constraints;
  // Built even when the constraints are null, because the conversions and constraints()
  // dereference it without a test. It reads level_c2_, which therefore has to be set above.
  constraints_record_ = std::make_unique<RepConstraints>(
      MakeRepConstraints(constraints, level_c2_ ? RepConstraints::kEnsureContinuity
                                                : RepConstraints::kKeepContinuity));
  discontinuity_kinds_.clear();
  discontinuity_directions_.clear();
  discontinuity_params_.clear();
}

// The jobs exclude one another in this order: a surface to be converted is not searched for
// discontinuities, and the options' form is imposed alone only on a B-surface that has none at the
// level asked for.
int QIM_SurfConversion::Analyse() {
  convert_ = discontinuous_ = false;
  QK_CLASS_t surf_class = QK_CLASS_null;
  if (ToQKApi::AskClass(surf_, surf_class) == 0) class_ = surf_class;
  if (spline_conversion_ && class_ != QK_CLASS_bsurf)
    convert_ = ConversionRequested(*spline_conversion_, class_, surf_);
  if (convert_) {
    // Only an unset tolerance takes the default, so one given through SetTolerance before the
    // analysis survives it. The same holds for the continuity tolerance below.
    if (tolerance_ == 0.0) tolerance_ = spline_conversion_->tolerance;
  } else {
    discontinuous_ =
        level_c2_ &&
        Surf::FindDiscontinuities(surf_, QK_continuity_c2, discontinuity_kinds_,
                                  discontinuity_directions_, discontinuity_params_) == 0 &&
        !discontinuity_params_.empty();
    if (discontinuous_) {
      if (tolerance_ == 0.0) tolerance_ = ensure_continuity_->tolerance;
    } else {
      // Only the options' form of B-surface is left to impose.
      if (class_ != QK_CLASS_bsurf || !constraints_) return 0;
      const Tag constrained = ApplyRepConstraints(*constraints_record_, surf_);
      if (constrained == kNullTag) {
        DropReplacement();
        return 0;
      }
      // The same tag back means that the surface already has the form. It must not go into the
      // slot, where the item would own, and could delete, the body's own surface.
      if (constrained == surf_) return 0;
      replacement_ = constrained;
      replacement_in_use_ = false;
      Surf::AskUVBox(replacement_, replacement_box_);
      tolerance_ = constraints_->constraint_tolerance;
    }
  }
  Surf::AskFaces(surf_, faces_);
  // Has to precede FindFacesBox, which measures the period by surf_box_. When the faces' box
  // cannot be found, the whole surface's box stands in for it.
  Surf::AskUVBox(surf_, surf_box_);
  if (FindFacesBox(faces_box_) != 0) faces_box_ = surf_box_;
  // Stays at the first number while faces_ shrinks, so later passes can tell a surface that began
  // with one face from one that is down to its last.
  face_count_ = static_cast<int>(faces_.size());
  return 0;
}

// Joins the boxes of the faces by plain minimum and maximum. A failure ends the joining and leaves
// a partial box, so the box counts only when the code is 0.
int QIM_SurfConversion::FindFacesBox(UVBox& box) const {
  if (faces_.empty()) return QK_ERROR_unsuitable_entity;
  if (const int code = Face::FindUvBox(faces_.front(), box)) return code;
  bool periodic[2] = {false, false};
  if (const int code = Surf::AskPeriodicity(surf_, periodic[0], periodic[1])) return code;
  int code = 0;
  for (size_t i = 1; i < faces_.size() && code == 0; ++i) {
    UVBox face_box;
    code = Face::FindUvBox(faces_[i], face_box);
    if (code != 0) break;
    box.low.u = std::min(box.low.u, face_box.low.u);
    box.low.v = std::min(box.low.v, face_box.low.v);
    box.high.u = std::max(box.high.u, face_box.high.u);
    box.high.v = std::max(box.high.v, face_box.high.v);
  }
  // With a period of 0 to 6.28 the limit is about 4.96: faces that span 0.5 to 5.7 use 5.2 and get
  // the whole period, while a span of 4 keeps its own ends.
  if (periodic[0] &&
      box.high.u - box.low.u > kWholePeriodFraction * (surf_box_.high.u - surf_box_.low.u)) {
    box.low.u = surf_box_.low.u;
    box.high.u = surf_box_.high.u;
  }
  if (periodic[1] &&
      box.high.v - box.low.v > kWholePeriodFraction * (surf_box_.high.v - surf_box_.low.v)) {
    box.low.v = surf_box_.low.v;
    box.high.v = surf_box_.high.v;
  }
  return code;
}

// Passing 0.0 therefore undoes a trial tolerance, as the final passes do after a failed retry. The
// default follows the job that Analyse chose, so this gives the right one only after the analysis.
void QIM_SurfConversion::SetTolerance(double tolerance) {
  if (tolerance >= kIntervalTolerance) {
    tolerance_ = tolerance;
  } else if (convert_) {
    tolerance_ = spline_conversion_->tolerance;
  } else if (discontinuous_) {
    tolerance_ = ensure_continuity_->tolerance;
  } else {
    tolerance_ = constraints_ ? constraints_->constraint_tolerance : 0.0;
  }
}

// The four lists run in parallel, one entry per face, and are emptied first. True with empty lists
// means that there is nothing to do in this mode, as for an item without discontinuities or, per
// face, one that began with a single face. The discontinuous mode takes precedence over per_face.
bool QIM_SurfConversion::CollectReplacements(double& tolerance, bool per_face,
                                             bool discontinuous_only, std::vector<Tag>& faces,
                                             std::vector<Tag>& surfs,
                                             std::vector<QK_LOGICAL_t>& senses,
                                             std::vector<UVBox>& boxes) {
  faces.clear();
  surfs.clear();
  senses.clear();
  boxes.clear();
  tolerance = tolerance_;
  const auto collect = [&](Tag face, Tag surf, QK_LOGICAL_t sense, const UVBox& box) {
    faces.push_back(face);
    surfs.push_back(surf);
    senses.push_back(sense);
    boxes.push_back(box);
  };
  if (discontinuous_only && !discontinuous_) return true;
  if (!per_face && !discontinuous_only) {
    // The slot is tested as well as the code, because MakeSurfaceOverBox also returns 0 when it
    // made nothing.
    if (replacement_ == kNullTag && (MakeSurfaceOverBox() != 0 || replacement_ == kNullTag))
      return false;
    if (replacement_ == kNullTag) return false;
    for (Tag face : faces_) {
      QK_LOGICAL_t sense;
      if (Face::AskSense(face, sense) == 0) collect(face, replacement_, sense, replacement_box_);
    }
    return true;
  }
  if (!discontinuous_only && face_count_ < 2) return true;

  // One new surface for each face; the item's own is set aside meanwhile.
  const Tag kept = replacement_;
  const bool kept_in_use = replacement_in_use_;
  const UVBox kept_box = replacement_box_;
  for (Tag face : faces_) {
    UVBox face_box;
    QK_LOGICAL_t sense;
    if (Face::FindUvBox(face, face_box) != 0 || Face::AskSense(face, sense) != 0) continue;
    // The slot must be empty for each face, since MakeSurfaceOverBox returns at once when it finds
    // a surface there and the face would get its neighbour's.
    replacement_ = kNullTag;
    replacement_in_use_ = true;  // The new surface is the face's; the item must not delete it.
    const int code = discontinuous_only ? MakeSurfacePiece(face_box) : MakeSurfaceOverBox(face_box);
    if (code == 0 && replacement_ != kNullTag) collect(face, replacement_, sense, replacement_box_);
  }
  // The lists now carry the per-face surfaces, and whoever called has to use or delete them; the
  // slot goes back to the item's own surface with its flag and box.
  replacement_ = kept;
  replacement_in_use_ = kept_in_use;
  replacement_box_ = kept_box;
  return true;
}

void QIM_SurfConversion::FinishNewSurface(Tag& surf, UVBox& box, bool constrain) {
  if (constrain && constraints_) {
    const Tag constrained = ApplyRepConstraints(*constraints_record_, surf);
    if (constrained != kNullTag && constrained != surf) {
      ToQKApi::DeleteEntity(surf);
      surf = constrained;
    }
  }
  // The box is asked before the sides grow, so it holds the range the surface was made for and not
  // the extension. The faces are later replaced within this box.
  Surf::AskUVBox(surf, box);
  if (level_c2_) ExtendSurfaceSides(surf);
}

// An item that only wants the options' form has its surface from Analyse and nothing to build
// here, so with an empty slot it gets 0 and no surface. Callers must look at replacement_ too.
int QIM_SurfConversion::MakeSurfaceOverBox(const std::optional<UVBox>& box) {
  if (replacement_ != kNullTag || (!convert_ && !discontinuous_)) return 0;
  Tag bsurf = kNullTag;
  if (!SplineConvertSurfaceGeometryOverBox(surf_, box.value_or(faces_box_), tolerance_,
                                           *constraints_record_, bsurf, fallback_tolerance_,
                                           kPoleFraction)) {
    replacement_ = kNullTag;
    return QK_ERROR_unsuitable_entity;
  }
  if (bsurf == kNullTag) return 0;
  FinishNewSurface(bsurf, replacement_box_, true);
  replacement_ = bsurf;
  replacement_in_use_ = false;
  return 0;
}

// Unlike MakeSurfaceOverBox this drops an existing replacement first, so a caller that needs the
// old one has to set it aside.
int QIM_SurfConversion::MakeSurfacePiece(const std::optional<UVBox>& given) {
  DropReplacement();
  const UVBox box = given.value_or(faces_box_);
  const bool within =
      box.low.u > surf_box_.low.u - kBoxSlack && box.low.v > surf_box_.low.v - kBoxSlack &&
      box.high.u < surf_box_.high.u + kBoxSlack && box.high.v < surf_box_.high.v + kBoxSlack;
  const bool smaller =
      box.low.u > surf_box_.low.u + kBoxSlack || box.low.v > surf_box_.low.v + kBoxSlack ||
      box.high.u < surf_box_.high.u - kBoxSlack || box.high.v < surf_box_.high.v - kBoxSlack;
  // On a surface over 0 to 10 in both directions, a box of 0 to 4 in u passes. The full 0 to 10 is
  // refused as no smaller, and -1 to 4 as reaching outside.
  if (!within || !smaller) return QK_ERROR_unsuitable_entity;
  for (size_t i = 0; i < discontinuity_params_.size(); ++i) {
    const double t = discontinuity_params_[i];
    const bool in_u = discontinuity_directions_[i] == QK_direction_u;
    const double low = in_u ? box.low.u : box.low.v, high = in_u ? box.high.u : box.high.v;
    // A discontinuity on the very edge counts as well: with one at 4, the box 0 to 4 is refused,
    // and only one that stops short of it by more than the slack goes on.
    if (t >= low - kDiscontinuitySlack && t <= high + kDiscontinuitySlack)
      return QK_ERROR_unsuitable_entity;
  }
  Tag piece = kNullTag;
  bool exact = false;
  // A near exact copy is tried first; the item's looser tolerance comes in only when that fails.
  int code = Surf::MakeBSurfWithOptions(surf_, box, false, false, kExactReplacement, piece, exact);
  if (code != 0 || piece == kNullTag) {
    piece = kNullTag;
    code = Surf::MakeBSurfWithOptions(surf_, box, false, false, tolerance_, piece, exact);
  }
  if (piece == kNullTag) return QK_ERROR_no_geometry_made;
  if (code != 0) {
    ToQKApi::DeleteEntity(piece);
    return code;
  }
  // Pieces are not put through the constraints here; at the strict level their sides are still
  // grown.
  FinishNewSurface(piece, replacement_box_, false);
  replacement_ = piece;
  return 0;
}

// Returns 0 even when some faces refused both surfaces, so a caller must also check whether faces_
// is empty. The tolerance in force is the one last set, which lets the final passes call this
// again with another.
int QIM_SurfConversion::ReplaceOnFaces() {
  if (faces_.empty()) return 0;
  if (replacement_ == kNullTag && (MakeSurfaceOverBox() != 0 || replacement_ == kNullTag))
    return QK_ERROR_unsuitable_entity;
  const Face::ReplaceSurfChoices choices{.accept_touching_fins = true};
  std::vector<Tag> replaced;
  std::erase_if(faces_, [&](Tag face) {
    QK_LOGICAL_t sense;
    if (Face::AskSense(face, sense) != 0 ||
        Face::ReplaceSurfInGivenBox(face, replacement_, replacement_box_, sense, tolerance_,
                                    choices) != 0)
      return false;
    replaced.push_back(face);
    // Set at the first face that takes the shared surface; from then on the item must not delete
    // it, even if the other faces refuse.
    replacement_in_use_ = true;
    return true;
  });

  // The faces that refused it get surfaces of their own.
  const Tag kept = replacement_;
  const bool kept_in_use = replacement_in_use_;
  const UVBox kept_box = replacement_box_;
  replacement_ = kNullTag;
  replacement_in_use_ = false;
  // An item that began with one face is left out: its box already came from that face, so a second
  // surface would cover much the same range.
  if (!faces_.empty() && face_count_ >= 2) {
    std::erase_if(faces_, [&](Tag face) {
      UVBox face_box;
      QK_LOGICAL_t sense;
      bool took = false;
      if (Face::FindUvBox(face, face_box) == 0 && Face::AskSense(face, sense) == 0 &&
          MakeSurfaceOverBox(face_box) == 0 && replacement_ != kNullTag) {
        took = Face::ReplaceSurfInGivenBox(face, replacement_, replacement_box_, sense, tolerance_,
                                           choices) == 0;
        if (!took) ToQKApi::DeleteEntity(replacement_);
      }
      // Emptied whether the face took the surface or not: a taken one belongs to the model, a
      // refused one is deleted, and the next face needs an empty slot.
      replacement_ = kNullTag;
      if (took) replaced.push_back(face);
      return took;
    });
  }
  replacement_ = kept;
  replacement_in_use_ = kept_in_use;
  replacement_box_ = kept_box;
  if (faces_.empty()) {
    DropReplacement();
  }
  return RebuildEscapingFaces(replaced);
}

// Each piece is made, tried and let go within one step, so the slot ends up empty. A face whose
// box touches a discontinuity gets no piece and stays in the list.
int QIM_SurfConversion::ReplaceWithPieces() {
  std::vector<Tag> replaced;
  std::erase_if(faces_, [&](Tag face) {
    UVBox face_box;
    QK_LOGICAL_t sense;
    if (Face::FindUvBox(face, face_box) != 0 || Face::AskSense(face, sense) != 0) return false;
    bool took = false;
    if (MakeSurfacePiece(face_box) == 0 && replacement_ != kNullTag) {
      took = Face::ReplaceSurfInBox(face, replacement_, sense, tolerance_, {}) == 0;
      if (!took) ToQKApi::DeleteEntity(replacement_);
    }
    replacement_ = kNullTag;
    replacement_in_use_ = false;
    if (took) replaced.push_back(face);
    return took;
  });
  return RebuildEscapingFaces(replaced);
}

// For replacements carried out elsewhere from the collected lists. The flag is set only if a
// finished face was given the item's own surface; one with a per-face surface says nothing about
// the shared one, which may still need deleting.
bool QIM_SurfConversion::UpdateAfterReplace(const std::set<Tag>& done,
                                            const std::map<Tag, Tag>& surf_of_face) {
  std::vector<Tag> replaced;
  std::erase_if(faces_, [&](Tag face) {
    if (!done.contains(face)) return false;
    replaced.push_back(face);
    const auto given = surf_of_face.find(face);
    if (replacement_ != kNullTag && !replacement_in_use_ && given != surf_of_face.end() &&
        given->second == replacement_)
      replacement_in_use_ = true;
    return true;
  });
  RebuildEscapingFaces(replaced);
  return true;
}

// Works only under the fully explicit option. The passes hand over the faces just replaced because
// these have already left faces_, which is the default list.
int QIM_SurfConversion::RebuildEscapingFaces(const std::optional<std::vector<Tag>>& given) {
  if (!constraints_ || !IsTrue(constraints_->fully_explicit)) return 0;
  for (Tag face : given.value_or(faces_)) {
    Tag surf = kNullTag;
    QK_LOGICAL_t sense;
    // Asks the face for its present surface rather than using surf_, since a replaced face no
    // longer lies on that.
    if (Face::AskOrientedSurf(face, surf, sense) != 0 || surf == kNullTag) continue;
    UVBox face_box(0, 0, -1, -1);
    if (Face::FindUvBox(face, face_box) != 0) face_box = UVBox(0, 0, -1, -1);
    ParamInterval face_intervals[2], surf_intervals[2];
    IntervalsOf(surf, face_box, face_intervals, surf_intervals);
    if (!Escapes(CompareParamIntervals(face_intervals[0], surf_intervals[0], kIntervalTolerance)) &&
        !Escapes(CompareParamIntervals(face_intervals[1], surf_intervals[1], kIntervalTolerance)))
      continue;
    Tag own = kNullTag;
    if (!SplineConvertSurfaceGeometryOverBox(surf, face_box, tolerance_, *constraints_record_,
                                             own) ||
        own == kNullTag)
      continue;
    if (level_c2_) ExtendSurfaceSides(own);
    if (Face::ReplaceSurfInBox(face, own, sense, tolerance_, {.delete_on_failure = true}) != 0)
      ToQKApi::Geom::DeleteIfOrphan(own);
  }
  return 0;
}

// The side is chosen by the middle of the piece. For a cut at 4 in a surface over 0 to 10, the
// piece from 0 to 4 has its middle at 2 and is fitted over 0 to 4; the piece from 4 to 10 has 7
// and gets 4 to 10.
bool QIM_SurfConversion::FitSide(Tag piece, Tag face_surf, int direction, double param) {
  const bool in_u = direction == QK_direction_u;
  UVBox own, target;
  if (Face::FindUvBox(piece, own) != 0 || Surf::AskUVBox(face_surf, target) != 0) return false;
  const double mid = in_u ? (own.low.u + own.high.u) / 2 : (own.low.v + own.high.v) / 2;
  // References into target, so that setting one end below narrows the box from which the fit takes
  // its intervals.
  double& low = in_u ? target.low.u : target.low.v;
  double& high = in_u ? target.high.u : target.high.v;
  if (mid < param)
    high = param;
  else
    low = param;

  QK_BSURF_create_fitted_o_t options = QK_BSURF_create_fitted_o_default();
  options.source = QK_BSURF_fit_source_surf;
  options.surf = face_surf;
  options.u_interval = {target.low.u, target.high.u};
  options.v_interval = {target.low.v, target.high.v};
  options.tolerance = tolerance_;
  options.angular_tolerance = angular_tolerance_;
  Tag fitted = kNullTag;
  QK_fit_result_t result{QK_BSURF_fit_failed, 0.0};
  if (QK_BSURF_create_fitted(&options, &fitted, &result) != QK_ERROR_none ||
      result.status != QK_BSURF_fit_ok || fitted == kNullTag)
    return false;
  if (constraints_) {
    const Tag constrained = ApplyRepConstraints(*constraints_record_, fitted);
    if (constrained != kNullTag && constrained != fitted) {
      ToQKApi::DeleteEntity(fitted);
      fitted = constrained;
    }
  }
  const auto count_discontinuities = [&] {
    int n_u = 0, n_v = 0;
    Surf::CountDiscontinuities(fitted, QK_continuity_c2, n_u, n_v);
    return n_u + n_v;
  };
  // Counted before the surface goes on the face, as the mark against which both tries are
  // measured.
  const int first_count = count_discontinuities();
  const auto replace = [&] {
    QK_LOGICAL_t sense;
    int result_code = 0;
    return Face::AskSense(piece, sense) == 0 &&
           ReplaceFaceSurface(piece, fitted, tolerance_, result_code, sense == QK_LOGICAL_true, {});
  };
  {
    // The first try puts the fit on the piece as it is. The mark is set after the fit is made, so
    // giving up the try leaves the fitted surface for the second one.
    ScopedMark mark;
    // A refit that brings discontinuities of its own in is no refit.
    if (mark.KeepIf(replace() && count_discontinuities() <= first_count)) return true;
  }
  // A closed direction has no free side to grow, so its amount is zero.
  bool u_closed = false, v_closed = false;
  Surf::AskBothBoundsToken18003(fitted, u_closed, v_closed);
  const double u_amount = u_closed ? 0.0 : kSplitSideExtension;
  const double v_amount = v_closed ? 0.0 : kSplitSideExtension;
  int status = 0;
  Surf::Extend(fitted, QK_extension_smooth, u_amount, u_amount, v_amount, v_amount, status);
  // The second try is worth making only if the extension removed a discontinuity: from 2 to 1 it
  // goes on, from 2 to 2 the piece keeps its old surface.
  if (count_discontinuities() < first_count) {
    ScopedMark mark;
    if (mark.KeepIf(replace())) return true;
  }
  ToQKApi::Geom::DeleteIfOrphan(fitted);
  return false;
}

int QIM_SurfConversion::SplitAtDiscontinuities() {
  if (!discontinuous_) return 0;
  // New faces from the cuts go into this copy and not into the item's list.
  std::vector<Tag> working = faces_;
  int code = 0;
  for (size_t i = 0; i < discontinuity_params_.size(); ++i) {
    const int direction = discontinuity_directions_[i];
    const bool in_u = direction == QK_direction_u;
    const double t = discontinuity_params_[i];
    std::vector<Tag> new_faces;
    for (Tag face : std::vector<Tag>(working)) {
      UVBox box;
      code = Face::FindUvBox(face, box);
      if (code != 0) continue;
      const double low = in_u ? box.low.u : box.low.v, high = in_u ? box.high.u : box.high.v;
      // For a face over 0 to 10, a discontinuity at 4 is inside and cuts it; one at 10 lies on the
      // side, where a cut would leave an empty piece, so the face is only refitted; one at 12 does
      // not concern it.
      const bool inside = t - low > kBoxSlack && high - t > kBoxSlack;
      const bool at_side = std::abs(low - t) < kBoxSlack || std::abs(high - t) < kBoxSlack;
      if (!inside && !at_side) continue;
      Tag face_surf = kNullTag;
      // Taken before the cut and the fits, so that both sides are fitted from the original surface
      // and not from one that FitSide has already changed.
      if (Face::AskSurf(face, face_surf) != 0 || face_surf == kNullTag) continue;
      std::vector<Tag> pieces{face};
      if (inside) {
        const QK_FACE_split_at_param_o_t options = QK_FACE_split_at_param_o_default();
        int n_edges = 0, n_faces = 0;
        QK_EDGE_t* edges = nullptr;
        QK_FACE_t* faces = nullptr;
        code = QK_FACE_split_at_param(face, t, direction, &options, &n_edges, &edges, &n_faces,
                                      &faces);
        if (code != QK_ERROR_none) continue;
        // The face that was cut lives on as one of the pieces, so the new faces are added to it.
        // They are copied out before the kernel's arrays are freed.
        pieces.insert(pieces.end(), faces, faces + n_faces);
        new_faces.insert(new_faces.end(), faces, faces + n_faces);
        QK_MEMORY_free(edges);
        QK_MEMORY_free(faces);
      }
      // A piece whose fit is refused simply keeps its old surface; that does not show in the code
      // returned.
      for (Tag piece : pieces) FitSide(piece, face_surf, direction, t);
    }
    // Added after the round, so that the next discontinuity meets them: once 0 to 10 is cut at 4,
    // a cut at 7 has to find the piece from 4 to 10, which may be the new face.
    working.insert(working.end(), new_faces.begin(), new_faces.end());
  }
  return code;
}

}  // namespace qmr
