/*
 * Cuts curves and surfaces down to what lies in a trimmed face. CrossRim crosses a curve lying in
 * the surface with the face's edges, and ClipToFace tests the middle of each stretch between
 * crossings to keep or drop it. IntersectFaceCurve takes a curve in any position and turns to
 * CrossRim where it runs in the surface. Surfaces are first intersected untrimmed inside a box;
 * Clipped then trims the result through ClipToFace, and Tidied drops short branches and repeated
 * points.
 */
#include "qdkernel/query/face_intersection.h"

#include "qdkernel/geom/intersect/contact.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/course.h"

namespace qk {
namespace {

// How much wider than a face its box is taken, so that what only touches the face is found.
constexpr double kBoxMargin = 100 * kLinearResolution;

int TypeOf(ContactKind kind) {
  return kind == ContactKind::kTangent ? QK_intersection_tangent : QK_intersection_crossing;
}

// A vertex is met once, however many of its edges the curve meets there.
void MergeRepeats(std::vector<FaceHit>& hits) {
  std::ranges::stable_sort(hits, {}, &FaceHit::t);
  std::vector<FaceHit> merged;
  for (const FaceHit& hit : hits) {
    // Hits are compared with the last one kept, hence the sort. Two on one vertex merge at
    // whatever distance; on an edge they must also be close, since a curve may cross an edge
    // twice.
    const bool repeats = !merged.empty() && merged.back().topol == hit.topol &&
                         (hit.topol.As<Vertex>() ||
                          Distance(merged.back().position, hit.position) <= kLinearResolution);
    if (!repeats) {
      merged.push_back(hit);
    } else if (hit.type > merged.back().type) {
      // The earlier hit keeps its parameter and position, and the greater type token wins.
      merged.back().type = hit.type;
    }
  }
  hits = std::move(merged);
}

std::optional<UvBox> LimitsOn(Face face) {
  constexpr double kMargin = 0.01;
  if (IsMeshFace(face)) return std::nullopt;
  const auto domain = DomainOf(face);
  const UvBox& box = domain->box();
  return domain->chart().OnSurface(
      {box.u.Grown(kMargin * box.u.length()), box.v.Grown(kMargin * box.v.length())});
}

// The part of the intersection that lies in the face.
SurfaceIntersection Clipped(const SurfaceIntersection& whole, Face face) {
  SurfaceIntersection clipped{.coincident = whole.coincident};
  for (const Vec3& point : whole.points) {
    if (LocateOnFace(face, point)) clipped.points.push_back(point);
  }
  for (const Branch& branch : whole.branches) {
    for (const Interval part : ClipToFace(face, *branch.curve, branch.interval)) {
      if (part.length() > 0) {
        clipped.branches.push_back({branch.curve, part, branch.tangent});
      } else {
        clipped.points.push_back(branch.curve->Position(part.low));
      }
    }
  }
  return clipped;
}

// A branch no longer than the resolution is a point, and a point counts once.
SurfaceIntersection Tidied(SurfaceIntersection found) {
  std::vector<Vec3> points = std::exchange(found.points, {});
  std::erase_if(found.branches, [&](const Branch& branch) {
    // The middle is measured against the start, not end against end, because a closed branch ends
    // where it starts and would pass for a point.
    const Vec3 middle = branch.curve->Position(branch.interval.mid());
    if (Distance(middle, branch.curve->Position(branch.interval.low)) > kLinearResolution)
      return false;
    points.push_back(middle);
    return true;
  });
  // Short branches are gone by now, so a point is tested against the branches that stay and the
  // points already kept. Of points at 0, 1.5 and 3 resolutions along a line, the second is dropped
  // for the first and the third is kept.
  for (const Vec3& point : points) {
    const auto is_same = [&](const Vec3& other) {
      return Distance(point, other) <= 2 * kLinearResolution;
    };
    const auto holds = [&](const Branch& branch) {
      return is_same(Nearest(*branch.curve, point, branch.interval).position);
    };
    if (std::ranges::none_of(found.points, is_same) &&
        std::ranges::none_of(found.branches, holds)) {
      found.points.push_back(point);
    }
  }
  return found;
}

}  // namespace

std::vector<FaceHit> CrossRim(Face face, const Curve& curve, Interval part) {
  std::vector<FaceHit> hits;
  const auto rim = RimOf(face);
  for (const int index : rim->Meeting(curve.Bounds(part), kLinearResolution)) {
    const Fin fin = rim->topols()[index].As<Fin>();
    const std::optional<Course> course = fin ? CourseOf(fin) : std::nullopt;
    if (!course) continue;
    const auto add = [&](const Touch<double>& touch, int type) {
      // A vertex goes before the edge, so that hits from neighbouring edges share one topol and
      // MergeRepeats can join them.
      const Topol at = IsAtVertex(fin.start(), touch.point) ? fin.start()
                       : IsAtVertex(fin.end(), touch.point) ? Topol(fin.end())
                                                            : fin.edge();
      hits.push_back({touch.t, touch.point, Nearest(SurfaceOf(face), touch.point).uv, at, type});
    };
    for (const CurveContact& contact :
         IntersectCurves(curve, part, *course->curve, course->interval, ReachOf(fin.edge()))) {
      if (contact.kind == ContactKind::kOverlap) {
        add(contact.first, QK_intersection_overlap_start);
        add(contact.last, QK_intersection_overlap_end);
      } else {
        add(contact.closest, TypeOf(contact.kind));
      }
    }
    // A curve may slip between two edges that end apart in a tolerant vertex.
    if (const Vertex vertex = fin.start(); vertex && vertex.is_tolerant() && vertex.point()) {
      const CurvePoint nearest = Nearest(curve, vertex.position(), part);
      if (IsAtVertex(vertex, nearest.position)) {
        // The vertex test in add succeeds for this same position, so the hit is put on the vertex,
        // not the edge.
        add({nearest.t, 0, nearest.position}, QK_intersection_crossing);
      }
    }
  }
  MergeRepeats(hits);
  return hits;
}

std::vector<Interval> ClipToFace(Face face, const Curve& curve, Interval part) {
  const std::vector<FaceHit> hits = CrossRim(face, curve, part);
  std::vector<Interval> kept;
  const auto keep = [&](Interval stretch) {
    if (kept.empty() || kept.back().high < stretch.low) kept.push_back(stretch);
    kept.back().Include(stretch);
  };
  const auto keep_if_inside = [&](Interval stretch) {
    if (stretch.length() > 0 && LocateOnFace(face, curve.Position(stretch.mid()))) keep(stretch);
  };
  // With part 0 to 10 and hits at 2 and 6, the middles 1, 4 and 8 are tested. If only 4 is inside,
  // [2, 2], [2, 6] and [6, 6] join into [2, 6].
  double from = part.low;
  for (const FaceHit& hit : hits) {
    keep_if_inside({from, hit.t});
    // A hit counts as in the face even when the stretches beside it do not, which leaves an
    // interval of no length for a mere touch.
    keep({hit.t, hit.t});
    from = hit.t;
  }
  keep_if_inside({from, part.high});

  // What passes the start of a periodic curve is one stretch.
  if (kept.size() > 1 && part.length() == curve.period() && kept.front().low == part.low &&
      kept.back().high == part.high) {
    // With period 10, [0, 2] and [7, 10] become [7, 12], so a stretch may end beyond the part
    // asked for.
    kept.back().high = kept.front().high + curve.period();
    kept.erase(kept.begin());
  }
  return kept;
}

std::vector<FaceHit> IntersectFaceCurve(Face face, const Curve& curve, Interval part) {
  const Surface& surface = SurfaceOf(face);
  std::vector<FaceHit> hits;
  for (const SurfaceContact& contact : IntersectCurveSurface(curve, part, surface)) {
    const Touch<Vec2>& touch = contact.closest;
    // Here the curve runs in the surface, and a stretch that meets no boundary adds no hit.
    // Nothing is sorted afterwards, so the order of the hits follows that of the contacts.
    if (contact.kind == ContactKind::kOverlap) {
      std::ranges::copy(CrossRim(face, curve, {contact.first.t, contact.last.t}),
                        back_inserter(hits));
    } else if (const Topol topol = LocateOnFace(face, touch.other)) {
      hits.push_back({touch.t, touch.point, touch.other, topol, TypeOf(contact.kind)});
    }
  }
  return hits;
}

SurfaceIntersection IntersectFaceSurface(Face face, const Surface& surface,
                                         const std::optional<Box3>& within) {
  Box3 box = BoxOf(face).Grown(kBoxMargin);
  if (within) box = box.Intersection(*within);
  const Surface& own = SurfaceOf(face);
  if (box.empty()) return {};
  return Tidied(
      Clipped(IntersectSurfaces(own, surface, {box, LimitsOn(face), std::nullopt}), face));
}

SurfaceIntersection IntersectFaces(Face first, Face second, const std::optional<Box3>& within) {
  Box3 box = BoxOf(first).Grown(kBoxMargin).Intersection(BoxOf(second).Grown(kBoxMargin));
  if (within) box = box.Intersection(*within);
  const Surface &a = SurfaceOf(first), &b = SurfaceOf(second);
  if (box.empty()) return {};
  const SurfaceIntersection whole =
      IntersectSurfaces(a, b, {box, LimitsOn(first), LimitsOn(second)});
  // Tidying waits for both clips, since either can turn a touch into a point or leave a very short
  // branch.
  return Tidied(Clipped(Clipped(whole, first), second));
}

}  // namespace qk
