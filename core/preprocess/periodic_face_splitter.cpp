/*
 * Cuts one periodic face at the low end of its surface's period and, by method, halfway through
 * it, first in u and then in v. Split compares the parameter boxes, may have the surface turned,
 * counts the pieces that would come out narrow, cuts, and last has those pieces treated. The tests
 * only choose the directions to cut; where a cut falls is worked out again from the surface of the
 * face being cut. A cut that makes edges but no new face goes on to a repair of the fins along the
 * seam.
 */
#include "core/preprocess/periodic_face_splitter.h"

#include <cmath>

#include "core/algo/replace/fin_curve.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/math/model/entities.h"
#include "core/math/resolution.h"
#include "core/simplify/curve/spcurves.h"
#include "qk/face_measures.h"
#include "qk/imprint.h"
#include "qmr.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Before this release a face counts as wrapping round its surface from a smaller share of it.
constexpr int kFirstWideFactor = Release(13, 1);
constexpr double kOlderFactor = 0.95;
constexpr double kFactor = 0.98;
// From this release on, a seam close to an end of the face is told apart.
constexpr int kFirstNearEnd = Release(30, 0, 1);
// The seam is close to an end of the face within this part of the period.
constexpr double kNearEndParts = 100;
// Where along a fin its direction on the seam line is judged, as a share of its interval from
// each end.
constexpr double kDirectionSample = 0.475;

bool IsSplitMethod(int method) {
  return method == QMR_periodic_split_seam || method == QMR_periodic_split_seam_and_middle ||
         method == QMR_periodic_split_middle_if_seam;
}

// The range of one parameter of a box.
Interval RangeIn(const UVBox& box, bool in_u) { return in_u ? box.URange() : box.VRange(); }

// The seam and half-period tests of one direction.
struct DirectionSplits {
  bool seam = false, mid = false, near_mid = false;
  bool any() const { return seam || mid; }
};

}  // namespace

// The latest version is told apart from the numbered ones before any comparison, so it gets the
// newer factor whatever its value.
PeriodicFaceSplitter::PeriodicFaceSplitter(Tag face, int version, double tolerance)
    : factor_(version != kLatestVersion && version < kFirstWideFactor ? kOlderFactor : kFactor),
      version_(version),
      face_(face),
      tolerance_(tolerance) {}

// Moves the face range by whole periods until its high end lies in the period; the seam is then
// inside the face just when the low end falls below `low`. With the period [0, 360], a face over
// [300, 420] becomes [-60, 60] and crosses, while [10, 90] stays put and does not.
bool PeriodicFaceSplitter::CrossesSeam(double low, double high, double f0, double f1,
                                       bool& near_end) const {
  near_end = false;
  const double period = high - low;
  // A face as long as the period meets the seam wherever it starts, so it is answered before any
  // shifting, with `near_end` left false.
  if (std::abs(f1 - f0 - period) < kParamResolution) return true;
  while (f1 > high + kParamResolution) f0 -= period, f1 -= period;
  while (f1 < low - kParamResolution) f0 += period, f1 += period;
  // Both ends must clear the seam by more than the resolution, so a face that merely ends on the
  // seam is not cut there.
  if (!(f0 < low - kParamResolution && f1 > low + kParamResolution)) return false;
  if (VersionAtLeast(version_, kFirstNearEnd)) {
    // For a period of 360, an end less than 3.6 from the seam is near. The lower limit leaves out
    // an end that lies on the seam itself.
    const auto near = [&](double d) { return d >= kParamResolution && d < period / kNearEndParts; };
    near_end = near(std::abs(f0 - low)) || near(std::abs(f1 - low));
  }
  return true;
}

int PeriodicFaceSplitter::Split(int method, int seam_conceal, int* n_faces, Tag** faces) {
  if (n_faces) *n_faces = 0;
  if (faces) *faces = nullptr;
  Tag surf = kNullTag;
  if (const int code = Face::AskSurf(face_, surf)) return code;
  QKSurfParams params{};
  if (!surf) return -1;
  if (const int code = Surf::AskParams(surf, params)) return code;
  const bool u_periodic = params.u.periodic != QK_periodic_no;
  const bool v_periodic = params.v.periodic != QK_periodic_no;
  if (!u_periodic && !v_periodic) return -1;

  UVBox surf_box, face_box;
  if (const int code = Surf::AskUVBox(surf, surf_box)) return code;
  if (const int code = Face::FindUvBox(face_, face_box)) return code;

  const auto tests = [&](bool in_u) {
    DirectionSplits splits;
    const Interval s = RangeIn(surf_box, in_u), f = RangeIn(face_box, in_u);
    bool near_seam = false;
    splits.seam = CrossesSeam(s.low, s.high, f.low, f.high, near_seam);
    if (method == QMR_periodic_split_seam_and_middle ||
        (method == QMR_periodic_split_middle_if_seam && splits.seam)) {
      const double mid = (s.low + s.high) * 0.5;
      // The half period is tested as if it were a seam, with a window one period long that starts
      // there: for [0, 360] the window is [180, 540].
      splits.mid = CrossesSeam(mid, (3 * s.high - s.low) * 0.5, f.low, f.high, splits.near_mid);
    }
    return splits;
  };

  DirectionSplits u, v;
  if (u_periodic) {
    u = tests(true);
    bool changed = false;
    // A turned surface replaces the old one, which may be gone, so the face's own is asked again.
    if (seam_conceal == QMR_seam_conceal_yes && u.any() &&
        ConcealSeam(face_, tolerance_, !u.seam && u.mid, u.near_mid, changed) && changed &&
        Face::AskSurf(face_, surf) == 0 && surf && Face::FindUvBox(face_, face_box) == 0)
      u = tests(true);
  }
  if (v_periodic) v = tests(false);

  // Counting has to come before the cuts, since it may also reset the edge precisions of the face
  // while it is still whole. A count that fails is taken as no narrow pieces, and the split goes
  // on.
  int narrow = 0;
  if ((u.any() || v.any()) && std::abs(tolerance_) >= kLinearResolution) {
    const double face_array[4] = {face_box.low.u, face_box.low.v, face_box.high.u, face_box.high.v};
    const double surf_array[4] = {surf_box.low.u, surf_box.low.v, surf_box.high.u, surf_box.high.v};
    const bool u_splits[2] = {u.seam, u.mid}, v_splits[2] = {v.seam, v.mid};
    if (!CountNarrowPieces(face_, surf, face_array, surf_array, u_splits, v_splits, tolerance_,
                           narrow))
      narrow = 0;
  }

  std::vector<Tag> pieces;
  if (u.any()) {
    SplitInDirection(pieces, face_, true, method);
  } else {
    pieces.push_back(face_);
  }
  if (v.any()) {
    // SplitAtParam lists the face it was given among its results, so the v cuts need a fresh
    // vector: appending to `pieces` would enter those faces twice and change the vector during the
    // loop over it.
    std::vector<Tag> split_in_v;
    for (Tag piece : pieces) SplitInDirection(split_in_v, piece, false, method);
    pieces = std::move(split_in_v);
  }
  if (narrow > 0 && pieces.size() >= 2) FixNarrowPieces(pieces, surf, tolerance_);

  if (n_faces && faces && !pieces.empty()) {
    *faces = CopyForCaller<Tag>(pieces);
    *n_faces = static_cast<int>(pieces.size());
  }
  // A cut that the kernel refuses does not show in this code, because the cutting steps return
  // nothing to Split.
  return 0;
}

void PeriodicFaceSplitter::SplitInDirection(std::vector<Tag>& out, Tag face, bool in_u,
                                            int method) {
  Tag surf = kNullTag;
  UVBox box;
  if (Face::AskSurf(face, surf) || !surf || Surf::AskUVBox(surf, box)) return;
  const Interval range = RangeIn(box, in_u);
  const double seam = range.low, mid = (range.low + range.high) * 0.5;

  std::vector<Tag> first;
  bool split = false;
  // The answer is whether the seam cut made edges, not whether it made faces: a face that wraps
  // right round gains a seam edge and stays one face, and must still count as split for the middle
  // cut that depends on it.
  if (IsSplitMethod(method)) split = SplitAtParam(face, seam, in_u, first);
  if (method == QMR_periodic_split_seam_and_middle ||
      (method == QMR_periodic_split_middle_if_seam && split)) {
    // Each piece of the seam cut is cut again halfway; for a surface range of [0, 360] the two
    // cuts lie at 0 and 180.
    for (Tag piece : first) SplitAtParam(piece, mid, in_u, out);
  } else {
    out.insert(out.end(), first.begin(), first.end());
  }
}

bool PeriodicFaceSplitter::SplitAtParam(Tag face, double param, bool in_u, std::vector<Tag>& out) {
  // Taken before the cut, because afterwards the face's edges would include those that the cut
  // made.
  std::set<Tag> edges_before;
  Face::AskEdgeSet(face, edges_before);
  bool made_edges = false;
  {
    ScopedMark mark;
    // The mark is kept from the start, so leaving the block undoes nothing; only the error branch
    // below asks for a rollback.
    mark.Keep();
    QK_FACE_split_at_param_o_t options = QK_FACE_split_at_param_o_default();
    KernelArray<Tag> new_edges, new_faces;
    const int code = QK_FACE_split_at_param(face, param, in_u ? QK_direction_u : QK_direction_v,
                                            &options, new_edges.count_out(), new_edges.out(),
                                            new_faces.count_out(), new_faces.out());
    if (code == 0) {
      out.insert(out.end(), new_faces.begin(), new_faces.end());
      // A face that wrapped round its surface is only cut along its seam: its new seam fins get
      // curves on the seam line itself.
      if (!new_edges.empty() && new_faces.empty())
        RepairSeamFins(face, param, in_u, new_edges.size(), new_edges.data(), edges_before);
      made_edges = !new_edges.empty();
    } else {
      // The severity belongs to the last error on record, so it is used only when that error has
      // the code this call returned. After a mild error there is no rollback.
      int last_code = 0, severity = 0;
      if (AskLastError(last_code, severity) == 0 && last_code == code && severity > QK_ERROR_mild)
        mark.RollBack();
    }
  }
  // The face is added after a failed cut too, and is then the only piece, so the caller's list
  // does not lose it.
  out.push_back(face);
  return made_edges;
}

// Works out which way each fin's curve runs along the seam, then gives the fin one of at most two
// straight SP-curves, one for each direction. A fin that cannot be asked about is passed over, and
// the others are still treated.
void PeriodicFaceSplitter::RepairSeamFins(Tag face, double param, bool in_u, int n_edges,
                                          const Tag* edges, const std::set<Tag>& edges_before) {
  // Made at most once each, and shared by the fins that run that way.
  Tag forward = kNullTag, backward = kNullTag;
  bool forward_used = false, backward_used = false;
  for (int i = 0; i < n_edges; ++i) {
    const Tag edge = edges[i];
    double precision = 0;
    std::vector<Tag> fins;
    if (!edges_before.contains(edge) || Edge::AskPrecision(edge, precision) ||
        precision <= QK_EXACT_PRECISION || Edge::AskFinsOnFace(edge, face, fins) ||
        fins.size() != 1)
      continue;
    const Tag fin = fins[0];
    bool on_line = false;
    if (!IsFinOnSeamLine(fin, in_u, param, on_line) || on_line) continue;

    Tag curve = kNullTag;
    bool sense = true;
    Interval interval;
    if (Fin::AskOrientedCurve(fin, curve, sense) || Fin::FindInterval(fin, interval)) continue;
    // The two samples lie close to the middle of the fin, clear of its ends: on an interval of [0,
    // 10], d is 4.75 and they are taken at 4.75 and 5.25.
    const double d = (interval.high - interval.low) * kDirectionSample;
    QK_UV_t near_start{}, near_end{};
    if (QK_FIN_find_surf_parameters(fin, interval.low + d, QK_LOGICAL_false, {}, &near_start) ||
        QK_FIN_find_surf_parameters(fin, interval.high - d, QK_LOGICAL_false, {}, &near_end))
      continue;
    // The parameter along the seam line.
    const bool increasing = in_u ? near_end.v > near_start.v : near_end.u > near_start.u;

    // What counts is the direction of the curve, not of the fin. A fin that runs down the seam on
    // a curve of opposite sense has a curve running up, so false == false picks the forward one.
    const bool along = increasing == sense;
    Tag& seam_curve = along ? forward : backward;
    // Leaves the loop rather than the method, so that the unused curves are still deleted below.
    if (!seam_curve && !MakeSeamSpcurve(face, param, in_u, along, seam_curve)) break;
    QK_EDGE_type_t type{};
    const bool reset = Edge::AskType(edge, type) == 0 && type.fins_type != QK_EDGE_type_laminar;
    // The call gets its own copy of the tag, so `seam_curve` still names the shared curve for
    // later fins and for the clean-up.
    Tag attached = seam_curve;
    if (ReplaceFinCurve(fin, attached, precision, {.optimise_edge = reset}))
      (along ? forward_used : backward_used) = true;
    // The edge's vertices are put right whether or not the fin took the seam line.
    Tag vertices[2] = {kNullTag, kNullTag};
    if (Edge::AskVertices(edge, vertices) == 0) {
      if (vertices[0]) RepairEntityGeometry(vertices[0], 2 * precision);
      // A closed edge may have the same vertex at both ends, which is then repaired once.
      if (vertices[1] && vertices[1] != vertices[0])
        RepairEntityGeometry(vertices[1], 2 * precision);
    }
  }
  // A curve that no fin took would be left over in the model, while one in use must stay.
  if (forward && !forward_used) DeleteEntity(forward);
  if (backward && !backward_used) DeleteEntity(backward);
}

// The line spans the whole surface box rather than the face, so that one curve can serve several
// fins. For a seam at u = 0 and v in [0, 5], the forward curve runs from (0, 0) to (0, 5) and the
// backward one the other way.
bool PeriodicFaceSplitter::MakeSeamSpcurve(Tag face, double param, bool in_u, bool forward,
                                           Tag& curve) {
  curve = kNullTag;
  Tag surf = kNullTag;
  UVBox box;
  if (Face::AskSurf(face, surf) || !surf || Surf::AskUVBox(surf, box)) return false;
  Vector2 first = in_u ? Vector2(param, box.high.v) : Vector2(box.high.u, param);
  Vector2 second = in_u ? Vector2(param, box.low.v) : Vector2(box.low.u, param);
  if (forward) std::swap(first, second);
  return CreateStraightSPCurve(first, second, surf, curve, false) && curve;
}

// The return value tells only whether the inquiries worked; the answer is in `on_line`. A fin
// without an SP-curve is a valid case and counts as not on the line.
bool PeriodicFaceSplitter::IsFinOnSeamLine(Tag fin, bool in_u, double param, bool& on_line) {
  on_line = false;
  Tag curve = kNullTag;
  if (Fin::AskCurve(fin, curve)) return false;
  if (!curve || !IsSPCurve(curve)) return true;
  QK_SPCURVE_sf_t spcurve{};
  if (AskSPCurveForm(curve, spcurve)) return false;
  QKBCurveFormHolder form;
  if (AskBCurveForm(spcurve.curve, form)) return false;
  // A non-rational curve of degree 1 is a polyline through its vertices, so checking the vertices
  // settles the whole curve. Other curves are reported as off the line without a closer look.
  if (form.degree != 1 || form.is_rational) return true;

  Tag surf = kNullTag;
  bool u_periodic = false, v_periodic = false;
  double u_period = 0, v_period = 0;
  if (Fin::AskSurf(fin, surf) || Surf::AskPeriods(surf, u_periodic, v_periodic, u_period, v_period))
    return false;
  const double period = in_u ? u_period : v_period;
  const int axis = in_u ? 0 : 1;
  for (int i = 0; i < form.n_vertices; ++i) {
    // The vertex is moved by whole periods towards the seam before comparing. With the seam at 0
    // and a period of 360, a vertex at 360 comes to 0 and matches, while one at 180 ends at -180
    // and does not.
    double x = form.vertices[i * form.vertex_dim + axis];
    if (period != 0) {
      while (x < param - kParamResolution) x += period;
      while (x > param + kParamResolution) x -= period;
    }
    if (std::abs(x - param) > kParamResolution) return true;
  }
  on_line = true;
  return true;
}

}  // namespace qmr
