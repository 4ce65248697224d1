// Lengths, areas and volumes, with their moments.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "qdkernel/store/function_ref.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// The integrals of 1, of x and of x xT over something, x being measured from an origin near it.
struct Moments {
  double amount = 0;
  Vec3 first;
  std::array<Vec3, 3> second{};

  Moments& operator+=(const Moments& other);
  Moments operator*(double factor) const;
};

// Along the edge's geometry. Refuses an edge that has none.
Moments LengthMoments(Edge edge, const Vec3& origin);

// Over the face; negative if its loops all run the wrong way on an open surface. Refuses a face
// without a surface, or of infinite area.
Moments AreaMoments(Face face, const Vec3& origin);

// Over the cone from the origin to the face: positive where the face's normal points away from the
// origin. Summed over a closed set of faces, these are the moments of what it encloses.
Moments VolumeMoments(Face face, const Vec3& origin);
// Its amount alone, which is much quicker to find.
double ConeVolume(Face face, const Vec3& origin);

// Where the cones of a connected set of faces meet, when the set is measured on its own: near every
// face of it, and found from the first face alone.
Vec3 ConeOrigin(std::span<const Face> faces);

// The cone volumes of faces, kept as they are found, for work that measures a face about the same
// origin more than once. Each face keeps the last origin that it was measured about. The faces'
// shapes must stay as they are while this lives; one that is turned over is measured again.
class ConeVolumes {
 public:
  // ConeVolume(face, origin), bit for bit.
  double Of(Face face, const Vec3& origin);

 private:
  struct Known {
    Vec3 origin;
    bool sense;
    double volume;
  };
  std::unordered_map<Face, Known> known_;
};

double Area(Face face);

// Bounds of the size of Su x Sv over a box of the surface's parameters; none where not known.
using DensityBounds = FunctionRef<std::optional<Interval>(const UvBox&)>;
// A lower bound of Area(face), or none: Area's own integral, taken along the same lines and at the
// same places, with `density_over` each cell between its stops in place of the density, and each
// integral out from the base line bounded from the side that its sign in the sum needs, whatever
// the loops. `breaks_of(direction)` are the places, sorted, between which the surface is each one
// polynomial, and past which a cell does not go on as it is. None on an unbounded face, or where a
// bound is missing or a place lies beyond the cells.
std::optional<double> AreaAtLeastByCells(Face face, DensityBounds density_over,
                                         FunctionRef<const std::vector<double>&(int)> breaks_of);

// What a closed set of faces encloses: positive when their normals point outwards.
double EnclosedVolume(std::span<const Face> faces);

// The same for the sides of a shell: positive when the shell's region is inside it, negative when
// that is outside it. Faces with both sides in the shell count for nothing.
double EnclosedVolume(Shell shell);

struct MassProperties {
  double amount = 0;
  Vec3 centroid;
  std::array<Vec3, 3> inertia{};  // about the centroid
  double periphery = 0;           // only if asked for
};

// The sums over solids, or sheets and faces, or wires and edges. Refuses a mixture. A solid is
// closed across the gap of each tolerant edge by a strip from the one fin curve to the other.
MassProperties MassPropertiesOf(std::span<const Topol> topols, bool with_periphery);

}  // namespace qk
