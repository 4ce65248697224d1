// A face whose boundary touches itself: a loop that passes twice through one vertex, or two loops
// that are both outer. It is split into a trimmed sheet for each closed chain of fins.
#include <ranges>

#include "core/algo/replace/face_surface.h"
#include "core/clean/sheet/boundary/loop_feature_remover.h"
#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/clean/sheet/trim_sheet.h"
#include "core/frame/errors.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"

namespace qmr {

namespace {

// A loop that passes twice through a vertex gives it four edges.
constexpr int kPinchEdges = 4;

bool HasFault(const std::vector<CheckRecord>& faults, int state) {
  return std::ranges::find(faults, state, &CheckRecord::state) != faults.end();
}

// A check that cannot be run counts as no bad loops, so the face is then left as it is.
bool HasBadLoops(Tag face) {
  std::vector<CheckRecord> faults;
  return ToQKApi::Face::CheckFaults18331(face, faults) == 0 && HasFault(faults, QK_check_bad_loops);
}

// The first vertex of each of two outer loops; null when the face has not exactly two such.
std::pair<Tag, Tag> TwoOuterLoopVertices(Tag face) {
  std::vector<Tag> loops;
  // The split at two loops makes exactly two chains, so any other number of loops gives a null
  // pair.
  if (ToQKApi::Face::AskLoops(face, loops) != 0 || loops.size() != 2) return {};
  Tag firsts[2] = {kNullTag, kNullTag};
  for (int i = 0; i < 2; ++i) {
    bool outer = false;
    std::vector<Tag> vertices;
    if (ToQKApi::Loop::IsOuter(loops[i], outer) != 0 || !outer) return {};
    if (ToQKApi::Loop::AskVertices(loops[i], vertices) == 0 && !vertices.empty())
      firsts[i] = vertices.front();
  }
  return {firsts[0], firsts[1]};
}

}  // namespace

// Splits at the single pinch vertex if there is exactly one. Otherwise it mends the orientation if
// need be and splits between two outer loops. The result is true in any case, so the caller has to
// look at the pieces to learn whether anything was split.
bool SheetFaceCleaner::RepairPinchedLoops(double tolerance, std::vector<Tag>& pieces) {
  std::vector<Tag> vertices;
  ToQKApi::Face::AskVertices(face(), vertices);
  std::vector<Tag> pinches;
  for (Tag vertex : vertices) {
    int edges = 0;
    if (ToQKApi::Vertex::CountEdges(vertex, edges) == 0 && edges == kPinchEdges)
      pinches.push_back(vertex);
  }

  // Asks for the loops each time it runs, because deleting redundant topology between the two
  // calls can change them.
  const auto split_outer_loops = [&] {
    const auto [first, second] = TwoOuterLoopVertices(face());
    if (first != kNullTag && second != kNullTag) SplitAtPinch(tolerance_, first, second);
  };
  if (pinches.size() == 1) {
    SplitAtPinch(tolerance, pinches.front(), kNullTag);
  } else {
    std::vector<Tag> loops;
    bool inner = false;
    // A lone loop reported as inner suggests a face turned the wrong way, so its orientation is
    // tried before looking for outer loops.
    if (ToQKApi::Face::AskLoops(face(), loops) == 0 && loops.size() == 1 &&
        ToQKApi::Loop::HasType5413(loops.front(), inner) == 0 && inner)
      FixFaceOrientation(kNullTag);
    split_outer_loops();
  }
  if (DeleteRedundantTopology()) split_outer_loops();
  HandOutPieces(pieces);
  return true;
}

// Gathers two chains of fins and makes a trimmed sheet from each. With one vertex both chains
// start there; with two, each vertex stands for a loop of its own. A zero result does not promise
// pieces: it also covers chains that miss some fins and sheets that fail their check.
int SheetFaceCleaner::SplitAtPinch(double tolerance, Tag vertex_1, Tag vertex_2) {
  std::vector<Tag> chain_a, chain_b;
  Tag start_a = kNullTag, start_b = kNullTag;
  if (vertex_2 == kNullTag) {
    // The two edges that leave the vertex each start one of the loop's two chains.
    std::vector<Tag> edges;
    std::vector<QK_LOGICAL_t> senses;
    ToQKApi::Vertex::AskOrientedEdgeList(vertex_1, edges, senses);
    // An edge whose fins cannot be asked still takes its chain's place, with no start fin.
    bool first_found = false;
    for (size_t i = 0; i < edges.size(); ++i) {
      std::vector<Tag> fins;
      if (ToQKApi::Edge::AskFins(edges[i], fins) != 0) fins.clear();
      const Tag first = fins.empty() ? kNullTag : fins.front();
      bool positive = true;
      if (ToQKApi::Fin::IsPositive(first, positive) != 0) positive = true;
      // Of the four edges at a pinch, those whose sense matches their first fin's are passed over,
      // which leaves the ones that start a chain.
      if (static_cast<bool>(senses[i]) == positive) continue;
      if (!first_found) {
        first_found = true;
        chain_a = fins, start_a = first;
      } else {
        chain_b = fins, start_b = first;
      }
    }
  }
  std::vector<Tag> loops;
  // The total over all loops serves twice: as the limit for each walk and as the sum the two
  // chains must reach.
  int fin_total = 0;
  ToQKApi::Face::AskLoops(face(), loops);
  for (Tag loop : loops) {
    int fins = 0;
    if (ToQKApi::Loop::CountFins(loop, fins) == 0) fin_total += fins;
  }
  if (vertex_2 != kNullTag) {
    const auto first_edge_fins = [](Tag vertex, std::vector<Tag>& chain, Tag& start) {
      std::vector<Tag> edges;
      if (ToQKApi::Vertex::AskOrientedEdges(vertex, edges) != 0 || edges.empty()) return;
      if (ToQKApi::Edge::AskFins(edges.front(), chain) == 0 && !chain.empty())
        start = chain.front();
    };
    first_edge_fins(vertex_1, chain_a, start_a);
    first_edge_fins(vertex_2, chain_b, start_b);
  }
  if (start_a == kNullTag || start_b == kNullTag) return -1;

  // The chains already hold their starting fins, and the walks add the rest. In a figure of eight
  // with lobes of 2 and 3 fins the chains end with 2 and 3, which matches the total of 5.
  CollectLoopFins(fin_total, vertex_1, start_a, chain_a);
  CollectLoopFins(fin_total, vertex_2 != kNullTag ? vertex_2 : vertex_1, start_b, chain_b);
  // A shortfall means that some fins belong to neither chain, and sheets made without them would
  // lose part of the boundary.
  if (Count(chain_a) + Count(chain_b) != fin_total) {
    DebugTrace(1, "More than two loops present in the sheet.\n");
    return QK_ERROR_none;
  }

  MakeTrimSheet maker_a(chain_a, tolerance, false), maker_b(chain_b, tolerance, false);
  Tag sheet_a = kNullTag, sheet_b = kNullTag;
  int token_a = kTrimSheetChecked, token_b = kTrimSheetChecked;
  std::vector<FeatureGroupRecord> records_a, records_b;
  if (int code = maker_a.Make(sheet_a, token_a, records_a)) return code;
  if (int code = maker_b.Make(sheet_b, token_b, records_b)) {
    // The first sheet already exists when the second fails, and nothing else holds it yet.
    ToQKApi::DeleteEntity(sheet_a);
    return code;
  }

  std::vector<Tag> kept;
  std::vector<FeatureGroupRecord> records;
  // Each sheet is judged alone, so one may be kept while the other is deleted. Its feature groups
  // are passed on only if it is kept.
  const auto keep_if_checked = [&](Tag sheet, int token, std::vector<FeatureGroupRecord>& made) {
    std::vector<Tag> faces;
    if (token == kTrimSheetChecked && ToQKApi::Body::AskFaces(sheet, faces) == 0 &&
        !faces.empty()) {
      FixFaceOrientation(faces.front());
      kept.push_back(sheet);
      std::ranges::move(made, std::back_inserter(records));
    } else {
      ToQKApi::DeleteEntity(sheet);
    }
  };
  keep_if_checked(sheet_a, token_a, records_a);
  keep_if_checked(sheet_b, token_b, records_b);
  // When both sheets are rejected the earlier pieces stay as they were.
  if (!kept.empty()) {
    SetPieces(kept);
    if (collect_feature_groups_) std::ranges::move(records, std::back_inserter(feature_groups_));
  }
  return QK_ERROR_none;
}

// Follows the loop from the start fin, which the caller has already put in the chain, and appends
// fins up to the first that ends at the vertex. It also stops on coming back to the start, on a
// kernel error, whose code it returns, or at the limit.
int SheetFaceCleaner::CollectLoopFins(int limit, Tag vertex, Tag start, std::vector<Tag>& chain) {
  int code = QK_ERROR_none;
  Tag fin = start;
  for (int i = 0; i < limit; ++i) {
    Tag next = kNullTag;
    if ((code = ToQKApi::Fin::AskNextInLoop(fin, next)) != 0 || next == start) break;
    chain.push_back(next);
    Tag start_vertex = kNullTag, end_vertex = kNullTag;
    // The vertices are taken in the fin's direction, so the end is where the walk leaves this fin.
    QIM_FinFeatureRemover(next).AskOrientedVertices(start_vertex, end_vertex);
    if (end_vertex == vertex) break;
    fin = next;
  }
  return code;
}

// Works on the cleaner's own face when given null. The result is true whether or not the flip
// helped.
bool SheetFaceCleaner::FixFaceOrientation(Tag face_to_fix) {
  const Tag target = face_to_fix != kNullTag ? face_to_fix : face();
  if (!HasBadLoops(target)) return true;
  FlipFaceSurfaceSense(target, version_, true, true);
  // If the flip did not cure the loops, a second one puts the sense back.
  if (HasBadLoops(target)) FlipFaceSurfaceSense(target, version_, true, true);
  return true;
}

// Deletes redundant topology only when the face check reports a bad loop layout. True means that
// something may have changed and the loops are worth another look.
bool SheetFaceCleaner::DeleteRedundantTopology() {
  QKFaceCheckOptions options = QK_FACE_check_o_default();
  SetVersionedFaceCheckOptions(options);
  // These checks are switched off after the versioned options are set, so that the version's
  // settings cannot switch them on again.
  options.geom = QK_check_geom_no;
  options.continuity = QK_check_continuity_no;
  options.size_box = QK_check_size_box_no;
  options.self_contact = QK_check_self_contact_no;
  options.loops = QK_check_loops_no;
  std::vector<CheckRecord> faults;
  if (ToQKApi::Face::CheckWithOptions(face(), options, faults) != 0 ||
      !HasFault(faults, QK_check_bad_loop_layout))
    return false;
  return ToQKApi::Topol::DeleteRedundantPlain(face()) == 0;
}

}  // namespace qmr
