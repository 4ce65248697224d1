/*
 * Asks the kernel which faces are blends and which faces those rest on, and turns its arrays of
 * face lists into vectors. IdentifyBlends and FindBlendUnders make the kernel calls; the other
 * functions call these two and flatten the lists into one container. A KernelResult holds what the
 * kernel returns only for the length of a call, so all that is wanted is copied out before the
 * function ends.
 */
#include "core/kernel/face/blends.h"

#include "core/frame/versioned_options.h"
#include "core/kernel/conventions.h"
#include "qk/blends.h"

namespace qmr::ToQKApi::Face {
namespace {

using FaceLists = std::vector<std::vector<Tag>>;

FaceLists CopyLists(int count, const QK_FACE_list_t* lists) {
  FaceLists copies;
  for (const auto& [faces, n_faces] : ArrayOf(count, lists))
    copies.emplace_back(faces, faces + n_faces);
  return copies;
}

// The container decides what happens to a face found in several lists: {5, 7} and {7, 9} give 5,
// 7, 9 as a set but 5, 7, 7, 9 as a vector, which keeps the order of the lists.
template <class Container>
Container Joined(const FaceLists& lists) {
  Container faces;
  for (const std::vector<Tag>& list : lists)
    std::ranges::copy(list, std::inserter(faces, faces.end()));
  return faces;
}

template <class T>
void AppendIfWanted(std::vector<T>* values, int count, const T* found) {
  if (values) std::ranges::copy(ArrayOf(count, found), std::back_inserter(*values));
}

}  // namespace

int IdentifyBlends(std::span<const Tag> faces, int mode, double tolerance, FaceLists& blends,
                   std::vector<double>* radii, std::vector<int>* convexities, int recognition) {
  // Cleared before the kernel is asked, so a failure leaves no blends, while `radii` and
  // `convexities` keep what they held.
  blends.clear();
  auto options = QK_FACE_identify_blends_o_default();
  options.tolerance = tolerance;
  options.want_radii = radii != nullptr;
  options.want_convexities = convexities != nullptr;
  options.recognition = recognition;
  SetVersionedIdentifyBlendsOptions(options);
  KernelResult<QK_FACE_identify_blends_r_t, QK_FACE_identify_blends_r_f> result;
  if (int code = QK_FACE_identify_blends(Count(faces), faces.data(), mode, &options, &result))
    return code;
  blends = CopyLists(result.n_blends, result.blends);
  // The arrays run parallel to the blends. As these values are appended, the one for blends[i] is
  // at i only if the vector came in empty.
  AppendIfWanted(radii, result.n_blends, result.radii);
  AppendIfWanted(convexities, result.n_blends, result.convexities);
  return QK_ERROR_none;
}

int IdentifyBlendFaceSet(std::span<const Tag> faces, int mode, double tolerance,
                         std::set<Tag>& blend_faces, int recognition) {
  FaceLists blends;
  const int code = IdentifyBlends(faces, mode, tolerance, blends, nullptr, nullptr, recognition);
  // A failure has left `blends` empty, so the set is emptied too and does not keep its old faces.
  blend_faces = Joined<std::set<Tag>>(blends);
  return code;
}

int IdentifyBlendsFromFace(Tag face, double tolerance, std::vector<Tag>& blend_faces) {
  FaceLists chains;
  const int code = IdentifyBlends({&face, 1}, QK_blends_whole_chains, tolerance, chains, nullptr,
                                  nullptr, QK_blends_recognise_default);
  blend_faces = Joined<std::vector<Tag>>(chains);
  return code;
}

int FindBlendUnders(Tag face, double tolerance, FaceLists& unders) {
  auto options = QK_FACE_find_blend_unders_o_default();
  options.tolerance = tolerance;
  KernelResult<QK_FACE_find_blend_unders_r_t, QK_FACE_find_blend_unders_r_f> result;
  if (int code = CallOn(QK_FACE_find_blend_unders, face, &options, &result)) return code;
  unders = CopyLists(result.n_groups, result.groups);
  return QK_ERROR_none;
}

int FindBlendUnderFaceSet(Tag face, double tolerance, std::set<Tag>& unders) {
  FaceLists sides;
  // Leaves before the assignment, so that a failure does not disturb the caller's set.
  if (int code = FindBlendUnders(face, tolerance, sides)) return code;
  unders = Joined<std::set<Tag>>(sides);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Face
