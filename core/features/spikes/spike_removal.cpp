#include <algorithm>

#include "core/algo/query/lengths.h"
#include "core/algo/topology/imprint_point.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/features/slivers/sliver_removal.h"
#include "core/features/spikes/spike.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/kernel/topol.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"
#include "core/qd/qd_face.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The open ends of a spike are closed when they lie this many tolerances from the other side.
constexpr double kMouthFactor = 2.0;
// A face cut off a spike is removed as a sliver up to this many tolerances wide.
constexpr double kWideSliverFactor = 3.0;
constexpr double kVertexRepairTolerance = 1e-4;

Tag StartOf(Tag fin) {
  Tag vertex = kNullTag;
  Fin::AskEndVertex(fin, false, vertex);
  return vertex;
}

Tag EndOf(Tag fin) {
  Tag vertex = kNullTag;
  Fin::AskEndVertex(fin, true, vertex);
  return vertex;
}

Tag Previous(Tag fin) {
  Tag previous = kNullTag;
  Fin::AskPreviousInLoop(fin, previous);
  return previous;
}

// The fin of the loop that ends at the vertex.
Tag FinEndingAt(Tag loop, Tag vertex) {
  std::vector<Tag> fins;
  Loop::AskFinsEndingAt(loop, vertex, fins);
  return fins.size() == 1 ? fins.front() : kNullTag;
}

SliverFaceRecord SpikeSliverRecord(const Spike& spike, Tag face, double tolerance) {
  return SliverFaceRecord(
      face, tolerance, spike.version,
      {.check_spokes = spike.check_neighbours, .retrim_edges = true, .try_chain_collapse = true});
}

// The spike takes up its whole loop: the face is a sliver or nothing can be done.
int RemoveSpikyFace(const Spike& spike, Tag face) {
  int edges = 0;
  Face::CountEdges(face, edges);
  if (edges != std::ssize(spike.fins)) {
    DebugTrace(0, "Can't handle spiky sliver face\n");
  } else if (QD_Face(face).IsSliverAt(spike.tolerance)) {
    DebugTrace(0, "Spike has already become sliver %d\n", face);
    std::vector<Tag> touched_edges;
    RemoveSliver(SpikeSliverRecord(spike, face, spike.tolerance), touched_edges);
  } else {
    DebugTrace(0, "Spiky face is not sliver!\n");
  }
  return 0;
}

// Removes the face that was cut off the spike. Anything but success is a failure that the caller
// must undo, since the cut has been made.
int HandleSpikeFace(const Spike& spike, Tag face) {
  const double t = spike.tolerance;
  bool small = false;
  double size = 0;
  IsFaceSmall(face, t, small, size);
  if (small) {
    DebugTrace(0, "Small face created out of spike\n");
    if (RemoveSmallFace(face, spike.version, t, true) == 0) return 0;
    DebugTrace(0, "Error - Created Small Face not removed,Rollback\n");
    return kFailed;
  }
  const bool sliver = QD_Face(face).IsSliverAt(t);
  if (sliver) {
    DebugTrace(0, "Sliver face created out of spike\n");
  } else if (QD_Face(face).IsSliverAt(kWideSliverFactor * t)) {
    DebugTrace(0, "Face created out of spike is sliver within thrice tol\n");
  } else {
    DebugTrace(0, "Face created from spike is neither sliver nor small!\n");
    return kFailed;
  }
  std::vector<Tag> touched_edges;
  if (RemoveSliver(SpikeSliverRecord(spike, face, t), touched_edges) == 0) return 0;
  if (sliver) DebugTrace(0, "Created sliver face not removed,trying to revert back\n");
  return kFailed;
}

// Takes out a vertex that the removal imprinted; `edge`, one of its two, survives and spans both.
// 0, or kFailed when it cannot.
int UndoSpikeImprint(Tag vertex, Tag edge) {
  std::vector<Tag> edges;
  Vertex::AskOrientedEdges(vertex, edges);
  // A merge that the kernel refuses leaves the vertex in the edge, so the spike has not come back
  // as it was and must be rolled back like any other change that cannot be undone here.
  if (edges.size() != 2 || Vertex::EulerMergeEdges(vertex, edge) != 0) {
    DebugTrace(0, "Irrecoverable changes in topology,Rollbacking\n");
    return kFailed;
  }
  Tag ends[2] = {};
  Edge::AskVertices(edge, ends);
  for (Tag end : ends)
    if (end) RepairEntityGeometry(end, kVertexRepairTolerance);
  return 0;
}

// Whether closing the mouth would pinch a face: the two vertices share more than one.
int IsSpikeCuttable(Tag a, Tag b, bool& cuttable) {
  std::vector<Tag> faces_a, faces_b;
  Vertex::AskFaces(a, faces_a);
  const int code = Vertex::AskFaces(b, faces_b);
  // A face met twice round a vertex counts twice.
  std::ptrdiff_t common = 0;
  for (Tag face : faces_a) common += std::ranges::count(faces_b, face);
  cuttable = common <= 1;
  return code;
}

// Records on the attributes the short edges round the spike, for the cluster stage. `free` is
// whether there are none.
int NoteSpikeNeighbours(const Spike& spike, std::span<const Tag> vertices, Tag excluded,
                        bool& free) {
  free = true;
  // In the order met, so that the neighbour lists come out in the order of the loop.
  std::vector<Tag> collected;
  std::vector<Tag> around;
  for (Tag vertex : vertices) {
    Vertex::AskOrientedEdges(vertex, around);
    for (Tag edge : around) {
      if (edge != excluded && std::ranges::count(spike.edges, edge) == 0 &&
          std::ranges::count(collected, edge) == 0)
        collected.push_back(edge);
    }
  }
  TinyFeatureVertexAttrib tip(spike.tip);
  const std::vector<int> spikes = tip.AskSpikes();
  int code = 0;
  for (Tag edge : collected) {
    if (GetEdgeLength(edge) >= kMouthFactor * spike.tolerance) continue;
    free = false;
    TinyFeatureEdgeAttrib attrib(edge);
    const std::vector<Tag> small_faces = attrib.AskSmallFaces();
    const std::vector<Tag> sliver_faces = attrib.AskSliverFaces();
    if (!small_faces.empty()) {
      for (Tag face : small_faces) {
        code = tip.AddSmallFaceNeighbour(face);
        for (int index : spikes) code = TinyFeatureFaceAttrib(face).AddSpikeNeighbour(index);
      }
    } else if (sliver_faces.empty()) {
      code = tip.AddSmallEdgeNeighbour(edge);
      for (int index : spikes) code = attrib.AddSpikeNeighbour(index);
    } else {
      for (Tag face : sliver_faces) {
        code = tip.AddSliverFaceNeighbour(face);
        for (int index : spikes) code = TinyFeatureFaceAttrib(face).AddSpikeNeighbour(index);
      }
    }
  }
  return code;
}

// Where the new edge across the mouth of a spike runs: from the end of `fin_a` to that of `fin_b`.
struct SpikeCut {
  Tag a = kNullTag, b = kNullTag;
  Tag fin_a = kNullTag, fin_b = kNullTag;
  Tag imprinted = kNullTag;   // A vertex made for the cut, if one was.
  Tag split_edge = kNullTag;  // The edge that it split off.
  Tag excluded = kNullTag;    // That edge, when it lies within the spike.
};

// Leaves the spike, taking out what was imprinted for it.
int LeaveSpike(const SpikeCut& cut) {
  if (!cut.imprinted) return kLeftAlone;
  return UndoSpikeImprint(cut.imprinted, cut.split_edge) == 0 ? kLeftAlone : kFailed;
}

// Imprints the point of `edge` nearest to the open end `vertex` of the other side. When the point
// cannot be imprinted (it lies at a vertex, say), nothing has changed and `fin` stays null: the cut
// has no end there.
void ImprintMouth(Tag loop, Tag edge, const Vector3& nearest, bool spike_side_ends_there,
                  SpikeCut& cut, Tag& fin) {
  if (CreateAndImprintPoint(edge, nearest, cut.imprinted, cut.split_edge) != 0) {
    cut.imprinted = cut.split_edge = kNullTag;
    return;
  }
  fin = FinEndingAt(loop, cut.imprinted);
  const bool split_off_ends_there = fin && QKOrDefault::Fin::AskEdge(fin) == cut.split_edge;
  if (split_off_ends_there == spike_side_ends_there) cut.excluded = cut.split_edge;
  cut.b = cut.imprinted;
}

}  // namespace

int RemoveSpike(Spike& spike) {
  if (spike.fins.empty()) return 0;
  const Tag f0 = spike.fins.front(), fl = spike.fins.back();
  Tag loop = kNullTag, face = kNullTag;
  int loop_fins = 0;
  Fin::AskLoop(f0, loop);
  Loop::AskFace(loop, face);
  Loop::CountFins(loop, loop_fins);
  if (loop_fins == std::ssize(spike.fins)) return RemoveSpikyFace(spike, face);

  std::vector<Tag> vertices;
  for (size_t i = 0; i + 1 < spike.fins.size(); ++i) vertices.push_back(EndOf(spike.fins[i]));
  const Tag vs = StartOf(f0), ve = EndOf(fl);
  const Tag e0 = QKOrDefault::Fin::AskEdge(f0), el = QKOrDefault::Fin::AskEdge(fl);
  Vector3 start_position, end_position;
  Vertex::AskPosition(vs, start_position);
  Vertex::AskPosition(ve, end_position);
  QKRangeResult near_start, near_end;
  if (int code = Topol::RangeVector(el, start_position, &near_start)) return code;
  if (int code = Topol::RangeVector(e0, end_position, &near_end)) return code;
  const double mouth = kMouthFactor * spike.tolerance;
  const bool start_close = near_start.distance < mouth, end_close = near_end.distance < mouth;
  if (near_start.distance > mouth && near_end.distance > mouth) {
    DebugTrace(0, "Crisscross spike - skipping removal\n");
    return kLeftAlone;
  }

  SpikeCut cut;
  if (start_close && end_close) {
    cut = {.a = vs, .b = ve, .fin_a = Previous(f0), .fin_b = fl};
  } else if (start_close) {
    cut.a = vs;
    cut.fin_a = Previous(f0);
    ImprintMouth(loop, el, near_start.position, true, cut, cut.fin_b);
  } else if (end_close) {
    cut.a = ve;
    cut.fin_b = fl;
    ImprintMouth(loop, e0, near_end.position, false, cut, cut.fin_a);
  }
  if (!cut.fin_a || !cut.fin_b) {
    DebugTrace(0, "Cannot imprint in spike removal\n");
    return kLeftAlone;
  }

  bool cuttable = true;
  IsSpikeCuttable(cut.a, cut.b, cuttable);
  if (!cuttable) {
    spike.hinged = true;
    return LeaveSpike(cut);
  }
  vertices.push_back(cut.a);
  vertices.push_back(cut.b);
  if (spike.check_neighbours) {
    bool free = true;
    NoteSpikeNeighbours(spike, vertices, cut.excluded, free);
    if (!free) return LeaveSpike(cut);
  }

  Tag new_face = kNullTag, new_edge = kNullTag;
  if (Loop::EulerMakeEdgeFace(loop, cut.fin_a, cut.fin_b, new_face, new_edge) != 0) {
    DebugTrace(0, "Imprint failed in spike removal\n");
    return kFailed;
  }
  Tag ends[2] = {};
  Edge::AskVertices(new_edge, ends);
  if (!((ends[0] == cut.a && ends[1] == cut.b) || (ends[0] == cut.b && ends[1] == cut.a))) {
    DebugTrace(0, "Error in spike removal\n");
    Topol::DeleteRedundantOne(new_edge);
    return kFailed;
  }
  // The cut shrinks to a point, and the spike hangs on the rest of the face there.
  Edge::MergeVertices(new_edge, cut.b, false, false, 0.0);
  // The face cut off is the one that holds the tip. The kernel gives the new face the fins after
  // `fin_a`, which are the spike's whenever the cut runs as planned; the test keeps a cut that ran
  // the other way from handing on the rest of the face.
  std::vector<Tag> tip_faces;
  Vertex::AskFaces(spike.tip, tip_faces);
  const Tag spike_face = std::ranges::count(tip_faces, new_face) > 0 ? new_face : face;
  return HandleSpikeFace(spike, spike_face);
}

SpikeState ValidateSpikeFins(Spike& spike) {
  if (spike.fins.empty() || std::ranges::all_of(spike.fins, IsEntityAlive))
    return SpikeState::kUsable;
  DebugTrace(0, "Fin %d in spike is dead\n", *std::ranges::find_if_not(spike.fins, IsEntityAlive));
  std::erase_if(spike.fins, [](Tag fin) { return !IsEntityAlive(fin); });
  if (spike.fins.empty()) return SpikeState::kGone;
  if (spike.fins.size() == 1) return SpikeState::kBroken;
  for (size_t i = 0; i + 1 < spike.fins.size(); ++i) {
    Tag next = kNullTag;
    Fin::AskNextInLoop(spike.fins[i], next);
    if (next != spike.fins[i + 1]) return SpikeState::kBroken;
  }
  return SpikeState::kUsable;
}

int SpikeRemover::RemoveSpikes() {
  int result = 0;
  for (Spike& spike : spikes_) {
    result = ProtectedRemoval([&] { return RemoveSpike(spike); });
    removed_.push_back(result == 0);
  }
  return result;
}

}  // namespace qmr
