/* Changing how a body divides space: its regions and shells, its type, and its parts.

   No face changes shape here, and whatever moves between bodies keeps its tag. */
#pragma once

#include "qk/tokens.h"
#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* Sets the flag only, and the body's type follows. The outside region cannot be solid. */
QK_ERROR_code_t QK_REGION_make_solid(QK_REGION_t region);
QK_ERROR_code_t QK_REGION_make_void(QK_REGION_t region);

/* Moves all that `donor` holds into the region's body, the shells of its outside into the region
   itself, and deletes the donor. Nothing tests where they lie. */
QK_ERROR_code_t QK_REGION_combine_bodies(QK_REGION_t region, QK_BODY_t donor);

/* Makes a body of each separate piece: a solid with its cavities, a sheet, a wire, a lone vertex.
   The given body keeps the first piece, and is listed first. */
QK_ERROR_code_t QK_BODY_disjoin(QK_BODY_t body, int* n_bodies, QK_BODY_t** bodies);

/* Doubles edges and vertices wherever the body is not manifold, and takes off the general type.
   Parts that were joined only there, or are of a lower dimension, become bodies of their own. The
   given body is listed first. */
QK_ERROR_code_t QK_BODY_make_manifold_bodies(QK_BODY_t body, int* n_bodies, QK_BODY_t** bodies);

/* Turns every face over, with its loops. Regions keep their tags and stay solid or void. */
QK_ERROR_code_t QK_BODY_reverse_orientation(QK_BODY_t body);

#define QK_BODY_repair_shells_track_no 24590
#define QK_BODY_repair_shells_track_yes 24591

typedef struct {
  int o_t_version;
  int body_type; /* solid, sheet, or unspecified for what the body is now */
  int tracking;
} QK_BODY_repair_shells_o_t;

static inline QK_BODY_repair_shells_o_t QK_BODY_repair_shells_o_default(void) {
  const QK_BODY_repair_shells_o_t options = {1, QK_BODY_type_unspecified,
                                             QK_BODY_repair_shells_track_no};
  return options;
}

#define QK_BODY_repair_shells_repaired 24600
#define QK_BODY_repair_shells_failed 24601 /* nothing changed */
#define QK_BODY_repair_shells_no_change 24602

/* Groups the faces into connected shells, nests these as they really lie, and turns the closed ones
   so that their faces point out of the material. Tracks the shells and regions made and deleted. */
QK_ERROR_code_t QK_BODY_repair_shells(QK_BODY_t body, const QK_BODY_repair_shells_o_t* options,
                                      int* status, QK_TOPOL_track_r_t* tracking);

typedef struct {
  int o_t_version;
} QK_BODY_set_type_o_t;

static inline QK_BODY_set_type_o_t QK_BODY_set_type_o_default(void) {
  const QK_BODY_set_type_o_t options = {1};
  return options;
}

/* Any body can be declared general. Another type needs a manifold body with the right content; a
   closed sheet becomes a solid, and a solid a sheet, by filling or emptying its regions. */
QK_ERROR_code_t QK_BODY_set_type(QK_BODY_t body, int type, const QK_BODY_set_type_o_t* options);

/* Makes faces on identical surfaces use one of them, and edges on identical curves likewise, and
   counts the geometry so saved. The geometry is not checked, whatever `check` says. */
QK_ERROR_code_t QK_BODY_share_geom(QK_BODY_t body, QK_LOGICAL_t check, int* n_shared);

/* Makes cavities of solid tools that lie wholly inside the target's material, and deletes them. Any
   other tool is refused. The result is the target. */
QK_ERROR_code_t QK_BODY_subtract_bodies(QK_BODY_t target, int n_tools, const QK_BODY_t* tools,
                                        int* n_bodies, QK_BODY_t** bodies);

QK_END_DECLS
