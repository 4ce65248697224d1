// The checker's faults round the places of a body where a run of changes is made, each change
// either kept or undone: a change that leaves a fault which was not there before is to be undone.
#pragma once

#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "core/math/box.h"
#include "core/math/containers/box_tree.h"
#include "core/math/tag.h"

namespace qmr {

// Where a change is made.
struct ChangeSite {
  std::span<const Tag> faces;     // whose boundaries or surfaces it changes
  std::span<const Tag> vertices;  // that it may move; none: every vertex of the faces
  const Box3* near = nullptr;     // what it stays near; none: the faces as a whole
  // The change has seen to it that the boundaries round it have no more faults than they had, and
  // only the faces' own geometry and their clashes are left to look at.
  bool boundaries_checked = false;
};

// What the census has seen stays true only while every change of the body between its calls goes
// through Before and Worsened, and is undone when Worsened says so. Its faults are those of the
// face check, and the clashes of a pair of faces.
//
//   ScopedMark mark;
//   census.Before({.faces = faces});
//   if (!Change(faces) || census.Worsened({.faces = faces})) return false;
//   mark.Keep();
class FaultCensus {
 public:
  // `reach` is as far as a change may move what it changes.
  explicit FaultCensus(double reach) : reach_(reach) {}

  // Takes in the faults of the faces and of the boundaries of the faces round the vertices, and the
  // clashes of the faces with any face of their body that comes within reach, before a change
  // there.
  void Before(const ChangeSite& site);

  // After the change: whether the faces there now, with the boundaries of the faces round the
  // vertices, have more faults of some state than before, or the faces a clash that was not there.
  // The faces and vertices may be those given to Before, of which those gone are passed over, or
  // those that the change made. When not, the census takes in what the change left.
  bool Worsened(const ChangeSite& site);

 private:
  using Counts = std::map<int, int>;
  // The stages of the face check that a face of a site is given.
  enum class Stages { kEvery, kBoundary, kOwn };
  using Checked = std::pair<Tag, Stages>;

  static std::vector<Checked> ChecksAt(const ChangeSite& site, const std::vector<Tag>& faces);
  static Counts CountsNow(const Checked& checked);
  const Counts& CountsOf(const Checked& checked);
  // The faces that the face clashes with, of those whose boxes meet the box and are not gone.
  std::set<Tag> ClashPartners(Tag face, const Box3& box, const std::set<Tag>& gone);
  const std::set<Tag>& CachedPartners(Tag face);
  void TakeInBoxes(Tag body);
  void Rebox(Tag face);

  double reach_;
  Tag body_ = kNullTag;
  BoxTree boxes_;  // of every face of the body
  std::map<Checked, Counts> counts_;
  std::map<Tag, std::set<Tag>> partners_;  // of whole faces, as far as reach

  // What Before found, and where.
  Counts before_;
  std::vector<Tag> before_faces_;  // the faces of the site, with those round its vertices
  std::set<std::pair<Tag, Tag>> clashes_;
};

}  // namespace qmr
