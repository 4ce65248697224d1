/*
 * Fits simpler surfaces to faces and checks their class, their distance from the face, their sense
 * and the entities left in the session. FaceFit runs one fit as it is constructed and keeps the
 * outcome; ExpectStandsFor then compares that outcome with the surface still under the face.
 * RoughFace and Transposed prepare spline faces from known patches, the second with the normal
 * reversed. Entities are counted after the face is made, so a difference in the count comes from
 * the fit alone. The last test measures how many faces of real models get back the class recorded
 * for them.
 */
#include "core/simplify/surf_fit/face/face_fit.h"

#include <map>

#include "core/kernel/face/geometry.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "tests/support/builders.h"
#include "tests/support/face_splits.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/patches.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using support::ClassOf;

constexpr double kTolerance = 1e-6;

struct FaceFit {
  // The fields below have already taken their initial values when this body runs, so a fit that
  // fails without touching them reads as null and false.
  explicit FaceFit(Tag face, const SurfFitOptions& options = {kTolerance, kLatestVersion},
                   bool keep_shared = false, const std::set<Tag>& selected = {}) {
    const bool made = FitFaceSurf(options, face, keep_shared, selected, surf, sense, whole);
    EXPECT_EQ(made, surf != kNullTag);
  }
  // A failed fit gives the null class, which lets tests compare classes without first checking the
  // tag.
  QK_CLASS_t Class() const { return surf ? ClassOf(surf) : QK_CLASS_null; }

  Tag surf = kNullTag;
  bool sense = false, whole = false;
};

// The sheet is made over a single box, so its first face is the one wanted.
Tag FaceOn(Tag surf, const UVBox& box) {
  return support::FacesOf(support::SheetOn(surf, box)).front();
}

// A face on a non-rational cubic that is too rough to be recognised as the surface.
Tag RoughFace(Tag surf, const UVBox& box) {
  Tag bsurf = kNullTag;
  bool exact = false;
  UVBox whole;
  EXPECT_OK(ToQKApi::Surf::MakeBSurfConverted(surf, box, true, true, 2e-7, bsurf, exact));
  // The box is asked of the converted surface, as its parameters are what the new face must be
  // bounded by.
  EXPECT_OK(ToQKApi::Surf::AskUVBox(bsurf, whole));
  return FaceOn(bsurf, whole);
}

// The new surface holds the face, and with its sense has the face's normal.
void ExpectStandsFor(const FaceFit& fit, Tag face) {
  Tag old_surf = kNullTag;
  bool old_sense = true;
  ASSERT_OK(ToQKApi::Face::AskOrientedSurfSense(face, old_surf, old_sense));
  // Distances are measured over the face's own parameter box, since a fit may hold there and
  // nowhere else on the old surface.
  const UVBox box = FaceParamIntervals(face).Box();
  std::vector<Vector3> points;
  double distance = 0;
  // A grid of 7 by 7 gives 49 points of the old surface, and the farthest of them must be within
  // the fitting tolerance.
  ASSERT_OK(ToQKApi::Surf::EvalGrid(old_surf, 7, 7, box, points));
  ASSERT_OK(ToQKApi::Geom::FindMaxDistanceToPoints(fit.surf, points, distance));
  EXPECT_LT(distance, kTolerance);
  // Normals are compared at one point off the middle of the box. Where the two senses differ the
  // surface normals must oppose each other, so the expected one is negated.
  Vector3 position, normal;
  ASSERT_OK(ToQKApi::Surf::EvalWithNormalAt(old_surf, box.URange().At(0.4), box.VRange().At(0.3),
                                            position, normal));
  // A face some microns wide may turn by a degree and still be within the tolerance of a plane.
  EXPECT_THAT(NormalNear(fit.surf, position),
              IsAt(fit.sense == old_sense ? normal : -normal, 0.05));
}

// The same surface with its normal turned over.
Tag Transposed(Tag surf, const UVBox& box) {
  Tag bsurf = kNullTag;
  EXPECT_OK(ToQKApi::Face::AskSurf(RoughFace(surf, box), bsurf));
  QK_BSURF_sf_t form;
  EXPECT_OK(QK_BSURF_ask(bsurf, &form));
  const int rows = form.n_u_vertices, columns = form.n_v_vertices;
  // Three numbers are taken for each vertex, which relies on RoughFace giving a surface without
  // weights.
  const std::vector<double> vertices = support::Take(3 * rows * columns, form.vertices);
  auto u_knots = support::Take(form.n_u_knots, form.u_knots),
       v_knots = support::Take(form.n_v_knots, form.v_knots);
  auto u_counts = support::Take(form.n_u_knots, form.u_multiplicities),
       v_counts = support::Take(form.n_v_knots, form.v_multiplicities);
  std::vector<double> swapped;
  // Vertex (i, j) moves to (j, i). With 4 rows and 5 columns, vertex (1, 2) is read from 3 * (1 *
  // 5 + 2) = 21 and lands at 3 * (2 * 4 + 1) = 27 in the new 5 by 4 net.
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < rows; ++i)
      swapped.insert(swapped.end(), &vertices[3 * (i * columns + j)],
                     &vertices[3 * (i * columns + j)] + 3);
  }
  // Counts, knots, multiplicities and degrees must change places together with the vertices, or
  // the form would not describe a valid surface. Exchanging u and v reverses the cross product of
  // the derivatives, and with it the normal.
  std::swap(form.n_u_vertices, form.n_v_vertices);
  std::swap(form.n_u_knots, form.n_v_knots);
  std::swap(form.u_degree, form.v_degree);
  // The form now points into local vectors, which have to outlive the creation call below.
  form.vertices = swapped.data();
  form.u_knots = v_knots.data();
  form.v_knots = u_knots.data();
  form.u_multiplicities = v_counts.data();
  form.v_multiplicities = u_counts.data();
  EXPECT_OK(QK_BSURF_create(&form, &bsurf));
  UVBox whole;
  EXPECT_OK(ToQKApi::Surf::AskUVBox(bsurf, whole));
  return FaceOn(bsurf, whole);
}

class FitFace : public testing::Test {
  support::ScopedOperation operation_;
};

TEST_F(FitFace, FindsEachClassUnderARoughCopyInEitherSense) {
  for (const Patch& patch : kPatches) {
    for (int version : {kLatestVersion, Release(15, 0)}) {
      for (const auto make_face : {RoughFace, Transposed}) {
        SCOPED_TRACE(testing::Message()
                     << patch.name << ' ' << version << ' ' << (make_face == Transposed));
        const Tag face = make_face(patch.Create(), patch.box);
        const int entities = CountEntities();
        const FaceFit fit(face, {kTolerance, version});
        ASSERT_EQ(fit.Class(), patch.surf_class);
        EXPECT_TRUE(fit.whole);
        // Exactly one entity more: the new surface, with nothing temporary left over.
        EXPECT_EQ(CountEntities(), entities + 1);
        ExpectStandsFor(fit, face);
      }
    }
  }
}

TEST_F(FitFace, FindsAnAxisThatIsMidwayBetweenTwoOfSpace) {
  for (Patch patch : {kCone, kTorus}) {
    // Each axis has at least two components of equal size, so a choice made by the largest or
    // smallest component can meet a tie, which rounding then decides.
    for (const Vector3& axis : {Vector3{1, -1, 0},
                                {1, 0, -1},
                                {0, 1, -1},
                                {1, 1, 0},
                                {1, -1, 1},
                                {1, 1, -1},
                                {-1, 1, 1}}) {
      patch.axis = axis;
      EXPECT_EQ(FaceFit(RoughFace(patch.Create(), patch.box)).Class(), patch.surf_class)
          << testing::PrintToString(axis);
    }
  }
}

// The poles have x = 0.02, 0.03, 0.01, 0.02, so the curve bends out and then in, and is neither a
// line nor an arc. All stay at positive x, so the curve does not meet the z axis when spun.
Tag WavyProfile() {
  return support::MakeBezierCurve(3, {0.02, 0, 0, 0.03, 0, 0.01, 0.01, 0, 0.02, 0.02, 0, 0.03});
}

TEST_F(FitFace, FallsBackOnSweptAndSpunSurfaces) {
  Tag swept = kNullTag, spun = kNullTag;
  ASSERT_OK(ToQKApi::CreateSwept(WavyProfile(), {0.2, 1, 0}, swept));
  ASSERT_OK(ToQKApi::CreateSpun(WavyProfile(), {}, {0, 0, 1}, spun));
  for (const auto& [surf, box] :
       {std::pair{spun, UVBox{0, 0.2, 1, 1.4}}, {swept, UVBox{0, 0, 1, 0.05}}}) {
    for (const auto make_face : {RoughFace, Transposed}) {
      const Tag face = make_face(surf, box);
      const int entities = CountEntities();
      const FaceFit fit(face);
      ASSERT_EQ(fit.Class(), ClassOf(surf));
      ExpectStandsFor(fit, face);
      ASSERT_OK(ToQKApi::DeleteEntity(fit.surf));
      // Deleting the surface must bring the count back to where it was, so the curve it was built
      // on may not stay behind.
      EXPECT_EQ(CountEntities(), entities);

      SurfFitOptions analytic_only(kTolerance, kLatestVersion);
      // With swept and spun surfaces ruled out, the same face has no analytic form to fall back
      // on.
      analytic_only.allow_swept_spun = false;
      EXPECT_EQ(FaceFit(face, analytic_only).surf, kNullTag);
    }
    // The face is already on the swept or spun surface itself, so there is nothing simpler to
    // offer.
    EXPECT_EQ(FaceFit(FaceOn(surf, box)).surf, kNullTag);
  }
}

TEST_F(FitFace, LeavesNothingBehindWhenAProfileSurfaceFails) {
  Tag swept = kNullTag;
  ASSERT_OK(ToQKApi::CreateSwept(WavyProfile(), {0, 1, 0}, swept));
  const Tag face = RoughFace(swept, {0, 0, 1, 0.05});
  const int entities = CountEntities();
  // Each of these calls is made to fail in turn; the fit must then give nothing and clear up
  // whatever it had made by that point.
  for (const char* call :
       {"QK_SURF_intersect_surf", "QK_SWEPT_create", "QK_GEOM_range_vector_many"}) {
    support::FailCalls(call);
    EXPECT_EQ(FaceFit(face).surf, kNullTag) << call;
    EXPECT_EQ(CountEntities(), entities) << call;
  }
}

TEST_F(FitFace, KeepsTheAxisOfASpunSurface) {
  // A profile that is bowed by 1e-7.
  Tag spun = kNullTag;
  // The middle pole is 4e-7 off the straight line in z, about 1.8e-7 measured across it, and the
  // curve follows by half of that. This is well within the tolerance of 1e-6, so a cone is still
  // right.
  const Vector3 axis{0, 0, 1};
  ASSERT_OK(ToQKApi::CreateSpun(
      support::MakeBezierCurve(3, {0.01, 0, 0, 0.015, 0, 0.0100004, 0.02, 0, 0.02}), {}, axis,
      spun));
  const Tag face = FaceOn(spun, {0, 0, 1, 1});
  const FaceFit fit(face);
  ASSERT_EQ(fit.Class(), QK_CLASS_cone);
  ExpectStandsFor(fit, face);
  Vector3 location, direction;
  double radius = 0, half_angle = 0;
  ASSERT_OK(ToQKApi::AskCone(fit.surf, location, direction, radius, half_angle));
  // Far tighter than the bow of the profile: the direction has to come from the spun surface, as
  // one estimated from points would carry some of that error.
  EXPECT_THAT(direction, IsAt(axis, 1e-14));
  // The location may be anywhere along the axis, so its own z is used as the expected one and x
  // and y alone are tested.
  EXPECT_THAT(location, IsAt({0, 0, location.z}, 1e-14));
}

// Flat for u below a half, and twisted beyond.
Tag HalfFlatSurface() {
  // Rows 0 to 4 are level; in rows 5, 6 and 7 the second point rises to 0.01, 0.02 and 0.03 while
  // the first stays at zero, which gives the twist.
  std::vector<std::vector<QK_VECTOR_t>> rows;
  for (int i = 0; i < 8; ++i)
    rows.push_back({{0.01 * i, 0, 0}, {0.01 * i, 0.05, i < 5 ? 0 : 0.01 * (i - 4)}});
  return support::MakeSplineSurface(rows, 2);
}

TEST_F(FitFace, NarrowsTheRegionUntilSomethingFits) {
  const Tag surf = HalfFlatSurface();
  const Tag face = FaceOn(surf, {0.1, 0.1, 0.4, 0.9});
  const FaceFit alone(face);
  ASSERT_EQ(alone.Class(), QK_CLASS_plane);
  // The plane holds for the face, which ends at u = 0.4, but not for the twisted rest of its
  // surface.
  EXPECT_FALSE(alone.whole);
  ExpectStandsFor(alone, face);

  const Tag twisted = FaceOn(HalfFlatSurface(), {0.1, 0.1, 0.9, 0.9});
  const int entities = CountEntities();
  // This face reaches across both halves, so no smaller region would still contain it and the fit
  // must give up without leaving entities.
  EXPECT_EQ(FaceFit(twisted).surf, kNullTag);
  EXPECT_EQ(CountEntities(), entities);
  // The face of a block is a plane already.
  EXPECT_EQ(FaceFit(support::FacesOf(support::MakeBlock(0.01)).front()).surf, kNullTag);
}

TEST_F(FitFace, FitsASharedSurfaceForAllItsSelectedFaces) {
  // Three strips; the first two are on the flat half.
  const Tag surf = HalfFlatSurface();
  const Tag sheet = support::SheetOn(surf, {0.1, 0.1, 0.9, 0.9});
  // Faces are looked up by position because splitting changes which face covers a given u.
  const auto face_at = [&](double u) {
    Vector3 position;
    EXPECT_OK(ToQKApi::Surf::EvalAt(surf, u, 0.5, position));
    return support::FaceAt(sheet, position);
  };
  // The cuts leave strips from 0.1 to 0.25, 0.25 to 0.4 and 0.4 to 0.9. The second lookup runs
  // after the first cut and so finds the remainder.
  for (double u : {0.25, 0.4}) support::SplitFace(face_at(u), QK_direction_u, u);
  const Tag first = face_at(0.2), second = face_at(0.3);
  const SurfFitOptions options(kTolerance, kLatestVersion);

  // The twisted third strip shares the surface but is not selected, so it does not stand in the
  // way of the plane.
  const FaceFit both(first, options, true, {first, second});
  EXPECT_EQ(both.Class(), QK_CLASS_plane);
  EXPECT_TRUE(both.whole);
  const FaceFit own(first, options, false);
  EXPECT_EQ(own.Class(), QK_CLASS_plane);
  EXPECT_FALSE(own.whole);
  // To keep the surface shared, the fit needs the selected faces; with an empty selection it finds
  // nothing, although the face alone would give a plane.
  EXPECT_EQ(FaceFit(first, options, true).surf, kNullTag);
}

TEST_F(FitFace, RealSplineFacesGetTheirClassesBack) {
  const auto models = support::ModelsIn("splines");
  SKIP_UNLESS_MODELS_IN("splines");
  int expected = 0, found = 0;
  for (const auto& model : models) {
    SCOPED_TRACE(model);
    std::map<QK_CLASS_t, int> counts;
    for (Tag body : support::ReceiveBodies(model)) {
      for (Tag face : support::FacesOf(body)) {
        const FaceFit fit(face);
        ++counts[fit.Class()];
        if (fit.surf) ExpectStandsFor(fit, face);
      }
    }
    const support::Reference was = support::ReferenceOf(model);
    for (const auto& [surf_class, count] : {std::pair{QK_CLASS_plane, was.planes},
                                            {QK_CLASS_cyl, was.cylinders},
                                            {QK_CLASS_cone, was.cones},
                                            {QK_CLASS_sphere, was.spheres},
                                            {QK_CLASS_torus, was.tori}}) {
      expected += count;
      // Capped for each class, so that extra finds in one cannot hide misses in another: 7 planes
      // where 5 were expected count as 5. A class that was never found reads as zero from the map.
      found += std::min(count, counts[surf_class]);
    }
  }
  RecordProperty("faces", expected);
  RecordProperty("recovered", found);
  EXPECT_GE(found, 0.98 * expected);
}

}  // namespace
}  // namespace qmr
