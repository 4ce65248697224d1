// Input that lies beyond the kernel's reach gets an error and leaves the model as it was: one row
// for each limit of docs/kernel.md that no test of the operation itself shows so.

#include <functional>

#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace support {
namespace {

// What a row sets up: the bodies that must not change, and the call that must be refused; no
// entity may come or go either. The call answers whether it was refused, by its code or by the
// status that the operation defines for it.
struct Attempt {
  // Compared through their text. May be empty for calls that involve geometry alone, where the
  // count of entities is the whole check.
  Tags bodies;
  // Runs after the function that built it has returned, so it holds its tags by value.
  std::function<bool()> refused;
};

bool Fails(QK_ERROR_code_t code) { return code != QK_ERROR_none; }

// Catches what the text of the bodies cannot show, such as a loose curve or a half-built body left
// behind by a refused call.
int CountEntities() {
  QK_DEBUG_counts_t counts;
  EXPECT_OK(QK_DEBUG_ask_counts(&counts));
  return counts.n_entities;
}

// A block of 2 by 1 by 1 parted at x = 1 by a face with material on both sides, which meets the
// faces round it along their edges.
Tag MakeBlockWithInnerWall() {
  // Eleven unit squares make up the block: four sides round each half, the two ends, and one wall
  // between the halves. Corners are looked up by position, so squares that meet share their
  // vertices.
  BodyBuilder builder;
  std::map<std::array<double, 3>, int> vertices;
  const auto vertex = [&](std::array<double, 3> p) {
    // Matching doubles exactly is sound here because each coordinate is 0, 1 or 2.
    const auto [place, fresh] = vertices.try_emplace(p);
    if (fresh) place->second = builder.AddVertex({p[0], p[1], p[2]});
    return place->second;
  };
  // A unit square square to the axis at that level, facing towards `sign`, from (a, b) in the next
  // two axes.
  const auto square = [&](int axis, double sign, double level, double a, double b) {
    std::vector<int> corners;
    for (const auto& [da, db] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
      std::array<double, 3> p{};
      p[axis] = level;
      // Wraps round the axes: for axis 2 (z), a runs along x and b along y; for axis 1 (y), a runs
      // along z and b along x. This cyclic order makes the corners run anticlockwise seen from the
      // positive side.
      p[(axis + 1) % 3] = a + da;
      p[(axis + 2) % 3] = b + db;
      corners.push_back(vertex(p));
    }
    // Keeps the first corner and turns the rest round, so corners 0, 1, 2, 3 become 0, 3, 2, 1.
    // The loop then runs anticlockwise as seen from the negative side, to match the normal.
    if (sign < 0) std::reverse(corners.begin() + 1, corners.end());
    QK_VECTOR_t normal{}, across{};
    (&normal.x)[axis] = sign;
    (&across.x)[(axis + 1) % 3] = 1;
    QK_VECTOR_t origin{};
    (&origin.x)[axis] = level;
    builder.AddFace(MakePlane({origin, normal, across}), true, {builder.Through(corners)});
  };
  // The sides at y = 0 and 1, then at z = 0 and 1, for the half that starts at x. The offset comes
  // last for the y sides and earlier for the z sides, because the next two axes are z, x and x, y.
  for (const double x : {0.0, 1.0}) {
    square(1, -1, 0, 0, x);
    square(1, 1, 1, 0, x);
    square(2, -1, 0, x, 0);
    square(2, 1, 1, x, 0);
  }
  // The end at x = 0 faces down the axis and the end at x = 2 faces up it. The wall at x = 1 has
  // material on both sides, so its direction is a free choice.
  square(0, -1, 0, 0, 0);
  square(0, 1, 1, 0, 0);
  square(0, 1, 2, 0, 0);
  return builder.Build(/*solid=*/true);
}

// A rotation by a real angle, so that a call which ignored it would give an answer for the wrong
// place.
Tag MakeTransform() {
  Tag transform = 0;
  EXPECT_OK(QK_TRANSF_create_rotation({0, 0, 0}, {0, 0, 1}, 1, &transform));
  return transform;
}

// A boolean can turn its input down by its code or, with a good code, by a failed status; either
// counts. With null options the kernel's defaults apply.
bool UniteRefused(Tag target, Tag tool, const QK_BODY_boolean_o_t* options = nullptr) {
  QK_boolean_r_t result{};
  const QK_ERROR_code_t code = QK_BODY_boolean_2(target, 1, &tool, options, nullptr, &result);
  const bool refused = Fails(code) || result.status == QK_boolean_failed;
  // Freed on both ways out, after the status has been read. The result starts zeroed, so this
  // holds even if the call never filled it in.
  EXPECT_OK(QK_boolean_r_f(&result));
  return refused;
}

// The table is built before main runs, so a row holds a function and no entities. The kernel is
// first called when the test runs that row.
struct Row {
  const char* limit;
  std::function<Attempt()> make;
};

const Row kRows[] = {
    {"a face with material on both sides that meets other faces is not made manifold",
     [] {
       const Tag body = MakeBlockWithInnerWall();
       // The body must accept the general type, or the refusal below might be about its type and
       // not about the wall.
       EXPECT_OK(QK_BODY_set_type(body, QK_BODY_type_general, nullptr));
       return Attempt{{body}, [=] {
                        int count = 0;
                        Tag* bodies = nullptr;
                        const QK_ERROR_code_t code =
                            QK_BODY_make_manifold_bodies(body, &count, &bodies);
                        // Takes over whatever came back, so that a call which wrongly succeeds is
                        // reported by the answer alone.
                        Take(count, bodies);
                        return Fails(code);
                      }};
     }},
    {"facets are not found through a list of transforms",
     [] {
       const Tag block = MakeBlock(1), transform = MakeTransform();
       return Attempt{{block}, [=] {
                        QK_TOPOL_facet_r_t facets{};
                        return Fails(QK_TOPOL_facet(1, &block, &transform, nullptr, &facets));
                      }};
     }},
    {"clashes are not found through a list of transforms",
     [] {
       // The blocks lie apart, from 0 to 1 and from 2 to 3 along x. The target gets no transforms
       // and the tool gets one, which is enough for the refusal.
       const Tag target = MakeBlock(1), tool = MakeBlock(1, {2, 0, 0});
       const Tag transform = MakeTransform();
       return Attempt{{target, tool}, [=] {
                        int count = 0;
                        QK_TOPOL_clash_t* clashes = nullptr;
                        const QK_ERROR_code_t code = QK_TOPOL_clash(
                            1, &target, nullptr, 1, &tool, &transform, nullptr, &count, &clashes);
                        Take(count, clashes);
                        return Fails(code);
                      }};
     }},
    {"a face that needs more than four million facet points",
     [] {
       const Tag sheet = MakeRectangle(1, 1);
       return Attempt{{sheet}, [=] {
                        QK_TOPOL_facet_o_t options = QK_TOPOL_facet_o_default();
                        // Facets at most 1e-4 wide on a unit square need about 10,000 by 10,000
                        // points, some hundred million; four million is reached at 2,000 by 2,000.
                        options.limits.max_width = {QK_LOGICAL_true, 1e-4};
                        QK_TOPOL_facet_r_t facets{};
                        return Fails(QK_TOPOL_facet(1, &sheet, nullptr, &options, &facets));
                      }};
     }},
    {"a curve that crosses itself is not imprinted",
     [] {
       const Tag sheet = MakeRectangle(4, 4);
       // The first argument is the number of coordinates to a pole, so these are four poles of a
       // cubic. The middle two are swapped from right to left, which makes the curve cross itself
       // near x = 2. All of them lie within the face, so the curve does not leave it either.
       const Tag looped = MakeBezierCurve(3, {1, 0.5, 0, 3.5, 3.5, 0, 0.5, 3.5, 0, 3, 0.5, 0});
       return Attempt{{sheet}, [=] {
                        return Fails(QK_FACE_imprint_curve(FacesOf(sheet)[0], looped, {0, 1},
                                                           nullptr, nullptr, nullptr, nullptr));
                      }};
     }},
    {"a projection is not imprinted short of the boundary that it nearly reaches",
     [] {
       const Tag sheet = MakeRectangle(4, 4);
       // Starts outside the face at x = -1 and stops 5e-6 short of the boundary at x = 4. That gap
       // is smaller than the tolerance of 1e-5 passed below, so the end is neither clearly on the
       // boundary nor clearly short of it.
       const Tag line = MakeBezierCurve(3, {-1, 2, 0, 4 - 5e-6, 2, 0});
       return Attempt{{sheet}, [=] {
                        const Tag face = FacesOf(sheet)[0];
                        const QK_INTERVAL_t whole{0, 1};
                        QK_FACE_imprint_cus_normal_o_t options =
                            QK_FACE_imprint_cus_normal_o_default();
                        // Rules out carrying the imprint on to the boundary, which would close the
                        // gap.
                        options.complete = QK_imprint_complete_no;
                        QK_TOPOL_track_r_t tracking{};
                        return Fails(QK_FACE_imprint_cus_normal(1, &face, 1, &line, &whole, 1e-5,
                                                                &options, &tracking));
                      }};
     }},
    {"a target inside its tool is not united with it",
     [] {
       // The target spans 1 to 2 on each axis and the tool 0 to 3, so the target is wholly inside
       // and no faces cross.
       const Tag target = MakeBlock(1, {1, 1, 1}), tool = MakeBlock(3);
       return Attempt{{target, tool}, [=] { return UniteRefused(target, tool); }};
     }},
    {"a union does not merge imprinted faces, match regions or refuse bodies that lie apart",
     [] {
       // Two unit squares in one plane with a gap of 1 between them, so that refusing disjoint
       // bodies would have an effect.
       const Tag target = MakeRectangle(1, 1), tool = MakeRectangle(1, 1, {2, 0, 0});
       return Attempt{{target, tool}, [=] {
                        QK_boolean_match_o_t match{1, QK_update_boolean_match};
                        // Three sets of options, each the default with one setting changed, so
                        // that a refusal can be put down to that setting.
                        std::vector<QK_BODY_boolean_o_t> asked(3, QK_BODY_boolean_o_default());
                        asked[0].merge_imprinted = QK_LOGICAL_true;
                        asked[1].allow_disjoint = QK_LOGICAL_false;
                        asked[2].matched_region = &match;
                        // Each set has to be refused; the first that is accepted ends the search
                        // and fails the row.
                        return std::ranges::all_of(asked, [&](const QK_BODY_boolean_o_t& options) {
                          return UniteRefused(target, tool, &options);
                        });
                      }};
     }},
    {"tools that overlap are not subtracted",
     [] {
       const Tag target = MakeBlock(4);
       // The tools span 1 to 2 and 1.5 to 2.5, so they share a cube of side 0.5. Both are well
       // inside the target, which leaves their overlap as the one obstacle.
       const Tags tools{MakeBlock(1, {1, 1, 1}), MakeBlock(1, {1.5, 1.5, 1.5})};
       return Attempt{{target, tools[0], tools[1]}, [=] {
                        int count = 0;
                        Tag* bodies = nullptr;
                        const QK_ERROR_code_t code =
                            QK_BODY_subtract_bodies(target, 2, tools.data(), &count, &bodies);
                        Take(count, bodies);
                        return Fails(code);
                      }};
     }},
    {"only a body or an edge of topology is copied",
     [] {
       const Tag block = MakeBlock(1);
       return Attempt{{block}, [=] {
                        Tag copy = 0;
                        return Fails(QK_ENTITY_copy(FacesOf(block)[0], &copy));
                      }};
     }},
    {"only two fins are glued",
     [] {
       // Two squares lie flat on either side of x = 1 and a third stands upright on the same line.
       // Each brings its own edge from (1, 0, 0) to (1, 1, 0).
       const Tags sheets{MakeRectangle(1, 1), MakeRectangle(1, 1, {1, 0, 0}),
                         MakePolygon({{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}})};
       const Tag body = sheets[0];
       // Puts the sheets into one body without joining them, so the three edges still lie on top
       // of each other.
       for (const Tag other : {sheets[1], sheets[2]})
         EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(body)[0], other));
       return Attempt{{body}, [=] {
                        Tags fins;
                        for (const Tag edge : EdgesOf(body)) {
                          const QK_VECTOR_t middle = MiddleOf(edge);
                          // Picks the edges whose middle is (1, 0.5, 0), one from each sheet; each
                          // has a single fin, as it bounds one face.
                          if (std::abs(middle.x - 1) < 1e-9 && std::abs(middle.z) < 1e-9 &&
                              std::abs(middle.y - 0.5) < 1e-9)
                            fins.push_back(FinsOf(edge)[0]);
                        }
                        // With fewer fins the call would no longer test the limit, so a change in
                        // the builders shows up here first.
                        EXPECT_EQ(fins.size(), 3);
                        return Fails(QK_FIN_euler_glue(fins.size(), fins.data(), true));
                      }};
     }},
    {"a mark is not gone to while a body that it held lives in another partition",
     [] {
       // The order matters: the mark has to be made while the block is still in the home
       // partition, and the block moved away after that.
       const Tag block = MakeBlock(1);
       QK_PARTITION_t home = 0;
       QK_PMARK_t mark = 0;
       EXPECT_OK(QK_SESSION_ask_curr_partition(&home));
       EXPECT_OK(QK_PARTITION_make_pmark(home, &mark));
       QK_PARTITION_t work = 0;
       EXPECT_OK(QK_PARTITION_create_empty(&work));
       EXPECT_OK(QK_BODY_change_partition(block, work));
       return Attempt{{block}, [=] { return Fails(QK_PMARK_goto(mark)); }};
     }},
    {"a transform is not a reflection",
     [] {
       return Attempt{
           {}, [] {
             // Negates x and keeps y and z, which gives a determinant of -1. No body is involved,
             // so the test falls back on the count of entities.
             const QK_TRANSF_sf_t mirror{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
             Tag transform = 0;
             return Fails(QK_TRANSF_create(&mirror, &transform));
           }};
     }},
    {"two surfaces have no range between them",
     [] {
       // Parallel planes at z = 0 and z = 1, a case with a plain distance of 1 that is refused all
       // the same.
       const Tag low = MakePlane(FrameAt({})), high = MakePlane(FrameAt({0, 0, 1}));
       return Attempt{{}, [=] {
                        int status = 0;
                        QK_range_2_r_t range{};
                        return Fails(QK_GEOM_range(low, high, nullptr, &status, &range));
                      }};
     }},
    {"nothing is imprinted on a mesh face",
     [] {
       const Tag face = MakeMeshFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
       // Lies in the plane of the triangle and within it, so the mesh is the one reason left to
       // refuse the line.
       const Tag line = MakeLine({0.1, 0.1, 0}, {0.2, 0.1, 0});
       return Attempt{{Ask(QK_FACE_ask_body, face)}, [=] {
                        return Fails(QK_FACE_imprint_curve(face, line, {0, 0.1}, nullptr, nullptr,
                                                           nullptr, nullptr));
                      }};
     }},
    {"a mesh face is not intersected with a face",
     [] {
       const Tag face = MakeMeshFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
       // A rectangle in the plane x = 0.2, large enough to cut right across the triangle, so there
       // would be a curve to find.
       const Tag across = MakePolygon({{0.2, -1, -1}, {0.2, 2, -1}, {0.2, 2, 1}, {0.2, -1, 1}});
       return Attempt{
           {Ask(QK_FACE_ask_body, face), across}, [=] {
             int n_points = 0, n_curves = 0;
             QK_VECTOR_t* points = nullptr;
             QK_CURVE_t* curves = nullptr;
             QK_INTERVAL_t* intervals = nullptr;
             int* types = nullptr;
             return Fails(QK_FACE_intersect_face(face, FacesOf(across)[0], nullptr, &n_points,
                                                 &points, &n_curves, &curves, &intervals, &types));
           }};
     }},
    {"a mesh is not intersected with a surface",
     [] {
       const Tag face = MakeMeshFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
       const Tag mesh = Ask(QK_FACE_ask_surf, face);
       // Cuts the triangle at x = 0.2, so an empty answer would be wrong and not just unhelpful.
       const Tag plane = MakePlane({{0.2, 0, 0}, {1, 0, 0}, {0, 1, 0}});
       return Attempt{
           {Ask(QK_FACE_ask_body, face)}, [=] {
             int n_points = 0, n_curves = 0;
             QK_VECTOR_t* points = nullptr;
             QK_CURVE_t* curves = nullptr;
             QK_INTERVAL_t* intervals = nullptr;
             int* types = nullptr;
             return Fails(QK_SURF_intersect_surf(mesh, plane, nullptr, &n_points, &points,
                                                 &n_curves, &curves, &intervals, &types));
           }};
     }},
    {"an SP-curve is not made on a mesh",
     [] {
       const Tag face = MakeMeshFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
       const Tag mesh = Ask(QK_FACE_ask_surf, face);
       // Two coordinates to a pole this time, as the curve lives in the parameters of a surface.
       const Tag uv = MakeBezierCurve(2, {0.1, 0.1, 0.2, 0.1});
       return Attempt{{Ask(QK_FACE_ask_body, face)}, [=] {
                        const QK_SPCURVE_sf_t form{mesh, uv};
                        Tag spcurve = 0;
                        return Fails(QK_SPCURVE_create(&form, &spcurve));
                      }};
     }},
    {"a closed B-curve is not extended",
     [] {
       const Tag body = MakeBlock(1);
       // The last pole repeats the first, so the curve closes on itself and has no free end to
       // extend.
       const Tag loop = MakeSpline(2, {0, 1, 2, 3},
                                   {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}, {0, 0, 2}}, true);
       // Attached to the body, the curve becomes part of its text, and a change to the curve would
       // show there.
       EXPECT_OK(QK_PART_add_geoms(body, 1, &loop));
       return Attempt{{body}, [=] {
                        QK_BCURVE_extend_o_t options = QK_BCURVE_extend_o_default();
                        options.low.amount = options.high.amount = 0.5;
                        int status = 0;
                        const QK_ERROR_code_t code = QK_BCURVE_extend(loop, &options, &status);
                        // The operation may answer with a good code and a failed status, which
                        // counts as a refusal too.
                        return Fails(code) || status == QK_BCURVE_extend_failed;
                      }};
     }},
    {"B-geometry has a degree of at most 31",
     [] {
       return Attempt{{}, [] {
                        // One above the limit, with all else in order: 33 vertices, and two knots
                        // of multiplicity 33, whose sum of 66 equals 33 vertices + degree 32 + 1.
                        constexpr int kDegree = 32;
                        std::vector<double> vertices;
                        for (int i = 0; i <= kDegree; ++i)
                          vertices.insert(vertices.end(), {1.0 * i, 0, 0});
                        double knots[] = {0, 1};
                        int multiplicities[] = {kDegree + 1, kDegree + 1};
                        QK_BCURVE_sf_t form = QK_BCURVE_sf_default();
                        form.degree = kDegree;
                        form.n_vertices = kDegree + 1;
                        form.vertex_dim = 3;
                        form.vertices = vertices.data();
                        form.n_knots = 2;
                        form.knots = knots;
                        form.multiplicities = multiplicities;
                        Tag bcurve = 0;
                        return Fails(QK_BCURVE_create(&form, &bcurve));
                      }};
     }},
    {"geometry of another partition is not attached",
     [] {
       BodyBuilder builder;
       // The last 0 leaves the edge without a curve, so it is free to take one and the refusal is
       // about the partition.
       builder.AddEdge(builder.AddVertex({0, 0, 0}), builder.AddVertex({1, 0, 0}), 0);
       const Tag wire = builder.Build(false);
       QK_PARTITION_t home = 0, elsewhere = 0;
       EXPECT_OK(QK_SESSION_ask_curr_partition(&home));
       EXPECT_OK(QK_PARTITION_create_empty(&elsewhere));
       // New entities go to the current partition, so the line is made while the other one is
       // current. Home is set back at once, or the rows that follow would build there.
       EXPECT_OK(QK_PARTITION_set_current(elsewhere));
       const Tag line = MakeLine({0, 0, 0}, {1, 0, 0});
       EXPECT_OK(QK_PARTITION_set_current(home));
       const Tag edge = EdgesOf(wire)[0];
       return Attempt{{wire}, [=] { return Fails(QK_EDGE_attach_curves(1, &edge, &line)); }};
     }},
    {"a curve that ends so near a short edge that one vertex would swallow another",
     [] {
       constexpr double kShort = 3e-8;
       // The corners at x = 1 + 3e-8 and x = 1 on the top side are the ends of an edge 3e-8 long.
       const Tag sheet =
           MakePolygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1 + kShort, 2, 0}, {1, 2, 0}, {0, 2, 0}});
       // Runs up to the middle of that short edge, 1.5e-8 from either end, so a vertex there could
       // hardly be told from its neighbours.
       const Tag line = MakeLine({1 + kShort / 2, 1, 0}, {1 + kShort / 2, 2, 0});
       return Attempt{{sheet}, [=] {
                        return Fails(QK_FACE_imprint_curve(FacesOf(sheet)[0], line, {0, 1}, nullptr,
                                                           nullptr, nullptr, nullptr));
                      }};
     }},
    {"a bare ring between surfaces that meet in more than one closed curve gets no curve",
     [] {
       const Tag cylinder = MakeCylinder(1, 2);
       const Tag ring = EdgeNear(cylinder, {1, 0, 0});
       // It meets the cylinder round the ring, and again at z = 2.
       const QK_SPHERE_sf_t form{FrameAt({0, 0, 1}), std::sqrt(2.0)};
       Tag sphere = 0;
       EXPECT_OK(QK_SPHERE_create(&form, &sphere));
       SwapSurface(FaceAt(cylinder, {0, 0, 0}), sphere, false);
       // Without its curve, the ring can be found again only from the two surfaces beside it, and
       // they offer two circles with nothing to choose between them.
       StripGeometry(ring);
       return Attempt{{cylinder}, [=] {
                        int status = 0;
                        const QK_ERROR_code_t code =
                            QK_EDGE_reset_precision_2(ring, nullptr, &status);
                        return Fails(code) || status != QK_reset_done;
                      }};
     }},
};

TEST(Refusals, AnswerAnErrorAndChangeNothing) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.limit);
    // Everything the row needs is made here, ahead of the text and the count, so the set-up itself
    // is not taken for a change.
    const Attempt attempt = row.make();
    // A row without bodies has no text to ask for, and an empty string on both sides compares
    // equal.
    const auto text = [&] { return attempt.bodies.empty() ? "" : TextOf(attempt.bodies); };
    const std::string before = text();
    const int entities = CountEntities();
    // The call runs once, between the two readings of the text and of the count.
    EXPECT_TRUE(attempt.refused());
    EXPECT_EQ(text(), before);
    EXPECT_EQ(CountEntities(), entities);
  }
}

}  // namespace
}  // namespace support
