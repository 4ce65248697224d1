/*
 * These tests drive the kernel through its C interface to rebuild, refit and tidy geometry: sheets
 * cut from surfaces, curves through edge chains, lofts, surfaces for bare faces, gaps in loops,
 * and reparameterised or simplified surfaces. A test typically builds a body with the helpers,
 * notes its area, volume, counts or text, makes the call and compares the outcome with the source
 * geometry or with those notes. Equal text before and after shows that a body was left alone; an
 * empty fault list shows that a changed one still holds together. The notes must be taken first,
 * since several of the calls alter the body in place.
 */
#include "qk/refit.h"

#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/spline/exact_form.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/topol/attachment.h"
#include "qk/derived_geom.h"
#include "qk/entity.h"
#include "qk/loft.h"
#include "qk/precision.h"
#include "qk/topology.h"
#include "qk/topology_edit.h"
#include "tests/qdkernel/spline/shapes.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"

namespace qk {
namespace {

using std::make_shared;
using namespace support;
using testing::IsEmpty;

// The surface is cloned before it is adopted, so one surface can serve several sheets and still be
// measured against afterwards. A failed call is reported without ending the test, and the tag then
// stays as the call left it, null to begin with.
Tag SheetOver(const SurfacePtr& surface, const UvBox& box) {
  Tag body = kNullTag;
  EXPECT_OK(QK_SURF_make_sheet_body(Adopt(surface->Clone()), ToApi(box), &body));
  return body;
}

Tag SheetOver(const SurfacePtr& surface) { return SheetOver(surface, surface->uv_box()); }

// Unlike SheetOver this adopts the very curve it is given, without a clone, and the wire covers
// the curve's whole interval.
Tag WireOf(const CurvePtr& curve) {
  Tag body = kNullTag;
  EXPECT_OK(QK_CURVE_make_wire_body(Adopt(curve), ToApi(curve->interval()), &body));
  return body;
}

// The fatal assertion leaves only this helper, not the test that called it, so after a failure the
// remaining edges stay exact and the test runs on.
void MakeTolerant(Tag body, double precision) {
  for (const Tag edge : EdgesOf(body)) {
    int count = 0;
    ASSERT_OK(QK_EDGE_set_precision(edge, precision, &count, nullptr));
  }
}

// The sheet must have at least one face; only the first is looked at.
const Surface& SurfaceOfSheet(Tag sheet) { return Face(FacesOf(sheet)[0]).surface().value(); }

// Counts are faces, edges and vertices. A patch has four sides, a full turn of a periodic cylinder
// has two rings without vertices, and a whole sphere has no edge at all. The areas follow by hand:
// the cylinder patch is 1 * (7 - 5) * 1 = 2, the slice of the sphere 1 * (sin 90° - sin -90°) = 2,
// and the cone, which reaches radius 1 and slant length sqrt(2) at height 1, has pi * sqrt(2).
TEST(SurfaceSheet, HasEdgesOnlyWhereTheSurfaceHasSides) {
  const auto sphere = make_shared<Sphere>(SkewFrame(), 1);
  const auto cylinder = make_shared<Cylinder>(SkewFrame(), 1);
  BSurfaceData seamed = *ExactBSurface(*cylinder, {kFullTurn, {0, 1}});
  // Without the periodic flag the surface has sides at both ends of the turn, though they coincide
  // in space. The sheet therefore gains one seam edge, with a vertex where it meets each ring: 3
  // edges and 2 vertices instead of 2 and 0.
  seamed.knots[kU].periodic = false;
  struct Case {
    SurfacePtr surface;
    UvBox box;
    Counts counts;
    double area;
  };
  for (const Case& c : {Case{cylinder, {{5, 7}, {0, 1}}, {1, 4, 4}, 2},
                        Case{cylinder, {kFullTurn, {0, 1}}, {1, 2, 0}, kTwoPi},
                        Case{make_shared<BSurface>(seamed), {kFullTurn, {0, 1}}, {1, 3, 2}, kTwoPi},
                        Case{sphere, sphere->uv_box(), {1, 0, 0}, 4 * kPi},
                        Case{sphere, {{0, 1}, {-kHalfPi, kHalfPi}}, {1, 2, 2}, 2},
                        Case{make_shared<Cone>(SkewFrame(), 0, kPi / 4),
                             {kFullTurn, {0, 1}},
                             {1, 1, 1},
                             kPi * std::sqrt(2)}}) {
    const Tag sheet = SheetOver(c.surface, c.box);
    EXPECT_EQ(CountsOf(sheet), c.counts);
    EXPECT_NEAR(AreaOf(sheet), c.area, 1e-6);
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  }
}

// The chain is listed from its far end back to the origin, while the fin of the middle edge sets
// the direction. The start of the result at the origin thus shows that the fin decides, not the
// order of the list.
TEST(EdgeChainCurve, RoundsTheKinksOfAChainAndRunsAsTheFinAsked) {
  const Tag sheet =
      MakePolygon({{0, 0, 0}, {0.01, -0.0004, 0}, {0.02, 0, 0}, {0.03, 0.001, 0}, {0.01, 0.02, 0}});
  const Tags chain{EdgeNear(sheet, {0.025, 0, 0}), EdgeNear(sheet, {0.015, 0, 0}),
                   EdgeNear(sheet, {0.005, 0, 0})};
  QK_EDGE_make_curve_o_t options = QK_EDGE_make_curve_o_default();
  options.direction = QK_EDGE_make_curve_as_fin;
  options.fin = FinsOf(chain[1])[0];
  const std::string before = TextOf(sheet);
  QK_ENTITY_track_r_t tracking{};
  ASSERT_OK(QK_EDGE_make_curve(3, chain.data(), 1e-6, &options, &tracking));
  ASSERT_EQ(tracking.n_track_records, 1);
  // The tag is copied out before the records are freed; the curve it names is used well after
  // that.
  const Tag made = tracking.track_records[0].product_topols[0];
  const Curve& curve = CurveOf(made);
  EXPECT_OK(QK_ENTITY_track_r_f(&tracking));
  EXPECT_EQ(TextOf(sheet), before);

  // The unrounded chain, one unit of parameter to each edge, is the yardstick. The result must
  // stay within the 1e-6 asked for and yet have no kink left, so the corners are rounded inside
  // that distance.
  const BCurve polygon(BCurveData::Polygon(
      std::array{Vec3{}, Vec3{0.01, -0.0004, 0}, Vec3{0.02, 0, 0}, Vec3{0.03, 0.001, 0}},
      std::array{0.0, 1.0, 2.0, 3.0}));
  EXPECT_LE(Apart(polygon, {0, 3}, curve), 1e-6);
  EXPECT_LT(Norm(curve.Position(curve.interval().low)), 1e-12);
  EXPECT_THAT(FindDiscontinuities(curve, Continuity::kG1), IsEmpty());
  Tag wire = kNullTag;
  ASSERT_OK(QK_CURVE_make_wire_body(Adopt(curve.Clone()), ToApi(curve.interval()), &wire));
  EXPECT_THAT(FaultsOf(wire), IsEmpty());
  EXPECT_NEAR(LengthOf(wire), Length(polygon, {0, 3}), 1e-5);
  ASSERT_OK(QK_ENTITY_delete(1, &wire));
  // Leaving out the middle edge leaves a gap from x = 0.01 to x = 0.02, so the edges form no
  // chain. The call must refuse them and still not touch the sheet.
  const Tags broken{chain[0], chain[2]};
  EXPECT_EQ(QK_EDGE_make_curve(2, broken.data(), 1e-6, nullptr, &tracking), QK_ERROR_bad_value);
  EXPECT_EQ(TextOf(sheet), before);
}

TEST(EdgeChainCurve, ClosesOverAChainThatCloses) {
  const Tag disc = MakeDisc(0.01);
  const Tag ring = EdgesOf(disc)[0];
  // The interval is asked before the first split, because the fractions refer to the whole ring
  // and the edges get shorter with each split.
  const QK_INTERVAL_t whole = Ask(QK_EDGE_find_interval, ring);
  // The first split only puts a vertex on the ring, which stays one edge, so three splits give
  // three edges. The fractions must rise, since each split goes to the last edge listed, which has
  // to contain the next parameter.
  for (const double fraction : {0.1, 0.5, 0.8}) {
    ASSERT_OK(QK_EDGE_split_at_param(
        EdgesOf(disc).back(), whole.low + fraction * (whole.high - whole.low), nullptr, nullptr));
  }
  const Tags chain = EdgesOf(disc);
  ASSERT_EQ(chain.size(), 3);
  QK_ENTITY_track_r_t tracking{};
  ASSERT_OK(QK_EDGE_make_curve(3, chain.data(), 1e-6, nullptr, &tracking));
  ASSERT_EQ(tracking.n_track_records, 1);
  const Curve& curve = CurveOf(tracking.track_records[0].product_topols[0]);
  EXPECT_OK(QK_ENTITY_track_r_f(&tracking));
  const Interval interval = curve.interval();
  EXPECT_LT(Distance(curve.Position(interval.low), curve.Position(interval.high)), 1e-9);
  EXPECT_NEAR(Length(curve, interval), kTwoPi * 0.01, 1e-6);
  EXPECT_LE(Apart(Circle(Frame{}, 0.01), kFullTurn, curve), 1e-6);
}

// A profile without vertices, such as a ring or a full circle, gets a null start; any other starts
// at its first vertex. The call itself is expected to succeed even when no loft can be made: that
// outcome is in the status of the result, which callers must check before they use the body.
QK_BODY_tracked_loft_r_t Loft(const Tags& profiles, const Tags& guides, double tolerance = 1e-5) {
  Tags starts;
  for (const Tag profile : profiles)
    starts.push_back(VerticesOf(profile).empty() ? kNullTag : VerticesOf(profile)[0]);
  QK_BODY_make_lofted_body_o_t options = QK_BODY_make_lofted_body_o_default();
  options.n_guide_wires = std::ssize(guides);
  options.guide_wires = guides.data();
  options.tolerance = tolerance;
  QK_BODY_tracked_loft_r_t result{};
  EXPECT_OK(QK_BODY_make_lofted_body(std::ssize(profiles), profiles.data(), starts.data(), &options,
                                     &result));
  return result;
}

// The named direction is the one held fixed, at a fraction of its own knot range. For the wavy
// surface, kV with 0.25 gives the curve along u at v = 0.5.
Tag IsoWire(const BSurfaceData& surface, int direction, double fraction) {
  return WireOf(make_shared<BCurve>(
      surface.IsoCurve(direction, surface.knots[direction].interval().At(fraction))));
}

// Twenty-one profiles across v and the two sides as guides must give the source back within the
// tolerance of 1e-5 that Loft asks for.
TEST(Loft, RebuildsASurfaceFromItsIsoCurvesAlsoFromAPole) {
  const BSurfaceData octant = *ExactBSurface(Sphere(SkewFrame(), 0.05), {{0, 2}, {-kHalfPi, 0}});
  for (const BSurfaceData& data : {WavySurface(), octant}) {
    const BSurface source(data);
    Tags profiles;
    for (int i = 0; i <= 20; ++i) {
      // The octant begins at v = -pi/2, where its iso-curve shrinks to a point. That first profile
      // has to be a body of a single point instead of a wire, and the loft then has three edges,
      // not four.
      if (i > 0 || source.poles().empty()) {
        profiles.push_back(IsoWire(data, kV, i / 20.0));
      } else {
        ASSERT_OK(QK_POINT_make_minimum_body(MakePoint(ToApi(source.poles()[0].position)),
                                             &profiles.emplace_back()));
      }
    }
    const auto loft = Loft(profiles, {IsoWire(data, kU, 0), IsoWire(data, kU, 1)});
    ASSERT_EQ(loft.status, QK_loft_ok);
    EXPECT_EQ(EdgesOf(loft.body).size(), 4 - source.poles().size());
    EXPECT_THAT(FaultsOf(loft.body), IsEmpty());
    EXPECT_LE(Apart(source, SurfaceOfSheet(loft.body)), 1e-5);
  }
}

TEST(Loft, FollowsGuidesAtItsSidesAndJoinsRings) {
  const BSurfaceData wavy = WavySurface();
  const Tags ends{IsoWire(wavy, kV, 0), IsoWire(wavy, kV, 1)};
  const auto guided = Loft(ends, {IsoWire(wavy, kU, 1)});
  ASSERT_EQ(guided.status, QK_loft_ok);
  // With only two profiles the shape between them is open, so only the guided side is compared
  // with the source. The range {0, 2} is the v interval of the wavy surface.
  EXPECT_LE(Apart(BCurve(wavy.IsoCurve(kU, 1)), {0, 2},
                  BCurve(SurfaceOfSheet(guided.body).As<BSurface>()->data().IsoCurve(kU, 1))),
            1e-5);
  // A guide through the middle of the profiles, not along a side, is reported by the status; the
  // call still returns without an error code.
  EXPECT_EQ(Loft(ends, {IsoWire(wavy, kU, 0.5)}).status, QK_loft_failed);

  // Circles have no vertices, so Loft passes null starts for both. The tube should have the area 2
  // * pi * 0.1 * 0.2, about 0.1257.
  const auto tube = Loft({WireOf(make_shared<Circle>(Frame{}, 0.1)),
                          WireOf(make_shared<Circle>(Frame{{0, 0, 0.2}}, 0.1))},
                         {});
  ASSERT_EQ(tube.status, QK_loft_ok);
  EXPECT_NEAR(AreaOf(tube.body), kTwoPi * 0.1 * 0.2, 1e-5);
  EXPECT_THAT(FaultsOf(tube.body), IsEmpty());
}

TEST(Loft, RefusesOptionsThatItWouldNotHonour) {
  constexpr int kNoToken = 0;
  const BSurfaceData wavy = WavySurface();
  const Tags ends{IsoWire(wavy, kV, 0), IsoWire(wavy, kV, 1)};
  const Tags starts{VerticesOf(ends[0])[0], VerticesOf(ends[1])[0]};
  const std::string before = TextOf(ends);
  using Options = QK_BODY_make_lofted_body_o_t;
  // Each lambda changes one field of fresh default options, so a refusal can be put down to that
  // field alone. The lambdas capture nothing, which lets them convert to plain function pointers.
  for (const auto ask : std::initializer_list<void (*)(Options&)>{
           [](Options& o) { o.periodic = QK_periodic_yes; },
           [](Options& o) { o.end.magnitude = kNoToken; },
           [](Options& o) { o.matching = kNoToken; }, [](Options& o) { o.simplify = kNoToken; },
           [](Options& o) { o.topology = kNoToken; }, [](Options& o) { o.profiles = kNoToken; }}) {
    Options options = QK_BODY_make_lofted_body_o_default();
    ask(options);
    QK_BODY_tracked_loft_r_t result{};
    EXPECT_EQ(QK_BODY_make_lofted_body(2, ends.data(), starts.data(), &options, &result),
              QK_ERROR_bad_option);
    EXPECT_EQ(result.body, kNullTag);
  }
  EXPECT_EQ(TextOf(ends), before);
}

// The faces are stripped and refitted one at a time, so each is fitted while its neighbours have
// surfaces, some of them already refitted. The kind is read before the strip, as afterwards there
// is no surface to ask.
TEST(SurfaceFitting, GivesEachStrippedFaceOfASolidItsOwnKindOfSurfaceBack) {
  for (const Tag solid : {MakeFilletedBlock(0.1, 0.02), MakeDrilledBlock(0.1, 0.02),
                          MakeCone(0.05, 0.1, 0.2), MakeCone(0, 0.1, 0.5)}) {
    const double volume = VolumeOf(solid);
    for (const Tag face : FacesOf(solid)) {
      const QK_CLASS_t kind = Face(face).surface().kind();
      StripGeometry(face);
      Tag surface = kNullTag;
      ASSERT_OK(QK_FACE_attach_surf_fitting(face, QK_LOGICAL_false, &surface));
      EXPECT_EQ(ClassOf(surface), kind);
    }
    EXPECT_THAT(FaultsOf(solid), IsEmpty());
    EXPECT_NEAR(VolumeOf(solid), volume, 1e-10);
  }
}

TEST(SurfaceFitting, SpansFreeFormBoundaries) {
  const Tag four_sided = SheetOver(make_shared<BSurface>(WavySurface()));
  BodyBuilder builder;
  const int ring = builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, Adopt(RingCurve()));
  // This face is built with a null surface and bounded by one closed edge without vertices. The
  // ring rises and falls twice on its way round, so no plane fits it.
  builder.AddFace(kNullTag, true, {{BodyBuilder::Use(ring, false)}});
  const Tag saddle = builder.Build(false);
  StripGeometry(FacesOf(four_sided)[0]);

  // The boundary of the four-sided sheet came from a surface, so its edges must remain exact. For
  // the saddle the edges may loosen, but to no more than 2e-6.
  for (const auto& [sheet, precision] : {std::pair{four_sided, kExactPrecision}, {saddle, 2e-6}}) {
    ASSERT_OK(QK_FACE_attach_surf_fitting(FacesOf(sheet)[0], QK_LOGICAL_false, nullptr));
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
    for (const Tag edge : EdgesOf(sheet)) EXPECT_LE(PrecisionOf(edge), precision);
  }
  // The first call gave the face a surface, so asking again must be refused.
  EXPECT_EQ(QK_FACE_attach_surf_fitting(FacesOf(saddle)[0], QK_LOGICAL_false, nullptr),
            QK_ERROR_unsuitable_entity);
}

// The place where a fin's SP-curve starts or ends.
Vec2 UvAt(Fin fin, bool at_end) {
  // The fin must carry a curve of its own in the surface's parameters, as the fins of the tolerant
  // edges here do; the cast is used without a check.
  const Course course = RequireCourse(fin);
  return course.curve->As<SpCurve>()->Uv(course.Parameter(at_end));
}

TEST(CloseGaps, JoinsFinCurvesThatFallShortOvershootOrLieInAnotherPeriod) {
  const auto cylinder = make_shared<Cylinder>(Frame{}, 0.1);
  const Tag sheet = SheetOver(cylinder, {{1, 2}, {0, 0.1}});
  // The edges are made tolerant first so that each fin can hold its own curve, up to 1e-4 away
  // from its neighbours.
  MakeTolerant(sheet, 1e-4);
  const Loop loop(LoopsOf(sheet)[0]);
  ASSERT_OK(Entry("", [&] {
    for (int i = 0; const Fin fin : loop.fins()) {
      // The braces evaluate from left to right, so i is already raised when the v shift is worked
      // out. The first fin gets i = 1, a shift of one turn plus 1e-4 in u and -2e-5 in v; the
      // fourth gets four turns plus 1e-4, and 4e-5. At radius 0.1 the extra 1e-4 in u is only 1e-5
      // in space, so the shifts stay inside the edge precision.
      const Vec2 start = UvAt(fin, false), end = UvAt(fin, true),
                 shift{++i * kTwoPi + 1e-4, 2e-5 * (i - 2)};
      // Every segment starts 2e-4 of its length late and ends too far on, by 1e-4 of its length
      // for the first fin and 4e-4 for the fourth.
      const auto uv =
          MakeUvSegment(Lerp(start, end, 2e-4) + shift, Lerp(start, end, 1 + 1e-4 * i) + shift);
      AttachCurveOver(fin,
                      CurveEntity::Create(make_shared<SpCurve>(fin.face().surface().shared(), uv)),
                      true, {0, 1});
    }
  }));

  QK_LOOP_close_gaps_o_t options = QK_LOOP_close_gaps_o_default();
  options.method = QK_close_gaps_in_range;
  options.tolerance = 1e-10;
  // Starting from -1 shows that the call really wrote the 0 expected below.
  int moved = -1;
  ASSERT_OK(QK_LOOP_close_gaps(loop.tag(), &options, &moved, nullptr));
  EXPECT_EQ(moved, 0);
  // Each end must meet the next start in the parameters, not just in space, and u must be back
  // within the first turn. The precision of the edges must not have grown to achieve it.
  for (const Fin fin : loop.fins()) {
    EXPECT_LE(Distance(UvAt(fin, true), UvAt(fin.next(), false)), 1e-10);
    EXPECT_TRUE(kFullTurn.Contains(UvAt(fin, true).u));
    EXPECT_EQ(fin.edge().precision(), 1e-4);
  }
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST(CloseGaps, LeavesSoundLoopsAlone) {
  const auto sphere = make_shared<Sphere>(Frame{}, 0.1);
  // These loops have parameter jumps that are no gaps: on the second body the sides u = 0 and u =
  // 1 meet at the pole, and on the third each ring ends a full turn from where it starts.
  const Tags bodies{MakeCone(0, 0.1, 0.5), SheetOver(sphere, {{0, 1}, {0, kHalfPi}}),
                    SheetOver(sphere, {kFullTurn, {0, 1}})};
  MakeTolerant(bodies[1], 1e-6);
  MakeTolerant(bodies[2], 1e-6);
  QK_LOOP_close_gaps_o_t options = QK_LOOP_close_gaps_o_default();
  options.method = QK_close_gaps_in_uv;
  for (const Tag body : bodies) {
    const std::string before = TextOf(body);
    int moved = 0;
    for (const Tag loop : LoopsOf(body))
      EXPECT_OK(QK_LOOP_close_gaps(loop, &options, &moved, nullptr));
    EXPECT_EQ(TextOf(body), before);
  }
}

TEST(Reparameterise, MakesParametersMeasureLengthAndCarriesFinCurvesAlong) {
  const auto wavy = [] { return make_shared<BSurface>(WavySurface()); };
  const auto profile = [] { return make_shared<BCurve>(WavyCurve()); };
  for (const Tag sheet :
       {SheetOver(wavy()), SheetOver(make_shared<Offset>(wavy(), 1e-3)),
        SheetOver(make_shared<Swept>(profile(), Vec3{0, 0, 1}), {{1.5, 3}, {0, 0.1}}),
        SheetOver(make_shared<Spun>(profile(), Vec3{0, -0.1, 0}, Vec3{1, 0, 0}, Interval{2, 4}))}) {
    // Tolerant edges give the fins curves in the surface's parameters, which must be remapped
    // together with the surface. If they were left behind, the fault check at the end would show
    // it.
    MakeTolerant(sheet, 1e-6);
    const double area = AreaOf(sheet);
    // The same face is passed twice but must yield one result. The second pass through the loop
    // then finds nothing left to do.
    const Tags twice(2, FacesOf(sheet)[0]);
    for (const int status : {QK_reparameterise_done, QK_reparameterise_unchanged}) {
      QK_FACE_reparameterise_surf_r_t results{};
      ASSERT_OK(QK_FACE_reparameterise_surf(2, twice.data(), nullptr, &results));
      ASSERT_EQ(results.n_faces, 1);
      EXPECT_EQ(results.statuses[0], status);
      EXPECT_OK(QK_FACE_reparameterise_surf_r_f(&results));
    }
    // The surface is fetched after the calls, so that the new one is measured. A du of length near
    // 1 means that a unit of u covers about a unit of length.
    const Surface& surface = SurfaceOfSheet(sheet);
    EXPECT_NEAR(Norm(surface.Evaluate(surface.uv_box().mid(), 1).du), 1, 0.5);
    EXPECT_NEAR(AreaOf(sheet), area, 1e-9);
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  }
}

TEST(SimplifyGeom, FindsTheAnalyticFacesOfRealModelsAgain) {
  SKIP_UNLESS_MODELS_IN("splines");
  for (const std::string& model : ModelsIn("splines")) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const Counts counts = CountsOf(body);
    const double volume = VolumeOf(body);
    // Models may arrive with faults of their own, so the test only asks that their number does not
    // grow.
    const size_t faults = FaultsOf(body).size();
    int made = 0;
    ASSERT_OK(QK_BODY_simplify_geom(body, nullptr, &made, nullptr));

    const Reference reference = ReferenceOf(model);
    const auto is_analytic = [](Face face) { return IsAnalytic(face.surface().value()); };
    // The reference gives the least number of analytic faces to be found; more are welcome.
    const auto was = reference.planes + reference.cylinders + reference.cones + reference.spheres +
                     reference.tori;
    EXPECT_GE(std::ranges::count_if(Body(body).faces(), is_analytic), was);
    EXPECT_EQ(CountsOf(body), counts);
    EXPECT_NEAR(VolumeOf(body) / volume, 1, 1e-5);
    EXPECT_LE(FaultsOf(body).size(), faults);
  }
}

// Only the faces given change: an analytic B-surface and its edges become exact, a free-form
// one stays as it is.
TEST(SimplifyGeom, TurnsTheGivenFacesAnalyticWhereTheyAre) {
  const Cylinder cylinder(SkewFrame(), 1);
  const auto round = make_shared<BSurface>(*ExactBSurface(cylinder, {{0, 2}, {0, 1}}));
  // The third sheet has the same surface as the first but is not handed to the call, so its
  // unchanged text shows that equal geometry elsewhere is not swept along.
  const Tags sheets{SheetOver(round), SheetOver(make_shared<BSurface>(WavySurface())),
                    SheetOver(round)};
  std::vector<double> areas;
  std::vector<Counts> counts;
  for (const Tag sheet : sheets) {
    areas.push_back(AreaOf(sheet));
    counts.push_back(CountsOf(sheet));
  }
  // Radius 1 times an angle of 2 times a height of 1 gives 2, which checks the patch before it is
  // simplified.
  EXPECT_NEAR(areas[0], 2, 1e-9);
  const std::string untouched = TextOf(sheets[2]);
  const Tags faces{FacesOf(sheets[0])[0], FacesOf(sheets[1])[0]};
  int made = 0;
  QK_GEOM_t* geoms = nullptr;
  ASSERT_OK(QK_FACE_simplify_geom(2, faces.data(), nullptr, &made, &geoms));
  const Tags news = Take(made, geoms);

  EXPECT_TRUE(IsAnalytic(SurfaceOfSheet(sheets[0])));
  EXPECT_THAT(news, testing::Contains(Ask(QK_FACE_ask_surf, faces[0])));
  for (const Tag edge : EdgesOf(sheets[0])) {
    const Tag curve = Ask(QK_EDGE_ask_curve, edge);
    EXPECT_NE(ClassOf(curve), QK_CLASS_bcurve);
  }
  EXPECT_FALSE(IsAnalytic(SurfaceOfSheet(sheets[1])));
  EXPECT_EQ(TextOf(sheets[2]), untouched);
  // Only the first two sheets need the looser comparison; the third has already been compared by
  // its full text.
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CountsOf(sheets[i]), counts[i]);
    EXPECT_NEAR(AreaOf(sheets[i]), areas[i], 1e-9);
    EXPECT_THAT(FaultsOf(sheets[i]), IsEmpty());
  }
}

}  // namespace
}  // namespace qk
