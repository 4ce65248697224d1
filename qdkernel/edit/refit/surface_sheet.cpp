/*
 * Builds a body of one face over a box in a surface's parameter space. Build walks the sides of
 * the box counter-clockwise and gives the face either one loop of joined edges or, where a
 * direction is periodic and covered whole, a separate loop for each end that is not a pole. Edges
 * and corner vertices are made on demand and found again, so that neighbouring sides meet in one
 * vertex and the two sides of a seam share one edge.
 */
#include "qdkernel/edit/refit/surface_sheet.h"

#include "qdkernel/geom/spline/iso_curve.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/construction.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/shells.h"
#include "qk/errors.h"

namespace qk {
namespace {

struct BoxSide {
  int direction;  // the parameter that is constant along it
  bool high;

  // Whether it runs with the other parameter on the way round the box.
  bool positive() const { return high == (direction == kU); }
};

constexpr std::array<BoxSide, 4> kCounterClockwise{
    {{kV, false}, {kU, true}, {kV, true}, {kU, false}}};

class SheetBuilder {
 public:
  SheetBuilder(SurfaceEntity surface, const UvBox& part) : surface_(surface.value()), part_(part) {
    AttachSurface(face_, surface, true);
  }

  Body Build() {
    // A band runs right round in at least one direction. If both wrap, as on a whole torus, all
    // four sides are skipped and the face has no loop.
    const bool band = Wraps(kU) || Wraps(kV);
    std::vector<EdgeUse> uses;
    for (const BoxSide side : kCounterClockwise) {
      if (Wraps(side.direction)) continue;
      if (const Pole* pole = PoleOf(side)) {
        if (band && pole->sharp) PlaceVertex(MakeIsolatedVertex(face_), pole->position);
      } else if (band) {
        AddLoop(face_, std::array{EdgeUse{EdgeOf(side), side.positive()}});
      } else {
        uses.push_back({EdgeOf(side), side.positive()});
      }
    }
    if (!uses.empty()) AddLoop(face_, uses);
    RegroupShells(body_);
    return body_;
  }

 private:
  bool Closes(int direction) const {
    const ParameterRange& range = surface_.range(direction);
    return range.closed() &&
           part_[direction].length() >= range.interval.length() - kParameterResolution;
  }
  bool Wraps(int direction) const {
    return Closes(direction) && surface_.range(direction).periodic;
  }
  double ValueOf(BoxSide side) const { return part_[side.direction].At(side.high); }

  const Pole* PoleOf(BoxSide side) const {
    for (const Pole& pole : surface_.poles()) {
      if (pole.direction == side.direction &&
          std::abs(pole.parameter - ValueOf(side)) <= kParameterResolution) {
        return &pole;
      }
    }
    return nullptr;
  }

  Vertex VertexAt(const Vec3& position) {
    for (const Vertex vertex : body_.vertices()) {
      if (Distance(vertex.position(), position) <= kLinearResolution) return vertex;
    }
    return AddVertex(body_, position);
  }

  Edge EdgeOf(BoxSide side) {
    // The high side of a direction that closes falls back on slot 0, so both sides get the same
    // edge. With a closed, non-periodic u, the high side makes the edge and uses it forwards, and
    // the low side then uses it backwards.
    Edge& edge = edges_[side.direction][side.high && !Closes(side.direction)];
    if (edge) return edge;
    const IsoCurve iso = MakeIsoCurve(surface_, side.direction, ValueOf(side));
    Require(iso.curve != nullptr, QK_ERROR_zero_length);
    const int along = 1 - side.direction;
    const Interval stretch{part_[along].low * iso.scale, part_[along].high * iso.scale};
    std::array<Vertex, 2> ends;
    if (!Wraps(along)) {
      ends = {VertexAt(iso.curve->Position(stretch.low)),
              VertexAt(iso.curve->Position(stretch.high))};
    }
    edge = Edge::Create(body_, ends[0], ends[1]);
    AttachCurveOver(edge, CurveEntity::Create(iso.curve), true, stretch);
    return edge;
  }

  const Surface& surface_;
  const UvBox part_;
  // Must come before face_, which is created in it: members are initialised in the order of
  // declaration.
  const Body body_ = Body::Create();
  const Face face_ = Face::Create(body_);
  std::array<std::array<Edge, 2>, 2> edges_;
};

}  // namespace

Body MakeSheetOver(SurfaceEntity surface, const UvBox& part) {
  return SheetBuilder(surface, part).Build();
}

}  // namespace qk
