// A new sheet body on the surface of a face, bounded as the face is, or by one chain of its fins.
#pragma once

#include <vector>

#include "core/frame/feature_groups.h"
#include "core/frame/tracker.h"
#include "core/math/tag.h"
#include "qk/trim_data.h"
#include "qk/trimmed_sheet.h"

namespace qmr {

// What Make leaves in its result token for a sheet that passed its check. Preset it to this.
inline constexpr int kTrimSheetChecked = QK_trimmed_sheet_ok;

// The constructor gathers the surface and the SP-curves that trace the boundary on it; Make repairs
// them and asks the kernel for the sheet. The sheet faces the way the face did. Make is meant to be
// called once.
class MakeTrimSheet {
 public:
  // From the whole trimmed form of the face.
  MakeTrimSheet(Tag face, double tolerance, bool reverse_loops);
  // From a closed chain of fins of one face, in loop order; the surface is a copy of the face's.
  MakeTrimSheet(const std::vector<Tag>& fins, double tolerance, bool reverse_loops);
  MakeTrimSheet(const MakeTrimSheet&) = delete;
  MakeTrimSheet& operator=(const MakeTrimSheet&) = delete;
  virtual ~MakeTrimSheet();

  // Returns a kernel code, QK_ERROR_bad_parameter when nothing could be gathered; `body` is the
  // sheet when that is 0, and the caller's to delete unless the token still reads
  // kTrimSheetChecked. The records say which faces, edges, curves and surfaces of the face became
  // which of the sheet; none when the sheet's faces cannot be asked.
  int Make(Tag& body, int& result_token, std::vector<FeatureGroupRecord>& records);

  // The sheet is then judged by the fit of its edges alone, not by its loops.
  void ClearLeadingOptionFlags();

  bool ready() const { return ready_; }

 private:
  bool CollectFromFins(const std::vector<Tag>& fins);
  bool CollectFromFace(Tag face);
  int MakeSheet(Tag& body, int& result_token);
  void ReleaseTrim();

  Tag face_ = kNullTag;
  Tag surface_ = kNullTag;
  double tolerance_;
  bool reverse_loops_;
  bool reverse_body_ = false;
  QK_SURF_trim_data_t trim_{};
  QK_SURF_make_sheet_trimmed_o_t options_ = QK_SURF_make_sheet_trimmed_o_default();
  bool ready_ = false;
  QMR_Tracker tracker_;
};

}  // namespace qmr
