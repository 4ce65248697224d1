// Faces, by concept. conventions.h says what all wrappers do alike.
#pragma once

#include "core/kernel/face/blends.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/facets.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/neighbours.h"
#include "core/kernel/face/replace_surfs.h"
#include "core/kernel/face/topology.h"
