/*
 * Gets rid of a face by merging it into the neighbour across one of its sides, or by deleting it
 * from its sheet. VisitFin takes the fins of the loop one by one, groups them into chains that
 * break where three or more edges meet, and rates each finished chain by its sharp ends.
 * MergeFaceAlongChain is to be called once, after the last fin, because it completes the tallies
 * that VisitFin leaves open. It then picks the one chain of the highest category and tries up to
 * three ways of removal in turn.
 */
#include "core/features/faces/loop_chain_walker.h"

#include <algorithm>
#include <numbers>

#include "core/algo/vertex/common_vertex.h"
#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"
#include "core/qd/qd_face.h"
#include "qk/face_change.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;
namespace Face = ToQKApi::Face;

// Three edges at a vertex end a chain.
constexpr int kChainEndValence = 3;
constexpr int kMaxCategory = 2;
constexpr double kNoSliverWidth = 1000.0;

}  // namespace

// The index tells the end from the start, as both hold the first fin: with three fins the walk
// goes from index 0 to the same fin at index 3, which equals end().
LoopFinIterator& LoopFinIterator::operator++() {
  Tag next = kNullTag;
  if (ToQKApi::Fin::AskNextInLoop(fin_, next) || next == kNullTag) throw qmr_unexpected{};
  fin_ = next;
  ++index_;
  return *this;
}

LoopFins::LoopFins(Tag loop) : loop(loop) {
  std::vector<Tag> fins;
  // On failure the count stays 0, so begin() equals end() whatever first_fin holds.
  if (ToQKApi::Loop::AskFirstFin(loop, first_fin) || ToQKApi::Loop::AskFins(loop, fins)) return;
  fin_count = static_cast<int>(fins.size());
}

LoopChain::LoopChain(Tag face, double tolerance) : face(face), tolerance(tolerance) {
  Face::AskSurf(face, surface);
  Face::AskEdgeSet(face, face_edges);
}

void LoopChain::AddFin(Tag fin) {
  Tag edge, start, end;
  if (ToQKApi::Fin::AskEdge(fin, edge) || ToQKApi::Fin::AskVertexPair(fin, start, end) ||
      edge == kNullTag || start == kNullTag || end == kNullTag)
    return;
  // Only the first fin taken sets the start, while each one moves the end, so the fins must come
  // in loop order.
  if (edges.empty()) start_vertex = start;
  end_vertex = end;
  edges.push_back(edge);
}

bool LoopChain::ContinuesSmoothly(Tag edge, Tag vertex) const {
  std::set<Tag> at_vertex;
  ToQKApi::Vertex::AskEdgeSet(vertex, at_vertex, false);
  for (Tag other : at_vertex) {
    if (other == edge) continue;
    double angle, length_1, length_2;
    if (EdgeAngleAtCommonVertex(other, edge, angle) || Edge::FindLength(other, length_1) ||
        Edge::FindLength(edge, length_2))
      continue;
    // The bend, which is pi less the angle, is held against the allowance over the longer edge:
    // with 1e-5 allowed and a longer length of 0.01, a bend below 0.001 radians is smooth. A
    // single shared vertex whose precision is coarser than the tolerance loosens the limit.
    double allowed = tolerance;
    std::vector<Tag> common;
    double precision;
    if (!Edge::AskCommonVertices(other, edge, common) && common.size() == 1 &&
        !ToQKApi::Vertex::AskPrecision(common.front(), precision))
      allowed = std::max(precision, tolerance);
    if (allowed / std::max(length_1, length_2) > std::numbers::pi - angle) return true;
  }
  return false;
}

int LoopChain::Categorise() {
  const bool at_start = ContinuesSmoothly(edges.empty() ? kNullTag : edges.front(), start_vertex);
  const bool at_end = ContinuesSmoothly(edges.empty() ? kNullTag : edges.back(), end_vertex);
  return category = at_start && at_end ? 0 : !at_start && !at_end ? 2 : 1;
}

void LoopChain::PrependChain(const LoopChain& other) {
  edges.insert(edges.begin(), other.edges.begin(), other.edges.end());
  // The end vertex and the category are left alone, so the caller has to categorise the chain
  // again.
  start_vertex = other.start_vertex;
}

int LoopChain::DeleteRedundantEdges() const { return ToQKApi::Topol::DeleteRedundant(edges); }

void LoopChainWalker::VisitFin(Tag fin) {
  if (chains_.empty()) {
    // The first fin opens a chain whatever meets at its vertex. If the loop began inside a chain,
    // MergeFaceAlongChain joins the two parts later.
    chains_.emplace_back(face_, tolerance_).AddFin(fin);
    return;
  }
  std::vector<Tag> vertices;
  int valence = 0;
  if (ToQKApi::Fin::AskVertexList(fin, vertices) || vertices.empty() ||
      ToQKApi::Vertex::CountEdges(vertices.front(), valence))
    return;
  if (valence < kChainEndValence) {
    chains_.back().AddFin(fin);
    return;
  }
  // This must come before the new chain is added, since it rates whatever chain is at the back of
  // the list.
  CloseLastChain();
  chains_.emplace_back(face_, tolerance_).AddFin(fin);
}

void LoopChainWalker::CloseLastChain() {
  const int category = chains_.back().Categorise();
  ++category_counts_[category];
  // Of equals the first one is kept; category_counts_ tells whether it is the only one.
  if (category > max_category_) {
    max_category_ = category;
    max_chain_ = static_cast<int>(chains_.size()) - 1;
  }
}

void LoopChainWalker::FindHighestChain() {
  max_category_ = 0;
  max_chain_ = -1;
  for (size_t i = 0; i < chains_.size(); ++i) {
    if (chains_[i].category > max_category_) {
      max_category_ = chains_[i].category;
      max_chain_ = static_cast<int>(i);
    }
  }
}

bool LoopChainWalker::FacesMerged(Tag neighbour) const {
  bool face_alive = false, neighbour_alive = false;
  if (ToQKApi::IsEntityBool(face_, face_alive) || ToQKApi::IsEntityBool(neighbour, neighbour_alive))
    return false;
  // A merge leaves one of the two tags dead, and either may be the survivor.
  return !face_alive || !neighbour_alive;
}

bool LoopChainWalker::ReplaceWithNeighbourSurface(Tag neighbour) const {
  double width = kNoSliverWidth;
  if (QD_Face(neighbour).IsSliver(tolerance_, width)) return false;
  Tag surf;
  QK_LOGICAL_t sense;
  if (Face::AskOrientedSurf(neighbour, surf, sense)) return false;
  QKReplaceSurfsOptions options = QK_FACE_replace_surfs_o_default();
  options.check_face_face = QK_check_face_face_yes;
  options.edge_data.curve_use = QK_edge_curves_as_given;
  options.merge = QK_replace_merge_yes;
  options.rebuild = QK_replace_edges_lenient;
  options.update = QK_update_default;
  options.keep = QK_replace_keep_none;
  ScopedMark attempt;
  return attempt.KeepIf(Face::ReplaceSurfs({&face_, 1}, {&surf, 1}, {&sense, 1}, tolerance_,
                                           options, /*accept_partial=*/false,
                                           /*allow_retry=*/false, /*retry_leniently=*/false) == 0 &&
                        FacesMerged(neighbour));
}

bool LoopChainWalker::DeleteFaceFromSheetIfFree() const {
  // Only a face whose other sides are all open can go without a trace.
  for (size_t i = 0; i < chains_.size(); ++i) {
    if (static_cast<int>(i) == max_chain_) continue;
    for (Tag edge : chains_[i].edges) {
      bool laminar = false;
      if (Edge::HasTypeToken(edge, laminar) || !laminar) return false;
    }
  }
  ScopedMark attempt;
  return attempt.KeepIf(
      Face::DeleteFromSheet(face_, /*keep_together=*/false, /*allow_last_face=*/false) == 0);
}

int LoopChainWalker::MergeFaceAlongChain(std::vector<Tag>& edges) {
  constexpr int kMerged = 0, kNotQualified = 1, kFailedAttempt = 2;
  if (chains_.empty()) return kNotQualified;
  LoopChain& first = chains_.front();
  const LoopChain& last = chains_.back();
  int valence = 0;
  if (chains_.size() >= 2 && last.end_vertex != kNullTag && last.end_vertex == first.start_vertex &&
      !ToQKApi::Vertex::CountEdges(last.end_vertex, valence) && valence == 2) {
    // The loop began in the middle of a chain, whose two parts become one.
    --category_counts_[first.category];
    // The last chain was not closed yet and so is in no tally; only the first one's old category
    // had to be taken off.
    first.PrependChain(last);
    ++category_counts_[first.Categorise()];
    chains_.pop_back();
    // The join may lower the first chain's category, so the highest is sought afresh: a mark left
    // from before the join would name a chain that is no longer of the highest category, and the
    // face would be merged across a side that is not its one sharp-ended side.
    FindHighestChain();
  } else {
    CloseLastChain();
  }

  std::vector<Tag> face_edges;
  // The edges are read before the merge, which may destroy the face; those still alive are handed
  // back at the end.
  if (Face::AskEdges(face_, face_edges)) return kNotQualified;
  // Chains of categories 2, 0 and 1 qualify, with the first as the side to merge across; 2, 2 and
  // 0 do not, as two sides share the highest.
  if (max_category_ == 0 || max_chain_ < 0 || max_category_ > kMaxCategory ||
      category_counts_[max_category_] != 1)
    return kNotQualified;
  const LoopChain& side = chains_[max_chain_];
  std::vector<Tag> faces;
  if (side.edges.empty() || Edge::AskFaces(side.edges.front(), faces)) return kNotQualified;
  std::erase(faces, face_);
  // An open edge leaves no face here, and an edge of three or more faces leaves several; neither
  // gives one neighbour to merge with.
  if (faces.size() != 1 || faces.front() == kNullTag) return kNotQualified;
  const Tag neighbour = faces.front();
  Tag neighbour_surf, own_surf;
  if (Face::AskSurf(neighbour, neighbour_surf) || Face::AskSurf(face_, own_surf) ||
      neighbour_surf == kNullTag || own_surf == kNullTag)
    return kFailedAttempt;

  ScopedMark mark;
  if (!mark.made()) return kFailedAttempt;
  // The outer mark is kept from the start because only the attempt with redundant edges relies on
  // it, and that one rolls back explicitly. The two attempts after it set marks of their own.
  mark.Keep();
  bool merged = false;
  // When both faces lie on the same surface, only the edges between them need to go.
  if (neighbour_surf == own_surf) {
    merged = side.DeleteRedundantEdges() == 0 && FacesMerged(neighbour);
    if (!merged) mark.RollBack();
  }
  if (!merged && !ReplaceWithNeighbourSurface(neighbour) && !DeleteFaceFromSheetIfFree())
    return kFailedAttempt;
  std::ranges::copy_if(face_edges, std::back_inserter(edges), IsEntityAlive);
  return kMerged;
}

}  // namespace qmr
