// Bodies that sewing sets aside: duplicates of others, and results made only of narrow faces.
#include <algorithm>
#include <ranges>

#include "core/features/narrow/face/face_manager.h"
#include "core/kernel/body.h"
#include "core/kernel/general.h"
#include "core/kernel/matcher.h"
#include "core/sew/sheet_sewer.h"

namespace qmr {
namespace {

// A result of more faces than this is kept, however narrow they all are.
inline constexpr int kMostNarrowBodyFaces = 20;

// Two bodies match when each face of either lies on one of the other.
class BodyMatcher : public ToQKApi::Topol::Matcher {
 public:
  explicit BodyMatcher(double tolerance) : tolerance_(tolerance) {}

  // A failed comparison counts as no match, so a body is set aside as a duplicate only on a
  // positive answer.
  bool Match(Tag a, Tag b) override {
    bool coincident = false;
    return a != b && ToQKApi::Body::FacesCoincidentWithin(b, a, tolerance_, coincident) == 0 &&
           coincident;
  }

 private:
  double tolerance_;
};

}  // namespace

// Returns true on failure, with both lists as they were. Twins move to the end of `duplicates`,
// which is not cleared first; no body is deleted here.
bool SheetSewer::SeparateDuplicateBodies(std::vector<Tag>& bodies, double tolerance,
                                         std::vector<Tag>& duplicates) {
  BodyMatcher matcher(tolerance);
  std::vector<Tag> singles;
  std::vector<std::vector<Tag>> groups;
  if (ToQKApi::Body::GroupMatchingEntities(bodies, &matcher, singles, groups)) return true;
  for (const std::vector<Tag>& group : groups) {
    // The first of each group stays to stand for the rest: of {5, 8, 9}, 5 remains in `bodies`
    // while 8 and 9 move. Singles need no step, being still in `bodies`.
    for (const Tag twin : group | std::views::drop(1)) {
      std::erase(bodies, twin);
      duplicates.push_back(twin);
    }
  }
  return false;
}

// The sum of the three result lists. A failed search gives 0, which no body with faces can equal,
// so RemoveNarrowBodies keeps it.
int SheetSewer::CountNarrowFaces(Tag body, double tolerance) const {
  FaceNarrowFeatureManager manager(body, tolerance, kNarrowAspectBound, version_);
  manager.all_faces = false;
  manager.narrow_faces_only = true;
  manager.collect_compact_faces = true;
  manager.collect_small_faces = true;
  manager.collect_sliver_faces = true;
  if (manager.FindFeatures() == NarrowFeatureManager::kPassFailed) return 0;
  std::vector<Tag> small, compact, slivers;
  std::vector<double> radii, widths, sizes, sliver_widths;
  manager.SmallFaceResults(small, radii);
  manager.CompactFaceResults(compact, widths, sizes);
  manager.SliverResults(slivers, sliver_widths);
  return static_cast<int>(small.size() + compact.size() + slivers.size());
}

void SheetSewer::RemoveNarrowBodies(std::vector<Tag>& bodies, double tolerance) {
  std::vector<Tag> narrow;
  std::erase_if(bodies, [&](Tag body) {
    int faces = 0;
    // The limit is tested before the costly feature search. With 20 faces, all narrow, a body
    // goes; with 19 of 20 narrow, or with 21 faces, it stays.
    if (ToQKApi::Body::CountFaces(body, faces) || faces > kMostNarrowBodyFaces ||
        CountNarrowFaces(body, tolerance) != faces)
      return false;
    narrow.push_back(body);
    return true;
  });
  // When every body is narrow, all are handed back undeleted, so that sewing never loses its whole
  // result. Deletion therefore waits until the list has been gone through.
  if (bodies.empty()) {
    bodies = std::move(narrow);
    return;
  }
  for (const Tag body : narrow) {
    bool alive = false;
    if (body != kNullTag && ToQKApi::IsEntityBool(body, alive) == 0 && alive)
      ToQKApi::DeleteEntity(body);
  }
}

}  // namespace qmr
