// The surface stage of output preprocessing: face surfaces become B-surfaces where the options ask
// for it, lose their discontinuities at the strict continuity level, and take the options' form of
// B-surface. The faces are given the new surfaces in place.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/math/box.h"
#include "core/math/tag.h"
#include "core/preprocess/surface/surf_conversion.h"
#include "qmr.h"

namespace qmr {

class QIM_PreProcessSurfaces {
 public:
  // The options must outlive the stage.
  QIM_PreProcessSurfaces(Tag body, const QMR_BODY_output_preprocess_o_t& options, int version);
  QIM_PreProcessSurfaces(const QIM_PreProcessSurfaces&) = delete;
  QIM_PreProcessSurfaces& operator=(const QIM_PreProcessSurfaces&) = delete;
  ~QIM_PreProcessSurfaces();

  // The whole stage. 0, or the code of a failed inquiry of the analysis, which leaves the body as
  // it was. Faces whose surfaces could not be replaced keep them.
  int Run();

  // One item for each surface that needs work, blend surfaces first. 0 or a kernel code.
  int Analyse();
  void ClearItems();

  // ---- The replacement passes ----

  // Whole surfaces, or one surface per face; only discontinuous surfaces, or all. True.
  bool ReplacePass(bool per_face, bool discontinuous_only);
  // All surfaces in one conversion, each over the box of its faces. True.
  bool ConvertWholeSurfaces();
  bool CollectWholeSurfaceReplacements(double tolerance, std::vector<Tag>& faces,
                                       std::vector<Tag>& surfs, std::vector<QK_LOGICAL_t>& senses,
                                       std::vector<UVBox>& boxes);
  // Gives clusters of neighbouring faces their new surfaces together, and the faces of a cluster
  // that the kernel refuses one at a time. `done` gets the faces that took theirs. True.
  bool ReplaceInClusters(const std::map<Tag, Tag>& surf_of_face,
                         const std::map<Tag, QK_LOGICAL_t>& sense_of_face,
                         const std::map<Tag, UVBox>& box_of_face, double tolerance,
                         std::set<Tag>& done);
  // Item by item. Returns 0.
  int ReplaceEach();

  // ---- The final passes, for the faces that refused their new surfaces ----

  int FinalPasses();
  int ReplaceEachWithCleanup(double tolerance, bool averaged, bool use_marks);
  // Short edges, small and sliver faces, spikes and pinches round the faces of one item, or of all.
  // True when something was removed.
  bool RemoveSmallFeatures(double tolerance, const QIM_SurfConversion* item);

  using Items = std::list<std::unique_ptr<QIM_SurfConversion>>;
  const Items& items() const { return items_; }

 private:
  bool HasWork() const;
  // Drops the items with no faces left.
  void RemoveFinishedItems();
  // The update after a replacement in clusters, for every item.
  void UpdateItems(const std::set<Tag>& done, const std::map<Tag, Tag>& surf_of_face);

  Tag body_;
  int version_;
  double fallback_tolerance_;
  Items items_;
  const QMR_GEOM_convert_to_bspline_o_t* spline_conversion_;
  const QMR_GEOM_ensure_continuity_o_t* ensure_continuity_;
  const QMR_GEOM_rep_constraints_o_t* constraints_;
  std::map<Tag, Tag> substitutes_;  // A new surface that the kernel replaced while attaching it.
};

}  // namespace qmr
