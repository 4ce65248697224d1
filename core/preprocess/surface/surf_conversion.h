// The work of the surface stage on one surface of the body: whether it becomes a B-surface, where
// it is discontinuous, which faces still want a new surface, and the new surface once made.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/algo/convert/rep_constraints.h"
#include "core/math/box.h"
#include "core/math/tag.h"
#include "qmr.h"

namespace qmr {

class QIM_SurfConversion {
 public:
  // Any of the options may be null.
  QIM_SurfConversion(Tag surf, const QMR_GEOM_convert_to_bspline_o_t* spline_conversion,
                     const QMR_GEOM_ensure_continuity_o_t* ensure_continuity,
                     const QMR_GEOM_rep_constraints_o_t* constraints, double fallback_tolerance);
  QIM_SurfConversion(const QIM_SurfConversion&) = delete;
  QIM_SurfConversion& operator=(const QIM_SurfConversion&) = delete;
  // Deletes a replacement that no face took.
  ~QIM_SurfConversion();

  // Treats another surface, as if newly made.
  void Reset(Tag surf, const QMR_GEOM_convert_to_bspline_o_t* spline_conversion,
             const QMR_GEOM_ensure_continuity_o_t* ensure_continuity,
             const QMR_GEOM_rep_constraints_o_t* constraints, double fallback_tolerance);

  // Decides what the surface needs and, when it needs anything, gathers its faces. An item with no
  // faces afterwards has nothing to do. Returns 0.
  int Analyse();

  // The box of the surface's parameters that its faces use, widened to the whole period in a
  // periodic direction that they use most of. 0 or a kernel code.
  int FindFacesBox(UVBox& box) const;

  // A tolerance below the linear resolution gives back the default of what the item does.
  void SetTolerance(double tolerance);

  void AskWork(Tag& surf, UVBox& faces_box) const {
    surf = surf_;
    faces_box = faces_box_;
  }

  // ---- The replacement passes ----

  // New surfaces for faces, in the lists of the stage: for the whole surface, one per face, or for
  // a discontinuous surface one piece per face. False when a whole-surface replacement cannot be
  // made.
  bool CollectReplacements(double& tolerance, bool per_face, bool discontinuous_only,
                           std::vector<Tag>& faces, std::vector<Tag>& surfs,
                           std::vector<QK_LOGICAL_t>& senses, std::vector<UVBox>& boxes);

  // A B-surface of the part of the surface in the box, or in the faces box: 0, or
  // QK_ERROR_unsuitable_entity when it cannot be made. An existing replacement is kept.
  int MakeSurfaceOverBox(const std::optional<UVBox>& box = std::nullopt);

  // A B-surface of the part within the box, which must be smaller than the surface and free of
  // discontinuities: 0, QK_ERROR_unsuitable_entity, QK_ERROR_no_geometry_made or a kernel code.
  int MakeSurfacePiece(const std::optional<UVBox>& box = std::nullopt);

  // Puts the replacement on each face in turn, and then a surface of its own on each face that
  // refused it. 0, or QK_ERROR_unsuitable_entity when no replacement can be made.
  int ReplaceOnFaces();

  // One piece on each face, over its own box. Returns 0.
  int ReplaceWithPieces();

  // Forgets the faces that got their new surface; the replacement is in use once one has it.
  bool UpdateAfterReplace(const std::set<Tag>& done, const std::map<Tag, Tag>& surf_of_face);

  // Where a face has to lie within its B-surface's parameters, gives a face that reaches outside
  // them a surface over its own box. Without a list, the item's faces. Returns 0.
  int RebuildEscapingFaces(const std::optional<std::vector<Tag>>& faces = std::nullopt);

  // A new surface made for the whole item elsewhere; the item owns it until a face takes it.
  void SetReplacementOwned(Tag surf, const UVBox& box) {
    DropReplacement();
    replacement_ = surf;
    replacement_box_ = box;
  }

  // What a rollback of the model must take the item back to as well.
  struct State {
    std::vector<Tag> faces;
    Tag replacement;
    bool in_use;
    UVBox box;
  };
  State SaveState() const { return {faces_, replacement_, replacement_in_use_, replacement_box_}; }
  void RestoreState(State state) {
    faces_ = std::move(state.faces);
    replacement_ = state.replacement;
    replacement_in_use_ = state.in_use;
    replacement_box_ = state.box;
  }

  // ---- The final passes ----

  // Splits the faces at each discontinuity and fits a B-surface to each side. The face list of the
  // item is not changed. 0, or the code of the last face inquiry or split.
  int SplitAtDiscontinuities();

  // ---- What it holds ----

  Tag surf() const { return surf_; }
  int surf_class() const { return class_; }
  bool convert() const { return convert_; }
  bool discontinuous() const { return discontinuous_; }
  bool strict_continuity() const { return level_c2_; }
  double tolerance() const { return tolerance_; }
  const std::vector<Tag>& faces() const { return faces_; }
  int face_count() const { return face_count_; }
  Tag replacement() const { return replacement_; }
  bool replacement_in_use() const { return replacement_in_use_; }
  const RepConstraints& constraints() const { return *constraints_record_; }
  const std::vector<double>& discontinuity_params() const { return discontinuity_params_; }

 private:
  void DropReplacement();
  // Pieces and per-face surfaces get the options' form and, at the strict level, grown sides.
  void FinishNewSurface(Tag& surf, UVBox& box, bool constrain);
  // Gives a face a surface fitted to one side of a discontinuity. Returns whether it stays.
  bool FitSide(Tag piece, Tag face_surf, int direction, double param);

  bool level_c2_ = false;
  bool convert_ = false;
  bool discontinuous_ = false;
  double tolerance_ = 0.0;
  double fallback_tolerance_ = 0.0;
  double angular_tolerance_ = 0.0;
  std::vector<Tag> faces_;
  Tag replacement_ = kNullTag;
  UVBox replacement_box_;
  int face_count_ = 0;
  Tag surf_ = kNullTag;
  UVBox faces_box_;
  UVBox surf_box_;
  int class_ = QK_CLASS_null;
  bool replacement_in_use_ = false;
  const QMR_GEOM_convert_to_bspline_o_t* spline_conversion_ = nullptr;
  const QMR_GEOM_ensure_continuity_o_t* ensure_continuity_ = nullptr;
  const QMR_GEOM_rep_constraints_o_t* constraints_ = nullptr;
  std::unique_ptr<RepConstraints> constraints_record_;
  std::vector<int> discontinuity_kinds_;
  std::vector<int> discontinuity_directions_;  // QK_direction_u, or v.
  std::vector<double> discontinuity_params_;
};

}  // namespace qmr
