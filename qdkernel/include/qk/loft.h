/* Lofting a sheet through profiles. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

#define QK_loft_end_free 21531 /* no derivative condition at the first or last profile */
#define QK_loft_magnitude_single 21540
#define QK_loft_match_by_start 21520 /* profiles are matched from their start vertices */
#define QK_loft_simplify_no 21830
#define QK_loft_topology_minimal 22770 /* one face */
#define QK_loft_profiles_kept 23020

#define QK_loft_ok 21550
#define QK_loft_failed 21551
#define QK_loft_no_profiles 21552
#define QK_loft_bad_start_vertices 22004

typedef struct {
  int condition; /* QK_loft_end_free */
  int magnitude; /* QK_loft_magnitude_single */
} QK_BODY_loft_end_t;

typedef struct {
  int o_t_version;
  int periodic; /* QK_periodic_no */
  QK_BODY_loft_end_t start, end;
  int n_guide_wires;
  const QK_BODY_t* guide_wires;
  int matching;
  int simplify;
  double tolerance;
  QK_LOGICAL_t reserved_1; /* false */
  int update;              /* QK_update_loft */
  int topology;
  QK_LOGICAL_t reserved_2; /* false */
  int profiles;
} QK_BODY_make_lofted_body_o_t;

static inline QK_BODY_make_lofted_body_o_t QK_BODY_make_lofted_body_o_default(void) {
  const QK_BODY_loft_end_t free_end = {QK_loft_end_free, QK_loft_magnitude_single};
  const QK_BODY_make_lofted_body_o_t options = {15,
                                                QK_periodic_no,
                                                free_end,
                                                free_end,
                                                0,
                                                NULL,
                                                QK_loft_match_by_start,
                                                QK_loft_simplify_no,
                                                1e-5,
                                                QK_LOGICAL_false,
                                                QK_update_loft,
                                                QK_loft_topology_minimal,
                                                QK_LOGICAL_false,
                                                QK_loft_profiles_kept};
  return options;
}

typedef struct {
  int status;     /* QK_loft_ */
  QK_BODY_t body; /* null unless the status is QK_loft_ok */
} QK_BODY_tracked_loft_r_t;

/* A sheet of one face on a smooth B-surface that passes within the tolerance of the profiles, in
   order: u runs along them and v across. A profile is a wire of one chain of edges, or, first or
   last, a single vertex; each runs from its start vertex, which is null on a ring. A guide is a
   wire through the starts, or through the ends, of all profiles; any other gives QK_loft_failed.
   Profiles and guides stay as they are. An option other than its default, but for the guides and
   the tolerance, is QK_ERROR_bad_option. */
QK_ERROR_code_t QK_BODY_make_lofted_body(int n_profiles, const QK_BODY_t* profiles,
                                         const QK_VERTEX_t* start_vertices,
                                         const QK_BODY_make_lofted_body_o_t* options,
                                         QK_BODY_tracked_loft_r_t* result);

/* Empties the record. The body stays. */
QK_ERROR_code_t QK_BODY_tracked_loft_r_f(QK_BODY_tracked_loft_r_t* result);

QK_END_DECLS
