#include "core/features/tiny_feature_attrib.h"

#include <vector>

#include "core/algo/query/lengths.h"
#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "qk/attrib.h"

namespace qmr {

TinyFeatureEdgeAttrib::TinyFeatureEdgeAttrib(Tag edge) : edge_(edge) {
  QK_ATTDEF_find("TINY_FEATURE_EDGE_ATTRIB_DEF", &attdef_);
}

int TinyFeatureEdgeAttrib::AskCachedLength(double& length) const {
  constexpr int kLengthField = 8;
  constexpr double kNoValue = -1;
  length = kUnmeasuredLength;
  std::vector<Tag> attribs;
  std::vector<double> values;
  if (attdef_ == kNullTag || ToQKApi::AskAttribs(edge_, attdef_, attribs) != 0 ||
      attribs.size() != 1 ||
      AskList(values, QK_ATTRIB_ask_doubles, attribs.front(), kLengthField) != 0 || values.empty())
    return kNoCachedLength;
  length = values.front();
  return length == kNoValue ? kNoCachedLength : 0;
}

}  // namespace qmr
