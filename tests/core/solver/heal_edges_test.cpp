/*
 * Runs the public call that heals the edges of a body, on exact, damaged and unsuitable input.
 * Heal wraps the call, copies what the tests need and frees the results. The damage is done by
 * moving curves or surfaces slightly and raising the precision of edges and vertices so that they
 * span the gaps. After healing, the tests look for exact edges, for new faults and for solver
 * attributes left behind. The last test does this for a whole folder of models and counts how many
 * edges come back.
 */
#include <gmock/gmock.h>

#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/relations/analytic_surface.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

struct Healed {
  QMR_ERROR_code_t code;
  std::vector<Tag> edges;
  int tracks;
};

Healed Heal(Tag body, double tolerance) {
  QMR_BODY_heal_edges_o_t options = QMR_BODY_heal_edges_o_default();
  options.tolerance = tolerance;
  QMR_BODY_heal_edges_r_t result{};
  QK_TOPOL_track_r_t tracking{};
  Healed healed{QMR_BODY_heal_edges(body, &options, &result, &tracking), {}, 0};
  // The edges are copied before the result is freed, because freeing it also resets the pointer to
  // null.
  healed.edges.assign(result.healed_edges, result.healed_edges + result.n_healed_edges);
  healed.tracks = tracking.n_track_records;
  EXPECT_EQ(QMR_BODY_heal_edges_r_f(&result), 0);
  EXPECT_EQ(result.healed_edges, nullptr);
  // Freeing an emptied result once more is allowed and answers success again.
  EXPECT_EQ(QMR_BODY_heal_edges_r_f(&result), 0);
  QK_TOPOL_track_r_f(&tracking);
  return healed;
}

// Whether some edge, face or surface of the body still carries one of the solver's attributes.
bool HasWorkingAttributes(Tag body) {
  std::vector<Tag> owners = support::EdgesOf(body);
  for (const Tag face : support::FacesOf(body)) {
    // Attributes may sit on edges, on faces or on the surfaces under them, so all three kinds of
    // owner are gathered.
    owners.push_back(face);
    Tag surface = kNullTag;
    if (ToQKApi::Face::AskSurf(face, surface) == 0) owners.push_back(surface);
  }
  for (const char* name :
       {kSolverEdgeAttribName, kSolverFaceSurfaceAttribName, kSolverSurfaceOwnersAttribName}) {
    Tag definition = kNullTag;
    QK_ATTDEF_find(name, &definition);
    // An attribute whose definition is not found cannot be attached to anything.
    if (definition == kNullTag) continue;
    for (const Tag owner : owners) {
      std::vector<Tag> attribs;
      ToQKApi::AskAttribs(owner, definition, attribs);
      if (!attribs.empty()) return true;
    }
  }
  return false;
}

Tag SurfaceOf(Tag face) {
  Tag surface = kNullTag;
  EXPECT_EQ(ToQKApi::Face::AskSurf(face, surface), 0);
  return surface;
}

// An exact edge has a precision of at most 5e-9 and a curve of its own. A failed inquiry counts as
// not exact.
bool IsExact(Tag edge) {
  double precision = 0;
  Tag curve = kNullTag;
  return ToQKApi::Edge::AskPrecision(edge, precision) == 0 && precision <= 5e-9 &&
         ToQKApi::Edge::AskCurve(edge, curve) == 0 && curve != kNullTag;
}

TEST(HealEdges, LeavesAnExactBoxAlone) {
  const Tag box = support::MakeBlock(10);
  const std::string before = support::TextOf(box);
  const Healed healed = Heal(box, 1e-5);
  EXPECT_EQ(healed.code, QMR_ERROR_no_errors);
  EXPECT_THAT(healed.edges, IsEmpty());
  EXPECT_EQ(healed.tracks, 0);
  EXPECT_FALSE(HasWorkingAttributes(box));
  // The text of the whole body is compared, so even a change that no edge reports would show.
  EXPECT_EQ(support::TextOf(box), before);
}

TEST(HealEdges, RebuildsAnEdgeOffItsPlanes) {
  const Tag box = support::MakeBlock(10);
  const Tag edge = support::EdgesOf(box)[5];
  Tag curve = kNullTag, shifted = kNullTag;
  ASSERT_EQ(ToQKApi::Edge::AskCurve(edge, curve), 0);
  QK_LINE_sf_t line{};
  ASSERT_EQ(QK_LINE_ask(curve, &line), 0);
  // The line moves sideways by 5e-7, which takes it off its planes but stays within the healing
  // tolerance of 1e-5.
  ASSERT_EQ(ToQKApi::CreateLine(Vector3(line.location) + VectorPerpendicular(line.direction) * 5e-7,
                                line.direction, shifted),
            0);
  support::SwapCurve(edge, shifted);
  // The end vertices get a precision of 1e-6, twice the shift, so that they still reach the moved
  // curve.
  for (const Tag vertex : support::VerticesOf(edge)) support::ForcePrecision(vertex, 1e-6);
  int nominal_state = 0;
  ASSERT_EQ(QK_BODY_ask_curve_nmnl_state(box, &nominal_state), 0);
  ASSERT_EQ(nominal_state, QK_nominal_curves_off);
  const Healed healed = Heal(box, 1e-5);
  EXPECT_EQ(healed.code, QMR_ERROR_no_errors);
  EXPECT_THAT(healed.edges, ElementsAre(edge));
  // Nominal curves are switched on for the call only.
  ASSERT_EQ(QK_BODY_ask_curve_nmnl_state(box, &nominal_state), 0);
  EXPECT_EQ(nominal_state, QK_nominal_curves_off);
  EXPECT_FALSE(HasWorkingAttributes(box));
  std::vector<CheckRecord> faults;
  ASSERT_EQ(ToQKApi::Edge::CheckFaults18280(edge, faults), 0);
  EXPECT_THAT(faults, IsEmpty());
}

TEST(HealEdges, MakesALooseFilletTangentOnExactEdges) {
  const Tag block = support::MakeFilletedBlock(10, 2);
  const Tag round = support::FacesOf(block)[2];
  Tag moved = kNullTag;
  // The shift has a length of 5e-6. It is covered by the edge precision of 1e-5 and lies within
  // the healing tolerance of 1e-4.
  ASSERT_TRUE(
      CreateAnalyticSurface(SurfaceFrame::Translation({3e-6, 4e-6, 0}), SurfaceOf(round), moved));
  support::SwapSurface(round, moved, true);
  for (const Tag edge : support::EdgesOf(round)) support::ForcePrecision(edge, 1e-5);
  const Healed healed = Heal(block, 1e-4);
  EXPECT_EQ(healed.code, QMR_ERROR_no_errors);
  EXPECT_FALSE(HasWorkingAttributes(block));
  // The surfaces are asked for only after the healing, since the faces may have been given new
  // ones.
  const AnalyticSurface cylinder = *AnalyticSurface::Ask(SurfaceOf(round));
  for (const int side : {1, 3}) {
    const AnalyticSurface plane = *AnalyticSurface::Ask(SurfaceOf(support::FacesOf(block)[side]));
    // The round is tangent to a side when its axis lies one fillet radius, here 2, from the plane.
    // The distance is measured from a point on the axis to its foot on the plane.
    EXPECT_NEAR(VectorDistance(plane.FootOnPlane(cylinder.location), cylinder.location), 2, 1e-9);
  }
  for (const Tag edge : support::EdgesOf(round)) EXPECT_TRUE(IsExact(edge)) << edge;
  EXPECT_FALSE(healed.edges.empty());
}

TEST(HealEdges, RefusesBadInput) {
  const Tag box = support::MakeBlock(10);
  QMR_BODY_heal_edges_o_t options = QMR_BODY_heal_edges_o_default();
  QMR_BODY_heal_edges_r_t result{};
  QK_TOPOL_track_r_t tracking{};
  EXPECT_EQ(QMR_BODY_heal_edges(box, nullptr, &result, &tracking), QMR_ERROR_bad_value);
  EXPECT_EQ(QMR_BODY_heal_edges(box, &options, nullptr, &tracking), QMR_ERROR_bad_value);
  EXPECT_EQ(QMR_BODY_heal_edges(box, &options, &result, nullptr), QMR_ERROR_bad_value);
  // A null pointer is refused, whereas an already emptied result is accepted.
  EXPECT_EQ(QMR_BODY_heal_edges_r_f(nullptr), QMR_ERROR_bad_value);
  options.o_t_version = 4;
  EXPECT_EQ(QMR_BODY_heal_edges(kNullTag, &options, &result, &tracking), QMR_ERROR_bad_value);
  // The options are reset so that the face passed as a body is the only thing wrong with the next
  // call.
  options = QMR_BODY_heal_edges_o_default();
  EXPECT_EQ(QMR_BODY_heal_edges(support::FacesOf(box).front(), &options, &result, &tracking),
            QMR_ERROR_wrong_entity);
  options.qmr_version = 123;
  EXPECT_EQ(QMR_BODY_heal_edges(box, &options, &result, &tracking), QMR_ERROR_invalid_version);
  // None of the refused calls has put anything into the result.
  EXPECT_EQ(result.n_healed_edges, 0);
  EXPECT_EQ(result.healed_edges, nullptr);
  // A sheet will do, and layout 1 takes the latest behaviour.
  options = QMR_BODY_heal_edges_o_default();
  options.o_t_version = 1;
  EXPECT_EQ(QMR_BODY_heal_edges(support::MakeGridSheet(2, 2, 1), &options, &result, &tracking),
            QMR_ERROR_no_errors);
  QMR_BODY_heal_edges_r_f(&result);
  QK_TOPOL_track_r_f(&tracking);
}

}  // namespace
}  // namespace qmr

namespace qmr {
namespace {

bool IsLineOrCircle(Tag edge) {
  Tag curve = kNullTag;
  QK_CLASS_t kind = QK_CLASS_null;
  // An edge without a curve of its own counts as neither.
  return ToQKApi::Edge::AskCurve(edge, curve) == 0 && curve != kNullTag &&
         ToQKApi::AskClass(curve, kind) == 0 && (kind == QK_CLASS_line || kind == QK_CLASS_circle);
}

// Every surface moves by a tenth of the tolerance, in a direction of its own, and every edge and
// vertex is made tolerant.
void Loosen(Tag body, double tolerance, std::mt19937& random) {
  std::normal_distribution<double> normal;
  std::map<Tag, Tag> moved;
  for (const Tag face : support::FacesOf(body)) {
    const Tag surface = SurfaceOf(face);
    // Each surface is moved once, however many faces lie on it. Faces that shared a surface
    // therefore share its image too.
    auto [image, added] = moved.try_emplace(surface, kNullTag);
    if (added) {
      // Three normal deviates favour no direction. For a tolerance of 1e-5 each surface moves by
      // 1e-6.
      const Vector3 offset =
          VectorUnit({normal(random), normal(random), normal(random)}) * (tolerance / 10);
      CreateAnalyticSurface(SurfaceFrame::Translation(offset), surface, image->second);
    }
    QK_LOGICAL_t sense = QK_LOGICAL_true;
    ToQKApi::Face::AskSense(face, sense);
    // A face whose surface could not be moved keeps the old one. The others keep their sense on
    // the new surface.
    if (image->second != kNullTag)
      support::SwapSurface(face, image->second, sense == QK_LOGICAL_true);
  }
  for (const Tag vertex : support::VerticesOf(body)) support::ForcePrecision(vertex, tolerance);
  for (const Tag edge : support::EdgesOf(body)) support::ForcePrecision(edge, tolerance);
}

TEST(HealEdges, BringsBackTheEdgesOfLoosenedAnalyticParts) {
  constexpr double kTolerance = 1e-5;
  // The fixed seed makes each run draw the same sequence of offsets.
  std::mt19937 random(7);
  int simple = 0, exact_again = 0, new_faults = 0;
  SKIP_UNLESS_MODELS_IN("solids");
  for (const std::string& model : support::ModelsIn("solids")) {
    const support::Reference reference = support::ReferenceOf(model);
    // Only models made entirely of planes, cylinders, cones, spheres and tori are used. One face
    // of another class is enough to pass a model over.
    if (reference.planes + reference.cylinders + reference.cones + reference.spheres +
            reference.tori !=
        reference.faces) {
      continue;
    }
    SCOPED_TRACE(model);
    const Tag body = support::ReceiveModel(model);
    // The edges are chosen before the loosening, as afterwards none would count as exact. Their
    // tags are asked again after the healing.
    std::vector<Tag> lines_and_circles;
    for (const Tag edge : support::EdgesOf(body)) {
      if (IsLineOrCircle(edge) && IsExact(edge)) lines_and_circles.push_back(edge);
    }
    Loosen(body, kTolerance, random);
    // The loosening may itself cause faults, so the healing is judged against the loosened part.
    const std::vector<int> loose_faults = support::FaultsOf(body);

    // The text is taken after the loosening: a refused healing has to leave the part just as it
    // was handed over.
    const std::string text = support::TextOf(body);
    const Healed healed = Heal(body, kTolerance);
    if (healed.code == QMR_ERROR_internal_error) {
      // The healing would have left faults that the loosened part did not have.
      std::printf("%s: refused\n", model.c_str());
      EXPECT_EQ(support::TextOf(body), text);
    } else {
      EXPECT_EQ(healed.code, QMR_ERROR_no_errors);
    }
    // This holds for a refused healing too.
    EXPECT_FALSE(HasWorkingAttributes(body));
    // Faults of a kind that the part has more often than before the healing.
    const std::vector<int> faults = support::FaultsOf(body);
    // The set visits each state once. Three faults of a state after the healing against one before
    // it add two to the total, while fewer than before add nothing.
    for (const int state : std::set<int>(faults.begin(), faults.end())) {
      const auto more = std::ranges::count(faults, state) - std::ranges::count(loose_faults, state);
      if (more <= 0) continue;
      new_faults += static_cast<int>(more);
      std::printf("%s: %d more faults of state %d\n", model.c_str(), static_cast<int>(more), state);
    }
    int back = 0;
    for (const Tag edge : lines_and_circles) back += IsExact(edge) ? 1 : 0;
    simple += static_cast<int>(lines_and_circles.size());
    exact_again += back;
  }
  // Without a single counted edge the comparison at the end would hold trivially, as 0 against 0,
  // so the test is skipped instead.
  if (simple == 0) GTEST_SKIP() << "no real parts here";
  std::printf("%d of %d lines and circles exact again, %d new faults\n", exact_again, simple,
              new_faults);
  // Of 200 lines and circles at least 190 have to be exact again. New faults are only printed and
  // do not fail the test.
  EXPECT_GE(exact_again, 0.95 * simple);
}

}  // namespace
}  // namespace qmr
