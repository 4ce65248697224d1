/*
 * Rids a face of creases, self-intersections and degeneracies by giving it a smaller or slightly
 * moved surface, and cuts the face where one surface will not do. Creases go first: the face is
 * cut along them, and each piece then tries to take just the span between its neighbouring
 * creases. Each resulting piece is then trimmed, mended or halved, in that order of preference,
 * until its surface is sound. Trimming keeps the surface's parameters, so edges keep their
 * intervals and only curves tied to the surface are rebuilt. A piece that cannot be put right ends
 * the repair with an error that carries its tag.
 */
#include "qdkernel/edit/imprint/face_repair.h"

#include "qdkernel/check/face_fit.h"
#include "qdkernel/check/tangent_breaks.h"
#include "qdkernel/edit/imprint/imprint.h"
#include "qdkernel/edit/refit/boundary_surface.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/fault/degeneracy.h"
#include "qdkernel/geom/fault/faults.h"
#include "qdkernel/geom/fault/self_intersection.h"
#include "qdkernel/geom/fault/surface_repair.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/geom/spline/rows.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/attachment.h"
#include "qk/errors.h"

namespace qk {
namespace {

// How far a surface may move to be rid of a flaw.
constexpr double kMendTolerance = 1e-5;
// How much of the surface is kept round a face, as a fraction of its box, the most first.
constexpr std::array kMargins{0.1, 0.01, 0.0};
// How often a face is cut in two to part the places where its surface meets itself.
constexpr int kMostHalvings = 3;

// ---- Giving a face a part of its B-surface ----

BSurfacePtr PartOf(const BSurface& surface, const UvBox& box, bool open_seams) {
  BSurfaceData data = surface.data();
  for (const int direction : {kU, kV}) {
    const std::vector<double> creases = FindDiscontinuities(surface, direction, Continuity::kG1);
    // A direction is left alone only if the box spans its full range and it has no crease. With a
    // crease it is cut even over the full range.
    if (box[direction] == surface.uv_box()[direction] && creases.empty()) continue;
    data = MapRows(data, direction, [&](const BCurveData& row) {
      return Cut(row, box[direction], kParameterResolution);
    });
    // A piece that runs from a crease round to the same crease must not close up again, or the
    // crease would lie inside it.
    if (open_seams && !creases.empty()) data.knots[direction].periodic = false;
  }
  return std::make_shared<const BSurface>(std::move(data));
}

// `part` has the parameters of the face's surface over its domain, so the fins keep theirs.
// Changes nothing and answers false where the boundary strays beyond it.
bool MoveToPart(Face face, const SurfacePtr& part) {
  // Both are taken before the new surface is attached: the loops in the old parameters, and the
  // count of misfits to compare with at the end.
  const auto domain = DomainOf(face);
  const std::size_t misfits = BoundaryOffSurface(face).size();
  Transaction attempt;
  const auto entity = SurfaceEntity::Create(part);
  InheritOnSplit(face.surface(), entity);
  AttachSurface(face, entity, face.sense());
  for (const UvLoop& loop : domain->loops()) {
    for (const UvArc& arc : loop.arcs) {
      if (!arc.plan || !arc.fin.curve()) continue;
      // The loop may run in another period than the curve in parameter space. If the loop starts
      // at u = 1.02 and the curve at 0.02, the curve is shifted by 1 to lie over the new part.
      const Vec3 shift = InSpace(arc.front().uv) - arc.plan->Position(arc.front().t);
      BCurveData plan = Cut(arc.plan->data(), arc.interval(), kParameterResolution);
      // The vertices are homogeneous, so the shift is scaled by the weight: with weight 0.5 a
      // shift of 1 adds 0.5.
      for (Vec4& vertex : plan.vertices) vertex.xyz += shift * vertex.w;
      const auto curve = CurveEntity::Create(
          std::make_shared<SpCurve>(part, std::make_shared<const BCurve>(std::move(plan))));
      // A fault that the old curve had already is no reason to refuse; a new one is, and leaving
      // without Keep undoes the attachments.
      if (!FaultsOf(curve.value(), Scrutiny::kData).empty() &&
          FaultsOf(*arc.curve, Scrutiny::kData).empty())
        return false;
      InheritOnSplit(CurveSlot(arc.fin).curve(), curve);
      AttachCurveOver(arc.fin, curve, arc.fin.curve_sense(), arc.interval());
    }
  }
  if (BoundaryOffSurface(face).size() > misfits) return false;
  attempt.Keep();
  return true;
}

// ---- Creases ----

// What lies between the creases either side of the face; all of the range where there are none.
Interval SmoothSpanRound(const FaceDomain& domain, int direction) {
  const ParameterRange& range = domain.surface().range(direction);
  const std::vector<double> creases =
      FindDiscontinuities(domain.surface(), direction, Continuity::kG1);
  // A face that goes all the way round fits between no two creases, so it gets the full range.
  if (creases.empty() || domain.Wraps(direction)) return range.interval;
  const double middle = domain.box()[direction].mid();
  // A periodic range has no ends of its own. Images of a crease one period either side supply
  // them: with period 1, a crease at 0.3 and the face's middle at 0.6, the span is 0.3 to 1.3.
  Interval span = range.periodic ? Interval{-kInfinity, kInfinity} : range.interval;
  for (const double crease : creases) {
    for (const int periods : {-1, 0, 1}) {
      const double image = range.Near(crease, middle) + periods * range.period();
      if (image <= middle) span.low = std::max(span.low, image);
      if (image > middle) span.high = std::min(span.high, image);
    }
  }
  return span;
}

void KeepSmoothPart(Face face) {
  const auto domain = DomainOf(face);
  const BSurface* surface = domain->surface().As<BSurface>();
  if (!surface || IsContinuous(*surface, Continuity::kG1)) return;
  // The answer is ignored: if the boundary does not fit the part, the face keeps its surface, and
  // the caller's check for tangent breaks decides.
  MoveToPart(face,
             PartOf(*surface, {SmoothSpanRound(*domain, kU), SmoothSpanRound(*domain, kV)}, true));
}

// The curves of the boundary turn where they cross a crease, and wherever they were fitted to do
// so.
void SplitAtKinks(Face face) {
  for (std::vector<Edge> edges = face.edges(); !edges.empty();) {
    const Edge edge = edges.back();
    const std::optional<Vec3> kink = FirstKinkOf(edge);
    Transaction attempt;
    const Vertex vertex = kink ? VertexOnEdgeAt(edge, *kink) : Vertex();
    // If the edge still has the same kink, splitting did not help. It is undone and the edge
    // dropped, or the loop would not end.
    if (!vertex || FirstKinkOf(edge) == kink) {
      edges.pop_back();
      continue;
    }
    attempt.Keep();
    // The split edge stays in the list, to be searched for its next kink, and its new neighbours
    // along this face join it.
    for (const Edge piece : vertex.edges()) {
      if (piece > edge && std::ranges::count(piece.faces(), face) > 0) edges.push_back(piece);
    }
  }
}

std::vector<Face> SplitAtCreases(Face face) {
  const SurfacePtr surface = Share(SurfaceOf(face));
  Imprinter imprinter(face);
  for (const int direction : {kU, kV}) {
    for (const double value : FindDiscontinuities(*surface, direction, Continuity::kG1)) {
      ImprintIsoLine(imprinter, direction, value);
    }
  }
  // Surfaces are replaced only after all the cuts, because an iso line is laid out on the first
  // face's surface and applied to every piece.
  for (const Face piece : imprinter.faces()) {
    KeepSmoothPart(piece);
    SplitAtKinks(piece);
    Require(TangentBreaks(piece).empty(), QK_ERROR_failed, piece.tag());
  }
  return imprinter.faces();
}

// ---- Self-intersections and degeneracies ----

BSurfacePtr PartRound(Face face, double margin) {
  const auto domain = DomainOf(face);
  const BSurface* surface = domain->surface().As<BSurface>();
  if (!surface) return nullptr;
  UvBox box;
  for (const int direction : {kU, kV}) {
    const ParameterRange& range = surface->range(direction);
    const Interval span =
        domain->box()[direction].Grown(margin * domain->box()[direction].length());
    // With period 1, a box from 0.2 to 1.15 and margin 0.1, the grown span is longer than the
    // period, so the full range is taken.
    const bool whole = range.periodic && span.length() >= range.period();
    box[direction] =
        whole ? range.interval : Interval{range.Confine(span.low), range.Confine(span.high)};
    if (!(box[direction].length() > kParameterResolution)) return nullptr;
  }
  return PartOf(*surface, box, false);
}

bool TrimFlawsAway(Face face) {
  // A narrower margin is tried when the wider part still holds a flaw or does not suit the
  // boundary.
  for (const double margin : kMargins) {
    const BSurfacePtr part = PartRound(face, margin);
    if (part && IsSound(*part) && MoveToPart(face, part)) return true;
  }
  return false;
}

bool MendFlaws(Face face) {
  const BSurfacePtr part = PartRound(face, kMargins.front());
  // This may refer into `part`, which must therefore live as long as it is used.
  const Surface& surface = part ? *part : SurfaceOf(face);
  std::vector<SurfaceFlaw> flaws;
  for (const SurfaceDegeneracy& flaw : FindDegeneracies(surface))
    flaws.push_back({{flaw.part}, flaw.position});
  for (const SurfaceSelfContact& flaw : FindSelfContacts(surface))
    flaws.push_back({flaw.regions, flaw.position});
  const std::optional<MendedSurface> mended = WithoutFlaws(surface, flaws, kMendTolerance);
  // Mending moves the surface, so the boundary is refitted, which trimming does not need.
  return mended && AttachSurfaceAndRefit(face, mended->surface, face.sense(), kMendTolerance);
}

// Cuts the face between two places where its surface meets itself. Gives the pieces, if it has any.
std::vector<Face> PartFlawedPlaces(Face face) {
  const BSurfacePtr part = PartRound(face, 0);
  for (const SurfaceSelfContact& contact :
       part ? FindSelfContacts(*part) : std::vector<SurfaceSelfContact>()) {
    const UvBox &first = contact.regions.front(), &second = contact.regions.back();
    const auto apart = [&](int d) {
      // Distances are relative to the part's size, to make u and v comparable: 4 apart in 10
      // counts less than 0.5 apart in 1.
      return std::abs(first[d].mid() - second[d].mid()) / part->uv_box()[d].length();
    };
    const int direction = apart(kU) >= apart(kV) ? kU : kV;
    // No line of this direction can part regions that overlap in it.
    if (first[direction].Overlaps(second[direction])) continue;
    Imprinter imprinter(face);
    ImprintIsoLine(imprinter, direction, (first[direction].mid() + second[direction].mid()) / 2);
    if (imprinter.faces().size() > 1) return imprinter.faces();
  }
  return {};
}

// A curve taken from a flawed surface often has the same flaw, beyond the edge that uses it.
void TrimFlawsAway(Edge edge) {
  const std::optional<Course> course = OwnCourse(edge);
  const BCurve* curve = course ? course->curve->As<BCurve>() : nullptr;
  // Only a forward B-curve of the edge's own, with a flaw and a real interval, is trimmed.
  if (!curve || course->backwards || !(course->interval.length() > 0) || IsSound(*curve)) return;
  const auto part =
      std::make_shared<const BCurve>(Cut(curve->data(), course->interval, kParameterResolution));
  if (!IsSound(*part)) return;
  const auto entity = CurveEntity::Create(part);
  InheritOnSplit(course->entity, entity);
  AttachCurveOver(edge, entity, course->sense, course->interval);
}

std::vector<Face> RemoveFlaws(Face face, int halvings) {
  // Trimming comes before mending because it leaves the shape as it is.
  if (IsSound(SurfaceOf(face)) || TrimFlawsAway(face) || MendFlaws(face)) {
    for (const Edge edge : face.edges()) TrimFlawsAway(edge);
    return {face};
  }
  std::vector<Face> sound;
  // Cuts are made at depths 0, 1 and 2; a piece at depth 3 must come right without another.
  if (halvings < kMostHalvings) {
    for (const Face piece : PartFlawedPlaces(face)) Append(sound, RemoveFlaws(piece, halvings + 1));
  }
  Require(!sound.empty(), QK_ERROR_failed, face.tag());
  return sound;
}

}  // namespace

std::vector<Face> RepairFace(Face face, const FaceRepairOptions& options) {
  if (IsMeshFace(face)) return {face};
  std::vector<Face> smooth = options.creases ? SplitAtCreases(face) : std::vector{face};
  if (!options.flaws) return smooth;
  std::vector<Face> sound;
  // Pieces are appended in order, which keeps the original face first.
  for (const Face piece : smooth) Append(sound, RemoveFlaws(piece, 0));
  return sound;
}

}  // namespace qk
