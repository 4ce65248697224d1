// Bodies. conventions.h says what all wrappers do alike.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"

namespace qmr::ToQKApi::Body {

// QMR_ERROR_unsuitable_entity unless the body has exactly one face. Of several, `face` is the
// first.
int AskOnlyFace(Tag body, Tag& face);

int IsCompound(Tag body, bool& is_compound);

// Whether any topological entity rests on meshes or polylines, wholly or in part.
int IsGeomCategory2Or3(Tag topol, bool& has_facets);

int SetType(Tag body, int type);

int AskPartAttribs(Tag part, Tag attdef, std::vector<Tag>& attribs);

// Deletes the attributes of a definition from those parts that are alive, up to the first failure.
int DeleteAttribsOfParts(const std::set<Tag>& parts, Tag attdef);

}  // namespace qmr::ToQKApi::Body
