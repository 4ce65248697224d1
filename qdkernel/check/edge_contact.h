// Where two edges meet that should not.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "qdkernel/geom/cell.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/store/function_ref.h"
#include "qdkernel/topol/course.h"

namespace qk {

// One curve of an edge, ready to be tried against many others.
class Strand {
 public:
  explicit Strand(Edge edge) : Strand(edge, RequireCourse(edge)) {}
  explicit Strand(Fin fin) : Strand(fin, RequireCourse(fin)) {}
  // For a caller that has the fin's course already.
  Strand(Fin fin, const Course& course);

  Edge edge() const { return edge_; }
  // Runs the way of the edge.
  const Course& course() const { return course_; }
  const CurveCell& cell() const { return *cell_; }

  // Whether the curve stays `near` something all the way from one of `vertices` to the parameter.
  // Curves that leave a vertex tangentially, or at a sharp angle, part only slowly.
  bool ClingsFrom(std::span<const Vertex> vertices, double t,
                  FunctionRef<bool(const Vec3&)> near) const;

 private:
  Strand(Edge edge, Course course);

  Edge edge_;
  Course course_;
  // A course over the whole curve shares the curve's own cells, which other searches build too.
  std::unique_ptr<CurveCell> own_cell_;
  const CurveCell* cell_;
};

// The first place, along `a`, where the two come within the sum of their precisions, leaving out
// what a vertex that they share explains and the places that `excused` accepts.
std::optional<Vec3> FindContact(const Strand& a, const Strand& b,
                                FunctionRef<bool(const Vec3&)> excused);
std::optional<Vec3> FindContact(const Strand& a, const Strand& b);

}  // namespace qk
