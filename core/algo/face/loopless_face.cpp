#include "core/algo/face/loopless_face.h"

#include <vector>

#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/math/box.h"

namespace qmr {

namespace {

// From this release the band counts only when both caps went.
constexpr int kBothCapsDeleted = Release(28, 0);

// A parameter range shorter than this has no sides to bound.
constexpr double kLeastRange = 1e-8;

// The face between the two ends of a surface periodic in one direction has the two ends for loops.
constexpr int kBandLoops = 2;

}  // namespace

bool BoundLooplessFace(Tag face, Tag& result, int version) {
  result = face;
  Tag surf = kNullTag;
  if (ToQKApi::Face::AskSurf(face, surf) != 0) return false;
  bool periodic[2] = {false, false};
  if (ToQKApi::Surf::AskPeriodicFlags(surf, periodic[0], periodic[1]) != 0)
    periodic[0] = periodic[1] = false;
  if (periodic[0] && periodic[1]) return false;
  UVBox box;
  if (ToQKApi::Surf::AskUVBox(surf, box) != 0) return false;

  const bool periodic_in_one = periodic[0] || periodic[1];
  std::vector<Tag> caps;
  int imprints = 0;
  for (const int direction : {0, 1}) {
    const Interval range = box.Range(direction);
    if (periodic[direction] || range.high - range.low < kLeastRange) continue;
    const Interval across = box.Range(1 - direction);
    for (const double parameter : {range.low, range.high}) {
      // The new edges take a copy of the iso-curve, so the curve itself goes at the end.
      GeomTagGuard iso;
      const int made = direction == 0 ? ToQKApi::Surf::MakeUIsoCurve(surf, parameter, iso.out())
                                      : ToQKApi::Surf::MakeVIsoCurve(surf, parameter, iso.out());
      if (made != 0) return false;
      const Tag curve = iso.tag();
      // The fourth closes the boundary of a surface periodic in neither direction.
      const bool closes_boundary = ++imprints == 4;
      if (!periodic_in_one && !closes_boundary) {
        if (ToQKApi::Face::ImprintCurve(face, curve, across) != 0) return false;
        continue;
      }
      std::vector<Tag> new_edges, new_faces;
      if (ToQKApi::Face::ImprintCurveWithResults(face, curve, across, new_edges, new_faces) != 0)
        return false;
      if (new_faces.empty()) continue;
      if (periodic_in_one) {
        caps.push_back(new_faces.front());
      } else if (ToQKApi::Face::DeleteFromSheetBody(new_faces.front(), false) != 0) {
        return false;
      }
    }
  }
  // The boundary of a surface closed in neither direction is no band: the caller rolls back.
  if (!periodic_in_one) return false;

  int deleted = 0;
  bool band_found = false;
  std::vector<Tag> candidates{face};
  candidates.insert(candidates.end(), caps.begin(), caps.end());
  for (const Tag candidate : candidates) {
    int loops = 0;
    if (!band_found && ToQKApi::Face::CountLoops(candidate, loops) == 0 && loops == kBandLoops) {
      result = candidate;
      band_found = true;
    } else if (ToQKApi::Face::DeleteFromSheetBody(candidate, false) == 0) {
      ++deleted;
    }
  }
  return !VersionAtLeast(version, kBothCapsDeleted) || deleted == 2;
}

}  // namespace qmr
