// Splits one face of a periodic surface so that no piece runs across the surface's seam or, by
// method, its half period. Where asked, the surface is first turned about its axis so that the seam
// leaves the face, and pieces that come out only a few tolerances wide are treated.
#pragma once

#include <set>
#include <vector>

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

class PeriodicFaceSplitter {
 public:
  // `tolerance` is that of the parameter-space curves to come, or 0 when none are asked for: only
  // with one are narrow pieces treated, and a surface under SP-curves turned.
  PeriodicFaceSplitter(Tag face, int version, double tolerance);

  // Returns 0 once a periodic face was treated, -1 when the face has no surface or a surface that
  // is periodic in neither direction, or the kernel's code when the surface cannot be asked.
  // `method` is a QMR_periodic_split_type_t, `seam_conceal` a QMR_seam_conceal_t. When both
  // outputs are given they get the pieces, in an array that the caller frees with the kernel.
  int Split(int method, int seam_conceal, int* n_faces = nullptr, Tag** faces = nullptr);

  // Whether the face range [f0, f1] covers the period [low, high] or runs across its seam at low.
  // `near_end` tells whether the seam then lies within a hundredth of a period of one of its ends.
  bool CrossesSeam(double low, double high, double f0, double f1, bool& near_end) const;

  // The fraction of the period up to which a face counts as not wrapping round its surface.
  double factor() const { return factor_; }

  // ---- Seam concealment ----

  // Turns the face's surface so that the seam falls outside the face, where it can. `only_mid`:
  // only the half-period test asked for a split; `near_mid` its near-end answer. False when an
  // inquiry or the rollback mark failed.
  bool ConcealSeam(Tag face, double tolerance, bool only_mid, bool near_mid, bool& changed);
  // Whether the face's surface may be turned: not under an intersection curve or SP-curve when
  // there is no tolerance to rebuild them in.
  bool CanMoveSurface(Tag face, double tolerance, bool& allowed);
  // Puts on each fin of the face its SP-curve moved by `shift` in u onto `new_surface`.
  bool ShiftFinCurves(Tag face, Tag new_surface, const double u_range[2], double shift);
  bool ShiftSpcurve(Tag spcurve, Tag new_surface, double shift, const double u_range[2],
                    bool reversed, Tag& result);

  // ---- Narrow pieces ----

  // The intervals that a face range falls into when split at the seam and/or the half period.
  static bool PieceIntervals(const double face_range[2], const double surf_range[2],
                             bool seam_split, bool mid_split, int& count, double intervals[3][2]);
  // The boxes {u low, v low, u high, v high} of the prospective pieces that are narrow in u or v.
  bool NarrowPieceBoxes(Tag surface, const double face_box[4], const double surf_box[4],
                        const bool u_splits[2], const bool v_splits[2], double tolerance,
                        int& count, double boxes[][4]);
  bool CountNarrowPieces(Tag face, Tag surface, const double face_box[4], const double surf_box[4],
                         const bool u_splits[2], const bool v_splits[2], double tolerance,
                         int& narrow);
  // Removes the slivers among the pieces and resets the edge precisions of the other narrow ones.
  bool FixNarrowPieces(const std::vector<Tag>& pieces, Tag surface, double tolerance);
  bool RemoveSliverPiece(Tag face, double tolerance, bool& removed);

  // ---- Splitting ----

  void SplitInDirection(std::vector<Tag>& out, Tag face, bool in_u, int method);
  // Appends the pieces, the face itself last. Returns whether the kernel made new edges.
  bool SplitAtParam(Tag face, double param, bool in_u, std::vector<Tag>& out);
  // Gives the fins of a face that was only cut along its seam straight SP-curves on the seam line.
  void RepairSeamFins(Tag face, double param, bool in_u, int n_edges, const Tag* edges,
                      const std::set<Tag>& edges_before);
  bool MakeSeamSpcurve(Tag face, double param, bool in_u, bool forward, Tag& curve);
  bool IsFinOnSeamLine(Tag fin, bool in_u, double param, bool& on_line);

 private:
  double factor_;
  int version_;
  Tag face_;
  double tolerance_;
};

}  // namespace qmr
