// Triangles that follow trimmed faces.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/topol/course.h"

namespace qk {

// An infinite limit is none.
struct FacetLimits {
  ChordLimits chords;         // along edges, which meet the other limits too
  double height = kInfinity;  // from the face to a facet
  double angle = kInfinity;   // the turn of the normal along a side of a facet
  double width = kInfinity;   // the length of a side
};

struct Facets {
  struct Point {
    Vec3 position;  // on the boundary, the very same for every face that meets there
    Topol on;       // the edge or vertex that it lies on, or null
    bool at_pole = false;
    Vec2 uv;
  };
  // A place on the chart. Across a seam, and along a pole, several share one point.
  struct Corner {
    int point;
    Vec2 uv;
  };
  struct Triangle {
    std::array<int, 3> corners;  // counter-clockwise about the face's normal
    std::array<Edge, 3> edges;   // that each side, ending at the corner of its index, lies along
  };

  std::vector<Point> points;
  std::vector<Corner> corners;
  std::vector<Triangle> triangles;
};

// The points of an edge that the facets on all its sides share.
struct EdgeChords {
  CurvePtr curve;                    // the one of its curves that they lie on
  std::vector<CurveSample> samples;  // in the direction of the edge; the ends are its vertices
};

class Faceter {
 public:
  // The facets of `faces` will fit together along their edges.
  Faceter(std::span<const Face> faces, const FacetLimits& limits);

  // None when the face lacks geometry, is infinite, or has too tangled a boundary. A face without
  // area has points but no triangles. Refuses limits that need millions of points.
  std::optional<Facets> Facet(Face face);

  // Refuses an edge without geometry.
  const EdgeChords& ChordsOf(Edge edge);

 private:
  bool HasChart(Face face) const;
  Course ReferenceCourse(Edge edge) const;
  std::vector<double> FixedParameters(Edge edge, const Course& course) const;

  std::unordered_set<Face> faces_;
  FacetLimits limits_;
  std::unordered_map<Edge, EdgeChords> chords_;
};

}  // namespace qk
