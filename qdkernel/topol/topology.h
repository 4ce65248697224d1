// The topology of a body, as typed handles that walk like the model.
//
// Lists are snapshots, in tag order unless stated. `Create` and the `set_` functions are raw: each
// makes or changes one record and keeps no invariant. The Euler operations and the attachment
// functions are built from them; other code should prefer those.
#pragma once

#include <algorithm>
#include <vector>

#include "qdkernel/store/handle.h"
#include "qdkernel/topol/geometry_entity.h"
#include "qdkernel/topol/records.h"
#include "qk/classes.h"

namespace qk {

class Region;
class Shell;
class Face;
class Loop;
class Fin;
class Edge;
class Vertex;
struct FaceSide;
struct EdgeEnd;

template <class T>
void SortUnique(std::vector<T>& items) {
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

template <class T>
void Append(std::vector<T>& list, const std::vector<T>& more) {
  list.insert(list.end(), more.begin(), more.end());
}

// Any topology.
class Topol : public Entity {
 public:
  using Entity::Entity;
  static constexpr bool Accepts(QK_CLASS_t kind) { return IsTopolClass(kind); }

  // The body that it is, or is in.
  Body body() const;
};

template <class R, QK_CLASS_t kClass>
class TopolOf : public HandleOf<R, Topol> {
 public:
  using HandleOf<R, Topol>::HandleOf;
  static constexpr QK_CLASS_t kKind = kClass;
  static constexpr bool Accepts(QK_CLASS_t kind) { return kind == kClass; }
};

class Body : public TopolOf<BodyRecord, QK_CLASS_body> {
 public:
  using TopolOf::TopolOf;

  // An empty body with its outside region, in the current partition unless one is given.
  static Body Create(QK_PARTITION_t partition = 0);

  // The unbounded void. It lives as long as the body.
  Region outside() const;
  std::vector<Region> regions() const;  // the outside first
  std::vector<Shell> shells() const;    // region by region
  std::vector<Face> faces() const;
  std::vector<Loop> loops() const;  // face by face
  std::vector<Fin> fins() const;    // loop by loop
  std::vector<Edge> edges() const;
  std::vector<Vertex> vertices() const;
  std::vector<GeomEntity> geometry() const;  // attached, dependent and construction

  bool flagged_general() const { return record().general; }
  bool keeps_nominal_curves() const { return record().keeps_nominal_curves; }

  void set_flagged_general(bool general) const { SetField<&BodyRecord::general>(general); }
  void set_keeps_nominal_curves(bool keeps) const {
    SetField<&BodyRecord::keeps_nominal_curves>(keeps);
  }
};

class Region : public TopolOf<RegionRecord, QK_CLASS_region> {
 public:
  using TopolOf::TopolOf;
  static Region Create(Body body, bool solid);

  Body body() const { return Follow<Body, Role::kRegionBody>(); }
  bool solid() const { return record().solid; }
  bool is_outside() const { return record().unbounded; }
  std::vector<Shell> shells() const;

  void set_body(Body body) const { Link(Role::kRegionBody, body); }
  void set_solid(bool solid) const { SetField<&RegionRecord::solid>(solid); }
};

class Shell : public TopolOf<ShellRecord, QK_CLASS_shell> {
 public:
  using TopolOf::TopolOf;
  static Shell Create(Region region);

  Region region() const { return Follow<Region, Role::kShellRegion>(); }
  Body body() const { return region().body(); }
  std::vector<FaceSide> sides() const;
  std::vector<Face> faces() const;  // each once
  std::vector<Edge> wire_edges() const;
  Vertex lone_vertex() const;
  bool empty() const;

  void set_region(Region region) const { Link(Role::kShellRegion, region); }
};

class Face : public TopolOf<FaceRecord, QK_CLASS_face> {
 public:
  using TopolOf::TopolOf;
  static Face Create(Body body);

  Body body() const { return Follow<Body, Role::kFaceBody>(); }
  // The shell that the face's normal points into, and the one behind it.
  Shell front_shell() const { return Follow<Shell, Role::kFaceFrontShell>(); }
  Shell back_shell() const { return Follow<Shell, Role::kFaceBackShell>(); }
  SurfaceEntity surface() const { return Follow<SurfaceEntity, Role::kFaceSurface>(); }
  // Whether the face's normal is the surface's.
  bool sense() const { return record().sense; }

  std::vector<Loop> loops() const;
  std::vector<Fin> fins() const;         // loop by loop
  std::vector<Edge> edges() const;       // each once, as first met round the loops
  std::vector<Vertex> vertices() const;  // likewise, isolated ones included

  void set_body(Body body) const { Link(Role::kFaceBody, body); }
  void set_shells(Shell front, Shell back) const {
    Link(Role::kFaceFrontShell, front);
    Link(Role::kFaceBackShell, back);
  }
  void set_surface(SurfaceEntity surface) const { Link(Role::kFaceSurface, surface); }
  void set_sense(bool sense) const { SetField<&FaceRecord::sense>(sense); }
};

struct FaceSide {
  Face face;
  bool front;

  Shell shell() const { return front ? face.front_shell() : face.back_shell(); }
  FaceSide opposite() const { return {face, !front}; }
  void set_shell(Shell shell) const {
    face.set_shells(front ? shell : face.front_shell(), front ? face.back_shell() : shell);
  }
  // The check takes the 0 of the comparison that the compiler writes for a null pointer.
  auto operator<=>(const FaceSide&) const = default;  // NOLINT(modernize-use-nullptr)
};

class Vertex : public TopolOf<VertexRecord, QK_CLASS_vertex> {
 public:
  using TopolOf::TopolOf;
  static Vertex Create(Body body);

  Body body() const { return Follow<Body, Role::kVertexBody>(); }
  PointEntity point() const { return Follow<PointEntity, Role::kVertexPoint>(); }
  // Refuses a vertex without a point, as missing geometry.
  Vec3 position() const;
  double precision() const { return record().precision; }
  bool is_tolerant() const { return precision() > kExactPrecision; }
  // The shell that is this vertex alone, or null.
  Shell lone_shell() const { return Follow<Shell, Role::kVertexLoneShell>(); }

  std::vector<EdgeEnd> edge_ends() const;  // a closed edge has two here
  std::vector<Edge> edges() const;         // each once
  std::vector<Face> faces() const;         // each once
  std::vector<Loop> isolated_loops() const;
  int edge_end_count() const {
    return CountReferrers(Role::kEdgeStart) + CountReferrers(Role::kEdgeEnd);
  }

  void set_body(Body body) const { Link(Role::kVertexBody, body); }
  void set_point(PointEntity point) const { Link(Role::kVertexPoint, point); }
  void set_precision(double precision) const { SetField<&VertexRecord::precision>(precision); }
  void set_lone_shell(Shell shell) const { Link(Role::kVertexLoneShell, shell); }
};

class Edge : public TopolOf<EdgeRecord, QK_CLASS_edge> {
 public:
  using TopolOf::TopolOf;
  // Both vertices null give a ring.
  static Edge Create(Body body, Vertex start, Vertex end);

  Body body() const { return Follow<Body, Role::kEdgeBody>(); }
  Vertex start() const { return Follow<Vertex, Role::kEdgeStart>(); }
  Vertex end() const { return Follow<Vertex, Role::kEdgeEnd>(); }
  Vertex vertex(bool at_end) const { return at_end ? end() : start(); }
  Vertex OtherVertex(Vertex vertex) const { return start() == vertex ? end() : start(); }
  bool is_ring() const { return !start(); }
  bool is_closed() const { return start() && start() == end(); }
  bool is_open() const { return start() != end(); }

  // The cycle round the edge is in tag order.
  std::vector<Fin> fins() const;
  Fin first_fin() const;
  int fin_count() const { return CountReferrers(Role::kFinEdge); }
  bool is_wire() const { return fin_count() == 0; }
  bool is_laminar() const { return fin_count() == 1; }
  std::vector<Face> faces() const;  // each once, in the order of the fins
  Shell wire_shell() const { return Follow<Shell, Role::kEdgeWireShell>(); }

  // What is attached: with stored bounds, the trimmed curve that holds them. A sense is true when
  // the curve runs with the edge.
  CurveEntity curve() const { return Follow<CurveEntity, Role::kEdgeCurve>(); }
  bool curve_sense() const { return record().curve_sense; }
  CurveEntity nominal() const { return Follow<CurveEntity, Role::kEdgeNominal>(); }
  bool nominal_sense() const { return record().nominal_sense; }
  double precision() const { return record().precision; }
  bool is_tolerant() const { return precision() > kExactPrecision; }

  void set_body(Body body) const { Link(Role::kEdgeBody, body); }
  void set_vertex(bool at_end, Vertex vertex) const {
    Link(at_end ? Role::kEdgeEnd : Role::kEdgeStart, vertex);
  }
  void set_wire_shell(Shell shell) const { Link(Role::kEdgeWireShell, shell); }
  void set_curve(CurveEntity curve, bool sense) const {
    Link(Role::kEdgeCurve, curve);
    SetField<&EdgeRecord::curve_sense>(sense);
  }
  void set_nominal(CurveEntity curve, bool sense) const {
    Link(Role::kEdgeNominal, curve);
    SetField<&EdgeRecord::nominal_sense>(sense);
  }
  void set_precision(double precision) const { SetField<&EdgeRecord::precision>(precision); }
};

struct EdgeEnd {
  Edge edge;
  bool at_end;  // true where the edge ends, false where it starts

  Vertex vertex() const { return edge.vertex(at_end); }
  // The check takes the 0 of the comparison that the compiler writes for a null pointer.
  auto operator<=>(const EdgeEnd&) const = default;  // NOLINT(modernize-use-nullptr)
};

class Loop : public TopolOf<LoopRecord, QK_CLASS_loop> {
 public:
  using TopolOf::TopolOf;
  static Loop Create(Face face);

  Face face() const { return Follow<Face, Role::kLoopFace>(); }
  Body body() const { return face().body(); }
  // A loop has either fins or an isolated vertex.
  Fin first_fin() const;
  Vertex isolated_vertex() const { return Follow<Vertex, Role::kLoopVertex>(); }
  std::vector<Fin> fins() const;         // in order round the loop
  std::vector<Edge> edges() const;       // each once, as first met
  std::vector<Vertex> vertices() const;  // likewise; or the isolated one

  void set_face(Face face) const { Link(Role::kLoopFace, face); }
  void set_first_fin(Fin fin) const;
  void set_isolated_vertex(Vertex vertex) const { Link(Role::kLoopVertex, vertex); }
  // Makes `fins` the loop's cycle, in that order.
  void SetFins(std::span<const Fin> fins) const;
};

class Fin : public TopolOf<FinRecord, QK_CLASS_fin> {
 public:
  using TopolOf::TopolOf;
  // A fin of the edge that is in no loop yet.
  static Fin Create(Edge edge, bool positive);

  Edge edge() const { return Follow<Edge, Role::kFinEdge>(); }
  Loop loop() const { return Follow<Loop, Role::kFinLoop>(); }
  Face face() const { return loop().face(); }
  Body body() const { return edge().body(); }
  // Whether the fin runs with its edge.
  bool positive() const { return record().positive; }
  Vertex start() const { return edge().vertex(!positive()); }
  Vertex end() const { return edge().vertex(positive()); }
  Fin next() const { return Follow<Fin, Role::kFinNext>(); }
  Fin previous() const { return Follow<Fin, Role::kFinPrevious>(); }
  // The next fin round the edge; a laminar fin is its own mate.
  Fin mate() const;

  // What is attached, as for an edge. The sense is true when the curve runs with the fin.
  CurveEntity curve() const { return Follow<CurveEntity, Role::kFinCurve>(); }
  bool curve_sense() const { return record().curve_sense; }

  void set_edge(Edge edge, bool positive) const {
    Link(Role::kFinEdge, edge);
    SetField<&FinRecord::positive>(positive);
  }
  void set_loop(Loop loop) const { Link(Role::kFinLoop, loop); }
  // Sets the way back from `next` too.
  void set_next(Fin next) const {
    Link(Role::kFinNext, next);
    next.Link(Role::kFinPrevious, *this);
  }
  void set_curve(CurveEntity curve, bool sense) const {
    Link(Role::kFinCurve, curve);
    SetField<&FinRecord::curve_sense>(sense);
  }
};

inline Fin Edge::first_fin() const { return FirstReferrer<Fin>(Role::kFinEdge); }
inline Fin Loop::first_fin() const { return Follow<Fin, Role::kLoopFirstFin>(); }
inline void Loop::set_first_fin(Fin fin) const { Link(Role::kLoopFirstFin, fin); }

// When anything that gives the entity its shape last changed; see store/derived.h. For an edge
// that is its vertices, its fins and the geometry of all these, but not its faces' surfaces; for a
// face, its surface, its loops and their edges.
Revision LastChange(Vertex vertex);
Revision LastChange(Edge edge);
Revision LastChange(Face face);

}  // namespace qk
