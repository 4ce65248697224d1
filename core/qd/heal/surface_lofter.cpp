/*
 * Rebuilds a B-surface by lofting a sheet body through iso-curves of it and taking the surface of
 * that sheet. Loft first extracts the boundary into sides_, and the side lengths choose the route:
 * a side shorter than the tolerance counts as a pole and the loft runs from that point along
 * guides, otherwise it runs between opposite sides. Both routes try many sections first and
 * coarser sets after a refusal, and both end in LoftThroughSections. A status of 0 says that a
 * surface was made, not that it is close to the original; CheckDeviation is a separate call for
 * that.
 */
#include "core/qd/heal/surface_lofter.h"

#include <algorithm>

#include "core/algo/sampling/deviation.h"
#include "core/kernel/body.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/qd/curve/qd_curve.h"
#include "core/qd/curve/spikes.h"
#include "core/qd/spline/bsurf_data.h"
#include "qk/primitives.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr short kTraceLevel = 1;
constexpr int kManySections = 20;
// A status, not a count: LoftThroughSections returns it for an empty list of sections.
// kLoftRefused means that the kernel turned down the sections with every number of guides tried.
constexpr int kNoSections = 9999;
constexpr int kLoftRefused = 1;

Interval RangeOf(Tag curve) {
  Interval range;
  Curve::AskInterval(curve, range);
  return range;
}

// A null curve measures 0.
double LengthOf(Tag curve) { return curve == kNullTag ? 0 : ArcLength(curve, RangeOf(curve)); }

// The least radius of curvature, where the curve has just one such place.
std::optional<double> LeastRadius(Tag curve, double* where = nullptr) {
  int count;
  double radius, t;
  // A curve with several equally tight places gives no radius, and `where` is then left unwritten.
  if (Curve::FindMinRadiusParam(curve, count, radius, t) != 0 || count != 1) return std::nullopt;
  if (where) *where = t;
  return radius;
}

bool IsSharperThan(Tag curve, double radius, double* where = nullptr) {
  // Without a single least radius, value_or compares the limit with itself, which is false, so
  // such a curve does not count as sharp. `where` can be written even when the answer is false.
  return LeastRadius(curve, where).value_or(radius) < radius;
}

// Whether some of the curve lies along the other.
bool Overlaps(Tag curve, Tag other) {
  constexpr double kOverlapTolerance = 4e-8;
  CurveCoverageTest test(other, RangeOf(other), curve, RangeOf(curve), kOverlapTolerance);
  try {
    test.Run();
  } catch (const qmr_unexpected&) {
    // A test that throws counts as no overlap, so MakeSectionBodies keeps the section.
    return false;
  }
  return !test.runs().empty();
}

std::vector<Tag> EdgesOf(Tag body) {
  std::vector<Tag> edges;
  Body::AskEdges(body, edges);
  return edges;
}

Tag FirstEdge(Tag body) {
  const std::vector<Tag> edges = EdgesOf(body);
  return edges.empty() ? kNullTag : edges.front();
}

void SplitGuideAt(Tag guide, const Vector3& position) {
  std::vector<Tag> edges;
  // The edges to try are the whole guide when the nearest place cannot be found, the edge on which
  // that place lies, or, when it is not on an edge, the edges that meet at the vertex there.
  if (QKRangeResult nearest; Topol::RangeVector(guide, position, &nearest) != 0) {
    edges = EdgesOf(guide);
  } else if (bool on_edge; Edge::IsEdge(nearest.sub_entity, on_edge) == 0 && on_edge) {
    edges = {nearest.sub_entity};
  } else {
    Vertex::AskOrientedEdges(nearest.sub_entity, edges);
  }
  Tag point;
  if (CreatePoint(position, point) != 0) return;
  // none_of stops at the first edge that accepts the point, so it is imprinted once. A point that
  // no edge took still belongs to this function and is deleted.
  if (std::ranges::none_of(edges, [&](Tag edge) { return Edge::ImprintPoint(edge, point) == 0; }))
    DeleteEntity(point);
}

void SplitGuideAtCrossings(Tag guide, Tag section_edge) {
  Tag guide_curve, section_curve;
  std::vector<double> crossings, on_section;
  if (Edge::AskCurve(FirstEdge(guide), guide_curve) != 0 ||
      Edge::AskCurve(section_edge, section_curve) != 0)
    return;
  Curve::IntersectCurveParams(guide_curve, section_curve, crossings, on_section);
  for (double t : crossings) {
    // The edges are asked for again at each crossing, because a split changes them. Take an edge
    // over 0 to 1 with crossings at 0.4 and 0.7: the first split leaves 0 to 0.4 and 0.4 to 1, and
    // 0.7 then falls inside the second. The strict comparisons skip a crossing at the end of an
    // edge, such as a repeated 0.4.
    for (Tag edge : EdgesOf(guide)) {
      if (Interval range; Edge::FindInterval(edge, range) == 0 && range.low < t && t < range.high)
        Edge::SplitAtParam(edge, t);
    }
  }
}

// The surface of a sheet of one face, as an orphan; null for any other body.
Tag TakeSurface(Tag sheet) {
  std::vector<Tag> faces;
  Tag surf, copy;
  if (Body::AskFaces(sheet, faces) != 0 || faces.size() != 1 ||
      Face::AskSurf(faces.front(), surf) != 0 || surf == kNullTag)
    return kNullTag;
  // LoftThroughSections deletes the sheet right after this, so the surface has to be freed from
  // its face first. When the kernel will not detach it, a copy serves instead.
  if (Topol::DetachGeom(faces.front(), /*delete_geometry=*/false) == 0) return surf;
  return CopyEntity(surf, copy) == 0 ? copy : kNullTag;
}

}  // namespace

// `point` is ignored unless `use_point` is set. Whether point_ holds a value later decides between
// ChooseDirectionAtPoint and ChooseDirectionByLengths.
SurfaceLofter::SurfaceLofter(Tag surf, double tolerance, int version, bool use_point,
                             const Vector2& point)
    : surf_(surf),
      tolerance_(tolerance),
      version_(version),
      point_(use_point ? std::optional(point) : std::nullopt) {}

int SurfaceLofter::CheckDeviation(Tag surf, Tag lofted, bool& ok) const {
  const double deviation = SurfaceToSurfaceDeviation(surf, lofted, version_);
  // A deviation equal to the tolerance still passes.
  ok = deviation <= tolerance_;
  DebugTrace(
      kTraceLevel,
      ok ? "Lofted surf deviates by %f\n" : "Lofted surf away from original surf by %f,skipping\n",
      deviation);
  return 0;
}

int LoftFaceSurface(SurfaceLofter& lofter, bool fewer_sections) {
  DebugTrace(kTraceLevel, "Trying lofting\n");
  const int status = lofter.Loft(fewer_sections);
  // The side curves are scratch geometry and are let go whatever the status; lofted_surf_ is not
  // touched.
  for (auto& [low, high] : lofter.sides_) low = {}, high = {};
  return status;
}

int SurfaceLofter::Loft(bool fewer_sections) {
  if (!ExtractBoundaryCurves()) {
    DebugTrace(kTraceLevel, "Can't extract boundary of surf,aborting lofting\n");
    return kUnsuitableForLofting;
  }
  for (int direction : kBothDirections) {
    for (int end : {0, 1}) {
      // The test is on length, so a side that has a curve can be a pole as well: with a tolerance
      // of 1e-6, a side 5e-7 long is one. The first such side found decides the route, and
      // LoftFromPole looks at the other three.
      if (sides_[direction][end].length < tolerance_) return LoftFromPole(direction, end);
    }
  }
  return LoftBetweenSides(fewer_sections);
}

// ---- Scratch bodies ----

SurfaceLofter::Bodies::~Bodies() {
  // A destructor that lets an exception escape ends the program, so errors from the deletion are
  // dropped.
  DropExceptions([&] { DeleteEntities(tags_); });
}

bool SurfaceLofter::Bodies::AddWire(Tag curve) {
  GeomTagGuard copy;
  Tag wire;
  if (CopyEntity(curve, copy.out()) != 0 ||
      Curve::MakeWireBody(copy.tag(), RangeOf(curve), wire) != 0)
    return false;
  tags_.push_back(wire);
  return true;
}

bool SurfaceLofter::Bodies::AddPoint(const Vector3& position) {
  Tag point, body;
  if (CreatePoint(position, point) != 0) return false;
  if (QK_POINT_make_minimum_body(point, &body) != 0) {
    // No body took the point, so it would be left behind as an orphan.
    DeleteEntity(point);
    return false;
  }
  tags_.push_back(body);
  return true;
}

// The list must not be empty. MakeGuides calls this just after AddWire has succeeded.
void SurfaceLofter::Bodies::DeleteLast() {
  DeleteEntity(tags_.back());
  tags_.pop_back();
}

// ---- The boundary ----

GeomTagGuard SurfaceLofter::MakeIsoCurve(int direction, double parameter) const {
  GeomTagGuard curve;
  (direction == kAlongU ? MakeUIsoparamBCurve : MakeVIsoparamBCurve)(surf_, parameter, curve.out());
  return curve;
}

bool SurfaceLofter::ExtractBoundaryCurves() {
  constexpr double kInwardStep = 1e-8;
  constexpr double kSpikeRadius = 1e-7;
  int bounds[2][2];
  if (Surf::AskUVBox(surf_, box_) != 0) return false;
  Surf::AskBoundTokens(surf_, bounds[kAlongU], bounds[kAlongV]);

  for (int end : {0, 1}) {
    for (int direction : kBothDirections) {
      // The side keeps its defaults, no curve and a length of 0, and Loft reads that as a pole.
      if (bounds[direction][end] == QK_bound_degenerate) continue;
      Side& side = sides_[direction][end];
      const double parameter = box_.Range(direction)[end];
      side.curve = MakeIsoCurve(direction, parameter);
      // Where no curve can be made on the boundary itself, one just inside stands in for it: over
      // a range of 0 to 1, that is at 1e-8 for the low end and 1 - 1e-8 for the high end.
      if (!side.curve)
        side.curve = MakeIsoCurve(direction, parameter + (end ? -kInwardStep : kInwardStep));
      if (!side.curve) return false;
      if (double t; IsSharperThan(side.curve.tag(), kSpikeRadius, &t)) TrimSpike(side, t);
      // Measured after the trim, which may have replaced the curve with a shorter one.
      side.length = LengthOf(side.curve.tag());
    }
  }
  return true;
}

// Drops the shorter leg of a side that turns back along itself at t.
void SurfaceLofter::TrimSpike(Side& side, double t) const {
  constexpr double kPieceTolerance = 1e-6;
  const Tag curve = side.curve.tag();
  const Interval range = RangeOf(curve);
  Interval body(range.low, t), spike(t, range.high);
  double body_length = ArcLength(curve, body), spike_length = ArcLength(curve, spike);
  // From here on `body` is the longer leg and `spike` the shorter, whichever side of t they lie
  // on.
  if (body_length < spike_length) std::swap(body, spike), std::swap(body_length, spike_length);
  // Legs of 10 and 3 go on to the trim; legs of 10 and 6 do not, since 6 is at least half of 10.
  if (spike_length >= body_length / 2)
    return DebugTrace(kTraceLevel, "Very long spike in curve,not trimming\n");

  GeomTagGuard kept, dropped;
  // The short leg is dropped only if it lies on the long one. Two legs that part at t form a real
  // corner, and cutting one off would lose some of the boundary.
  if (Curve::MakeBCurve(curve, body, kPieceTolerance, kept.out()) != 0 ||
      Curve::MakeBCurve(curve, spike, kPieceTolerance, dropped.out()) != 0 ||
      !IsCurveOnCurve(dropped.tag(), kept.tag()))
    return;
  side.curve = std::move(kept);
  // PlanRuns reads this flag when it orders the directions and picks the section counts.
  side.trimmed = true;
}

bool SurfaceLofter::IsCurveOnCurve(Tag curve, Tag other) const {
  const Interval range = RangeOf(curve);
  // Four samples stand for the whole curve: over a range of 2 to 4 they are at 2, 2.5, 3 and 3.5.
  // A sample that cannot be evaluated or measured counts as off the other curve.
  return std::ranges::all_of(std::array{0.0, 0.25, 0.5, 0.75}, [&](double fraction) {
    Vector3 point;
    double distance;
    return Curve::Eval(curve, range.At(fraction), point) == 0 &&
           Geom::RangeVectorDistance(other, point, distance) == 0 && distance <= tolerance_;
  });
}

// ---- A surface with four sides ----

int SurfaceLofter::LoftBetweenSides(bool fewer_sections) {
  // No direction means no loft, and that is what the status says: a caller that took 0 for a
  // loft would look for a surface that is not there.
  const std::optional<Mode> mode = point_ ? ChooseDirectionAtPoint() : ChooseDirectionByLengths();
  if (!mode) return kFailed;
  const auto [first, second] = PlanRuns(*mode, fewer_sections);
  // The second run is a fallback, and its status is the one returned when the first fails.
  return LoftRun(first) == 0 ? 0 : LoftRun(second);
}

// The sections of a long strip run along it.
SurfaceLofter::Mode SurfaceLofter::ChooseDirectionByLengths() const {
  constexpr double kLongStrip = 5.0, kWideStrip = 0.2;
  const auto mean_length = [&](int direction) {
    return (sides_[direction][0].length + sides_[direction][1].length) / 2;
  };
  // Loft has sent sides shorter than the tolerance down the pole route, so with a positive
  // tolerance the divisor is above zero. Mean lengths of 10 along u and 1 along v give 10 and so u
  // sections, 1 and 10 give 0.1 and so v sections; a ratio of exactly 5 or 0.2 is left as kEither.
  const double ratio = mean_length(kAlongU) / mean_length(kAlongV);
  if (ratio > kLongStrip) return Mode::kUSections;
  return ratio < kWideStrip ? Mode::kVSections : Mode::kEither;
}

// The sections are the curves that are much the less bent at the point, so the loft smooths the
// others.
std::optional<SurfaceLofter::Mode> SurfaceLofter::ChooseDirectionAtPoint() const {
  constexpr double kRadiusRatio = 500;
  constexpr double kSquaredSpeedRatio = 16;
  const GeomTagGuard u_curve = MakeIsoCurve(kAlongU, point_->u),
                     v_curve = MakeIsoCurve(kAlongV, point_->v);
  if (!u_curve || !v_curve) return std::nullopt;

  const std::optional<double> u_radius = LeastRadius(u_curve.tag()),
                              v_radius = LeastRadius(v_curve.tag());
  // A curve without a single least radius counts as hardly bent. With radii of 0.01 for the u
  // curve and 6 for the v curve, 6 exceeds 500 * 0.01 = 5, so the v curves become the sections.
  // When neither curve has a radius, the speeds below decide.
  if (u_radius && (!v_radius || *v_radius > kRadiusRatio * *u_radius)) return Mode::kVSections;
  if (v_radius && (!u_radius || *u_radius > kRadiusRatio * *v_radius)) return Mode::kUSections;

  const ScopedSwitch unchecked(kCheckSelfInt, false);
  std::array<Vector3, 3> jet;
  Surf::EvalDerivs(surf_, *point_, 1, jet);
  const double u_speed = VectorLengthSquared(jet[1]), v_speed = VectorLengthSquared(jet[2]);
  // The speeds are squared, so 16 stands for a ratio of 4 between the derivatives. Lengths of 9 in
  // u and 2 in v give 81 > 64 and choose u sections.
  if (u_speed > kSquaredSpeedRatio * v_speed) return Mode::kUSections;
  return v_speed > kSquaredSpeedRatio * u_speed ? Mode::kVSections : Mode::kEither;
}

std::array<SurfaceLofter::Run, 2> SurfaceLofter::PlanRuns(Mode mode, bool fewer_sections) const {
  if (mode != Mode::kEither) {
    // Both runs fall back on the two sides of the preferred direction, also the run whose sections
    // go the other way.
    const int first = mode == Mode::kUSections ? kAlongU : kAlongV;
    return {
        {{first, {kManySections, 3}, first}, {OtherDirection(first), {kManySections, 3}, first}}};
  }
  const auto untrimmed = [&](int direction) {
    return !sides_[direction][0].trimmed && !sides_[direction][1].trimmed;
  };
  if (!untrimmed(kAlongU) && untrimmed(kAlongV))
    return {{{kAlongU, {kManySections, 3}}, {kAlongV, {15, 3}}}};
  // Reaching this with a trimmed u side means that a v side was trimmed too, since the case above
  // took the rest. Two sections are just the sides themselves; the third, in the middle, is used
  // when the u sides are whole and the caller did not ask for fewer.
  const int few = untrimmed(kAlongU) && !fewer_sections ? 3 : 2;
  return {{{kAlongV, {kManySections, few}}, {kAlongU, {kManySections, few}}}};
}

int SurfaceLofter::LoftRun(const Run& run) {
  int status = kFailed;
  for (int n : run.counts) {
    // If the curves or wires cannot be made, the list arrives empty and LoftThroughSections
    // answers kNoSections, so the loop goes on to the smaller count.
    status = LoftThroughSections(MakeSectionBodies(MakeIsoSections(n, run.direction)));
    if (status == 0) return 0;
  }
  return run.fallback_direction ? LoftThroughSections(MakeTwoSideSections(*run.fallback_direction))
                                : status;
}

// The two sides and n - 2 curves evenly between them, or for one the curve across the middle;
// none if any cannot be made.
std::vector<GeomTagGuard> SurfaceLofter::MakeIsoSections(int n, int direction) const {
  // One section is handled apart, because the spacing below divides by n - 1.
  if (n == 1) {
    std::vector<GeomTagGuard> middle;
    middle.push_back(MakeIsoCurve(direction, box_.Range(direction).At(0.5)));
    if (!middle.front()) middle.clear();
    return middle;
  }
  std::vector<GeomTagGuard> curves(n);
  for (int k = 0; k < n; ++k) {
    if (k == 0 || k == n - 1) {
      // The stored sides are copied rather than made afresh, since they may have been trimmed or
      // moved inward. For n = 5 over 0 to 2, the curves between them lie at 0.5, 1 and 1.5.
      CopyEntity(sides_[direction][k > 0].curve.tag(), curves[k].out());
    } else {
      const Interval range = box_.Range(direction);
      curves[k] = MakeIsoCurve(direction, range.low + k * range.Length() / (n - 1));
    }
    if (!curves[k]) return {};
  }
  return curves;
}

// Leaves out each curve that runs along the one before it.
SurfaceLofter::Bodies SurfaceLofter::MakeSectionBodies(std::span<const GeomTagGuard> curves) {
  Bodies sections;
  Tag previous = kNullTag;
  for (const GeomTagGuard& curve : curves) {
    // The comparison is with the last curve that was kept: if B runs along A and is left out, C is
    // compared with A.
    if (previous != kNullTag && Overlaps(curve.tag(), previous)) continue;
    // One refused wire gives up the whole set, and LoftRun moves on to its next choice.
    if (!sections.AddWire(curve.tag())) return {};
    previous = curve.tag();
  }
  return sections;
}

SurfaceLofter::Bodies SurfaceLofter::MakeTwoSideSections(int direction) const {
  Bodies sections;
  for (const Side& side : sides_[direction]) sections.AddWire(side.curve.tag());
  return sections;
}

// ---- A surface with one side that is a point ----

int SurfaceLofter::LoftFromPole(int direction, int end) {
  constexpr double kLeastSideLength = 1e-7;
  constexpr size_t kLeastOfManySections = 3;
  constexpr const char* kTraces[2][2] = {{"uLow is degenerate\n", "uHigh is degenerate\n"},
                                         {"vLow is degenerate\n", "vHigh is degenerate\n"}};
  DebugTrace(kTraceLevel, kTraces[direction][end]);
  // The sides of the other direction run from the pole to the opposite side, which is why they can
  // guide the loft.
  const int across = OtherDirection(direction);
  if (std::min({sides_[direction][1 - end].length, sides_[across][0].length,
                sides_[across][1].length}) < kLeastSideLength) {
    DebugTrace(kTraceLevel, "Multiple degen boundaries,skipping lofting\n");
    return kUnsuitableForLofting;
  }

  const Bodies guides = MakeGuides(across);
  for (int n : {kManySections, 1}) {
    DebugTrace(kTraceLevel, "Trying degen lofting\n");
    const Bodies sections = MakeDegenerateSections(direction, end, n);
    // The list counts the pole and the opposite side, so fewer than three means that no curve
    // between them was kept, or that the set could not be made.
    if (n == kManySections && sections.tags().size() < kLeastOfManySections) continue;
    if (LoftThroughSections(sections, guides.tags()) == 0) return 0;
  }
  // The last try has no inner sections. It takes new guides because the earlier ones may have been
  // split where those sections met them.
  return LoftThroughSections(MakePointAndSideSections(direction, end), MakeGuides(across).tags());
}

// The sides of that direction that make sound wires of one edge. The wire of the high v side is
// taken whatever its edges, so long as it is sound.
SurfaceLofter::Bodies SurfaceLofter::MakeGuides(int direction) const {
  Bodies guides;
  for (int end : {0, 1}) {
    if (!guides.AddWire(sides_[direction][end].curve.tag())) continue;
    const Tag guide = guides.tags().back();
    const bool edges_counted = !(direction == kAlongV && end == 1);
    // The order of the tests matters: n_faults is read only after CountCheckFaults has succeeded.
    // A wire that cannot be checked is dropped like a faulty one.
    if (int n_faults; (edges_counted && EdgesOf(guide).size() != 1) ||
                      Body::CountCheckFaults(guide, n_faults) != 0 || n_faults > 0)
      guides.DeleteLast();
  }
  return guides;
}

// The pole, n curves evenly from there, and the opposite side; none if one cannot be made.
SurfaceLofter::Bodies SurfaceLofter::MakeDegenerateSections(int direction, int end, int n) const {
  constexpr int kEnoughToSpare = 6;
  constexpr double kLeastSectionSize = 1e-5;
  const Interval range = box_.Range(direction);
  // Any place along the degenerate side evaluates to the pole, so the low end of the other
  // parameter will do. For the high u side of a box with u from 0 to 1 and v from 0 to 2, the
  // corner is (1, 0).
  Vector2 corner = box_.low;
  corner[direction] = range[end];

  Bodies sections;
  if (Vector3 pole; Surf::Eval(surf_, corner, pole) != 0 || !sections.AddPoint(pole)) return {};
  for (int k = 1; k <= n; ++k) {
    // Dividing by n + 1 keeps the curves off both ends: one curve lies in the middle, and twenty
    // over a unit range lie 1/21 apart, the last at 20/21 from the pole. With n = 0 the loop does
    // not run, which leaves the pole and the opposite side.
    const double step = k * range.Length() / (n + 1);
    const GeomTagGuard curve = MakeIsoCurve(direction, end ? range.high - step : range.low + step);
    // An iso-curve that cannot be made ends the attempt: a loft that went without it would no
    // longer follow the surface there.
    if (!curve) return {};
    // A tiny or sharply bent curve, as can occur close to the pole, is left out when there are
    // many. With n = 1 it is kept, as there is no other curve between the pole and the side.
    if (n >= kEnoughToSpare && (LengthOf(curve.tag()) < kLeastSectionSize ||
                                IsSharperThan(curve.tag(), kLeastSectionSize)))
      continue;
    sections.AddWire(curve.tag());
  }
  if (!sections.AddWire(sides_[direction][1 - end].curve.tag())) return {};
  return sections;
}

// ---- The loft ----

// With all the guides, and then with one fewer each time.
int SurfaceLofter::LoftThroughSections(const Bodies& sections, std::span<const Tag> guides) {
  const std::vector<Tag>& profiles = sections.tags();
  if (profiles.empty()) return kNoSections;
  std::vector<Tag> starts;
  // One start vertex per profile and in the same order, as the loft takes the two lists side by
  // side.
  std::ranges::transform(profiles, std::back_inserter(starts), SectionStartVertex);
  // Done once, before the loop: this changes the guide bodies, and each try below uses them as
  // split here.
  SplitGuidesAtSections(guides, profiles);

  // A loft that was to follow guides is not made without any.
  const int fewest_guides = guides.empty() ? 0 : 1;
  // With two guides the tries use both and then the first alone; without guides there is a single
  // try.
  for (int n_guides = Count(guides); n_guides >= fewest_guides; --n_guides) {
    Tag sheet = kNullTag;
    int status;
    if (Body::MakeLoftedBody(profiles, starts, guides.first(n_guides), sheet, status,
                             /*require_success_status=*/true) != 0 ||
        sheet == kNullTag)
      continue;
    // The surface is taken before the sheet is deleted. Both routes stop at the first 0, so within
    // one attempt no earlier surface is overwritten here.
    lofted_surf_ = TakeSurface(sheet);
    DeleteEntity(sheet);
    return lofted_surf_ == kNullTag ? kFailed : 0;
  }
  return kLoftRefused;
}

// The pole's body is a point without edges, so its start comes from the body's vertices instead.
Tag SurfaceLofter::SectionStartVertex(Tag section) {
  if (Tag ends[2]; Edge::AskVertices(FirstEdge(section), ends) == 0) return ends[0];
  std::vector<Tag> vertices;
  Body::AskVertices(section, vertices);
  return vertices.empty() ? kNullTag : vertices.front();
}

// Gives each guide a vertex where each inner section meets it. There are two guides at most.
void SurfaceLofter::SplitGuidesAtSections(std::span<const Tag> guides,
                                          std::span<const Tag> sections) {
  for (size_t g = 0; g < guides.size(); ++g) {
    // The first and last sections are left out, so of four sections the second and third are used.
    // Writing s + 1 < size() also avoids the wrap-around that size() - 1 would have on an empty
    // list.
    for (size_t s = 1; s + 1 < sections.size(); ++s) {
      const Tag edge = FirstEdge(sections[s]);
      Tag ends[2];
      Vector3 position;
      if (Edge::AskVertices(edge, ends) == 0 && Vertex::AskPosition(ends[g], position) == 0) {
        SplitGuideAt(guides[g], position);
      } else {
        // When the end of the section cannot be had, the places are found by intersecting the two
        // curves.
        SplitGuideAtCrossings(guides[g], edge);
      }
    }
  }
}

}  // namespace qmr
