#include "qk/blends.h"

#include "qdkernel/edit/blend/blend_chains.h"
#include "qdkernel/entry/entry.h"

using namespace qk;

namespace {

using FaceLists = std::vector<std::vector<Face>>;

double ToleranceArg(double tolerance) {
  Require(FromApi(tolerance) >= 0, QK_ERROR_bad_tolerance);
  return std::max(tolerance, kLinearResolution);
}

int ConvexityOf(const BlendShape& shape) {
  return shape.convex ? QK_convexity_convex : QK_convexity_concave;
}

FaceLists Identify(BlendFinder& finder, const std::vector<Face>& faces, int mode) {
  switch (mode) {
    case QK_blends_faces:
      return {finder.BlendsAmong(faces)};
    case QK_blends_chains:
    case QK_blends_whole_chains:
      return finder.Chains(faces, mode == QK_blends_whole_chains);
    case QK_blends_dependent:
      return {finder.BlendsRestingOn(faces)};
    default:
      Refuse(QK_ERROR_bad_option);
  }
}

void HandBackLists(const FaceLists& lists, int* count, QK_FACE_list_t** array) {
  std::vector<QK_FACE_list_t> records(lists.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    HandBack(lists[i], &records[i].n_faces, &records[i].faces);
  }
  HandBack(records, count, array);
}

void ReleaseLists(int& count, QK_FACE_list_t*& lists) {
  for (int i = 0; i < count; ++i) Release(lists[i].faces);
  Release(lists);
  count = 0;
}

}  // namespace

QK_ERROR_code_t QK_FACE_identify_blends(int n_faces, const QK_FACE_t faces[], int mode,
                                        const QK_FACE_identify_blends_o_t* options,
                                        QK_FACE_identify_blends_r_t* result) {
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_FACE_identify_blends_o_default());
    RequirePointers(result);
    std::vector<Face> candidates = Args<Face>(n_faces, faces);
    SortUnique(candidates);

    BlendFinder finder(ToleranceArg(given.tolerance));
    const auto is_unwanted = [&](Face face) {
      return given.convexity != QK_convexity_unknown &&
             given.convexity != ConvexityOf(*finder.ShapeOf(face));
    };
    FaceLists lists = Identify(finder, candidates, mode);
    for (std::vector<Face>& list : lists) std::erase_if(list, is_unwanted);
    std::erase(lists, std::vector<Face>());

    std::vector<double> radii;
    std::vector<int> convexities;
    for (const std::vector<Face>& list : lists) {
      const BlendShape& shape = *finder.ShapeOf(list.front());
      if (given.want_radii) radii.push_back(shape.radius);
      if (given.want_convexities) convexities.push_back(ConvexityOf(shape));
    }
    HandBackLists(lists, &result->n_blends, &result->blends);
    HandBackParallel(radii, &result->radii);
    HandBackParallel(convexities, &result->convexities);
  });
}

QK_ERROR_code_t QK_FACE_identify_blends_r_f(QK_FACE_identify_blends_r_t* result) {
  return SessionlessEntry(__func__, [&] {
    RequirePointers(result);
    ReleaseLists(result->n_blends, result->blends);
    Release(result->radii);
    Release(result->convexities);
  });
}

QK_ERROR_code_t QK_FACE_find_blend_unders(QK_FACE_t face,
                                          const QK_FACE_find_blend_unders_o_t* options,
                                          QK_FACE_find_blend_unders_r_t* result) {
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_FACE_find_blend_unders_o_default());
    RequirePointers(result);
    const auto shape = RecogniseBlend(Arg<Face>(face), ToleranceArg(given.tolerance));
    Require(shape.has_value(), QK_ERROR_unsuitable_entity, face);
    FaceLists groups;
    for (const BlendSide& side : shape->sides) groups.push_back(side.unders);
    HandBackLists(groups, &result->n_groups, &result->groups);
  });
}

QK_ERROR_code_t QK_FACE_find_blend_unders_r_f(QK_FACE_find_blend_unders_r_t* result) {
  return SessionlessEntry(__func__, [&] {
    RequirePointers(result);
    ReleaseLists(result->n_groups, result->groups);
  });
}
