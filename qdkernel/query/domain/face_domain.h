// What part of its surface a face is. Containment, loop types, uv boxes, mass properties and facets
// all rest on this, and it can be had for any face with a surface, however faulty.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "qdkernel/query/domain/uv_loop.h"

namespace qk {

class FaceDomain {
 public:
  // What closes the face off. Only the first two are sound, the second for a face without loops.
  enum class Closure {
    kLoops,     // its loops, and the poles and seams of the surface
    kSides,     // in part the open sides of a finite surface
    kInfinite,  // nothing, somewhere: it runs on to the nominal end of an unbounded surface
    kInverted,  // nothing: it has only holes, on a surface that is not closed
  };

  // Refuses a face without a surface, and a mesh face, which has no chart. Prefer DomainOf.
  explicit FaceDomain(Face face);
  // The domain that a face on `surface` with these loops would have; they may be any face's.
  FaceDomain(SurfacePtr surface, bool sense, std::span<const Loop> loops);
  // The face's domain, where `before` was its domain until a change to the edge `changed` alone.
  // Only the loops through that edge are traced again, and in them only the fins whose paths may
  // differ; the rest is taken as `before` traced it, since a loop's trace rests on nothing but its
  // own fins. So it is the domain that a fresh trace would give.
  FaceDomain(Face face, const FaceDomain& before, Edge changed);

  const Chart& chart() const { return chart_; }
  const Surface& surface() const { return chart_.surface(); }
  // 1 when the face is left of its fins on the chart, -1 when it is right of them.
  int side() const { return sense_ ? 1 : -1; }
  Closure closure() const { return closure_; }

  // In the face's order, moved by whole periods to lie together.
  const std::vector<UvLoop>& loops() const { return loops_; }
  const UvLoop& Find(Loop loop) const;
  // The largest outer loop, or else the one that closes at a pole, or null.
  const UvLoop* outer_loop() const;

  // The face as a plain region of the chart: arcs, in no order, that join end to end into closed
  // outlines with the face on their `side`. Loops that wind are cut open and closed by straight
  // arcs.
  const std::vector<UvArc>& boundary() const { return boundary_; }
  // The box of that boundary.
  const UvBox& extent() const { return extent_; }

  // The tight box of the face, as the kernel's interface gives it.
  const UvBox& box() const { return box_; }
  // Whether the face goes right round the surface, with no edge across it.
  bool Wraps(int direction) const { return wraps_[direction]; }

  // Whether `uv`, in any period, is on the face's side of the loops. Exact, with no tolerance: a
  // place on the boundary gets either answer.
  bool Contains(Vec2 uv) const;
  // A place well inside; none if the face has no area.
  std::optional<Vec2> InteriorPoint() const;
  // Places inside that are spread over the face: up to `count` on each of `count` lines across it.
  std::vector<Vec2> InteriorSamples(int count) const;

 private:
  // Lays the loops out as the face's boundary, from their traces.
  void LayOut(std::vector<UvLoop> traced);
  std::vector<Interval> StretchesAt(int direction, double value) const;
  bool Encloses(Vec2 uv) const;
  int WindingAt(Vec2 uv, const Vec3& position) const;

  // A part of a segment of the boundary, with its middle and where its halves are kept, once a
  // place near it has needed them. Places near an arc halve its segments at the same parameters,
  // so what one found serves the next.
  struct Halving {
    // What `halves` holds before the middle is found, and once it is found where the halves are
    // too deep to be kept. No halving's halves can be at 0, where the first segment's lies.
    static constexpr int kUnfound = -1, kUnkept = 0;
    UvSample middle{};
    int halves = kUnfound;  // the index of the first of the two
  };
  // The index of the halving that is the whole segment of the arc, made on first use; none once
  // the face keeps as many as it may.
  int HalvingOf(int arc, int segment) const;

  Chart chart_;
  bool sense_;
  Closure closure_ = Closure::kLoops;
  // Each loop as it was traced, before they were laid out together; none for a face of one loop.
  std::vector<UvLoop> traced_;
  std::vector<UvLoop> loops_;
  std::vector<UvArc> boundary_;
  std::vector<UvBox> arc_boxes_;
  std::vector<Box3> reaches_;  // of the arcs
  mutable std::vector<Halving> halvings_;
  mutable std::vector<int> first_halvings_;  // of each arc's segments, or none
  UvBox extent_, box_;
  std::array<bool, 2> wraps_{};
};

// The face's domain, kept until the face changes.
std::shared_ptr<const FaceDomain> DomainOf(Face face);
// The same, where `before` was the face's domain until a change to the edge `changed` alone: what
// DomainOf(face) now gives, found by tracing again only the loops through the edge.
std::shared_ptr<const FaceDomain> DomainOf(Face face, const FaceDomain& before, Edge changed);

// Whether the face lies on a mesh. Such a face is all of its mesh, and has no domain.
bool IsMeshFace(Face face);

// The face's surface. Refuses a face that has none.
const Surface& SurfaceOf(Face face);

// The unit normal of the face at parameters of its surface, in any period.
Vec3 FaceNormal(Face face, Vec2 uv);

}  // namespace qk
