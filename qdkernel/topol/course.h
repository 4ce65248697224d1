// Where an edge or a fin runs: its curve, the interval used and the direction.
#pragma once

#include <optional>

#include "qdkernel/geom/curve.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// A place that holds a curve: an edge's own curve, its nominal curve, or a fin's own curve.
class CurveSlot {
 public:
  CurveSlot(Edge edge) : CurveSlot(edge, Role::kEdgeCurve) {}  // NOLINT(*-explicit-*)
  CurveSlot(Fin fin) : CurveSlot(fin, Role::kFinCurve) {}      // NOLINT(*-explicit-*)
  static CurveSlot Nominal(Edge edge) { return {edge, Role::kEdgeNominal}; }

  Topol owner() const { return owner_; }
  Role role() const { return role_; }
  // Of the edge, or of the fin in its own direction.
  Vertex vertex(bool at_end) const;

  // What is linked: with stored bounds, the trimmed curve that holds them.
  CurveEntity attached() const;
  // What callers are told: the curve that was given on attaching. Null when the slot is empty.
  CurveEntity curve() const;
  // Whether the curve runs with the edge or fin.
  bool sense() const;

  // Raw, like the setters of topology.h.
  void set(CurveEntity attached, bool sense) const;

 private:
  CurveSlot(Topol owner, Role role) : owner_(owner), role_(role) {}

  Topol owner_;
  Role role_;
};

// The edge's own slot, its nominal slot, then those of its fins; empty ones too.
std::vector<CurveSlot> SlotsOf(Edge edge);

// A part of a curve, run through in one direction. "Start" and "end" are those of the edge or fin
// that it was asked of.
struct Course {
  CurveEntity entity;  // never the holder of stored bounds
  CurvePtr curve;      // the entity's value
  Interval interval;   // ascending; on a periodic curve it may pass the end of the base range
  bool sense = true;   // whether the curve runs from start to end
  // The bounds came out the wrong way round and were swapped, which marks a faulty edge.
  bool backwards = false;

  double Parameter(bool at_end) const { return at_end == sense ? interval.high : interval.low; }
  // The parameter a fraction of the way from start to end.
  double At(double fraction) const { return interval.At(sense ? fraction : 1 - fraction); }
  Vec3 Position(double fraction) const { return curve->Position(At(fraction)); }
  // The curve's own points, not those of the vertices.
  Vec3 start() const { return Position(0); }
  Vec3 end() const { return Position(1); }
  // The unit tangent in the direction of travel; at a bound, from inside the interval.
  Vec3 Tangent(double t) const;

  Course Reversed() const { return {entity, curve, interval, !sense, backwards}; }
};

// The curve in that very slot; none when it is empty. Stored bounds, and those of a trimmed curve,
// are taken as they are. Otherwise the interval follows the curve's points nearest the vertices,
// and is remembered until the edge changes; a ring, or a vertex without a point, takes the curve's
// own end.
std::optional<Course> OwnCourse(CurveSlot slot);

// The edge's own curve, or else that of its first fin that has one. The sense is against the edge.
std::optional<Course> CourseOf(Edge edge);
// The fin's own curve, or else its edge's own. The sense is against the fin.
std::optional<Course> CourseOf(Fin fin);
// The nominal curve of a tolerant edge, the own curve of an exact one.
std::optional<Course> NominalCourseOf(Edge edge);
// The slot that NominalCourseOf reads.
CurveSlot NominalSlotOf(Edge edge);

// As CourseOf, but refuses a bare edge or fin as missing geometry.
Course RequireCourse(Edge edge);
Course RequireCourse(Fin fin);

// The bounds that the vertices `low` and `high`, in curve order, give a curve. Backwards where the
// curve runs against them.
Interval BoundsBetween(const Curve& curve, Vertex low, Vertex high);

}  // namespace qk
