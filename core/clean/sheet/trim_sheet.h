// A new sheet body on the surface of a face, bounded as the face is.
#pragma once

#include <vector>

#include "core/frame/feature_groups.h"
#include "core/math/tag.h"

namespace qmr {

// What Make leaves in its result token for a sheet that passed its check. Preset it to this.
inline constexpr int kTrimSheetChecked = 16401;

class MakeTrimSheet {
 public:
  // From the whole trimmed form of the face.
  MakeTrimSheet(Tag face, double tolerance, bool reverse_loops);
  virtual ~MakeTrimSheet();

  // Returns a kernel code; `body` is the sheet when that is 0. The records say which entities of
  // the face became which of the sheet.
  int Make(Tag& body, int& result_token, std::vector<FeatureGroupRecord>& records);

 private:
  Tag face_;
  double tolerance_;
  bool reverse_loops_;
};

}  // namespace qmr
