// An edge whose geometry does not agree with its face: the curve rebuilt from the two surfaces,
// the fins' SP-curves moved onto the face's surface, or the face given a coincident surface that
// carries them.
#include <algorithm>

#include "core/algo/edge/edge_repair.h"
#include "core/algo/query/intervals.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/face_surface.h"
#include "core/algo/replace/fin_curve.h"
#include "core/algo/replace/fin_spcurve.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/surface/surface_queries.h"
#include "core/algo/vertex/collapse.h"
#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/rollback.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/box.h"

namespace qmr {

namespace {

// This is the floor under both allowances for a moved SP-curve. With a precision of 1e-7, half of
// it would allow only 5e-8, so 1e-7 is used instead.
constexpr double kLeastSPCurveMove = 1e-7;
// Slack on the comparison itself, added on top of whichever allowance was chosen, so that a
// deviation just at the allowance still passes.
constexpr double kMoveMargin = 1e-8;
constexpr int kDeviationSamples = 11;
// The vertices of an edge that the kernel would not repair get a reach of this many tolerances.
constexpr double kVertexReach = 3;
// A moved SP-curve may lie this share of the tolerance, or of the edge precision, from the old one;
constexpr double kSPCurveMoveShare = 0.5;
// in the older variant this share of the precision.
constexpr double kOldSPCurveMoveShare = 0.2;
// An edge whose fin curve goes, or becomes its nominal curve, is loosened by this factor.
constexpr double kLoosening = 1.1;
// Stands in when no box can be found round an edge, so a surface intersection is still bounded.
const Box3 kModelBox{{-500, -500, -500}, {500, 500, 500}};

// The latest behaviour counts as older than no release, so it takes the newer path.
bool IsOldVariant(int version) { return VersionBefore(version, Release(26, 0)); }

// The surface of the SP-curve, or null for any other curve.
Tag SPCurveSurf(Tag curve) {
  Tag surf = kNullTag;
  if (curve == kNullTag || ToQKApi::AskSPCurveSurf(curve, surf) != 0) return kNullTag;
  return surf;
}

// The points must not be empty, because the total is divided by their number; the caller checks
// this first.
double MeanDistanceTo(Tag curve, const std::vector<Vector3>& points) {
  double total = 0;
  for (const Vector3& point : points) {
    double distance = 0;
    RangePointToSurf(point, curve, distance);
    total += distance;
  }
  return total / points.size();
}

}  // namespace

// Takes the face from entity_1 of the fault and the edge from entity_2, then branches on whether
// the edge is tolerant. A precise edge is repaired through its own curve, a tolerant one through
// the SP-curves of its fins. If neither works, the spun and cone repair of the face has the last
// word.
bool RemoveFaceErrors::RemoveEdgeOfFaceErrs() {
  if (IsOldVariant(version_)) return RemoveEdgeOfFaceErrsOld();
  const Tag face = fault_.entity_1, edge = fault_.entity_2;
  if (std::ranges::find(tried_edges_, edge) != tried_edges_.end()) return false;
  // The edge is recorded before any work is done, so a second fault on the same edge gives false
  // at once instead of running the same repairs again.
  tried_edges_.push_back(edge);
  bool tolerant = false;
  if (ToQKApi::Edge::IsTolerant(edge, tolerant) != 0) return false;
  if (!tolerant && RemovePreciseEdgeErrs(face, edge)) return true;
  if (tolerant) {
    // The surface is settled first, because the rebuild below asks the face for its surface again
    // and moves the fins onto whatever it finds. The result is not read: this step only prepares
    // the ground.
    AlignFaceSurfWithFinCurves(face, edge);
    if (RebuildFinSPCurvesErrs(face, edge)) return true;
  }
  return RemoveConesSpunsErrs(face);
}

// Goes from the mildest repair to the strongest and stops at the first that works: plain repair,
// tracked repair, repair of the vertices with a second tracked repair, a new curve from the two
// faces, and at last a looser precision.
bool RemoveFaceErrors::RemovePreciseEdgeErrs(Tag, Tag edge) {
  if (RepairEdgeAndVertices(edge, true, tolerance_) == 0) return true;
  // The steps below may replace the edge's curve, so they are not tried when nominal geometry is
  // to be preserved.
  if (options_->preserve_nominal_geom) return false;
  const int repaired = ToQKApi::Edge::RepairTracked(edge, true, true, tolerance_);
  if (repaired == 0) return true;
  // Only these two failures point to the vertices. With a tolerance of 0.01 the vertices get a
  // reach of 0.03.
  if ((repaired == QK_ERROR_bad_tolerance || repaired == QK_ERROR_failed_at_vertices) &&
      RepairEdgeVertices(edge, kVertexReach * tolerance_, true, true)) {
    bool exists = false;
    if (ToQKApi::Edge::IsEdge(edge, exists) == 0) {
      // Repairing the vertices can make the edge vanish, and an edge that is gone has no fault
      // left. The tag must therefore be tested before it is used again.
      if (!exists) return true;
      if (ToQKApi::Edge::RepairTracked(edge, false, true, tolerance_) == 0) return true;
    }
  }
  if (RebuildEdgeCurveFromFaces(edge)) return true;

  bool typed = false;
  if (VersionAtLeast(version_, Release(34, 0)) && ToQKApi::Edge::HasTypeToken(edge, typed) == 0 &&
      typed) {
    {
      // The mark covers only the setting of the precision. It is kept before the reset below, so
      // the outcome of that reset does not undo the new precision.
      ScopedMark mark;
      if (ToQKApi::Edge::SetPrecision(edge, tolerance_, false) != 0) return false;
      mark.Keep();
    }
    int status = QK_reset_done;
    ToQKApi::Edge::ResetPrecisionWithMethod(edge, status, QK_reset_method_ordinary, true);
    return true;
  }
  return false;
}

// Intersects the surfaces of the edge's first two faces near the edge and attaches the branch that
// fits. An edge whose precision is already above the exact one only has it reset, and the outcome
// of that reset is the answer.
bool RemoveFaceErrors::RebuildEdgeCurveFromFaces(Tag edge) {
  Tag curve = kNullTag;
  if (ToQKApi::Edge::AskCurve(edge, curve) != 0) return false;
  double precision = QK_EXACT_PRECISION;
  if (ToQKApi::Edge::AskPrecision(edge, precision) != 0) return false;
  if (precision > QK_EXACT_PRECISION) return ToQKApi::Edge::ResetPrecision(edge) == 0;

  std::vector<Tag> faces;
  Tag surfs[2] = {kNullTag, kNullTag};
  if (ToQKApi::Edge::AskFaces(edge, faces) != 0 || faces.size() < 2) return false;
  if (ToQKApi::Face::AskSurf(faces[0], surfs[0]) != 0 ||
      ToQKApi::Face::AskSurf(faces[1], surfs[1]) != 0)
    return false;
  // The precision is not above the exact one here, so the reach is the tolerance unless that is
  // smaller still.
  const double reach = std::max(tolerance_, precision);
  Box3 box;
  if (ToQKApi::Topol::FindGrownBox(edge, reach, box) != 0) box = kModelBox;
  std::vector<Tag> curves;
  if (ToQKApi::Surf::IntersectInBox(surfs[0], surfs[1], box, curves) != 0 || curves.empty())
    return false;
  // The intersection curves belong to this method until one is attached, so those not chosen must
  // be deleted. A null tag for the kept one deletes them all.
  const auto delete_all_but = [&](Tag kept) {
    for (Tag made : curves)
      if (made != kept) ToQKApi::Geom::DeleteSingle(made);
  };
  Tag chosen = kNullTag;
  // A single curve is taken without measuring it. Of two, the one nearer on average to the edge's
  // vertices wins, if it lies within reach: with a reach of 0.01, means of 0.004 and 0.002 choose
  // the second, and equal means choose the first. Three or more curves leave nothing chosen.
  if (curves.size() == 1) {
    chosen = curves.front();
  } else if (curves.size() == 2) {
    std::vector<Tag> vertices;
    std::vector<Vector3> points;
    if (ToQKApi::Edge::AskVertexList(edge, vertices) == 0 && !vertices.empty() &&
        ToQKApi::Vertex::AskPositions(vertices, points) == 0 && !points.empty()) {
      const double first = MeanDistanceTo(curves[0], points);
      const double second = MeanDistanceTo(curves[1], points);
      if (second < first && second < reach) {
        chosen = curves[1];
      } else if (first < reach) {
        chosen = curves[0];
      }
    }
  }
  delete_all_but(chosen);
  if (chosen == kNullTag) return false;
  const int attached = curve != kNullTag ? AttachEdgeCurveUnchecked(edge, chosen, reach, true)
                                         : ToQKApi::Edge::AttachCurveWithSense(edge, chosen, true);
  // A curve that could not be attached has no owner, so it is deleted here.
  if (attached != 0) ToQKApi::Geom::DeleteSingle(chosen);
  return attached == 0;
}

// Fins without an SP-curve count in neither number. Of four fins, three with SP-curves and two of
// those on the surface, the answer is 2 and with_spcurve is 3. Surfaces are compared by tag, so a
// coincident but separate surface does not match.
int RemoveFaceErrors::CountFinsOnSurf(const std::vector<Tag>& fins, Tag surf, int& with_spcurve) {
  with_spcurve = 0;
  int on_surf = 0;
  for (Tag fin : fins) {
    Tag curve = kNullTag;
    if (ToQKApi::Fin::AskCurve(fin, curve) != 0) continue;
    const Tag fin_surf = SPCurveSurf(curve);
    if (fin_surf == kNullTag) continue;
    ++with_spcurve;
    if (fin_surf == surf) ++on_surf;
  }
  return on_surf;
}

int RemoveFaceErrors::CountFaceFinsOnSurf(Tag face, Tag surf, int& with_spcurve) {
  std::vector<Tag> fins;
  ToQKApi::Face::AskFins(face, fins);
  return CountFinsOnSurf(fins, surf, with_spcurve);
}

// Looks among the surfaces under this edge's fins for a coincident one that carries more of the
// face's SP-curves than its present surface does, and gives it to the face. The work lies in that
// change: the answer is false on every path.
bool RemoveFaceErrors::AlignFaceSurfWithFinCurves(Tag face, Tag edge) {
  std::vector<Tag> fins;
  Tag surf = kNullTag;
  bool sense = true;
  if (ToQKApi::Edge::AskFinsOnFace(edge, face, fins) != 0 ||
      ToQKApi::Face::AskOrientedSurfSense(face, surf, sense) != 0 || surf == kNullTag)
    return false;
  int with_spcurve = 0;
  // This also holds when none of the fins has an SP-curve, as 0 equals 0.
  if (CountFinsOnSurf(fins, surf, with_spcurve) == with_spcurve) return false;
  int total = 0;
  int best = CountFaceFinsOnSurf(face, surf, total);
  // If at most one SP-curve of the face lies elsewhere, the surface stays and that fin is left to
  // the rebuild. With 8 SP-curves, 7 on the surface stop here and 6 go on.
  if (best >= total - 1) return false;

  Tag kept = kNullTag;
  for (Tag fin : fins) {
    Tag curve = kNullTag;
    ToQKApi::Fin::AskCurve(fin, curve);
    const Tag other = SPCurveSurf(curve);
    bool coincident = false;
    if (other == kNullTag || other == surf ||
        ToQKApi::Geom::IsCoincident(other, surf, coincident) != 0 || !coincident)
      continue;
    int ignored = 0;
    // The best count starts at that of the present surface, so another must carry strictly more
    // fins to be taken; on a tie the earlier one stays.
    if (const int count = CountFaceFinsOnSurf(face, other, ignored); count > best) {
      kept = other;
      best = count;
    }
  }
  if (kept == kNullTag) return false;
  constexpr double kFewShare = 0.25, kMostShare = 0.75;
  constexpr int kFewestForMost = 3;
  // Of 8 SP-curves, 1 or 7 on the kept surface lead to a replacement, while 2 to 6 leave the face
  // as it is.
  if (total * kFewShare > best || (total > kFewestForMost && best > total * kMostShare)) {
    int result = 0;
    ReplaceFaceSurface(face, kept, options_->tolerance, result, sense,
                       {.override_tolerance = options_->use_repair_tolerance
                                                  ? std::optional(options_->repair_tolerance)
                                                  : std::nullopt});
  }
  return false;
}

// Lays a copy of the SP-curve's parameter curve on the other surface and keeps the result only if
// it stays close to the old curve. On success the caller owns new_curve; on failure it is null.
bool RemoveFaceErrors::MoveSPCurveToSurf(Tag spcurve, bool same_sense, Tag surf, double tolerance,
                                         Tag& new_curve) {
  new_curve = kNullTag;
  QK_SPCURVE_sf_t form;
  // The parameter curve is reused without conversion, which only makes sense between surfaces of
  // the same class.
  if (ToQKApi::AskSPCurveForm(spcurve, form) != 0 || ClassOf(form.surf) != ClassOf(surf))
    return false;
  GeomTagGuard copy;
  if (ToQKApi::CopyEntity(form.curve, copy.out()) != 0) return false;
  GeomTagGuard uv_curve;
  // The reversal is built into the new curve, so it runs along the fin and the caller can treat
  // its sense as true.
  if (same_sense) {
    uv_curve = std::move(copy);
  } else if (ToQKApi::Curve::MakeReversed(copy.tag(), uv_curve.out()) != 0) {
    return false;
  }
  std::optional<ScopedMark> mark;
  if (VersionAtLeast(version_, Release(31, 0, 4))) {
    mark.emplace();
    if (!mark->made()) return false;
  }
  Tag made = kNullTag;
  if (ToQKApi::CreateSpcurveOnSurf(uv_curve.tag(), surf, made, true) != 0) return false;
  Interval range;
  const bool measured = ToQKApi::Curve::AskInterval(spcurve, range) == 0;
  // The old curve is sampled at 11 points against the new one. With a tolerance of 1e-6, a
  // deviation of about 1.01e-6 or more is refused, and so is a curve whose interval cannot be
  // found.
  if (!measured || SampledDeviationFromGeom(spcurve, range, made, kDeviationSamples) - tolerance >=
                       kMoveMargin) {
    ToQKApi::Geom::DeleteSingle(made);
    return false;
  }
  // The new SP-curve now rests on the parameter curve, so the guard must let go of it before this
  // method returns.
  uv_curve.Release();
  if (mark) mark->Keep();
  new_curve = made;
  return true;
}

// Each fin gets up to three attempts: moving its parameter curve onto the face's surface, making a
// new SP-curve from its old curve, and rebuilding it from another fin of the edge. The later ones
// run only when the earlier ones fail.
bool RemoveFaceErrors::RebuildFinSPCurvesErrs(Tag face, Tag edge) {
  const double least = std::max(tolerance_ * kSPCurveMoveShare, kLeastSPCurveMove);
  std::vector<Tag> fins;
  if (ToQKApi::Edge::AskFinsOnFace(edge, face, fins) != 0) return false;
  // With no fin on this face there is no SP-curve to move, so the edge is repaired as a whole.
  if (fins.empty()) return RepairEdgeAndVertices(edge, true, tolerance_) == 0;
  Tag surf = kNullTag;
  if (ToQKApi::Face::AskSurf(face, surf) != 0 || surf == kNullTag) return false;

  // Only fins whose SP-curves lie on another surface can be mended, and each of them must be: a
  // fin left on the other surface, or with no fin to be rebuilt from, keeps the fault, so one
  // mended fin does not make the edge mended.
  bool answer = true;
  for (Tag fin : fins) {
    Tag curve = kNullTag;
    bool same_sense = true;
    double precision = 0;
    if (ToQKApi::Fin::AskOrientedCurve(fin, curve, same_sense) != 0 || curve == kNullTag) {
      answer = false;
      continue;
    }
    const Tag fin_surf = SPCurveSurf(curve);
    if (fin_surf == kNullTag || fin_surf == surf ||
        ToQKApi::Edge::AskPrecision(edge, precision) != 0) {
      answer = false;
      continue;
    }
    // The largest of half the edge's precision, half the tolerance and 1e-7 counts: a precision of
    // 1e-5 with a tolerance of 1e-6 allows 5e-6.
    const double move_tolerance = std::max(precision * kSPCurveMoveShare, least);

    Tag moved = kNullTag, current = kNullTag;
    bool current_sense = same_sense;
    if (ToQKApi::Fin::AskOrientedCurve(fin, current, current_sense) == 0 &&
        MoveSPCurveToSurf(curve, current_sense, surf, move_tolerance, moved)) {
      Interval range;
      if (FinVertexIntervalOnCurve(fin, moved, true, range) == 0 &&
          AttachFinCurveUnchecked(fin, moved, range) == 0)
        continue;
      // Reached when the moved curve was made but not attached; it is deleted before the next
      // attempt.
      ToQKApi::Geom::DeleteSingle(moved);
    }
    Interval range;
    if (ToQKApi::Curve::AskInterval(curve, range) == 0 &&
        MakeAndAttachFinSPCurve(fin, curve, range, same_sense, tolerance_, false))
      continue;

    std::vector<Tag> others;
    Tag source = kNullTag;
    // A fin on another face is the preferred source. Failing that, the next fin round the edge
    // serves, as on a seam with both fins on this face. When the next fin is the fin itself, there
    // is no source.
    if (ToQKApi::Edge::AskFinsNotOnFace(edge, face, others) == 0 && !others.empty()) {
      source = others.front();
    } else if (Tag next = kNullTag; ToQKApi::Fin::AskNextOfEdge(fin, next) == 0 && next != fin) {
      source = next;
    }
    if (source == kNullTag || !RebuildFinSPCurveFromFin(fin, source, tolerance_, false))
      answer = false;
  }
  return answer;
}

// Tells the two kinds of edge apart by whether the edge has a curve, not by asking if it is
// tolerant. For an edge without one the answer is true whatever the repairs achieved.
bool RemoveFaceErrors::RemoveEdgeOfFaceErrsOld() {
  const Tag face = fault_.entity_1, edge = fault_.entity_2;
  if (std::ranges::find(tried_edges_, edge) != tried_edges_.end()) return false;
  tried_edges_.push_back(edge);

  Tag curve = kNullTag;
  if (ToQKApi::Edge::AskCurve(edge, curve) == 0 && curve != kNullTag) {
    if (RepairEdgeAndVertices(edge, true, tolerance_) == 0) return true;
    // Here the fault counts as dealt with, while RemovePreciseEdgeErrs answers false at the same
    // point and so lets its caller try further.
    if (options_->preserve_nominal_geom) return true;
    const int repaired = ToQKApi::Edge::RepairTracked(edge, true, true, tolerance_);
    if (repaired == 0) return true;
    if ((repaired == QK_ERROR_bad_tolerance || repaired == QK_ERROR_failed_at_vertices) &&
        RepairEdgeVertices(edge, kVertexReach * tolerance_, true, true)) {
      bool exists = false;
      if (ToQKApi::Edge::IsEdge(edge, exists) == 0 &&
          (!exists || ToQKApi::Edge::RepairTracked(edge, false, true, tolerance_) == 0))
        return true;
    }
    return RebuildEdgeCurveFromFaces(edge);
  }

  // A tolerant edge: its fin on this face is given a curve on the face's surface.
  std::vector<Tag> fins, loops;
  ToQKApi::Edge::AskFins(edge, fins);
  ToQKApi::Face::AskLoops(face, loops);
  Tag face_fin = kNullTag;
  // Only the first fin found in one of the face's loops is worked on, even if the edge has two
  // fins there.
  for (Tag fin : fins) {
    Tag loop = kNullTag;
    if (ToQKApi::Fin::AskLoop(fin, loop) == 0 && std::ranges::find(loops, loop) != loops.end()) {
      face_fin = fin;
      break;
    }
  }
  Tag fin_curve = kNullTag, surf = kNullTag;
  bool same_sense = true;
  ToQKApi::Face::AskSurf(face, surf);
  // A fin curve that is not an SP-curve gives a null surface, so it also passes this test; it then
  // goes straight to the fallback.
  if (face_fin != kNullTag &&
      ToQKApi::Fin::AskOrientedCurve(face_fin, fin_curve, same_sense) == 0 &&
      fin_curve != kNullTag && SPCurveSurf(fin_curve) != surf) {
    double precision = 0;
    if (ToQKApi::Edge::AskPrecision(edge, precision) != 0) precision = 0;
    QK_SPCURVE_sf_t form;
    bool attached = false;
    const bool spcurve = ToQKApi::AskSPCurveForm(fin_curve, form) == 0;
    if (spcurve && ClassOf(form.surf) == ClassOf(surf)) {
      Tag copy = kNullTag, made = kNullTag, reversed = kNullTag;
      if (ToQKApi::CopyEntity(form.curve, copy) == 0) {
        if (ToQKApi::CreateSpcurve({surf, copy}, made, true) != 0) {
          ToQKApi::Geom::DeleteSingle(copy);
          made = kNullTag;
        }
      }
      // The finished SP-curve is reversed here, not its parameter curve. The first one is deleted
      // whether or not the reversal worked, so at most one curve is left to attach.
      if (made != kNullTag && !same_sense) {
        if (ToQKApi::Curve::MakeReversed(made, reversed) != 0) reversed = kNullTag;
        ToQKApi::Geom::DeleteSingle(made);
        made = reversed;
      }
      Interval range;
      if (made != kNullTag) {
        // A precision of 1e-5 allows 2e-6; one of 1e-7 would allow only 2e-8, so the floor of 1e-7
        // applies.
        const double allowed = std::max(kOldSPCurveMoveShare * precision, kLeastSPCurveMove);
        attached = ToQKApi::Curve::AskInterval(made, range) == 0 &&
                   SampledDeviationFromGeom(made, range, fin_curve, kDeviationSamples) - allowed <=
                       kMoveMargin &&
                   AttachFinCurveUnchecked(face_fin, made, range) == 0;
        if (!attached) ToQKApi::Geom::DeleteSingle(made);
      }
    }
    // The fallback gives up the fin's curve. An untyped edge simply loses it; a typed edge without
    // a nominal curve first gets one made from it. A typed edge that already has a nominal curve
    // is only loosened.
    if (!attached) {
      ScopedMark mark;
      if (mark.made()) {
        bool typed = false, ok = ToQKApi::Edge::HasTypeToken(edge, typed) == 0;
        if (ok && !typed) {
          ok = ToQKApi::Topol::DetachGeom(face_fin, true) == 0;
        } else if (ok) {
          Tag nominal = kNullTag;
          ok = ToQKApi::Edge::AskNmnlCurve(edge, nominal) == 0;
          if (ok && nominal == kNullTag) {
            bool positive = true;
            Tag copy = kNullTag;
            ok = ToQKApi::Fin::IsPositive(face_fin, positive) == 0 &&
                 (positive == same_sense ? ToQKApi::CopyEntity(fin_curve, copy)
                                         : ToQKApi::Curve::MakeReversed(fin_curve, copy)) == 0 &&
                 ToQKApi::Edge::AttachNmnlCurve(edge, copy, true) == 0 &&
                 ToQKApi::Topol::DetachGeom(face_fin, true) == 0;
          }
        }
        // The mark is kept only when every step has worked, so the fin does not lose its curve
        // without the edge being loosened.
        if (ok && ToQKApi::Edge::SetPrecision(edge, kLoosening * precision, false) == 0)
          mark.Keep();
      }
    }
  }
  RepairEdgeAndVertices(edge, true, tolerance_);
  return true;
}

}  // namespace qmr
