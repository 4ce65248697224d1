// The stages that check the body as a whole and hand each fault to the body-check fault repair.
#include <algorithm>
#include <map>
#include <set>

#include "core/algo/replace/face_surface.h"
#include "core/clean/cleaner/body_cleaner.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/surf.h"
#include "core/math/containers/tag_graph.h"
#include "core/math/vector.h"
#include "qk/check.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr int kMaxLoopPasses = 5;
constexpr int kOldMaxFaults = 10;
constexpr int kMaxFaults = 1000;
constexpr double kSharpEdgeAngle = 2.0943951;  // 120 degrees
constexpr double kFoldedEdgeAngle = 3.054326;  // 175 degrees
constexpr double kMiddleOfFin = 0.5;

// Position is not compared, so a clash that only moved on the same two entities counts as the same
// fault. The entities are compared in order, so the same pair named the other way round counts as
// different.
bool SameFirstFault(const CheckRecord& a, const CheckRecord& b) {
  return a.state == b.state && a.entity_1 == b.entity_1 && a.entity_2 == b.entity_2;
}

// Whether the two faces still clash; a check that fails counts as a clash.
bool StillClash(Tag face_1, Tag face_2) {
  int count = 0;
  return Face::CountPairFaults(face_1, face_2, count) || count != 0;
}

// The angle between the outward normals of the two faces at the middle of the edge.
bool EdgeNormalAngle(Tag edge, double& angle) {
  Tag fins[2];
  // Both fins are needed, as each leads to one of the two faces. An edge with a fin on one side
  // only has no angle, and LooksInverted passes over it.
  if (Edge::AskFinsBySense(edge, fins[0], fins[1]) || !fins[0] || !fins[1]) return false;
  Vector3 normals[2];
  for (int i = 0; i < 2; ++i) {
    Tag face = kNullTag, surf = kNullTag;
    bool sense = true;
    Vector2 uv;
    if (Fin::AskFace(fins[i], face) || Face::AskOrientedSurfSense(face, surf, sense) ||
        Fin::FindSurfParamsAtFraction(fins[i], kMiddleOfFin, uv) ||
        Surf::EvalNormal(surf, uv, normals[i]))
      return false;
    // The surface normal points out of the face only when the face agrees with its surface in
    // sense, so it is turned for a face that runs against it.
    if (!sense) normals[i] = -normals[i];
  }
  angle = VectorAngle(normals[0], normals[1]);
  return true;
}

// A face to turn inside out: one that meets its neighbours only at blunt or folded edges.
bool LooksInverted(Tag face) {
  std::vector<Tag> edges;
  if (Face::AskEdges(face, edges)) return false;
  int sharp = 0, blunt = 0, folded = 0;
  for (const Tag edge : edges) {
    double angle;
    if (!EdgeNormalAngle(edge, angle)) continue;
    // Small angles count as sharp: smooth neighbours give 0 and a convex cube edge 90 degrees,
    // both below 120. Only normals that nearly oppose each other, above 175 degrees, also count as
    // folded.
    if (angle < kSharpEdgeAngle) {
      ++sharp;
    } else {
      ++blunt;
      if (angle > kFoldedEdgeAngle) ++folded;
    }
  }
  // With no sharp edge, two blunt ones are enough, while a single blunt edge at 150 degrees is
  // not. With one sharp edge, two folded ones are needed. A face with no measurable edge has all
  // counts at 0 and answers false.
  return (sharp == 0 && blunt > 1) || folded > sharp;
}

}  // namespace

void BodyCleaner::SetBodyCheckOptions(int mode) {
  // Every stage to begin with, as the kernel defaults them.
  check_options_ = QK_BODY_check_o_default();
  check_options_.max_faults = kOldMaxFaults;
  SetVersionedBodyCheckOptions(check_options_);
  // The faces and edges have had their own checks; the body check looks at the whole.
  check_options_.geom = QK_check_geom_no;
  check_options_.continuity = QK_check_continuity_no;
  check_options_.fit = QK_check_fit_no;
  check_options_.size_box = QK_check_size_box_no;
  check_options_.self_contact = QK_check_self_contact_no;
  check_options_.loops = QK_check_loops_no;
  // Only the fault loop, mode 0, looks for clashes between faces. The final check leaves them out
  // in both of its modes, and mode 2 differs from mode 1 only in asking for detailed states.
  check_options_.face_face = mode == 0 ? QK_check_face_face_yes : QK_check_face_face_no;
  check_options_.nominal = QK_check_nominal_yes;
  if (mode == 2) check_options_.states = QK_check_states_detailed;
}

void BodyCleaner::CheckBody() {
  if (BehavesFrom(Release(27, 0))) check_options_.max_faults = kMaxFaults;
  std::vector<CheckRecord> found;
  // A check that fails adds nothing. Both callers clear the list beforehand, so they then go on as
  // they do for an empty list.
  if (Body::CheckWithOptions(body_, check_options_, found)) return;
  faults_.insert(faults_.end(), found.begin(), found.end());
}

void BodyCleaner::FixBodyFaults() {
  if (body_class_ != kCleanSolidOrSheet || options_->clean_fa_fa_error != QK_LOGICAL_true) return;
  SetBodyCheckOptions(0);
  faults_.clear();
  CheckBody();
  if (faults_.empty()) return;
  // Turning a face can dissolve several clashes at once, so it comes before the repairs that take
  // the faults one by one.
  if (BehavesFrom(Release(31, 0, 10))) FlipInvertedFaces(faults_);

  std::vector<CheckRecord> given_up;
  for (int pass = 1;; ++pass) {
    std::vector<CheckRecord> retry;
    for (const CheckRecord& given : faults_) {
      // The repair works on `fault_` and may overwrite it, so `given` keeps the fault as it was
      // for the comparison below.
      fault_ = given;
      if (FixBodyFault()) continue;
      // A changed state means the repair got somewhere and left another fault, which is worth a
      // further pass. A fault that comes back with its old state is given up at once, as is every
      // failure before 30.1.
      if (fault_.state != given.state && BehavesFrom(Release(30, 1)))
        retry.push_back(fault_);
      else
        given_up.push_back(given);
    }
    if (retry.empty()) break;
    // Repairs could turn one fault into another and back without end. What still changes in the
    // fifth pass is therefore listed as given up, in its latest form.
    if (pass == kMaxLoopPasses) {
      given_up.insert(given_up.end(), retry.begin(), retry.end());
      break;
    }
    faults_ = std::move(retry);
  }
  faults_ = std::move(given_up);
  if (clean_report_) AddCleanReportFaults(faults_, false, kNullTag);
}

void BodyCleaner::FinalCheck() {
  SetBodyCheckOptions(BehavesFrom(Release(33, 1, 1)) ? 2 : 1);
  for (int pass = 0; pass < max_final_passes_; ++pass) {
    faults_.clear();
    CheckBody();
    if (faults_.empty()) break;
    // The same fault at the head again: the first pass could do nothing with it.
    if (pass > 0 && !previous_faults_.empty() && SameFirstFault(previous_faults_[0], faults_[0]))
      break;
    std::vector<CheckRecord> left;
    for (const CheckRecord& found : faults_) {
      fault_ = found;
      if (!FixBodyFault()) left.push_back(found);
    }
    // The list is needed twice: as the result, should this be the last pass, and as the record
    // that the next pass compares its first fault with.
    faults_ = left;
    previous_faults_ = std::move(left);
  }
  if (clean_report_) AddCleanReportFaults(faults_, false, kNullTag);
}

bool BodyCleaner::IsClosedSurfaceFace(Tag face) const {
  int loops = 0;
  Tag surf = kNullTag;
  bool u_periodic, v_periodic, u_sides[2], v_sides[2];
  if (Face::CountLoops(face, loops) || loops != 1 || Face::AskSurf(face, surf) ||
      Surf::AskParamInfo(surf, u_periodic, v_periodic, u_sides, v_sides))
    return false;
  const bool v_closes = v_sides[0] && v_sides[1];
  const bool u_closes = u_sides[0] && u_sides[1];
  // The surface must be periodic in one direction and, in the other, either periodic too or
  // flagged at both ends. A torus, periodic both ways, passes; a cylinder, periodic around its
  // axis only, passes only if both ends along the axis are flagged.
  return (u_periodic && (v_periodic || v_closes)) || (!u_periodic && v_periodic && u_closes);
}

// Builds a graph of the clashes at closed faces, tries to flip suspicious faces in each connected
// part, and then drops the faults that this dissolved. The answer is true on every path, so the
// shortened list is the real result.
bool BodyCleaner::FlipInvertedFaces(std::vector<CheckRecord>& faults) {
  // From each closed face to the faces it clashes with.
  TagGraph clashes;
  for (const CheckRecord& fault : faults) {
    const Tag a = fault.entity_1, b = fault.entity_2;
    const bool a_closed = IsClosedSurfaceFace(a), b_closed = IsClosedSurfaceFace(b);
    int count = 0;
    // The pair is checked again, since only clashes that the pair check confirms can later show
    // whether a flip helped.
    if (!(a_closed || b_closed) || Face::CountPairFaults(a, b, count) || count == 0) continue;
    if (a_closed) clashes.AddEdgeAndNodes(a, b);
    if (b_closed) clashes.AddEdgeAndNodes(b, a);
  }

  std::set<Tag> flipped;
  const auto try_flip = [&](Tag face) {
    ScopedMark mark;
    if (!mark.made() || !FlipFaceSurfaceSense(face, version_, false, false)) return false;
    // This asks the full graph and not the shrinking subgraph, so clashes with faces that were
    // flipped earlier must be gone too. One clash left returns before Keep, and the flip does not
    // stay.
    for (const Tag other : clashes.SuccessorsOf(face))
      if (StillClash(face, other)) return false;
    mark.Keep();
    return true;
  };

  TagGraph::Groups components;
  clashes.ConnectedComponents(components, /*keep_singletons=*/false);
  for (const TagGraph::TagList& component : components) {
    if (component.size() < 2) continue;
    TagGraph subgraph;
    clashes.Subgraph(component, subgraph);
    for (bool again = true; again;) {
      again = false;
      std::map<int, TagGraph::TagSet> by_degree;
      int max_degree = 0;
      subgraph.NodesByDegree(by_degree, max_degree, /*edges_only=*/true);
      for (auto group = by_degree.rbegin(); group != by_degree.rend() && !again; ++group) {
        if (group->first == 0) continue;
        for (const Tag face : group->second) {
          if (!LooksInverted(face) || !try_flip(face)) continue;
          flipped.insert(face);
          subgraph.RemoveNode(face);
          // Removing a face changes the degrees of its neighbours, so they are grouped afresh once
          // this group is done. If A alone clashed with B, C and D, they drop to degree 0 and are
          // skipped. Each further round needs a removed face, so the loop ends.
          again = true;
        }
      }
    }
  }
  if (flipped.empty()) return true;

  // Faults that name no flipped face stay untouched. The others go only if the pair now checks
  // without a clash.
  std::erase_if(faults, [&](const CheckRecord& fault) {
    const bool names_flipped = flipped.contains(fault.entity_1) || flipped.contains(fault.entity_2);
    return names_flipped && !StillClash(fault.entity_1, fault.entity_2);
  });
  return true;
}

}  // namespace qmr
