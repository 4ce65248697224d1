/* Joining sheets along their edges. */
#pragma once

#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* The type of a result: a solid when it is closed, else a sheet. */
#define QK_sew_type_any 18070 /* general where neither is legal */
#define QK_sew_type_manifold 18073

#define QK_sew_duplicates_ignore 18076
#define QK_sew_duplicates_remove 18078 /* a sheet that repeats an earlier one comes back unsewn */

/* What to do where more than two edges could pair. Whatever is left is reported. */
#define QK_sew_ambiguous_leave 24190
#define QK_sew_ambiguous_clearest 24191 /* sew edges that are by far each other's nearest */
#define QK_sew_ambiguous_nearest 24192  /* sew the nearest first, for as long as that works */

/* Values that the library passes in fields that have no effect. */
#define QK_sew_reserved_1_default 24240
#define QK_sew_reserved_2_default 25500
#define QK_sew_reserved_3_default 26450
#define QK_knit_reserved_default 26530

typedef struct {
  int o_t_version;
  QK_LOGICAL_t reserved_flag_1; /* false */
  QK_LOGICAL_t reserved_flag_2; /* true */
  QK_LOGICAL_t allow_disjoint;  /* solids that do not touch come back as one body */
  int result_type;              /* QK_sew_type_* */
  int duplicates;               /* QK_sew_duplicates_* */
  int n_tolerances;
  const double* tolerances; /* rising: one pass at each. Null: one pass, at the call's */
  int ambiguous;            /* QK_sew_ambiguous_* */
  int reserved_1, reserved_2, reserved_3;
} QK_BODY_sew_bodies_o_t;

static inline QK_BODY_sew_bodies_o_t QK_BODY_sew_bodies_o_default(void) {
  const QK_BODY_sew_bodies_o_t options = {8,
                                          QK_LOGICAL_false,
                                          QK_LOGICAL_true,
                                          QK_LOGICAL_false,
                                          QK_sew_type_any,
                                          QK_sew_duplicates_ignore,
                                          1,
                                          NULL,
                                          QK_sew_ambiguous_leave,
                                          QK_sew_reserved_1_default,
                                          QK_sew_reserved_2_default,
                                          QK_sew_reserved_3_default};
  return options;
}

/* Why edges that match were left unsewn. A plain open boundary is no problem. */
#define QK_sew_problem_orientation 18060 /* their faces cannot be oriented alike */
#define QK_sew_problem_ambiguous 18061   /* more than two lie within the tolerance of each other */
#define QK_sew_problem_precision 18062   /* no precision would join them */
#define QK_sew_problem_overlap 18063     /* their sheets lie on each other */

typedef struct {
  int problem;      /* QK_sew_problem_* */
  QK_EDGE_t* edges; /* alive and laminar; a block of its own */
  int n_edges;
} QK_BODY_sew_problem_t;

/* Pairs the laminar edges that lie within the tolerance, or their own precisions, of each other,
   across the bodies and inside each; whole edges that lie on each other are paired first. Edges are
   split where a neighbour's vertex meets them, sheets are turned over to agree, and an edge over a
   gap becomes tolerant, with the precision that its gap needs, whatever precisions the two edges
   came with. A face narrower than the tolerance whose sides were joined across gaps wider than it
   would lie within their precisions of itself: it is deleted where its neighbours can then be
   joined across it. Bodies that are joined become the one listed first. A closed result is a solid
   that faces outwards, and one that lies inside another, whether closed now or given as a solid,
   becomes its void. An edge whose curve lies on both faces stays exact, however far apart its ends
   were within the tolerance. Every surviving body is either in `sewn`, if something was joined in
   it or put inside it, or in `unsewn`. */
QK_ERROR_code_t QK_BODY_sew_bodies(int n_bodies, const QK_BODY_t* bodies, double tolerance,
                                   const QK_BODY_sew_bodies_o_t* options, int* n_sewn,
                                   QK_BODY_t** sewn, int* n_unsewn, QK_BODY_t** unsewn,
                                   int* n_problems, QK_BODY_sew_problem_t** problems);

typedef struct {
  int o_t_version;
  int reserved_1;
  int reserved_2;
} QK_BODY_knit_o_t;

static inline QK_BODY_knit_o_t QK_BODY_knit_o_default(void) {
  const QK_BODY_knit_o_t options = {2, QK_knit_reserved_default, 0};
  return options;
}

/* Makes each of `edges` one with its match, however far apart they are; the match dies, and the
   survivor's precision covers the gap. A pair is two laminar edges, or two edges with one face
   between them. That face keeps what is left of its boundary, and dies when nothing is. A survivor
   left as a spur of one loop, inside the ball of the vertex at its base, goes with its tip. */
QK_ERROR_code_t QK_BODY_knit(QK_BODY_t body, int n_pairs, const QK_EDGE_t* edges,
                             const QK_EDGE_t* matches, const QK_BODY_knit_o_t* options,
                             QK_TOPOL_track_r_t* tracking);

typedef struct {
  int n_edges;
  const QK_EDGE_t* edges;
  const QK_EDGE_t* matches;
  const void *reserved_1, *reserved_2;
} QK_BODY_knit_pattern_t;

typedef struct {
  int o_t_version;
  int result_type; /* QK_sew_type_* */
  QK_LOGICAL_t reserved_flag_1, reserved_flag_2;
} QK_BODY_apply_knit_pattern_o_t;

static inline QK_BODY_apply_knit_pattern_o_t QK_BODY_apply_knit_pattern_o_default(void) {
  const QK_BODY_apply_knit_pattern_o_t options = {2, QK_sew_type_manifold, QK_LOGICAL_false,
                                                  QK_LOGICAL_false};
  return options;
}

#define QK_knit_done 15701
#define QK_knit_refused 15702

typedef struct {
  int status; /* QK_knit_done or QK_knit_refused */
  int n_unknit_edges;
  QK_EDGE_t* unknit_edges; /* the pair that was refused; null when done */
} QK_BODY_knit_result_t;

/* As QK_BODY_knit for laminar edges, but a match may lie in another body, which then joins `body`.
   Closing the last gap makes a solid. If any pair is refused, nothing changes. */
QK_ERROR_code_t QK_BODY_apply_knit_pattern(QK_BODY_t body, const QK_BODY_knit_pattern_t* pattern,
                                           const QK_BODY_apply_knit_pattern_o_t* options,
                                           QK_BODY_knit_result_t* result);

QK_END_DECLS
