/* Uniting bodies. */
#pragma once

#include "qk/tokens.h"
#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

#define QK_boolean_unite 15903

#define QK_boolean_keep_target_faces 22922 /* where target and tool overlap */
#define QK_boolean_keep_either_faces 22920 /* acts alike */
#define QK_update_boolean_match 23391

#define QK_boolean_ok 21650
#define QK_boolean_failed 21653

typedef struct {
  int o_t_version;
  int update; /* QK_update_boolean_match */
} QK_boolean_match_o_t;

/* The library changes no field from its default but `tolerance`, `overlap` and `update`. The
   reserved ones change nothing. Another `function`, a matched region, merging imprinted faces or
   refusing bodies that lie apart is QK_ERROR_bad_option. */
typedef struct {
  int o_t_version;
  int function;                         /* QK_boolean_unite */
  QK_boolean_match_o_t* matched_region; /* null */
  QK_LOGICAL_t merge_imprinted;         /* false: faces never merge across an old boundary */
  int reserved_1;                       /* 18212 */
  QK_LOGICAL_t allow_disjoint;          /* true */
  int reserved_2;                       /* 21800 */
  double tolerance;                     /* within which boundaries and surfaces coincide */
  int reserved_3[4];                    /* 22780, 22780, 22832, 22832 */
  int overlap;                          /* QK_boolean_keep_ */
  int reserved_4[2];                    /* 23160, 23470 */
  double max_tolerance;                 /* the second tolerance; the larger of the two applies */
  int reserved_5[2];                    /* 23540, 26640 */
  int update;                           /* QK_update_boolean */
  int reserved_6[4];                    /* 24343, 24343, 26780, 26790 */
} QK_BODY_boolean_o_t;

static inline QK_BODY_boolean_o_t QK_BODY_boolean_o_default(void) {
  const QK_BODY_boolean_o_t options = {19,
                                       QK_boolean_unite,
                                       NULL,
                                       QK_LOGICAL_false,
                                       18212,
                                       QK_LOGICAL_true,
                                       21800,
                                       1e-5,
                                       {22780, 22780, 22832, 22832},
                                       QK_boolean_keep_target_faces,
                                       {23160, 23470},
                                       1e-5,
                                       {23540, 26640},
                                       QK_update_boolean,
                                       {24343, 24343, 26780, 26790}};
  return options;
}

typedef struct {
  int status; /* QK_boolean_ok or QK_boolean_failed */
  int n_bodies;
  QK_BODY_t* bodies; /* the target, on success */
  int n_reports;     /* always 0 */
} QK_boolean_r_t;

/* Unites the tools with the target, which keeps its tag; the tools die. The target's faces keep
   their tags and outlines. What a tool face covers of a target face on the same surface is dropped;
   the rest comes in as separate faces, joined to the target along common boundaries. Bodies that
   are apart become one disconnected body. Bodies that cross each other are beyond reach: the code
   is 0, the status QK_boolean_failed, and nothing changes. */
QK_ERROR_code_t QK_BODY_boolean_2(QK_BODY_t target, int n_tools, const QK_BODY_t* tools,
                                  const QK_BODY_boolean_o_t* options, QK_TOPOL_track_r_t* tracking,
                                  QK_boolean_r_t* result);
/* Frees the array and leaves the record empty. The bodies stay. */
QK_ERROR_code_t QK_boolean_r_f(QK_boolean_r_t* result);

QK_END_DECLS
