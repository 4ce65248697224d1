// Lines and circles in place of the free-form curves of chains of edges on analytic faces.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

using EdgeChain = std::vector<Tag>;               // Edges of one loop, in loop order.
using FaceChains = std::map<Tag, std::set<int>>;  // A face's chains, by their place in the list.

// Collects chains of edges and gives each edge of a chain a line or circle that lies on the face's
// surface, under rollback: a face that is left with a fault gets its old curves back. Built, run
// once and dropped by its user.
class QIM_SurfEdgeSimplifier {
 public:
  QIM_SurfEdgeSimplifier(const std::vector<Tag>& faces, double surface_fit_tolerance,
                         double edge_tolerance, int version)
      : faces_(faces),
        surface_fit_tolerance_(surface_fit_tolerance),
        edge_tolerance_(edge_tolerance),
        version_(version) {}

  // False when the chains cannot be collected; true when there is none. Otherwise, from 28.0, true
  // unless every face with chains failed its check; before, true when some chain was simplified.
  // `changed_edges` are those that keep new curves.
  bool Simplify(std::set<Tag>& changed_edges);

  // One chain on one face, under a mark of its own. `changed_edges` gains the edges that take new
  // curves; on going back to the mark it loses them again.
  bool SimplifyChain(const EdgeChain& chain, Tag face, std::set<Tag>& changed_edges);

  virtual bool CollectEdgeChains(std::vector<EdgeChain>& chains, FaceChains& face_chains) = 0;

 protected:
  ~QIM_SurfEdgeSimplifier() = default;

  std::vector<Tag> faces_;
  double surface_fit_tolerance_;
  double edge_tolerance_;
  int version_;
};

// Chains along the laminar loops of the faces, through vertices where the edges meet smoothly.
class QIM_LaminarLoopSimplifier : public QIM_SurfEdgeSimplifier {
 public:
  using QIM_SurfEdgeSimplifier::QIM_SurfEdgeSimplifier;
  bool CollectEdgeChains(std::vector<EdgeChain>& chains, FaceChains& face_chains) override;
};

// Chains of edges between two faces that lie on one analytic surface.
class QIM_MergeableEdgesimplifier : public QIM_SurfEdgeSimplifier {
 public:
  using QIM_SurfEdgeSimplifier::QIM_SurfEdgeSimplifier;
  bool CollectEdgeChains(std::vector<EdgeChain>& chains, FaceChains& face_chains) override;
};

// The chains of one laminar loop whose edges lie on analytic faces. False when the face of a
// chain's first edge cannot be found.
bool CollectLoopChains(const std::vector<Tag>& loop_edges, std::vector<EdgeChain>& chains,
                       FaceChains& face_chains);

// The edges of the loop either side of the fin, as far as the vertices let a chain pass.
bool WalkMergeableChain(Tag fin, EdgeChain& chain);

}  // namespace qmr
