// Small sheets and wires of any shape, built without checks.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "qdkernel/entry/entry.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/construction.h"
#include "qdkernel/topol/shells.h"

namespace qk {

// Runs `build` as a kernel call, and gives what it made.
template <class Build>
auto Built(const Build& build) {
  decltype(build()) made{};
  EXPECT_EQ(Entry("test", [&] { made = build(); }), QK_ERROR_none);
  return made;
}

struct Leg {
  CurvePtr curve;
  Interval part;
};

inline Leg Segment(const Vec3& from, const Vec3& to) {
  return {std::make_shared<Line>(from, Normalised(to - from)), {0, Distance(from, to)}};
}

inline Leg Arc(const Frame& frame, double radius, Interval angles = kFullTurn) {
  return {std::make_shared<Circle>(frame, radius), angles};
}

inline std::vector<Leg> Polygon(const std::vector<Vec3>& corners) {
  std::vector<Leg> legs;
  for (size_t i = 0; i < corners.size(); ++i) {
    legs.push_back(Segment(corners[i], corners[(i + 1) % corners.size()]));
  }
  return legs;
}

// Legs that are straight on the chart, from each place to the next. Those along a pole are left
// out.
inline std::vector<Leg> UvPath(const SurfacePtr& surface, const std::vector<Vec2>& places) {
  std::vector<Leg> legs;
  for (size_t i = 1; i < places.size(); ++i) {
    const auto curve = std::make_shared<SpCurve>(surface, MakeUvSegment(places[i - 1], places[i]));
    if (Distance(curve->Position(0), curve->Position(0.3)) > 1e-12) legs.push_back({curve, {0, 1}});
  }
  return legs;
}

// A sheet of one face. Each leg is an edge; a lone one is a ring. `backwards` runs the loops
// against their legs.
inline Face MakeFace(const SurfacePtr& surface, const std::vector<std::vector<Leg>>& loops,
                     bool sense = true, bool backwards = false) {
  return Built([&] {
    const Body body = Body::Create();
    const Face face = AddFace(body, surface, sense);
    for (const std::vector<Leg>& legs : loops) {
      std::vector<Vertex> vertices;
      for (const Leg& leg : legs) {
        vertices.push_back(legs.size() > 1 ? AddVertex(body, leg.curve->Position(leg.part.low))
                                           : Vertex());
      }
      std::vector<EdgeUse> uses;
      for (size_t i = 0; i < legs.size(); ++i) {
        const Edge edge = Edge::Create(body, vertices[i], vertices[(i + 1) % legs.size()]);
        AttachCurve(edge, CurveEntity::Create(legs[i].curve), true, legs[i].part);
        uses.push_back({edge, !backwards});
      }
      if (backwards) std::ranges::reverse(uses);
      AddLoop(face, uses);
    }
    RegroupShells(body);
    return face;
  });
}

inline Edge MakeWire(const Leg& leg) {
  return Built([&] { return MakeWireBody(CurveEntity::Create(leg.curve), leg.part).edges()[0]; });
}

}  // namespace qk
