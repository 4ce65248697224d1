/*
 * Steps from a fin to its curve, edge, face or next fin round the edge, each by one kernel inquiry
 * whose code goes straight back.
 */
#include "core/kernel/fin.h"

#include "core/kernel/conventions.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Fin {

int AskCurve(Tag fin, Tag& curve) { return AskValue(curve, QK_FIN_ask_curve, fin); }

int AskEdge(Tag fin, Tag& edge) { return AskValue(edge, QK_FIN_ask_edge, fin); }

int AskFace(Tag fin, Tag& face) { return AskValue(face, QK_FIN_ask_face, fin); }

int AskNextOfEdge(Tag fin, Tag& next) { return AskValue(next, QK_FIN_ask_next_of_edge, fin); }

}  // namespace qmr::ToQKApi::Fin
