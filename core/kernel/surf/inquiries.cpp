// The class and shape of a surface, and the faces on it.
#include <algorithm>
#include <functional>

#include "core/algo/sampling/deviation.h"
#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/sorting.h"
#include "qk/attachment.h"
#include "qk/face_measures.h"
#include "qk/geom_faults.h"

namespace qmr::ToQKApi::Surf {
namespace {

// A class's index here is its rank, from 0 for a plane to 9 for an offset, so moving an entry
// changes what CompareClassRank answers. QK_CLASS_mesh has no entry and so no rank.
constexpr QK_CLASS_t kClassesByRank[] = {
    QK_CLASS_plane, QK_CLASS_cyl,  QK_CLASS_sphere, QK_CLASS_torus,   QK_CLASS_cone,
    QK_CLASS_swept, QK_CLASS_spun, QK_CLASS_bsurf,  QK_CLASS_blendsf, QK_CLASS_offset};
constexpr int kUnranked = -1;

// Where the sampling of a curve starts, before it refines.
constexpr int kFirstCurveSamples = 2;

int RankOf(QK_CLASS_t surf_class) {
  const auto place = std::ranges::find(kClassesByRank, surf_class);
  return place == std::end(kClassesByRank) ? kUnranked : static_cast<int>(place - kClassesByRank);
}

template <QK_CLASS_t... kClasses>
int HasClass(Tag surf, bool& has_class) {
  QK_CLASS_t surf_class;
  const int code = AskClass(surf, surf_class);
  has_class = ((surf_class == kClasses) || ...);
  return code;
}

// Entry i of the three arrays describes one discontinuity. Only `parameters` receives the count
// from the kernel, so its size is the limit for reading the other two as well.
struct Discontinuities {
  KernelArray<double> parameters;
  KernelArray<int> directions, levels;

  int Find(Tag surf, int level, const UVBox* box) {
    QK_SURF_find_discontinuity_o_t options = QK_SURF_find_discontinuity_o_default();
    options.level = level;
    options.have_uvbox = box != nullptr;
    if (box) options.uvbox = *box;
    return CallOn(QK_SURF_find_discontinuity, surf, &options, parameters.count_out(),
                  parameters.out(), directions.out(), levels.out());
  }
};

// The distance may exceed the tolerance by less than kLinearResolution, so one equal to the
// tolerance still passes.
bool IsWithin(double distance, double tolerance) {
  return distance - tolerance < kLinearResolution;
}

// Only an interval longer than one period is changed, and it becomes the surface's own range. With
// a range of 0 to 10, 8 to 21 is 13 long and becomes 0 to 10, while 8 to 15 is kept although it
// runs past 10.
void LimitToPeriod(const QK_PARAM_sf_t& param, double& low, double& high) {
  if (param.periodic != QK_periodic_yes || high - low <= IntervalLength(param.range)) return;
  low = param.range.low;
  high = param.range.high;
}

}  // namespace

int IsAnalytic(Tag surf, bool& is_analytic) {
  return HasClass<QK_CLASS_plane, QK_CLASS_cyl, QK_CLASS_cone, QK_CLASS_sphere, QK_CLASS_torus>(
      surf, is_analytic);
}

int IsSphere(Tag surf, bool& is_sphere) { return HasClass<QK_CLASS_sphere>(surf, is_sphere); }
int IsBSurf(Tag surf, bool& is_bsurf) { return HasClass<QK_CLASS_bsurf>(surf, is_bsurf); }
int IsBlend(Tag surf, bool& is_blend) { return HasClass<QK_CLASS_blendsf>(surf, is_blend); }
int IsOffset(Tag surf, bool& is_offset) { return HasClass<QK_CLASS_offset>(surf, is_offset); }
int IsMesh(Tag surf, bool& is_mesh) { return HasClass<QK_CLASS_mesh>(surf, is_mesh); }

// Two unranked classes give kFailed and leave `first_lower` unwritten. A single unranked one is
// lower than any ranked class: a mesh against a plane compares -1 with 0.
int CompareClassRank(int class_1, int class_2, bool& first_lower) {
  const int rank_1 = RankOf(class_1), rank_2 = RankOf(class_2);
  if (rank_1 == kUnranked && rank_2 == kUnranked) return kFailed;
  first_lower = rank_1 < rank_2;
  return QK_ERROR_none;
}

int CountDiscontinuities(Tag surf, int level, int& n_u, int& n_v) {
  Discontinuities found;
  const int code = found.Find(surf, level, nullptr);
  const int count = found.parameters.size();
  n_u = static_cast<int>(std::ranges::count(found.directions.First(count), QK_direction_u));
  // What is not in u is taken to be in v: 5 found with 2 in u leaves 3.
  n_v = count - n_u;
  return code;
}

// Each list is sorted on its own and the levels are dropped, so a parameter can no longer be
// matched to its level; FindDiscontinuities keeps that link. Equal parameters are not merged.
int FindDiscontinuityParams(Tag surf, int level, const UVBox& box, std::vector<double>& us,
                            std::vector<double>& vs) {
  us.clear();
  vs.clear();
  Discontinuities found;
  const int code = found.Find(surf, level, &box);
  for (int i = 0; i < found.parameters.size(); ++i)
    (found.directions[i] == QK_direction_u ? us : vs).push_back(found.parameters[i]);
  HeapSortParams(us, /*ascending=*/true);
  HeapSortParams(vs, /*ascending=*/true);
  return code;
}

int FindDiscontinuities(Tag surf, int level, std::vector<int>& levels, std::vector<int>& directions,
                        std::vector<double>& parameters) {
  Discontinuities found;
  const int code = found.Find(surf, level, nullptr);
  const int count = found.parameters.size();
  levels.assign(found.levels.data(), found.levels.data() + count);
  directions.assign(found.directions.data(), found.directions.data() + count);
  parameters.assign(found.parameters.begin(), found.parameters.end());
  return code;
}

int IsFreeOfDiscontinuities(Tag surf, bool& is_free) {
  Discontinuities found;
  const int code = found.Find(surf, QK_continuity_c2, nullptr);
  // The code is tested too, or a failed search that found nothing would pass for a smooth surface.
  is_free = code == QK_ERROR_none && found.parameters.empty();
  return code;
}

void HeapSortParams(std::vector<double>& parameters, bool ascending) {
  HeapSort(std::span(parameters), [&](double a, double b) { return ascending ? a > b : a < b; });
}

// Each output may be null. The kernel gives half lengths; they are ordered longest first and
// doubled, and the axes follow the same order. Halves of 1, 4 and 2 give the order 1, 2, 0 and
// sizes of 8, 4 and 2.
int FindNonAlignedBox(Tag surf, const UVBox& range, Vector3* centre, std::array<Vector3, 3>* axes,
                      std::array<double, 3>* sizes) {
  QK_VECTOR_t middle{}, directions[3] = {};
  double half[3] = {};
  const int code =
      CallOn(QK_SURF_find_non_aligned_box, surf, range, &middle, &directions[0], &half[0]);
  std::array order = {0, 1, 2};
  std::ranges::stable_sort(order, std::greater(), [&](int i) { return half[i]; });
  const auto [first, second, third] = order;

  if (centre) *centre = middle;
  if (sizes) *sizes = {2 * half[first], 2 * half[second], 2 * half[third]};
  if (axes) {
    // Sorting can make a right-handed frame left-handed, as exchanging two axes does. The names
    // refer to the elements of `*axes`, so a change to z reaches the caller's array.
    auto& [x, y, z] = *axes = {directions[first], directions[second], directions[third]};
    // The box is the same whichever way its third axis points, so turn it only where that makes
    // the axes a right-handed frame: turning it every time would spoil a frame that was one.
    if (VectorDot(VectorCross(x, y), z) < 0) z = -z;
  }
  return code;
}

// No points count as within, without a measurement; a failed measurement counts as not within.
int ArePointsWithin(Tag surf, std::span<const Vector3> points, double tolerance, bool& within) {
  within = true;
  if (points.empty()) return QK_ERROR_none;
  double max_distance;
  const int code = Geom::FindMaxDistanceToPoints(surf, points, max_distance);
  within = code == QK_ERROR_none && IsWithin(max_distance, tolerance);
  return code;
}

int AreCurvesWithin(Tag surf, std::span<const Tag> curves, std::span<const Interval> intervals,
                    double tolerance, bool& within) {
  within = true;
  // Curves and intervals pair by index, as far as the shorter list goes. The loop ends at the
  // first curve that strays, and with no pair the answer stays true.
  for (size_t i = 0; within && i < std::min(curves.size(), intervals.size()); ++i) {
    within = IsWithin(SampledDeviationWithDistances(curves[i], intervals[i], surf,
                                                    kFirstCurveSamples, /*refine=*/true),
                      tolerance);
  }
  return QK_ERROR_none;
}

int AskPart(Tag surf, Tag& part) { return QK_SURF_ask_part(surf, &part); }
int CountFaces(Tag surf, int& count) { return AskCount(count, QK_SURF_ask_faces, surf); }

int AskFaces(Tag surf, std::vector<Tag>& faces) {
  return AppendList(faces, QK_SURF_ask_faces, surf);
}

int AskFaceSet(Tag surf, std::set<Tag>& faces, bool append) {
  if (!append) faces.clear();
  return AppendList(faces, QK_SURF_ask_faces, surf);
}

int AskFacesInSet(Tag surf, std::vector<Tag>& faces, const std::set<Tag>* filter) {
  std::vector<Tag> all;
  const int code = AskFaces(surf, all);
  for (Tag face : all) {
    // A null filter and an empty one both let every face through. Matches are added to what
    // `faces` already holds.
    if (!filter || filter->empty() || filter->contains(face)) faces.push_back(face);
  }
  return code;
}

int FindFacesUVBox(Tag surf, UVBox& box, int& count, const std::set<Tag>* filter) {
  box = {};
  count = 0;
  std::vector<Tag> faces;
  if (int code = AskFacesInSet(surf, faces, filter)) return code;
  std::vector<Vector2> corners;
  for (Tag face : faces) {
    // Counted before its box is asked for, so after a failure here `count` includes the face that
    // failed.
    ++count;
    UVBox face_box;
    if (int code = AskValue(face_box, QK_FACE_find_uvbox, face)) return code;
    corners.insert(corners.end(), {face_box.low, face_box.high});
  }
  UVBoxOfPoints(corners, box);
  if (count < 2) return QK_ERROR_none;

  QKSurfParams params;
  if (int code = AskParams(surf, params)) return code;
  // Faces may lie a period apart. For a range of 0 to 10, boxes of 1 to 4 and 12 to 15 join to 1
  // to 15, which is 14 long and so becomes 0 to 10.
  LimitToPeriod(params.u, box.low.u, box.high.u);
  LimitToPeriod(params.v, box.low.v, box.high.v);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Surf
