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
#include "core/math/fault_counts.h"
#include "core/math/tag.h"

namespace qmr {

// Where a change is made.
struct ChangeSite {
  std::span<const Tag> faces;     // whose boundaries or surfaces it changes
  std::span<const Tag> vertices;  // that it may move; none: every vertex of the faces
  // Where it stays, as far as it may move what it changes; none: anywhere on the faces.
  const Box3* near = nullptr;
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
  // Takes in the faults of the faces and of the boundaries of the faces round the vertices before a
  // change there. The first call for a body finds every clash of its faces.
  void Before(const ChangeSite& site);

  // After the change: whether the faces there now, with the boundaries of the faces round the
  // vertices, have more faults of some state than before, or the faces a clash that was not there.
  // The faces and vertices may be those given to Before, of which those gone are passed over, or
  // those that the change made. When not, the census takes in what the change left.
  bool Worsened(const ChangeSite& site);

 private:
  using Counts = FaultCounts;
  // The stages of the face check that a face of a site is given.
  enum class Stages { kEvery, kBoundary, kOwn };
  using Checked = std::pair<Tag, Stages>;

  static std::vector<Checked> ChecksAt(const ChangeSite& site, const std::vector<Tag>& faces);
  static Counts CountsNow(const Checked& checked);
  const Counts& CountsOf(const Checked& checked);
  // Those of the others that the face clashes with.
  static std::set<Tag> ClashPartners(Tag face, std::span<const Tag> others);
  // Finds every clash of the body's faces.
  void TakeInBody(Tag body);
  void Rebox(Tag face);

  Tag body_ = kNullTag;
  BoxTree boxes_;  // of every face of the body
  std::map<Checked, Counts> counts_;
  std::set<std::pair<Tag, Tag>> clashing_;  // the pairs of faces that clash, each in tag order

  // What Before found, and where.
  Counts before_;
  std::vector<Tag> before_faces_;  // the faces of the site, with those round its vertices
};

}  // namespace qmr
