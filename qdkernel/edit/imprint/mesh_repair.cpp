/*
 * Mends a mesh face by rounds of local surgery until DefectiveFacets finds nothing more. Each
 * round builds a MeshSurgery on the current mesh, has it treat the defective facets in turn and
 * takes its Result as the mesh for the next round. Measurements read the round's unchanged mesh
 * while changes go to a copy of its facets, and the set of touched vertices makes later treatments
 * keep away from facets whose corners are already spoken for. The face gets its new surface only
 * once a mesh without defects is reached.
 */
#include <set>

#include "qdkernel/check/mesh_defects.h"
#include "qdkernel/edit/imprint/face_repair.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/attachment.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Fins are numbered by facet: facet 4 has fins 12, 13 and 14, and 14 / 3 leads back to facet 4.
constexpr int kSides = 3;
constexpr int kMostRounds = 32;

// One round of local changes to a mesh, none of which touches a vertex of another.
class MeshSurgery {
 public:
  MeshSurgery(const Mesh& mesh, double tolerance)
      : mesh_(mesh), facets_(mesh.facets()), tolerance_(tolerance) {}

  // Passes over a facet with a touched corner; if it is still defective, the next round finds it
  // again.
  void Treat(int facet) {
    if (std::ranges::any_of(mesh_.facets()[facet], [&](int v) { return touched_.contains(v); }))
      return;
    std::array fins{kSides * facet, kSides * facet + 1, kSides * facet + 2};
    std::ranges::sort(fins, {}, [&](int fin) { return LengthOf(fin); });
    if (LengthOf(fins.front()) <= kLinearResolution) return Collapse(fins.front());
    // Of a flat facet the longest side has to go; of a folded one, the fold.
    const int fold = std::ranges::min(fins, {}, [&](int fin) { return CosineAcross(fin); });
    const int fin = IsFlatFacet(mesh_, facet) ? fins.back() : fold;
    // A refused flip leaves both facets as they were; the collapse then moves a vertex by no more
    // than the tolerance.
    if (!Flip(fin) && LengthOf(fins.front()) <= tolerance_) Collapse(fins.front());
  }

  // Null if nothing is left.
  std::shared_ptr<const Mesh> Result() const {
    // Vertices are renumbered in the order in which the remaining facets first use them, so a
    // vertex that no facet uses any more disappears.
    std::vector<Vec3> vertices;
    std::vector<int> places(mesh_.vertices().size(), -1);
    std::vector<Mesh::Facet> facets;
    for (Mesh::Facet facet : facets_) {
      // Leaves out dropped facets, whose corners are all 0, and those that a collapse or flip has
      // given the same corner twice.
      if (facet[0] == facet[1] || facet[1] == facet[2] || facet[2] == facet[0]) continue;
      for (int& corner : facet) {
        if (places[corner] < 0) {
          places[corner] = static_cast<int>(vertices.size());
          vertices.push_back(mesh_.vertices()[corner]);
        }
        corner = places[corner];
      }
      facets.push_back(facet);
    }
    return facets.empty() ? nullptr
                          : std::make_shared<const Mesh>(std::move(vertices), std::move(facets));
  }

 private:
  static constexpr Mesh::Facet kDropped{};

  const Vec3& At(int vertex) const { return mesh_.vertices()[vertex]; }
  int Apex(int fin) const { return mesh_.Head(Mesh::Next(fin)); }
  double LengthOf(int fin) const { return Distance(At(mesh_.Tail(fin)), At(mesh_.Head(fin))); }
  Vec3 NormalOf(const Mesh::Facet& f) const {
    return Normalised(Cross(At(f[1]) - At(f[0]), At(f[2]) - At(f[0])));
  }
  bool IsOnBorder(int vertex) const {
    return mesh_.Adjacent(mesh_.FinInto(vertex)) == Mesh::kNoFin;
  }

  // A border side counts as 1, as if its neighbour were coplanar, so that the least cosine picks
  // out a real fold.
  double CosineAcross(int fin) const {
    const int other = mesh_.Adjacent(fin);
    if (other == Mesh::kNoFin) return 1;
    return Dot(NormalOf(mesh_.facets()[fin / kSides]), NormalOf(mesh_.facets()[other / kSides]));
  }

  // The border keeps its place.
  void Collapse(int fin) {
    int kept = mesh_.Head(fin), doomed = mesh_.Tail(fin);
    if (IsOnBorder(doomed)) std::swap(kept, doomed);
    for (Mesh::Facet& facet : facets_) {
      if (std::ranges::count(facet, doomed) == 0) continue;
      // Claims the corners before the replacement, so that the doomed number is claimed along with
      // the ring around it.
      touched_.insert(facet.begin(), facet.end());
      std::ranges::replace(facet, doomed, kept);
    }
  }

  // Turns the side into the other diagonal of its two facets, unless that folds them. A facet on
  // the border is dropped, as are two that cover each other.
  bool Flip(int fin) {
    const int other = mesh_.Adjacent(fin);
    const int a = mesh_.Tail(fin), b = mesh_.Head(fin), c = Apex(fin);
    if (other == Mesh::kNoFin) {
      facets_[fin / kSides] = kDropped;
    } else if (const int d = Apex(other); touched_.insert(d).second) {
      // Both new facets keep the turning sense of the old ones. If c equals d, each has a corner
      // twice and Result leaves both out.
      const Mesh::Facet left{a, d, c}, right{d, b, c};
      if (c != d && Dot(NormalOf(left), NormalOf(right)) <= 0) return false;
      facets_[fin / kSides] = left;
      facets_[other / kSides] = right;
    }
    // Also reached without a change when d was already touched: true then keeps Treat from
    // collapsing a side, and the facet waits for a later round.
    touched_.insert({a, b, c});
    return true;
  }

  const Mesh& mesh_;
  std::vector<Mesh::Facet> facets_;
  std::set<int> touched_;
  double tolerance_;
};

}  // namespace

bool FixMeshDefects(Face face, double tolerance, Tracking& tracking) {
  if (!IsMeshFace(face)) return false;
  const SurfaceEntity old = face.surface();
  std::shared_ptr<const Mesh> mesh = Share(*old.value().As<Mesh>());
  for (int round = 0;; ++round) {
    const std::vector<int> defective = DefectiveFacets(*mesh);
    if (defective.empty() && round == 0) return false;
    if (defective.empty()) break;
    MeshSurgery surgery(*mesh, tolerance);
    for (const int facet : defective) surgery.Treat(facet);
    mesh = surgery.Result();
    // Rounds 0 to 31 may operate; a mesh that still has defects after these 32 is given up, as is
    // one with no facets left.
    Require(mesh && round < kMostRounds, QK_ERROR_failed, face.tag());
  }
  const auto mended = SurfaceEntity::Create(mesh);
  InheritOnSplit(old, mended);
  tracking.Derived(old, mended);
  AttachSurface(face, mended, face.sense());
  return true;
}

}  // namespace qk
