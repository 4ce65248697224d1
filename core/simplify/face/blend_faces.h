// Turning B-surface faces that are rolling-ball blends into blend faces, in place.
#pragma once

#include <list>
#include <span>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

class QIM_GeomSimplifier;

// Fill the list with the manifold edges that are smooth within the angle; true if there are any.
// The second gives them in the order of their tags.
bool CollectSmoothEdges(Tag face, double angular_tolerance, std::list<Tag>& edges);
bool CollectSmoothEdgesOfFaces(std::span<const Tag> faces, double angular_tolerance,
                               std::list<Tag>& edges);

// Changes the face alone, or its whole blend, as the QMR_BODY_simplify_to_blends_ token says. For
// the face alone the smooth edges are collected only while `collect_smooth_edges`, which that
// clears.
bool ChangeFaceToBlend(const QIM_GeomSimplifier& simplifier, Tag face, bool& collect_smooth_edges,
                       std::list<Tag>& smooth_edges, double angular_tolerance, int blend_token);

// Changes each blend among the faces as a whole, or else face by face. True when a change was made
// or there is no blend. From 33.1.4 the list loses its mesh faces.
bool SimplifyBlendFaces(const QIM_GeomSimplifier& simplifier, std::vector<Tag>& faces,
                        bool use_smooth_edges, double angular_tolerance);
bool SimplifyBlendFacesOfBody(const QIM_GeomSimplifier& simplifier, Tag body, bool use_smooth_edges,
                              double angular_tolerance);

// Drops the mesh faces, and those whose surface cannot be asked. Returns true.
bool RemoveFacesOfSurfClass100001(std::vector<Tag>& faces);

}  // namespace qmr
