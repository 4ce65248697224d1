#include <bit>
#include <cstdint>

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/fault/self_intersection.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/descent.h"
#include "qdkernel/geom/numeric/roots.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/store/error.h"

namespace qk {
namespace {

// Every chord of a patch is a blend of its two partials, so it cannot be zero while those keep
// apart.
bool IsOneToOne(const DirectionCone& du, const DirectionCone& dv) {
  return !du.MayBeParallelTo(dv);
}

// Adds a contact, as part of a known one whose regions it touches.
void Merge(std::vector<SurfaceSelfContact>& contacts, const SurfaceSelfContact& found) {
  for (SurfaceSelfContact& known : contacts) {
    if (!std::ranges::equal(known.regions, found.regions, &UvBox::Overlaps)) continue;
    for (size_t i = 0; i < known.regions.size(); ++i) known.regions[i].Include(found.regions[i]);
    return;
  }
  contacts.push_back(found);
}

class SurfaceSearch {
 public:
  explicit SurfaceSearch(const Surface& surface) : surface_(surface), whole_(surface.uv_box()) {
    Within(surface.root_cell());
    // Round a fold every cell is near many others, and an even sample of those pairs shows it.
    const size_t stride = 1 + suspects_.size() / kMostTests;
    for (size_t i = 0; i < suspects_.size(); i += stride) Test(suspects_[i][0], suspects_[i][1]);
  }

  const std::vector<SurfaceSelfContact>& contacts() const { return contacts_; }

 private:
  static constexpr size_t kMostSuspects = 100000;
  static constexpr size_t kMostTests = 600;
  static constexpr int kSteps = 3;

  // A point of one cell, and where it lies against another.
  struct Probe {
    Vec2 uv;
    SurfacePoint foot;
    double height;
  };

  bool exhausted() const { return suspects_.size() >= kMostSuspects; }

  void Within(const SurfaceCell& cell) {
    if (exhausted() || cell.simple() || IsOneToOne(cell.tangents(kU), cell.tangents(kV))) return;
    Within(cell.child(0));
    Within(cell.child(1));
    ForEachSimplePair(
        cell.child(0), cell.child(1),
        [&](const SurfaceCell& a, const SurfaceCell& b) { return !exhausted() && MayMeet(a, b); },
        [&](const SurfaceCell& a, const SurfaceCell& b) {
          suspects_.push_back({a.part(), b.part()});
        });
  }

  bool MayMeet(const SurfaceCell& a, const SurfaceCell& b) const {
    if (!a.box().Overlaps(b.box(), kLinearResolution)) return false;
    if (Adjoin(a.part(), b.part()) &&
        IsOneToOne(a.tangents(kU).United(b.tangents(kU)), a.tangents(kV).United(b.tangents(kV)))) {
      return false;
    }
    for (const Pole& pole : surface_.poles()) {
      // Two sectors at a pole part if the lines out of it do.
      const int d = pole.direction;
      const DirectionCone &from_a = a.tangents(d), &from_b = b.tangents(d);
      if (a.part()[d].Contains(pole.parameter) && b.part()[d].Contains(pole.parameter) &&
          AngleBetween(from_a.axis, from_b.axis) > from_a.spread + from_b.spread) {
        return false;
      }
    }
    return a.tight_box().Separation(b.tight_box()) <= kLinearResolution;
  }

  bool Adjoin(const UvBox& a, const UvBox& b) const {
    const auto adjoin = [&](int d) {
      Interval both = a[d];
      both.Include(b[d]);
      return a[d].Overlaps(b[d]) || (surface_.range(d).closed() && both == whole_[d]);
    };
    return adjoin(kU) && adjoin(kV);
  }

  void Test(const UvBox& a, const UvBox& b) {
    PollAbort();
    std::optional<Vec3> position = Pierces(a, b);
    if (!position) position = Pierces(b, a);
    if (position) Merge(contacts_, {{a, b}, *position});
  }

  // Where a line of a grid over `a` meets the surface over `b`.
  std::optional<Vec3> Pierces(const UvBox& a, const UvBox& b) const {
    // Every probe sets off from the middle of `b`, so the surface there is evaluated once.
    const SurfaceJet start = StartOfDescent(surface_, b.mid(), b);
    const auto probe = [&](Vec2 uv) {
      const Vec3 point = surface_.Position(uv);
      const SurfacePoint foot =
          Descend(surface_, point, b.mid(), b, {b.u.length(), b.v.length()}, &start).end;
      return Probe{uv, foot,
                   Dot(point - foot.position, surface_.Normal(foot.uv, SidesWithin(b, foot.uv)))};
    };
    const auto crossing = [&](const Probe& from, const Probe& to) -> std::optional<Vec3> {
      if (!(from.height * to.height < 0)) return std::nullopt;
      // The root is mostly the place probed last, and a probe is a function of its place alone.
      std::optional<Probe> newest;
      double newest_at = 0;
      const auto height = [&](double s) {
        newest_at = s;
        return newest.emplace(probe(Lerp(from.uv, to.uv, s))).height;
      };
      const double s = FindRoot(height, {0, 1}, from.height, to.height, kParameterResolution);
      const bool probed =
          newest && std::bit_cast<uint64_t>(newest_at) == std::bit_cast<uint64_t>(s);
      return ContactAt(probed ? *newest : probe(Lerp(from.uv, to.uv, s)));
    };
    std::array<std::array<Probe, kSteps + 1>, kSteps + 1> grid;
    for (int i = 0; i <= kSteps; ++i) {
      for (int j = 0; j <= kSteps; ++j) {
        grid[i][j] = probe(a.At(1.0 * i / kSteps, 1.0 * j / kSteps));
        std::optional<Vec3> found = ContactAt(grid[i][j]);
        if (!found && i > 0) found = crossing(grid[i - 1][j], grid[i][j]);
        if (!found && j > 0) found = crossing(grid[i][j - 1], grid[i][j]);
        if (found) return found;
      }
    }
    return std::nullopt;
  }

  std::optional<Vec3> ContactAt(const Probe& probe) const {
    const SurfacePoint& foot = probe.foot;
    if (foot.distance > kLinearResolution) return std::nullopt;
    // The way from one place to the other may lead over a seam, whether or not that is declared.
    // An image that is the foot itself, bit for bit, would only give the same excursion again.
    std::array<int, 2> images;
    Vec2 over_seam;
    for (int d : {kU, kV}) {
      over_seam[d] = NearestImage(foot.uv[d], probe.uv[d], whole_[d].length());
      images[d] =
          std::bit_cast<uint64_t>(over_seam[d]) == std::bit_cast<uint64_t>(foot.uv[d]) ? 1 : 2;
    }
    double excursion = kInfinity;
    for (int i = 0; i < images[kU]; ++i) {
      for (int j = 0; j < images[kV]; ++j) {
        const Vec2 image{i == 0 ? foot.uv.u : over_seam.u, j == 0 ? foot.uv.v : over_seam.v};
        excursion = std::min(excursion, Excursion(probe.uv, image, foot.position));
      }
    }
    return IsSelfContact(foot.distance, excursion) ? std::optional(foot.position) : std::nullopt;
  }

  double Excursion(Vec2 from, Vec2 to, const Vec3& position) const {
    double farthest = 0;
    for (double fraction : {0.21, 0.5, 0.67}) {
      const Vec2 uv = Lerp(from, to, fraction);
      const Vec3 there = surface_.Position({whole_.u.Wrap(uv.u), whole_.v.Wrap(uv.v)});
      farthest = std::max(farthest, Distance(there, position));
    }
    return farthest;
  }

  const Surface& surface_;
  UvBox whole_;
  std::vector<std::array<UvBox, 2>> suspects_;
  std::vector<SurfaceSelfContact> contacts_;
};

// An offset folds where it reaches a centre of curvature of its base.
std::vector<SurfaceSelfContact> FindFolds(const Offset& offset) {
  constexpr int kProbesPerPiece = 4;
  const Surface& base = *offset.base();
  const std::vector<double> us = ProbeParameters(base, kU, base.uv_box(), kProbesPerPiece);
  const std::vector<double> vs = ProbeParameters(base, kV, base.uv_box(), kProbesPerPiece);
  std::vector<SurfaceSelfContact> folds;
  for (size_t i = 1; i < us.size(); ++i) {
    for (size_t j = 1; j < vs.size(); ++j) {
      const UvBox tile{{us[i - 1], us[i]}, {vs[j - 1], vs[j]}};
      const Interval curvatures = PrincipalCurvatures(base.Evaluate(tile.mid(), 2));
      if (std::max(curvatures.low * offset.distance(), curvatures.high * offset.distance()) < 1)
        continue;
      Merge(folds, {{tile}, offset.Position(tile.mid())});
    }
  }
  return folds;
}

std::vector<SurfaceSelfContact> ProfileContacts(const Swept& swept) {
  const Interval v = swept.uv_box().v;
  std::vector<SurfaceSelfContact> contacts;
  for (const auto& [loop, position] : FindSelfContacts(*swept.profile())) {
    contacts.push_back({{{{loop.low, loop.low}, v}, {{loop.high, loop.high}, v}}, position});
  }
  return contacts;
}

}  // namespace

std::vector<SurfaceSelfContact> FindSelfContacts(const Surface& surface) {
  if (const Swept* swept = surface.As<Swept>()) return ProfileContacts(*swept);
  if (const Offset* offset = surface.As<Offset>()) {
    // An inward offset of a cone always folds at the tip, which no face need come near.
    if (offset->base()->As<Cone>()) return {};
    std::vector<SurfaceSelfContact> folds = FindFolds(*offset);
    if (!folds.empty() || IsAnalytic(*offset->base())) return folds;
  } else if (surface.kind() != QK_CLASS_bsurf && surface.kind() != QK_CLASS_spun) {
    return {};
  }
  return SurfaceSearch(surface).contacts();
}

}  // namespace qk
