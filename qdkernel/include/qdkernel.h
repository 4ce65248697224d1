/* The interface of the solid-modelling kernel.
 *
 * Every function returns 0 or an error code. A failing call changes neither the model nor its
 * outputs, unless it defines outputs for that failure; it fills the error record and runs the
 * error callback before it returns. Each returned array is a block of its own for QK_MEMORY_free,
 * and null when it is empty; passing null for the array asks for the count alone.
 * Lengths are metres and angles radians. */
#pragma once

#include "qk/attachment.h"
#include "qk/attrib.h"
#include "qk/check.h"
#include "qk/classes.h"
#include "qk/conversion.h"
#include "qk/debug.h"
#include "qk/derived_geom.h"
#include "qk/edge_measures.h"
#include "qk/entity.h"
#include "qk/errors.h"
#include "qk/euler.h"
#include "qk/face_measures.h"
#include "qk/facets.h"
#include "qk/fitting.h"
#include "qk/group.h"
#include "qk/intersect.h"
#include "qk/loft.h"
#include "qk/measures.h"
#include "qk/memory.h"
#include "qk/part.h"
#include "qk/partition.h"
#include "qk/precision.h"
#include "qk/primitives.h"
#include "qk/refit.h"
#include "qk/regions.h"
#include "qk/report.h"
#include "qk/session.h"
#include "qk/sew.h"
#include "qk/spline_edit.h"
#include "qk/thread.h"
#include "qk/tokens.h"
#include "qk/topology.h"
#include "qk/topology_edit.h"
#include "qk/track.h"
#include "qk/types.h"
#include "qk/unchecked.h"
