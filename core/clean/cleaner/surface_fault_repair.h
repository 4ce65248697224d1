// The repair of faults that the geometry check finds in the parameterisation of B-surfaces and of
// offset, swept and spun surfaces: the face is given a new surface that fits its part of the old.
#pragma once

#include <set>
#include <vector>

#include "core/math/box.h"
#include "core/math/check_record.h"
#include "qmr/clean.h"

namespace qmr {

// One object for one fault. Every change of the model is made under a mark, and undone when it
// cannot be completed; new surfaces that are not attached are deleted.
class SurfaceFaultRepair {
 public:
  // `face` may be null, or an edge. With `all_faces` a new offset goes on every face of the old.
  SurfaceFaultRepair(Tag surf, Tag face, int version, const QMR_BODY_clean_o_t& options,
                     bool all_faces);

  // True when a replacement was made.
  bool Repair(const CheckRecord& fault);

  // Puts the surface on the face, or on every face of the old one. Unless the sense is given it
  // follows the old surface's at the middle of the face.
  bool ReplaceSurface(Tag new_surf, bool all_faces, bool sense_given);
  // Moves the curves that lie on the old surface onto the new: the SP-curves of the fins, refitted,
  // and the edges of its intersection curves are made tolerant. With `only_fins` only those fins.
  bool TransferSurfaceUsers(Tag old_surf, Tag new_surf, const std::set<Tag>* only_fins = nullptr);
  // The part of a B-surface inside the box, when it can be made exactly.
  bool MakeBSurfOverBox(Tag surf, const UVBox& box, double tolerance, Tag& new_surf) const;
  bool IsOnFace() const;

  const std::vector<Tag>& results() const { return results_; }

 private:
  // A B-surface whose face keeps clear of its boundary in that direction is trimmed to the face;
  // otherwise it is refitted over the face.
  bool RepairBSurfU() { return RepairBSurf(/*in_u=*/true); }
  bool RepairBSurfV() { return RepairBSurf(/*in_u=*/false); }
  bool RepairBSurf(bool in_u);
  bool RepairZeroOffset();
  bool RebuildOffsetOnCopy();
  bool RepairOffset();
  bool RepairSwept();
  bool RemakeSpun(Tag& new_surf) const;
  // A refit over the face's uv box, or the surface's, put on the face when there is one.
  bool RefitOverBox(Tag surf);
  bool AskBox(UVBox& box) const;
  bool Append(Tag surf) {
    results_.push_back(surf);
    return true;
  }

  Tag surf_;
  std::vector<Tag> results_;
  Tag face_;
  bool all_faces_;
  CheckRecord fault_{};
  double tolerance_;
  double fit_tolerance_;
  int version_;
  bool suppress_;
  bool remove_discontinuity_;
};

// A copy of the B-surface without the knots at which its tangent jumps; the surface itself when it
// has none.
bool RemoveBSurfG1Discontinuities(Tag bsurf, Tag& new_surf);

}  // namespace qmr
