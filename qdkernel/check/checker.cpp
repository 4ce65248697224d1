/*
 * Checks an edge, a face or a body by running stages over its parts and gathering their faults
 * into one list, in the order of the stages. An overload of Check collects the parts and hands
 * them to a Checker, where Run enforces the limit, turns mild failures into faults and marks the
 * entity as faulty. A body has its structure tested before its parts, and its face pairs and
 * shells after them, on faces that came through unmarked. SoundOf therefore has to be asked after
 * CheckElements.
 */
#include "qdkernel/check/checker.h"

#include <algorithm>
#include <set>
#include <span>

#include "qdkernel/check/edge_fit.h"
#include "qdkernel/check/face_fit.h"
#include "qdkernel/check/face_pairs.h"
#include "qdkernel/check/geometry_faults.h"
#include "qdkernel/check/loop_layout.h"
#include "qdkernel/check/mesh_defects.h"
#include "qdkernel/check/missing_geometry.h"
#include "qdkernel/check/self_contact.h"
#include "qdkernel/check/shell_faults.h"
#include "qdkernel/check/structure.h"
#include "qdkernel/check/tangent_breaks.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/course.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Runs the stages over some faces, edges and vertices, and gathers their faults up to the limit.
class Checker {
 public:
  Checker(Topol subject, const CheckOptions& options) : subject_(subject), options_(options) {}

  void CheckElements(std::span<const Face> faces, std::span<const Edge> edges,
                     std::span<const Vertex> vertices) {
    Each(vertices, [](Vertex vertex) { return MissingGeometry(vertex); });
    Each(edges, [](Edge edge) { return MissingGeometry(edge); });
    Each(faces, [](Face face) { return MissingGeometry(face); });

    if (options_.geometry != GeometryStage::kOff) {
      Each(faces, [&](Face face) { return GeometryOnce(face.surface()); });
      Each(edges, [&](Edge edge) { return GeometryOf(edge); });
    }
    if (options_.meshes) Each(faces, [](Face face) { return MeshFaults(face); });
    if (options_.continuity) {
      Each(faces, [&](Face face) { return AsReported(TangentBreaks(face)); });
      Each(edges, [&](Edge edge) { return AsReported(TangentBreaks(edge)); });
    }
    if (StrayVerticesComeFirst()) Each(faces, StrayVertices);
    if (options_.edge_fit) {
      Each(edges, [](Edge edge) { return EdgeFitFaults(edge); });
      if (options_.loops) Each(edges, [&](Edge edge) { return reversed_edges_.Of(edge); });
    }
    if (options_.size_box) {
      Each(faces, OutsideSizeBox);
      if (!subject_.As<Face>()) Each(edges, OutsideSizeBox);
    }
    Each(faces, [&](Face face) { return BoundaryFaults(face); });
  }

  // Adds the faults that `find(entity)` gives. If it fails, that is a fault too.
  template <class Find>
  void Run(Topol entity, const Find& find) {
    // With a limit of 3 and 2 faults held, a search that gives 2 more adds 1, and the next call
    // returns here without searching.
    if (std::ssize(faults_) >= options_.max_faults) return;
    PollAbort();
    for (const Fault& fault : Guarded(entity, QK_check_failed, find)) {
      if (std::ssize(faults_) < options_.max_faults) faults_.push_back(fault);
      // The mark goes on the entity examined, whichever one the fault names, and is set even when
      // the fault itself no longer fits.
      faulty_.insert(entity);
    }
  }

  int room() const { return options_.max_faults - static_cast<int>(faults_.size()); }

  // Those of the faces that are whole, and in which no stage so far has found a fault.
  std::vector<Face> SoundOf(std::vector<Face> faces) const {
    // A fault on an edge counts against the faces that it bounds, so a face without a mark of its
    // own may still be dropped.
    const auto faulty = [&](Topol topol) { return faulty_.contains(topol); };
    std::erase_if(faces, [&](Face face) {
      return faulty(face) || !HasAllGeometry(face) || std::ranges::any_of(face.edges(), faulty);
    });
    return faces;
  }

  Faults Take() { return std::move(faults_); }

 private:
  template <class Find>
  static Faults Guarded(Topol entity, int failed_state, const Find& find) {
    try {
      return find();
    } catch (const Failure& failure) {
      // An abort and any failure worse than mild end the whole check. A mild failure costs the
      // result of this one search, and becomes a single fault with the state that the caller
      // chose.
      if (failure.severity != Severity::kMild || failure.code == QK_ERROR_aborted) throw;
      return {{failed_state, entity}};
    }
  }

  template <class T, class Find>
  void Each(std::span<const T> entities, const Find& find) {
    for (const T entity : entities) Run(entity, [&] { return find(entity); });
  }

  static Faults OutsideSizeBox(Topol topol) {
    const Box3 box = BoxOf(topol), limits = Box3::Around({}, kSizeLimit);
    if (box.empty() || (limits.Contains(box.min) && limits.Contains(box.max))) return {};
    return {{QK_check_outside_size_box, topol}};
  }

  // Shared geometry is reported once.
  Faults GeometryOnce(ShapeEntity shape) {
    // The shape is entered before it is examined, so one whose examination fails is not tried
    // again through another face or edge.
    if (!shape || !checked_geometry_.insert(shape).second) return {};
    return AttachedGeometryFaults(shape, options_.geometry == GeometryStage::kFull);
  }

  Faults GeometryOf(Edge edge) {
    Faults faults;
    for (const CurveSlot slot : SlotsOf(edge)) {
      if (!slot.attached()) continue;
      for (const Fault& fault : GeometryOnce(slot.curve())) faults.push_back(fault);
    }
    return faults;
  }

  // A tangent break as this generation of the checker names it, and as seen from the subject.
  Faults AsReported(Faults breaks) const {
    for (Fault& fault : breaks) {
      // Renaming comes first, so that a renamed break goes through the next step too: in a check
      // of face F, a break of another state on edge E becomes not smooth on E, then not smooth on
      // F with E second.
      if (options_.oldest_generation) fault = {QK_check_not_smooth, fault.first};
      if (fault.state == QK_check_not_smooth && subject_.As<Face>() && fault.first != subject_) {
        fault = {fault.state, subject_, fault.first};
      }
    }
    return breaks;
  }

  // A vertex that has left a face has left its curves too. The face's own check names the cause
  // first.
  bool StrayVerticesComeFirst() const { return options_.face_fit && subject_.As<Face>(); }

  static bool IsStrayVertex(const Fault& fault) { return fault.state == QK_check_vertex_off_face; }

  static Faults StrayVertices(Face face) {
    Faults faults = face.surface() ? BoundaryOffSurface(face) : Faults();
    std::erase_if(faults, std::not_fn(IsStrayVertex));
    return faults;
  }

  Faults BoundaryFaults(Face face) const {
    if (!face.surface()) return {};
    Faults faults = options_.face_fit ? BoundaryOffSurface(face) : Faults();
    if (!faults.empty() || !HasAllGeometry(face)) {
      // StrayVertices has reported these already. The list may end up empty here, yet the loops
      // stay unanalysed, since the boundary did leave the surface.
      if (StrayVerticesComeFirst()) std::erase_if(faults, IsStrayVertex);
      return faults;
    }
    // The inner guard gives a mild failure in the loop analysis its own state; the guard in Run
    // would call it a failed check.
    return Guarded(face, QK_check_loops_unanalysable, [&] { return LoopFaults(face); });
  }

  Faults LoopFaults(Face face) const {
    const bool charted = !IsMeshFace(face);
    if (options_.face_fit && charted) {
      // A stray loop counts as bad layout when the face has no self-contact; otherwise the contact
      // is left to the test below.
      const bool misarranged =
          HasCornersOutOfOrder(face) || (HasStrayLoop(face) && FindSelfContacts(face).empty());
      if (misarranged) return {{QK_check_bad_loop_layout, face}};
      if (Faults tips = TipsWithoutVertex(face); !tips.empty()) return tips;
    }
    Faults faults = options_.self_contact ? FindSelfContacts(face) : Faults();
    if (options_.loops && charted && (!BoundsOneRegion(face) || LiesOverItsNeighbours(face))) {
      faults.push_back({QK_check_bad_loops, face});
    }
    return faults;
  }

  Topol subject_;
  // Held by reference, so the options must outlive the checker.
  const CheckOptions& options_;
  Faults faults_;
  std::set<Entity> faulty_;
  std::set<Entity> checked_geometry_;
  ReversedEdgeFinder reversed_edges_;
};

}  // namespace

Faults Check(Edge edge, const CheckOptions& options) {
  std::vector<Vertex> vertices;
  if (edge.start()) vertices.push_back(edge.start());
  // An edge that is not open adds at most its start vertex, so a vertex at both ends is not
  // examined twice.
  if (edge.is_open()) vertices.push_back(edge.end());

  Checker checker(edge, options);
  checker.CheckElements({}, {&edge, 1}, vertices);
  if (options.edge_fit) checker.Run(edge, [&] { return ExactEdgeOnMesh(edge); });
  return checker.Take();
}

Faults Check(Face face, const CheckOptions& options) {
  Checker checker(face, options);
  checker.CheckElements({&face, 1}, face.edges(), face.vertices());
  return checker.Take();
}

Faults Check(Body body, const CheckOptions& options) {
  Checker checker(body, options);
  if (options.structure) {
    checker.Run(body, [&] { return StructureFaults(body, options.detailed_states); });
  }
  const std::vector<Face> faces = body.faces();
  checker.CheckElements(faces, body.edges(), body.vertices());
  if (!options.face_pairs && !options.shells) return checker.Take();

  const std::vector<Face> sound = checker.SoundOf(faces);
  if (options.face_pairs) {
    // The room is worked out inside the search, after Run has tested the limit, so it is at least
    // 1: with a limit of 10 and 7 faults held it is 3.
    checker.Run(body, [&] { return FindClashes(sound, checker.room()); });
    checker.Run(body, [&] { return FindWireClashes(body, sound); });
  }
  if (options.shells) checker.Run(body, [&] { return ShellFaults(body, sound); });
  return checker.Take();
}

}  // namespace qk
