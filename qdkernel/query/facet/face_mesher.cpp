#include "qdkernel/query/facet/face_mesher.h"

#include <map>

#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/query/facet/triangulation.h"
#include "qk/errors.h"

namespace qk {
namespace {

constexpr int kMaxPoints = 4'000'000;
constexpr double kSamePoint = 0.01 * kLinearResolution;
// Over a triangle a surface strays at most a third more than over the middle of its worst side.
constexpr double kSideShare = 0.75;
// How far sideways, as a fraction of its length, the path of a side may bow: more, and triangles
// that are in order on the chart may fold in space.
constexpr double kMaxBow = 0.12;
constexpr double kMaxPeriodFraction = 0.2;
// Sides this short beside the face are not split for an angle, which at a crease never falls.
constexpr double kLeastSideForAngle = 2e-3;

// A point of the boundary, in the order of the arcs.
struct RimPoint {
  Vec2 uv;
  Vec3 position;
  Topol on;
  Edge leaves_along;  // the edge that the segment to the next point follows
  bool ends_arc = false;
};

// Judges the sides of triangles against the surface.
class SideJudge {
 public:
  struct End {
    Vec2 uv;
    Vec3 position;  // on the surface
    const Pole* pole;
  };

  SideJudge(const Chart& chart, const FacetLimits& limits, double face_size)
      : chart_(chart), limits_(limits), least_for_angle_(kLeastSideForAngle * face_size) {}

  End EndAt(Vec2 uv) const {
    End end{uv, chart_.Position(uv), nullptr};
    for (const Pole& pole : chart_.surface().poles()) {
      if (Distance(pole.position, end.position) <= kLinearResolution) end.pole = &pole;
    }
    return end;
  }

  bool IsTooLong(End a, End b) const {
    // From a pole, the straight way is along a line of constant parameter.
    if (a.pole) a.uv[1 - a.pole->direction] = b.uv[1 - a.pole->direction];
    if (b.pole) b.uv[1 - b.pole->direction] = a.uv[1 - b.pole->direction];
    for (const int direction : {kU, kV}) {
      const double period = chart_.periods()[direction];
      if (period > 0 && std::abs(a.uv[direction] - b.uv[direction]) > kMaxPeriodFraction * period) {
        return true;
      }
    }
    const Vec3 chord = b.position - a.position;
    const double length = Norm(chord);
    if (length > limits_.width) return true;

    const SurfaceJet middle = chart_.Evaluate(Lerp(a.uv, b.uv, 0.5), 1);
    const Vec3 bow = Rejection(middle.p - Midpoint(a.position, b.position), Normalised(chord));
    const double height = kSideShare * limits_.height;
    const bool is_small = length <= least_for_angle_;
    if (Norm(bow) > kMaxBow * length && !is_small) return true;
    if (Norm(bow) > height &&
        std::abs(Dot(bow, Normalised(Cross(middle.du, middle.dv)))) > height) {
      return true;
    }
    return limits_.angle < kInfinity && !is_small &&
           AngleBetween(chart_.Normal(a.uv), chart_.Normal(b.uv)) > limits_.angle;
  }

  // About how many sides it takes to cross `box`, in each direction, at one place of it.
  Vec2 CountSides(const UvBox& box, Vec2 uv, double face_size) const {
    const SurfaceJet jet = chart_.Evaluate(uv, 2);
    const Vec3 normal = Normalised(Cross(jet.du, jet.dv));
    const double area = Norm(jet.du) * Norm(jet.dv);
    if (area == 0) return {};
    Vec2 count;
    for (const int direction : {kU, kV}) {
      const double speed = Norm(jet.d(direction));
      const double curvature = std::max(std::abs(Dot(jet.dd(direction), normal)) / Square(speed),
                                        std::abs(Dot(jet.duv, normal)) / area);
      const double per_length = std::max(
          {1 / std::min(limits_.width, face_size), curvature / std::min(limits_.angle, 1.0),
           std::sqrt(curvature / (8 * kSideShare * limits_.height))});
      count[direction] = per_length * speed * box[direction].length();
    }
    return count;
  }

 private:
  const Chart& chart_;
  const FacetLimits& limits_;
  double least_for_angle_;
};

// Finds the points of the boundary that are one in space.
class Welder {
 public:
  // The index of the point at that position, which is `fresh` if there was none.
  int Weld(const Vec3& position, int fresh) {
    constexpr Vec3 kSkew{0.5773, 0.4082, 0.7071};
    const double key = Dot(position, kSkew);
    for (auto it = known_.lower_bound(key - kSamePoint);
         it != known_.end() && it->first <= key + kSamePoint; ++it) {
      if (Distance(it->second.first, position) <= kSamePoint) return it->second.second;
    }
    known_.emplace(key, std::pair(position, fresh));
    return fresh;
  }

 private:
  std::multimap<double, std::pair<Vec3, int>> known_;
};

class FaceMesher {
 public:
  FaceMesher(Face face, const FacetLimits& limits, FunctionRef<const EdgeChords&(Edge)> chords_of)
      : domain_(DomainOf(face)),
        chart_(domain_->chart()),
        size_(std::max(BoxOf(face).diagonal(), kLinearResolution)),
        judge_(chart_, limits, size_),
        width_(limits.width),
        is_flat_(chart_.surface().kind() == QK_CLASS_plane && limits.width == kInfinity),
        chords_of_(chords_of),
        triangulation_(domain_->extent(), FindAspect()) {}

  std::optional<Facets> Mesh() {
    // Edges first, so that their points win where other arcs meet them.
    for (const UvArc& arc : domain_->boundary()) {
      if (arc.curve) FollowEdge(arc);
    }
    for (const UvArc& arc : domain_->boundary()) {
      if (!arc.curve) FollowStraight(arc);
    }
    if (!ConstrainRim()) return std::nullopt;
    triangulation_.MarkInside();
    AddIsolatedVertices();
    if (!is_flat_) {
      Seed();
      Require(!MustPassPointLimit(), QK_ERROR_too_small);
      Refine();
    }
    return Collect();
  }

 private:
  double FindAspect() const {
    const UvBox& box = domain_->extent();
    Vec2 count;
    for (const double s : {0.2, 0.5, 0.8}) {
      for (const double t : {0.2, 0.5, 0.8}) count += judge_.CountSides(box, box.At(s, t), size_);
    }
    return count.u > 0 && count.v > 0 ? count.u / count.v : 1;
  }

  // The face's side of its boundary; of one that runs the wrong way, the side that it encloses.
  bool IsOnLeft() const {
    return (domain_->side() > 0) != (domain_->closure() == FaceDomain::Closure::kInverted);
  }

  void FollowEdge(const UvArc& arc) {
    const Edge edge = arc.fin.edge();
    const EdgeChords& chords = chords_of_(edge);
    const Course course = RequireCourse(arc.fin);
    const auto end_point = [&](const UvSample& end) {
      for (const bool at_end : {false, true}) {
        const Vertex vertex = at_end ? arc.fin.end() : arc.fin.start();
        if (!vertex || end.t != course.Parameter(at_end)) continue;
        const bool ends_edge = at_end == arc.fin.positive();
        return RimPoint{end.uv,
                        (ends_edge ? chords.samples.back() : chords.samples.front()).position,
                        vertex, edge};
      }
      const auto distance = [&](const CurveSample& s) {
        return DistanceSquared(s.position, end.position);
      };
      return RimPoint{end.uv, std::ranges::min(chords.samples, {}, distance).position, edge, edge};
    };
    const RimPoint first = end_point(arc.front());
    RimPoint last = end_point(arc.back());
    last.ends_arc = true;

    std::vector<CurveSample> between;
    const size_t from = edge.is_ring() ? 0 : 1;
    for (const auto& [t, position] :
         std::span(chords.samples).first(chords.samples.size() - 1).subspan(from)) {
      if (position == first.position || position == last.position) continue;
      const double own =
          arc.curve == chords.curve ? t : Nearest(*arc.curve, position, course.interval).t;
      if (own > arc.interval().low && own < arc.interval().high) between.push_back({own, position});
    }
    std::ranges::sort(between, {},
                      [&](const CurveSample& s) { return std::abs(s.t - arc.front().t); });

    rim_.push_back(first);
    for (const auto& [t, position] : between)
      rim_.push_back({arc.At(chart_, t).uv, position, edge, edge});
    rim_.push_back(last);
  }

  void FollowStraight(const UvArc& arc) {
    const Edge edge = arc.fin ? arc.fin.edge() : Edge();
    const auto add = [&](const SideJudge::End& end) {
      rim_.push_back({end.uv, end.position, edge, edge});
    };
    const auto needs_middle = [&](const SideJudge::End& a, const SideJudge::End& b) {
      if (arc.kind == UvArc::Kind::kGap && !edge) return false;
      if (arc.kind != UvArc::Kind::kPole) return judge_.IsTooLong(a, b);
      const Vec2 step = b.uv - a.uv;
      return std::abs(step.u) > kMaxPeriodFraction * domain_->extent().u.length() ||
             std::abs(step.v) > kMaxPeriodFraction * domain_->extent().v.length();
    };
    SideJudge::End current = judge_.EndAt(arc.front().uv);
    add(current);
    for (std::vector goals{judge_.EndAt(arc.back().uv)}; !goals.empty();) {
      constexpr size_t kMaxHalvings = 24;
      if (goals.size() < kMaxHalvings && needs_middle(current, goals.back())) {
        goals.push_back(judge_.EndAt(Lerp(current.uv, goals.back().uv, 0.5)));
        continue;
      }
      current = goals.back();
      goals.pop_back();
      add(current);
    }
    rim_.back().ends_arc = true;
    // A pole is where the vertex or edge at it is.
    if (arc.kind == UvArc::Kind::kPole) ShareEndOfPole(arc);
  }

  void ShareEndOfPole(const UvArc& arc) {
    const RimPoint first = *std::ranges::find(rim_, arc.front().uv, &RimPoint::uv);
    for (auto point = rim_.rbegin(); point->uv != arc.front().uv; ++point) {
      point->position = first.position;
      point->on = first.on;
    }
  }

  bool ConstrainRim() {
    std::vector<Vec2> places;
    for (const RimPoint& point : rim_) places.push_back(point.uv);
    const std::vector<int> indices = triangulation_.InsertChain(places);
    point_of_.assign(triangulation_.point_count(), kNoPoint);
    for (size_t i = 0; i < rim_.size(); ++i) {
      if (point_of_[indices[i]] == kNoPoint) point_of_[indices[i]] = AddRimPoint(rim_[i]);
      if (rim_[i].ends_arc) continue;
      const auto [from, to] = IsOnLeft() ? std::pair(indices[i], indices[i + 1])
                                         : std::pair(indices[i + 1], indices[i]);
      if (!triangulation_.Constrain(from, to)) return false;
      if (rim_[i].leaves_along) edge_along_[{from, to}] = rim_[i].leaves_along;
    }
    return true;
  }

  int AddRimPoint(const RimPoint& point) {
    const int fresh = static_cast<int>(facets_.points.size());
    const int index = welder_.Weld(point.position, fresh);
    if (index == fresh) {
      const bool at_pole = !chart_.surface().poles().empty() && judge_.EndAt(point.uv).pole;
      facets_.points.push_back({point.position, point.on, at_pole, point.uv});
    }
    return index;
  }

  void AddIsolatedVertices() {
    for (const UvLoop& loop : domain_->loops()) {
      const Vertex vertex = loop.loop.isolated_vertex();
      if (!vertex || !vertex.point()) continue;
      const Vec2 uv =
          chart_.Near(Nearest(chart_.surface(), vertex.position()).uv, domain_->extent().mid());
      const int point = AddRimPoint({uv, vertex.position(), vertex});
      facets_.points[point].on = vertex;
      if (!judge_.EndAt(uv).pole && triangulation_.InsertInside(uv)) point_of_.push_back(point);
    }
  }

  // Between the boundary's points a free-form surface may have bumps that no side passes over.
  void Seed() {
    constexpr size_t kMostLines = 16;
    if (IsAnalytic(chart_.surface()) || chart_.surface().kind() == QK_CLASS_swept) return;
    const UvBox& box = domain_->extent();
    const size_t lines = std::min(
        {kMostLines, chart_.Pieces(kU, box.u).size() + 1, chart_.Pieces(kV, box.v).size() + 1});
    for (const Vec2 uv : domain_->InteriorSamples(static_cast<int>(lines))) {
      const Vec2 count = judge_.CountSides(box, uv, size_);
      if (std::min(count.u, count.v) > 2) triangulation_.InsertInside(uv);
    }
  }

  // Whether refining is sure to pass the limit of points, found before any is made. A plane's chart
  // is affine, so each facet is the image of its triangle on the chart and, with sides no longer
  // than the width, covers no more than an equilateral one. A region cut into facets has more than
  // half as many points as facets. Refining halves every side that is too long only where the width
  // spans a few cells of the grid; elsewhere no bound is taken.
  bool MustPassPointLimit() const {
    constexpr double kLeastCellsAcrossWidth = 4;
    if (chart_.surface().kind() != QK_CLASS_plane || width_ == kInfinity) return false;
    const SurfaceJet jet = chart_.Evaluate(domain_->extent().mid(), 1);
    const Vec2 cell = triangulation_.cell();
    if (width_ < kLeastCellsAcrossWidth * (cell.u * Norm(jet.du) + cell.v * Norm(jet.dv))) {
      return false;
    }
    double chart_area = 0;
    for (const Triangulation::Triangle& t : triangulation_.InsideTriangles()) {
      const Vec2 a = triangulation_.point(t[0]);
      chart_area += std::abs(Cross(triangulation_.point(t[1]) - a, triangulation_.point(t[2]) - a));
    }
    const double area = 0.5 * chart_area * Norm(Cross(jet.du, jet.dv));
    const double largest_facet = std::sqrt(3.0) / 4 * Square(width_);
    return area / largest_facet / 2 > kMaxPoints;
  }

  void Refine() {
    std::vector<SideJudge::End> ends;
    triangulation_.Refine([&](int a, int b) {
      Require(triangulation_.point_count() <= kMaxPoints, QK_ERROR_too_small);
      while (std::ssize(ends) < triangulation_.point_count()) {
        ends.push_back(judge_.EndAt(triangulation_.point(static_cast<int>(ends.size()))));
      }
      return judge_.IsTooLong(ends[a], ends[b]);
    });
  }

  Facets Collect() {
    point_of_.resize(triangulation_.point_count(), kNoPoint);
    std::vector<int> corner_of(triangulation_.point_count(), kNoPoint);
    const auto corner = [&](int index) {
      if (corner_of[index] == kNoPoint) {
        corner_of[index] = static_cast<int>(facets_.corners.size());
        facets_.corners.push_back({point_of_[index], triangulation_.point(index)});
      }
      return corner_of[index];
    };
    for (Triangulation::Triangle indices : triangulation_.InsideTriangles()) {
      for (const int index : indices) AddInnerPoint(index);
      const int a = point_of_[indices[0]], b = point_of_[indices[1]], c = point_of_[indices[2]];
      if (a == b || b == c || c == a) continue;
      Facets::Triangle triangle;
      for (int k = 0; k < 3; ++k) {
        triangle.corners[k] = corner(indices[k]);
        triangle.edges[k] = EdgeAlong(indices[(k + 2) % 3], indices[k]);
      }
      if (domain_->side() < 0) {
        std::swap(triangle.corners[1], triangle.corners[2]);
        std::swap(triangle.edges[0], triangle.edges[1]);
      }
      facets_.triangles.push_back(triangle);
    }
    return std::move(facets_);
  }

  void AddInnerPoint(int index) {
    if (point_of_[index] != kNoPoint) return;
    const Vec2 uv = triangulation_.point(index);
    point_of_[index] = static_cast<int>(facets_.points.size());
    facets_.points.push_back({chart_.Position(uv), {}, false, uv});
  }

  Edge EdgeAlong(int from, int to) const {
    if (!facets_.points[point_of_[from]].on || !facets_.points[point_of_[to]].on) return {};
    const auto found = edge_along_.find({from, to});
    return found == edge_along_.end() ? Edge() : found->second;
  }

  static constexpr int kNoPoint = -1;

  std::shared_ptr<const FaceDomain> domain_;
  const Chart& chart_;
  double size_;
  SideJudge judge_;
  double width_;
  bool is_flat_;
  FunctionRef<const EdgeChords&(Edge)> chords_of_;
  Triangulation triangulation_;
  std::vector<RimPoint> rim_;
  Welder welder_;
  std::vector<int> point_of_;  // by index in the triangulation
  std::map<std::pair<int, int>, Edge> edge_along_;
  Facets facets_;
};

}  // namespace

std::optional<Facets> MeshFace(Face face, const FacetLimits& limits,
                               FunctionRef<const EdgeChords&(Edge)> chords_of) {
  return FaceMesher(face, limits, chords_of).Mesh();
}

}  // namespace qk
