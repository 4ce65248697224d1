#include "core/simplify/surf_fit/face/face_fit.h"

#include "core/kernel/face/geometry.h"
#include "core/kernel/surf.h"
#include "core/kernel/values.h"
#include "core/simplify/surf_fit/face/best_candidate.h"
#include "qk/face_measures.h"

namespace qmr {
namespace {

using enum IntervalRelation;

// As shares of its own ranges: how far the union of the faces may overhang the surface, and how far
// inside it must lie to be worth a fit of its own.
constexpr double kUnionOverhang = 0.02;
constexpr double kUnionMargin = 0.05;
// As a share of the surface's diagonal: how much of the surface a face that overhangs it may leave
// out.
constexpr double kFaceShortfall = 0.01;

struct Boxes {
  UVBox surface, all_faces, face;
  int n_faces = 0;  // In `all_faces`.
};

// A part of the old surface to fit, and whether the result may stand for more than the one face.
struct Region {
  Region(const UVBox& box, bool is_whole) : box(box), is_whole(is_whole) {}

  UVBox box;
  bool is_whole;
  SurfSampleRecord record;
};

// Each mode is tried on all the regions, widest first, before the next mode.
struct Plan {
  std::vector<Region> regions;
  std::vector<CandidateMode> modes;
};

std::optional<Boxes> FindBoxes(const SurfFitOptions& options, Tag face, Tag surf,
                               const std::set<Tag>& selected_faces) {
  Boxes boxes;
  if (!QKOrDefault::Surf::AskUVBox(surf, boxes.surface)) return std::nullopt;
  if (options.From(16, 1) && ToQKApi::Surf::FindFacesUVBox(surf, boxes.all_faces, boxes.n_faces,
                                                           &selected_faces) != QK_ERROR_none) {
    if (!options.From(26, 0)) return std::nullopt;
    boxes.all_faces = boxes.surface;
    boxes.n_faces = 1;
  }
  boxes.face = boxes.all_faces;
  if (boxes.n_faces != 1 && !QKOrDefault::Face::FindUVBoxUnchecked(face, boxes.face))
    return std::nullopt;
  return boxes;
}

SurfParamBox IntervalsOf(const UVBox& box) {
  return {{box.low.u, box.high.u}, {box.low.v, box.high.v}};
}

// The surface's own box, none where the kernel has none, marked periodic as the kernel says.
SurfParamBox SurfaceIntervals(Tag surf) {
  UVBox box;
  if (QK_SURF_ask_uvbox(surf, AsKernel(&box)) != QK_ERROR_none) box = {};
  SurfParamBox intervals = IntervalsOf(box);
  bool periodic[2] = {false, false};
  if (ToQKApi::Surf::AskPeriodicity(surf, periodic[0], periodic[1]) != QK_ERROR_none)
    return intervals;
  for (int direction : {0, 1}) {
    intervals[direction].periodic =
        periodic[direction] ? Periodicity::kPeriodic : Periodicity::kNotPeriodic;
  }
  return intervals;
}

IntervalRelation Relation(const SurfParamBox& a, const SurfParamBox& b, double tolerance) {
  const IntervalRelation in_u = CompareParamIntervals(a.u, b.u, tolerance),
                         in_v = CompareParamIntervals(a.v, b.v, tolerance);
  if (in_u == kEqual) return in_v;
  return in_v == kEqual || in_v == in_u ? in_u : kOther;
}

// Whether the faces lie on the surface and leave a good part of it unused.
bool IsUnionWorthFitting(const SurfParamBox& surface, const SurfParamBox& faces) {
  const auto lies_on = [&](int direction) {
    const IntervalRelation relation = CompareParamIntervals(
        surface[direction], faces[direction], kUnionOverhang * faces[direction].Length());
    return relation == kEqual || relation == kSecondInside;
  };
  const auto leaves_margin = [&](int direction) {
    const ParamInterval& range = faces[direction];
    const double margin = kUnionMargin * range.Length();
    const ParamInterval grown{range.low - margin, range.high + margin};
    return CompareParamIntervals(surface[direction], grown, kLinearResolution) == kSecondInside;
  };
  return lies_on(0) && lies_on(1) && (leaves_margin(0) || leaves_margin(1));
}

Plan PlanFits(const SurfFitOptions& options, Tag face, Tag surf, const Boxes& boxes,
              bool keep_shared_surfaces) {
  const bool knows_periods = options.From(32, 0);
  const SurfParamBox of_surface =
      knows_periods ? SurfaceIntervals(surf) : IntervalsOf(boxes.surface);
  const SurfParamBox of_face = knows_periods ? FaceParamIntervals(face) : IntervalsOf(boxes.face);
  const IntervalRelation relation = Relation(of_surface, of_face, kLinearResolution);
  const bool is_shared = boxes.n_faces > 1;
  const bool allow_face_box = !(is_shared && keep_shared_surfaces);

  Plan plan;
  if (relation == kSecondInside) {
    plan.regions.emplace_back(boxes.surface, true);
    if (is_shared && IsUnionWorthFitting(of_surface, IntervalsOf(boxes.all_faces)))
      plan.regions.emplace_back(boxes.all_faces, true);
    if (allow_face_box) plan.regions.emplace_back(boxes.face, false);
    plan.modes = {CandidateMode::kAnalytic};
    if (options.allow_swept_spun) plan.modes.push_back(CandidateMode::kProfile);
    return plan;
  }

  plan.modes = {options.allow_swept_spun ? CandidateMode::kAnalyticElseProfile
                                         : CandidateMode::kAnalytic};
  const double diagonal = std::sqrt(Square(of_surface.u.Length()) + Square(of_surface.v.Length()));
  if (relation == kEqual) {
    plan.regions.emplace_back(boxes.surface, true);
  } else if (Relation(of_surface, of_face, kFaceShortfall * diagonal) != kFirstInside) {
    plan.regions.emplace_back(boxes.surface, options.From(16, 1));
  } else if (allow_face_box) {
    plan.regions.emplace_back(boxes.face, false);
  }
  return plan;
}

}  // namespace

bool FitFaceSurf(const SurfFitOptions& options, Tag face, bool keep_shared_surfaces,
                 const std::set<Tag>& selected_faces, Tag& new_surf, bool& face_sense,
                 bool& whole_surface) {
  new_surf = kNullTag;
  whole_surface = false;
  Tag surf = kNullTag;
  bool old_sense = true, is_analytic = false;
  if (ToQKApi::Face::AskOrientedSurfSense(face, surf, old_sense) != QK_ERROR_none ||
      ToQKApi::Surf::IsAnalytic(surf, is_analytic) != QK_ERROR_none || is_analytic) {
    return false;
  }
  const std::optional<Boxes> boxes = FindBoxes(options, face, surf, selected_faces);
  if (!boxes) return false;

  Plan plan = PlanFits(options, face, surf, *boxes, keep_shared_surfaces);
  // `face_sense` is written however the fit ends: from the last region fitted, false if none was.
  bool same_sense = false;
  for (CandidateMode mode : plan.modes) {
    for (Region& region : plan.regions) {
      if (SampleSurfOverBox(options, surf, region.box, region.record) &&
          FitBestCandidateSurf(options, region.record, mode, new_surf, same_sense)) {
        face_sense = old_sense == same_sense;
        whole_surface = region.is_whole;
        return true;
      }
    }
  }
  face_sense = old_sense == same_sense;
  return false;
}

SurfParamBox FaceParamIntervals(Tag face) {
  Tag surf = kNullTag;
  UVBox box;
  if (ToQKApi::Face::AskSurf(face, surf) != QK_ERROR_none ||
      QK_FACE_find_uvbox(face, AsKernel(&box)) != QK_ERROR_none) {
    return {{0, -1}, {0, -1}};
  }
  const SurfParamBox of_surface(surf);
  SurfParamBox of_face = IntervalsOf(box);
  for (int direction : {0, 1}) {
    if (!of_surface[direction].IsPeriodic()) continue;
    const bool goes_round =
        of_surface[direction].Length() - of_face[direction].Length() < kLinearResolution;
    of_face[direction].periodic = goes_round ? Periodicity::kPeriodic : Periodicity::kNotPeriodic;
  }
  return of_face;
}

}  // namespace qmr
