// The repair of one face whose loops are broken, by remaking it as sheets and joining them again.
#pragma once

#include <vector>

#include "core/frame/feature_groups.h"
#include "core/math/tag.h"
#include "core/qd/qd_face.h"

namespace qmr {

class SheetFaceCleaner : public QD_Face {
 public:
  SheetFaceCleaner(Tag& face, double tolerance, int version);
  ~SheetFaceCleaner() override;

  // True when the face was rebuilt and `result_body()` is a sheet that passed its check. Give the
  // tolerance that the cleaner was made with.
  bool Clean(double tolerance);
  std::vector<FeatureGroupRecord> GetFeatureGroups() const;

  void set_collect_feature_groups(bool collect) { collect_feature_groups_ = collect; }
  Tag result_body() const { return result_body_; }

 private:
  Tag body_ = kNullTag;
  Tag result_body_ = kNullTag;
  double tolerance_;
  std::vector<FeatureGroupRecord> feature_groups_;
  bool collect_feature_groups_ = false;
  int version_;
};

}  // namespace qmr
