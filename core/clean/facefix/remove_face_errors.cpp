#include "core/clean/facefix/remove_face_errors.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

RemoveFaceErrors::RemoveFaceErrors(Tag face, Tag body, const QMR_BODY_clean_o_t* options,
                                   bool remove_spikes, int version,
                                   std::vector<QKTrackResult>* tracks)
    : face_(face), options_(options), remove_spikes_(remove_spikes), tracks_(tracks),
      version_(version), body_(body) {
  NotBuiltYet("RemoveFaceErrors::RemoveFaceErrors");
}

void RemoveFaceErrors::FixEdges(EdgeFaultCache&) { NotBuiltYet("RemoveFaceErrors::FixEdges"); }
void RemoveFaceErrors::RemoveSurfaceErrs() { NotBuiltYet("RemoveFaceErrors::RemoveSurfaceErrs"); }
void RemoveFaceErrors::RemoveFaceCheckErrs() { NotBuiltYet("RemoveFaceErrors::RemoveFaceCheckErrs"); }
void RemoveFaceErrors::Run() { NotBuiltYet("RemoveFaceErrors::Run"); }
bool RemoveFaceErrors::FixFault() { NotBuiltYet("RemoveFaceErrors::FixFault"); }
void RemoveFaceErrors::ReportFaceReplaced(Tag, const std::vector<Tag>&) {
  NotBuiltYet("RemoveFaceErrors::ReportFaceReplaced");
}

}  // namespace qmr
