/*
 * Checks a caller's entity before a fidelity operation works on it, and stores it as the target
 * that TargetEntity reports. A refusal throws before the assignment, so a refused entity leaves
 * the earlier target in place.
 */
#include "core/fidelity/fidelity_operation.h"

#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A question that the kernel cannot answer refuses the call with the kernel's code.
bool Answer(int (*ask)(Tag, bool&), Tag entity) {
  bool answer = false;
  RefuseIfError(ask(entity, answer));
  return answer;
}

}  // namespace

void FidelityOperation::AcceptBody(Tag body) {
  if (!Answer(IsBody, body)) throw CQDMildErrorException(QMR_ERROR_wrong_entity);
  if (Answer(Topol::IsInCompoundBody, body)) throw CQDMildErrorException(QMR_ERROR_compound_body);
  target_ = body;
}

void FidelityOperation::AcceptVertexEdgeOrFace(Tag topol, bool or_body) {
  if (Answer(Topol::IsInCompoundBody, topol)) throw CQDMildErrorException(QMR_ERROR_compound_body);
  const bool suits = Answer(Topol::IsVertexEdgeOrFace, topol) || (or_body && Answer(IsBody, topol));
  if (!suits) throw CQDMildErrorException(QMR_ERROR_wrong_entity);
  target_ = topol;
}

ArgumentList& FidelityOperation::JournalTopol(ArgumentList& list, Tag topol) {
  Tag body;
  // The nonzero code of AskBody is itself the test for an entity in no body; the body it finds is
  // not used.
  return Topol::AskBody(topol, body) ? list : list.Topol("TOPOL", "topol", topol);
}

}  // namespace qmr
