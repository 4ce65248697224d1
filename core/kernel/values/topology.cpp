// The value-returning wrappers for topology.
#include "qk/topology.h"

#include <algorithm>
#include <cmath>

#include "core/algo/sampling/sampling_curve.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/values.h"
#include "core/kernel/values/returned.h"
#include "qk/curve.h"
#include "qk/face_measures.h"
#include "qk/measures.h"

namespace qmr {
namespace {

constexpr double kDeviationRatio = 1.0;
constexpr double kAmountAccuracy = 0.95;

// A positive fin takes the vertices of its edge in their own order, a negative one in reverse. So
// the start of a positive fin is vertices[0], while for a negative one false == true picks
// vertices[1].
Tag VertexOfFin(Tag fin, bool at_start) {
  Tag vertices[2];
  QKOrThrow::Edge::AskVertices(QKOrDefault::Fin::AskEdge(fin), vertices);
  const bool positive = IsTrue(AskOrThrow<QK_LOGICAL_t>(QK_FIN_is_positive, fin));
  return vertices[positive == at_start ? 0 : 1];
}

// From the release on, a failure is for the caller's default to answer.
void ThrowIfErrorBefore(int release, int code) {
  // From that release on this returns normally whatever the code is, so the caller must keep the
  // code and test it before it relies on the outputs.
  if (BehaviourVersion() < release) ThrowIfError(code);
}

}  // namespace

namespace QKOrThrow {

int Body::AskType(Tag body) { return AskOrThrow<int>(QK_BODY_ask_type, body); }

Tag Edge::AskBody(Tag edge) { return AskOrThrow<Tag>(QK_EDGE_ask_body, edge); }
QKArray<Tag> Edge::AskFaces(Tag edge) { return ArrayOrThrow(QK_EDGE_ask_faces, edge); }
bool Edge::HasTypeToken(Tag edge) { return OrThrow<bool>(ToQKApi::Edge::HasTypeToken, edge); }

void Edge::AskVertices(Tag edge, Tag vertices[2]) {
  // Preset so that an entry the kernel does not write reads as no vertex.
  vertices[0] = vertices[1] = kNullTag;
  ThrowIfError(QK_EDGE_ask_vertices(edge, vertices));
}

// The vertex comes first here, while ToQKApi::Edge::AskOtherVertex takes the edge first. Both are
// tags, so the compiler does not notice a swap.
Tag Edge::AskOtherVertex(Tag vertex, Tag edge) {
  Tag ends[2];
  AskVertices(edge, ends);
  // An edge with the same vertex at both ends gives that vertex back. A vertex that is not on the
  // edge gives the null tag.
  return vertex == ends[0] ? ends[1] : vertex == ends[1] ? ends[0] : kNullTag;
}

Tag Edge::AskAnyCurve(Tag edge) {
  const Tag nominal = OrThrow<Tag>(ToQKApi::Edge::AskNmnlCurve, edge);
  // The second inquiry is made only when the first succeeds without finding a nominal curve; a
  // failure of either one throws.
  return nominal != kNullTag ? nominal : OrThrow<Tag>(ToQKApi::Edge::AskCurveOrFinCurve, edge);
}

bool Edge::AskCurveSense(Tag edge) {
  Tag curve;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  const int code = QK_EDGE_ask_oriented_curve(edge, &curve, &sense);
  ThrowIfErrorBefore(Release(31, 1, 3), code);
  // After a failure that did not throw, the answer is true, whatever the sense holds.
  return code != QK_ERROR_none || IsTrue(sense);
}

double Edge::FindLength(Tag edge) {
  const Tag curve = EdgeSamplingCurve(edge);
  if (curve == kNullTag) throw qmr_unexpected{QK_ERROR_no_curve};
  // The length is measured over this interval alone, not over the whole curve.
  const Interval interval = OrThrow<Interval>(EdgeSamplingInterval, edge, curve);
  double length = 0;
  QK_INTERVAL_t bounds;
  ThrowIfError(QK_CURVE_find_length(curve, interval, &length, &bounds));
  return length;
}

std::pair<Tag, Tag> Edge::ImprintPoint(Tag edge, Tag point) {
  Tag new_vertex, new_edge;
  const int code = ToQKApi::Edge::ImprintPointSplit(edge, point, new_vertex, new_edge);
  ThrowIfErrorBefore(Release(32, 0, 7), code);
  // The two tags have no initial value, so they are read only after success.
  if (code != QK_ERROR_none) return {kNullTag, kNullTag};
  return {new_vertex, new_edge};
}

QKArray<Tag> Face::AskEdges(Tag face) { return ArrayOrThrow(QK_FACE_ask_edges, face); }
Tag Face::AskSurf(Tag face) { return AskOrThrow<Tag>(QK_FACE_ask_surf, face); }

bool Face::HasEdgeWithTypeToken(Tag face) {
  return std::ranges::any_of(AskEdges(face), Edge::HasTypeToken);
}

Tag Fin::AskStartVertex(Tag fin) { return VertexOfFin(fin, /*at_start=*/true); }
Tag Fin::AskEndVertex(Tag fin) { return VertexOfFin(fin, /*at_start=*/false); }
Tag Fin::AskLoop(Tag fin) { return AskOrThrow<Tag>(QK_FIN_ask_loop, fin); }
Tag Fin::AskNextInLoop(Tag fin) { return AskOrThrow<Tag>(QK_FIN_ask_next_in_loop, fin); }
Tag Fin::AskPreviousInLoop(Tag fin) { return AskOrThrow<Tag>(QK_FIN_ask_previous_in_loop, fin); }
int Fin::AskType(Tag fin) { return AskOrThrow<int>(QK_FIN_ask_type, fin); }

bool Fin::AskSense(Tag fin) {
  Tag curve;
  // The curve goes in as an ordinary argument because AskOrThrow returns just the last output,
  // which is the sense.
  return IsTrue(AskOrThrow<QK_LOGICAL_t>(QK_FIN_ask_oriented_curve, fin, &curve));
}

QKArray<Tag> Vertex::AskOrientedEdges(Tag vertex, QKArray<QK_LOGICAL_t>* senses) {
  QKArray<Tag> edges;
  QKArray<QK_LOGICAL_t> ends_here;
  // The kernel gives one count for both arrays. It lands in the edges, and the flags must then be
  // given the same size by hand. Entry i of one array belongs with entry i of the other.
  ThrowIfError(
      QK_VERTEX_ask_oriented_edges(vertex, edges.count_out(), edges.out(), ends_here.out()));
  *ends_here.count_out() = edges.size();
  if (senses) *senses = std::move(ends_here);
  return edges;
}

int Vertex::CountEdges(Tag vertex) {
  int count = 0;
  // Null arrays ask for the count alone.
  ThrowIfError(QK_VERTEX_ask_oriented_edges(vertex, &count, nullptr, nullptr));
  return count;
}

Tag Vertex::AskPoint(Tag vertex) { return AskOrThrow<Tag>(QK_VERTEX_ask_point, vertex); }

double Vertex::AskPrecision(Tag vertex) {
  return AskOrThrow<double>(QK_VERTEX_ask_precision, vertex);
}

}  // namespace QKOrThrow

namespace QKOrDefault {

bool IsFace(Tag entity) {
  return OrDefault<QK_CLASS_t>(ToQKApi::AskClass, entity) == QK_CLASS_face;
}

// A failed count comes back as 0, the same as for a body without faces.
int Body::CountFaces(Tag body) { return OrDefault<int>(ToQKApi::Body::CountFaces, body); }
Tag Edge::AskFirstFin(Tag edge) { return OrDefault<Tag>(ToQKApi::Edge::AskFirstFin, edge); }
Tag Fin::AskEdge(Tag fin) { return OrDefault<Tag>(ToQKApi::Fin::AskEdge, fin); }

double Edge::FindDeviation(Tag edge_1, Tag edge_2) {
  double deviation;
  const auto measure = [&](Tag from, Tag to) {
    return ToQKApi::Edge::FindDeviation(from, to, deviation, /*check_overlap=*/false,
                                        kDeviationRatio) == QK_ERROR_none;
  };
  // The second direction is tried only when the first fails, and the deviation is read only after
  // one of them has succeeded.
  return measure(edge_1, edge_2) || measure(edge_2, edge_1) ? deviation : kUnknownDeviation;
}

bool Face::FindUVBoxUnchecked(Tag face, UVBox& box) {
  // A check that cannot be asked is left alone: turned off blind, it would stay off afterwards.
  const ScopedSwitch may_cross(kCheckSelfInt, false), may_crease(kCheckContinuity, false);
  return AskValue(box, QK_FACE_find_uvbox, face) == QK_ERROR_none;
}

bool Topol::EvalAmount(Tag topol, double& amount) {
  QK_TOPOL_eval_mass_props_o_t options = QK_TOPOL_eval_mass_props_o_default();
  options.mass = QK_mass_amount;
  options.periphery = QK_mass_periphery_no;
  double signed_amount;
  // A non-zero code leaves the caller's amount as it was.
  if (QK_TOPOL_eval_mass_props(1, &topol, kAmountAccuracy, &options, &signed_amount, nullptr,
                               nullptr, nullptr, nullptr))
    return false;
  // The sign is dropped, so -2.5 is given as 2.5.
  amount = std::abs(signed_amount);
  return true;
}

}  // namespace QKOrDefault
}  // namespace qmr
