// A loop of two lobes that touch at one contact: the body keeps one lobe and a copy of it the
// other, and the two become the pieces. A piece that covers the wrong side of its loop is remade.
#include <algorithm>
#include <list>

#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/range_result.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/model/nearest.h"
#include "core/qd/qd_body.h"
#include "qk/entity.h"
#include "qk/part.h"
#include "qk/precision.h"
#include "qk/surf.h"

namespace qmr {

namespace {

// A contact this close to a fin's end, beyond the end's precision, is at that end.
constexpr double kAtEnd = 5e-9;
// Used for the remake of a piece that fails its check; the remake that settles an overlap takes
// tolerance_ instead.
constexpr double kRemakeTolerance = 1e-6;
// Samples step off the boundary from ten times its precision, growing or shrinking as they land.
constexpr double kFirstStepPrecisions = 10.0;
// Bounds the inside search and the outside search of a sample separately, so a sample that lands
// nowhere useful is given up after 20 tries on each side.
constexpr int kMostSteps = 20;
constexpr double kGrowStep = 1.5;
constexpr double kShrinkStep = 0.5;
// Measured against the number of edges, not against the number of samples asked for.
constexpr double kEnoughSamples = 0.75;

// True for a surface that closes on itself both ways: periodic in both parameters, or periodic in
// one with both bounds of the other degenerate, as on a torus or a sphere. A cylinder is periodic
// in one parameter without degenerate bounds in the other, so it does not count.
bool IsClosed(const QK_SURF_params_t& params) {
  const auto periodic = [](const QK_PARAM_sf_t& p) { return p.periodic == QK_periodic_yes; };
  const auto pinched = [](const QK_PARAM_sf_t& p) {
    return p.low_bound == QK_bound_degenerate && p.high_bound == QK_bound_degenerate;
  };
  return (periodic(params.u) && periodic(params.v)) || (periodic(params.u) && pinched(params.v)) ||
         (periodic(params.v) && pinched(params.u));
}

// Where a point lies against a face. On the boundary is neither inside nor outside.
enum class Side { kInside, kOutside, kBoundary, kUnknown };

// The holder tells the three answers apart: the face itself means inside, null means outside, and
// any other entity, such as an edge or a vertex, means the point sits on the boundary. A failed
// query gives kUnknown, which matches neither side in the tests that compare against it.
Side SideOf(Tag face, const Vector3& point) {
  Tag holder = kNullTag;
  if (ToQKApi::Face::ContainsPosition(face, point, holder, true) != 0) return Side::kUnknown;
  if (holder == face) return Side::kInside;
  return holder == kNullTag ? Side::kOutside : Side::kBoundary;
}

}  // namespace

// Puts a vertex at the contact on both fins, copies the body, collapses one lobe in each of the
// two, and then checks, remakes and orients the results. On success pieces_ holds exactly two
// pieces. False means no split was made, though vertices imprinted at the contact may remain in
// the body.
bool SheetFaceCleaner::SplitTouchingLoopByCopy(Tag fin_1, Tag fin_2, const Vector3& contact,
                                               bool crossing) {
  // Cleared before the first early return, so flags from an earlier split cannot outlive a failed
  // one.
  piece_cut_out_.clear();
  Tag vertices[2] = {kNullTag, kNullTag}, edges[2] = {kNullTag, kNullTag};
  if (ContactVertexOnFin(fin_1, contact, crossing, vertices[0], edges[0]) != 1 ||
      ContactVertexOnFin(fin_2, contact, crossing, vertices[1], edges[1]) != 1)
    return false;

  // A precision that cannot be asked stays zero, and the larger of the two then sets the limit for
  // both vertices.
  double precisions[2] = {0, 0};
  ToQKApi::Edge::AskPrecision(edges[0], precisions[0]);
  ToQKApi::Edge::AskPrecision(edges[1], precisions[1]);
  QK_VERTEX_optimise_o_t optimise = QK_VERTEX_optimise_o_default();
  optimise.max_precision = std::max(precisions[0], precisions[1]);
  optimise.ceiling = QK_VERTEX_optimise_within_present;
  SetVersionedVertexOptimiseOptions(optimise);
  // The outcome of the optimising is not looked at: a vertex that keeps its old precision does not
  // stop the split.
  for (const Tag vertex : vertices) {
    int status = 0;
    double reached = 0;
    QK_VERTEX_optimise(vertex, &optimise, &status, &reached);
  }
  // Tags of the copy differ from those of the body, so the two edges are found again in the copy
  // by identifier. The identifiers must be read after the imprints, which may have made these
  // edges.
  int identifiers[2] = {0, 0};
  for (int i = 0; i < 2; ++i) QK_ENTITY_ask_identifier(edges[i], &identifiers[i]);

  // Taken after the imprints, so a rollback covers the copy and the collapsed chains but not the
  // contact vertices.
  ScopedMark mark;
  Tag copy = kNullTag;
  Tag copied_edges[2] = {kNullTag, kNullTag};
  if (ToQKApi::CopyEntity(body_, copy) != 0 || copy == kNullTag) return false;
  for (int i = 0; i < 2; ++i)
    QK_PART_find_entity_by_ident(copy, QK_CLASS_edge, identifiers[i], &copied_edges[i]);
  // Fins are asked afresh for each collapse, from the edges that leave the contact in the body or
  // in the copy.
  const auto first_fin = [](Tag edge) {
    std::vector<Tag> fins;
    return ToQKApi::Edge::AskFins(edge, fins) == 0 && !fins.empty() ? fins.front() : kNullTag;
  };
  // The two calls run in opposite directions so that each body loses the lobe the other keeps.
  // With fins a, b, c, d and the contact at the starts of a and c, the body collapses a and b and
  // keeps c and d, while the copy collapses c and d and keeps a and b.
  if (CollapseFinChain(first_fin(edges[0]), first_fin(edges[1])) != 0 ||
      CollapseFinChain(first_fin(copied_edges[1]), first_fin(copied_edges[0])) != 0) {
    mark.RollBack();
    return false;
  }

  Tag piece_1 = body_, piece_2 = copy;
  bool remade_1 = false, remade_2 = false;
  // The copy is checked only when the body was not remade, so at most one of the two flags is set
  // on the way into ResolvePieceOverlap.
  if (RemakeIfFaulty(body_, piece_1, kRemakeTolerance) == 1) {
    remade_1 = true;
    if (piece_1 != body_) ToQKApi::DeleteEntity(body_);
  } else {
    // RemakeIfFaulty nulls its output when it remakes nothing, so the piece has to be pointed back
    // at the body.
    piece_1 = body_;
    if (RemakeIfFaulty(copy, piece_2, kRemakeTolerance) == 1) {
      remade_2 = true;
      if (piece_2 != copy) ToQKApi::DeleteEntity(copy);
    } else {
      piece_2 = copy;
    }
  }
  // Pieces and flags go in by reference: the call may replace a piece by a new sheet and may clear
  // a flag, so they must be read again afterwards.
  if (!ResolvePieceOverlap(piece_1, piece_2, remade_1, remade_2)) {
    mark.RollBack();
    return false;
  }

  const Tag made[2] = {piece_1, piece_2};
  // An earlier piece is deleted unless it is the new piece in the same place. It is asked whether
  // it is still alive first, because it may be the body or the copy that a remake has already
  // deleted.
  for (int i = 0; i < 2; ++i) {
    bool alive = false;
    if (pieces_[i] != kNullTag && pieces_[i] != made[i] &&
        ToQKApi::IsEntityBool(pieces_[i], alive) == 0 && alive)
      ToQKApi::DeleteEntity(pieces_[i]);
    pieces_[i] = made[i];
  }
  piece_count_ = 2;
  // Stays empty when neither piece is flagged; otherwise it has one entry for each piece, in the
  // order of pieces_.
  if (remade_1 || remade_2) piece_cut_out_ = {remade_1, remade_2};
  mark.Keep();
  return true;
}

// Returns 1 with the vertex at the contact and the edge that leaves it in the fin's direction, or
// 0 on failure. An existing end is preferred to a new vertex, so that the imprint does not leave a
// tiny edge beside it.
int SheetFaceCleaner::ContactVertexOnFin(Tag fin, const Vector3& contact, bool crossing,
                                         Tag& vertex, Tag& edge) {
  Tag fin_edge = kNullTag, ends[2] = {kNullTag, kNullTag}, next = kNullTag;
  bool positive = true;
  if (ToQKApi::Fin::AskEdge(fin, fin_edge) != 0 ||
      ToQKApi::Edge::AskVertices(fin_edge, ends) != 0 ||
      ToQKApi::Fin::IsPositive(fin, positive) != 0)
    return 0;
  // From here on ends[0] is where the fin starts and ends[1] where it ends, whichever way the edge
  // itself runs.
  if (!positive) std::swap(ends[0], ends[1]);
  // The edge that leaves the vertex: the fin's own at its start, the next fin's at its end.
  const auto take = [&](Tag at, bool at_start) {
    if (!at_start && (ToQKApi::Fin::AskNextInLoop(fin, next) != 0 ||
                      ToQKApi::Fin::AskEdge(next, edge) != 0))
      return 0;
    vertex = at;
    if (at_start) edge = fin_edge;
    return 1;
  };
  // A ring edge has no ends to be near.
  for (int end = 0; end < 2; ++end) {
    if (ends[end] == kNullTag) continue;
    Vector3 position;
    double precision = 0;
    if (ToQKApi::Vertex::AskPositionAndPrecision(ends[end], position, precision) != 0) return 0;
    // The start is tried first, so on an edge short enough for both ends to be near the contact
    // the start wins.
    if (VectorDistance(position, contact) <= precision + kAtEnd) return take(ends[end], end == 0);
  }
  Vector3 at = contact;
  // A crossing contact is imprinted where it was given. Otherwise it is first moved to the nearest
  // point of the edge, and if that nearest point is a vertex, the vertex is taken and nothing is
  // split.
  if (!crossing) {
    QKRangeResult range;
    if (ToQKApi::Topol::RangeVector(fin_edge, contact, &range) != 0) return 0;
    QK_CLASS_t held_by = QK_CLASS_null;
    if (range.sub_entity != kNullTag && ToQKApi::AskClass(range.sub_entity, held_by) == 0 &&
        held_by == QK_CLASS_vertex) {
      return take(range.sub_entity, range.sub_entity == ends[0]);
    }
    at = range.position;
  }
  Tag point = kNullTag, new_edge = kNullTag;
  if (ToQKApi::CreatePoint(at, point) != 0) return 0;
  // The point was made just for this imprint, so a failed imprint has to delete it again.
  if (ToQKApi::Edge::ImprintPointSplit(fin_edge, point, vertex, new_edge) != 0) {
    ToQKApi::DeleteEntity(point);
    return 0;
  }
  // The new edge is taken as the part beyond the split in the edge's own direction. A positive fin
  // therefore leaves the vertex along the new edge, and a reversed fin along the old one.
  edge = positive ? new_edge : fin_edge;
  return 1;
}

// Merges away the edges of the loop from one fin up to, but not including, another. Returns 0 when
// done, -1 when the face has more than one loop, or the kernel's code. A failure halfway leaves
// the earlier merges in place, so the caller has to roll back. Equal fins collapse nothing.
int SheetFaceCleaner::CollapseFinChain(Tag from, Tag to) {
  Tag face = kNullTag;
  int loops = 0;
  if (int code = ToQKApi::Fin::AskFace(from, face)) return code;
  if (int code = ToQKApi::Face::CountLoops(face, loops)) return code;
  if (loops > 1) return -1;
  Tag last_start = kNullTag;
  for (Tag fin = from; fin != to;) {
    Tag edge = kNullTag, ends[2] = {kNullTag, kNullTag};
    bool positive = true;
    if (int code = ToQKApi::Fin::AskEdge(fin, edge)) return code;
    if (int code = ToQKApi::Edge::AskVertices(edge, ends)) return code;
    if (int code = ToQKApi::Fin::IsPositive(fin, positive)) return code;
    const Tag end = positive ? ends[1] : ends[0], start = positive ? ends[0] : ends[1];
    // Remembers the start of the last edge merged, whose precision is tightened at the end. An
    // edge that closes on one vertex gives null, and then nothing is tightened.
    last_start = start == end ? kNullTag : start;
    // Steps to the next fin before the merge, because the merge takes away the edge that the
    // current fin belongs to.
    if (int code = ToQKApi::Fin::AskNextInLoop(fin, fin)) return code;
    if (int code = ToQKApi::Edge::MergeVertices(edge, end, false, false, 0.0)) return code;
  }
  if (last_start != kNullTag)
    ToQKApi::Vertex::OptimisePrecisionTo(last_start, tolerance_, false, false);
  return 0;
}

// Returns 0 when the check finds nothing, 1 when a new sheet was made, and -1 when there are
// faults but no sheet. The output is null unless the result is 1.
int SheetFaceCleaner::RemakeIfFaulty(Tag body, Tag& remade, double tolerance) {
  remade = kNullTag;
  std::list<CheckRecord> faults;
  QD_Body(body, version_).CheckAltToList(faults);
  if (faults.empty()) return 0;
  // The first fault's first entity need not be a face; RemakeFaceAsSheet turns down anything else,
  // which gives -1 here.
  return RemakeFaceAsSheet(faults.front().entity_1, remade, tolerance, true, true) ? 1 : -1;
}

// Samples points on both sides of each boundary and tests them against the other piece's face to
// see whether the two pieces keep common ground. Where exactly one piece covers the wrong side,
// that piece is remade or loses its flag. False tells the caller to roll back.
bool SheetFaceCleaner::ResolvePieceOverlap(Tag& piece_1, Tag& piece_2, bool& remade_1,
                                           bool& remade_2) {
  Tag surf = kNullTag;
  QK_SURF_params_t params{};
  const Tag only_face = SingleFaceOf(piece_1);
  if (only_face == kNullTag || ToQKApi::Face::AskSurf(only_face, surf) != 0 ||
      QK_SURF_ask_params(surf, &params) != QK_ERROR_none)
    return false;
  const bool closed = IsClosed(params);
  // On an open surface two pieces that passed their checks are accepted without sampling.
  if (!closed && !remade_1 && !remade_2) return true;

  std::vector<Tag> faces_1, faces_2;
  if (ToQKApi::Body::AskFaces(piece_1, faces_1) != 0 || faces_1.empty() ||
      ToQKApi::Body::AskFaces(piece_2, faces_2) != 0 || faces_2.empty())
    return false;
  Tag face_1 = faces_1.front(), face_2 = faces_2.front();
  // Read before the flags can be cleared below, since the senses still have to be compared after
  // that.
  const bool orient = remade_1 || remade_2;

  // The points are taken once and not again after a remake, so the tests below describe the pieces
  // as they came in.
  std::vector<Vector3> inside_1, outside_1, inside_2, outside_2;
  if (!SampleAcrossBoundary(piece_1, inside_1, outside_1) ||
      !SampleAcrossBoundary(piece_2, inside_2, outside_2))
    return false;
  // The lead points lie in the region the piece keeps and the rest points beyond it. For a remade
  // piece the two lists change places.
  const std::vector<Vector3>& lead_1 = remade_1 ? outside_1 : inside_1;
  const std::vector<Vector3>& rest_1 = remade_1 ? inside_1 : outside_1;
  const std::vector<Vector3>& lead_2 = remade_2 ? outside_2 : inside_2;
  const std::vector<Vector3>& rest_2 = remade_2 ? inside_2 : outside_2;
  // Whether some point lies on the side of the face that the piece keeps, or on the other side: a
  // remade piece keeps what lies outside its face. A point on the boundary lies on neither.
  const auto any_kept = [](const std::vector<Vector3>& points, Tag face, bool remade, bool kept) {
    // With kept true, a plain piece wants points inside its face and a remade one wants points
    // outside. With kept false, both turn round.
    const Side wanted = kept != remade ? Side::kInside : Side::kOutside;
    return std::ranges::any_of(points, [&](const Vector3& p) { return SideOf(face, p) == wanted; });
  };

  bool result = true;
  // The pieces overlap if a lead point of either falls in the region that the other keeps.
  const bool overlap =
      any_kept(lead_1, face_2, remade_2, true) || any_kept(lead_2, face_1, remade_1, true);
  bool run_orientation = orient;
  if (!overlap) {
    remade_1 = remade_2 = false;
  } else if (!any_kept(rest_1, face_2, remade_2, false) &&
             !any_kept(rest_2, face_1, remade_1, false)) {
    // Without a remade piece this is reached only on a closed surface, as the open ones returned
    // early, so the split is refused.
    if (!orient) return !closed;
  } else {
    const bool a = any_kept(lead_1, face_2, remade_2, false);
    const bool b = any_kept(lead_2, face_1, remade_1, false);
    // If both pieces stray or neither does, the samples do not tell which one is on the wrong
    // side.
    if (a == b) return false;
    // A piece already remade only loses its flag. The senses are made to agree after a remake,
    // as after any flag that was set when the samples were taken.
    const auto remake = [&](Tag& piece, Tag& face, bool& remade) {
      if (remade) {
        remade = false;
        return true;
      }
      Tag sheet = kNullTag;
      if (!RemakeSingleFaceSheet(piece, sheet, tolerance_) || sheet == kNullTag) return false;
      // The old piece goes only once its replacement exists, and the piece and its face are then
      // redirected together because the orientation step uses both.
      ToQKApi::DeleteEntity(piece);
      piece = sheet;
      face = SingleFaceOf(sheet);
      run_orientation = true;
      return true;
    };
    if (a && !remake(piece_1, face_1, remade_1)) return false;
    if (b) remake(piece_2, face_2, remade_2);
  }

  if (run_orientation) {
    QK_LOGICAL_t sense_1 = QK_LOGICAL_true, sense_2 = QK_LOGICAL_true;
    if (ToQKApi::Face::AskSense(face_1, sense_1) == 0 &&
        ToQKApi::Face::AskSense(face_2, sense_2) == 0 && sense_1 != sense_2) {
      // The senses differ here, so exactly one is false, and the piece with the false sense is the
      // one turned.
      const Tag turned = sense_1 == QK_LOGICAL_false ? piece_1 : piece_2;
      if (ToQKApi::Body::ReverseOrientation(turned) != 0) result = false;
    }
  }
  return result;
}

// Gathers points just inside and just outside the boundary of a body with a single face. An edge
// that yields no samples is passed over and counts against the total at the end.
bool SheetFaceCleaner::SampleAcrossBoundary(Tag body, std::vector<Vector3>& inside,
                                            std::vector<Vector3>& outside) {
  const Tag face = SingleFaceOf(body);
  std::vector<Tag> edges;
  if (face == kNullTag || ToQKApi::Face::AskEdges(face, edges) != 0) return false;
  const int n = Count(edges);
  // Few edges get more samples each: one edge gets four, two edges get two each, and three or more
  // get one each.
  const int samples = n >= 3 ? 1 : n == 2 ? 2 : 4;
  inside.clear();
  outside.clear();
  for (Tag edge : edges) {
    std::vector<Vector3> in, out;
    if (!SampleEdgeSides(face, edge, in, out, samples)) continue;
    inside.insert(inside.end(), in.begin(), in.end());
    outside.insert(outside.end(), out.begin(), out.end());
  }
  // Four edges need more than 3 inside points, so all four must land; two edges need more than
  // 1.5, so two of their four samples are enough. A face without edges fails, as 0 is not less
  // than 0.
  return kEnoughSamples * n < Count(inside);
}

// Searches from each sample for a point clearly inside the face and one clearly outside it. Either
// list may end up shorter than the samples; finding nothing on both sides is a failure.
bool SheetFaceCleaner::SampleEdgeSides(Tag face, Tag edge, std::vector<Vector3>& inside,
                                       std::vector<Vector3>& outside, int samples) {
  double precision = 0;
  Tag surf = kNullTag;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  std::vector<Vector3> positions, tangents;
  if (ToQKApi::Edge::AskPrecision(edge, precision) != 0 ||
      ToQKApi::Face::AskOrientedSurf(face, surf, sense) != 0 ||
      !SampleFinAlongEdge(face, edge, positions, tangents, samples))
    return false;
  inside.clear();
  outside.clear();
  // An edge precision of 1e-8 gives a first step of 1e-7.
  const double first_step = kFirstStepPrecisions * precision;

  // Steps off the boundary at Q across the tangent, to the left for the inside. A point of the
  // surface that cannot be had at Q ends the search; a step that cannot be put back on the surface
  // is only a step that missed.
  enum class Step { kNoSurfacePoint, kMissed, kLanded };
  const auto step_off = [&](const Vector3& q, const Vector3& tangent, double h, bool left,
                            Vector3& landed) {
    Vector2 uv;
    Vector3 on_surf, normal;
    double distance = 0;
    if (SurfParamNearestPoint(q, surf, uv, on_surf, distance) != 0 ||
        ToQKApi::Surf::EvalWithNormalAt(surf, uv.u, uv.v, on_surf, normal) != 0)
      return Step::kNoSurfacePoint;
    // The surface normal is turned to the face's normal, so that normal cross tangent points to
    // the left of the fin, where the face lies.
    if (!sense) normal = -normal;
    const Vector3 across = QKOrThrow::Vector::Normalise(VectorCross(normal, tangent));
    return NearestPointOnGeom(on_surf + (left ? h : -h) * across, surf, landed) == 0
               ? Step::kLanded
               : Step::kMissed;
  };
  for (size_t k = 0; k < positions.size(); ++k) {
    Vector3 from = positions[k];
    double h = first_step;
    for (int attempt = 0; attempt < kMostSteps; ++attempt) {
      Vector3 landed;
      Tag holder = kNullTag;
      const Step step = step_off(from, tangents[k], h, true, landed);
      if (step == Step::kNoSurfacePoint) break;
      const bool stepped = step == Step::kLanded;
      const bool asked =
          stepped && ToQKApi::Face::ContainsPosition(face, landed, holder, true) == 0;
      if (asked && holder == face) {
        inside.push_back(landed);
        break;
      }
      // Still on this edge, or nothing learned: move on from where the step landed and lengthen
      // it, so steps of 1, 1.5 and 2.25 add up.
      if (!asked || holder == edge) {
        if (stepped) from = landed;
        h *= kGrowStep;
      } else {
        // The step went past the face or hit another part of its boundary, so the search goes back
        // to the sample and halves the step, as a narrow face needs.
        from = positions[k];
        h *= kShrinkStep;
      }
    }
    from = positions[k];
    h = first_step;
    // Outside there is no face to overshoot, so the step just keeps growing until a point lands on
    // neither the face nor its boundary.
    for (int attempt = 0; attempt < kMostSteps; ++attempt) {
      Vector3 landed;
      Tag holder = face;
      const Step step = step_off(from, tangents[k], h, false, landed);
      if (step == Step::kNoSurfacePoint) break;
      const bool stepped = step == Step::kLanded;
      if (stepped && ToQKApi::Face::ContainsPosition(face, landed, holder, true) == 0 &&
          holder == kNullTag) {
        outside.push_back(landed);
        break;
      }
      if (stepped) from = landed;
      h *= kGrowStep;
    }
  }
  return !inside.empty() || !outside.empty();
}

// Evaluates evenly spaced points on the edge with tangents along the fin. It needs exactly one fin
// of the edge on this face: a seam has two, and left and right would mean nothing there. Results
// are appended, so the caller passes empty lists.
bool SheetFaceCleaner::SampleFinAlongEdge(Tag face, Tag edge, std::vector<Vector3>& positions,
                                          std::vector<Vector3>& tangents, int samples) {
  if (samples <= 0) return false;
  std::vector<Tag> fins;
  if (ToQKApi::Edge::AskFinsOnFace(edge, face, fins) != 0 || fins.size() != 1 ||
      fins.front() == kNullTag)
    return false;
  Tag curve = kNullTag;
  Interval interval;
  bool same_sense = true;
  if (ToQKApi::Fin::AskGeometryWithInterval(fins.front(), curve, interval, same_sense) != 0)
    return false;
  for (int k = 0; k < samples; ++k) {
    // The ends are left out, where neighbouring edges would confuse the sides. Four samples on 0
    // to 1 fall at 0.2, 0.4, 0.6 and 0.8.
    const double t = interval.low + (k + 1) * (interval.high - interval.low) / (samples + 1);
    Vector3 position, tangent;
    if (ToQKApi::Curve::EvalWithTangent(curve, t, position, tangent) != 0) continue;
    positions.push_back(position);
    // A curve that runs against the fin has its tangent turned, since the side search relies on
    // the fin's direction.
    tangents.push_back(same_sense ? tangent : -tangent);
  }
  return !positions.empty();
}

}  // namespace qmr
