// The engine of body cleaning: a fixed sequence of stages over one body, each of which finds faults
// with the kernel's checks and hands them to the fixers of edges, faces and whole bodies.
#pragma once

#include <vector>

#include "core/frame/library_report.h"
#include "core/math/tag.h"
#include "qmr/clean.h"

namespace qmr {

class QIM_GeomSimplifier;
struct SmallEntityRemover;

// The cleaner works on its body in place; a fixer that has to build a new body hands it back, and
// `body()` is then that one. It lives for one run. The options, the simplifier, the remover and the
// track list are the caller's; the fixers append the kernel's track results of their repairs.
class BodyCleaner {
 public:
  // For the cleaning of sheets, whose fixers may also remove spikes.
  BodyCleaner(Tag body, QMR_BODY_clean_o_t* options, QIM_GeomSimplifier* simplifier,
              SmallEntityRemover* remover, int version, std::vector<QKTrackResult>* tracks,
              bool remove_spikes);
  BodyCleaner(const BodyCleaner&) = delete;
  BodyCleaner& operator=(const BodyCleaner&) = delete;
  ~BodyCleaner();

  // Every stage, in order.
  void Run();

  Tag body() const { return body_; }

 private:
  Tag body_ = kNullTag;
};

}  // namespace qmr
