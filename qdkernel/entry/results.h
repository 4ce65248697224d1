// Hands back what an edit has to tell. A caller that passes null gets nothing.
#pragma once

#include "qdkernel/entry/entry.h"
#include "qdkernel/store/tracking.h"
#include "qk/track.h"

namespace qk {

// Also for a QK_ENTITY_track_r_t, which is the same type.
void HandBack(const Tracking& tracking, QK_TOPOL_track_r_t* out);

void HandBack(const LocalResult& result, QK_TOPOL_local_r_t* out);

template <class Items, class T>
void HandBackListIfWanted(const Items& items, int* count, T** array) {
  if (count) HandBack(items, count, array);
}

}  // namespace qk
