/* Partitions and their marks. Every body and orphan lies in one partition; each partition has a
   line of marks of its own, from a permanent initial mark at which it is empty. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* The two types behave alike. */
#define QK_PARTITION_type_standard 23510
#define QK_PARTITION_type_scratch 23511

QK_ERROR_code_t QK_PARTITION_create_empty(QK_PARTITION_t* partition);

/* New bodies and orphans are made in the current partition. */
QK_ERROR_code_t QK_PARTITION_set_current(QK_PARTITION_t partition);
QK_ERROR_code_t QK_SESSION_ask_curr_partition(QK_PARTITION_t* partition);

QK_ERROR_code_t QK_PARTITION_set_type(QK_PARTITION_t partition, int type);
QK_ERROR_code_t QK_PARTITION_ask_type(QK_PARTITION_t partition, int* type);

/* In tag order. */
QK_ERROR_code_t QK_PARTITION_ask_bodies(QK_PARTITION_t partition, int* n_bodies,
                                        QK_BODY_t** bodies);

typedef struct {
  int o_t_version;
  QK_LOGICAL_t delete_non_empty; /* off: a partition that holds anything is still in use */
} QK_PARTITION_delete_o_t;

static inline QK_PARTITION_delete_o_t QK_PARTITION_delete_o_default(void) {
  QK_PARTITION_delete_o_t options = {1, QK_LOGICAL_false};
  return options;
}

/* Deletes a partition other than the current one, with its marks and all that it holds. */
QK_ERROR_code_t QK_PARTITION_delete(QK_PARTITION_t partition,
                                    const QK_PARTITION_delete_o_t* options);

/* Moves a body with its geometry, attributes and groups; every tag is kept. Once it is back, the
   older marks of its first partition restore its older states. */
QK_ERROR_code_t QK_BODY_change_partition(QK_BODY_t body, QK_PARTITION_t partition);

/* Marks the present state, in constant time. The new mark becomes current. */
QK_ERROR_code_t QK_PARTITION_make_pmark(QK_PARTITION_t partition, QK_PMARK_t* pmark);

/* Moves the current mark to the present state and returns it. QK_ERROR_unsuitable_mark for the
   initial mark. */
QK_ERROR_code_t QK_PARTITION_advance_pmark(QK_PARTITION_t partition, QK_PMARK_t* pmark);

/* The current mark, and whether nothing has changed since. `at_pmark` may be null. */
QK_ERROR_code_t QK_PARTITION_ask_pmark(QK_PARTITION_t partition, QK_PMARK_t* pmark,
                                       QK_LOGICAL_t* at_pmark);
QK_ERROR_code_t QK_PARTITION_ask_initial_pmark(QK_PARTITION_t partition, QK_PMARK_t* pmark);

/* All the marks, oldest first, the initial one included. */
QK_ERROR_code_t QK_PARTITION_ask_pmarks(QK_PARTITION_t partition, int* n_pmarks,
                                        QK_PMARK_t** pmarks);

/* False, and no error, for any other tag. */
QK_ERROR_code_t QK_PMARK_is(QK_PMARK_t pmark, QK_LOGICAL_t* is_pmark);
QK_ERROR_code_t QK_PMARK_ask_partition(QK_PMARK_t pmark, QK_PARTITION_t* partition);

/* The marks that follow this one directly. */
QK_ERROR_code_t QK_PMARK_ask_following(QK_PMARK_t pmark, int* n_following, QK_PMARK_t** following);

/* Restores the mark's partition to its state at the mark, under the same tags, at a cost that
   follows the size of the change. The mark becomes current; all other marks stay valid. */
QK_ERROR_code_t QK_PMARK_goto(QK_PMARK_t pmark);

/* Deletes marks without changing the model or losing other marks. Those that cannot be deleted,
   initial marks and dead tags, are returned; both outputs may be null. */
QK_ERROR_code_t QK_PMARK_delete(int n_pmarks, const QK_PMARK_t* pmarks, int* n_kept,
                                QK_PMARK_t** kept);

/* For each list: whether it is wanted, and the classes that it admits (none: all). */
typedef struct {
  int o_t_version;
  QK_PMARK_t reserved_1;
  QK_LOGICAL_t want_gone, want_changed, want_made;
  const QK_CLASS_t* gone_classes;
  int n_gone_classes;
  const QK_CLASS_t* changed_classes;
  int n_changed_classes;
  const QK_CLASS_t* made_classes;
  int n_made_classes;
} QK_PMARK_ask_entities_o_t;

static inline QK_PMARK_ask_entities_o_t QK_PMARK_ask_entities_o_default(void) {
  QK_PMARK_ask_entities_o_t options = {
      1, 0, QK_LOGICAL_true, QK_LOGICAL_true, QK_LOGICAL_true, NULL, 0, NULL, 0, NULL, 0};
  return options;
}

/* The entities deleted, changed and made since the mark, each list in tag order; one that was made
   and deleted again is in none. A list that is not wanted is empty, and its outputs may be null.
   The mark must be the current one or lie behind it. */
QK_ERROR_code_t QK_PMARK_ask_entities(QK_PMARK_t pmark, const QK_PMARK_ask_entities_o_t* options,
                                      int* n_gone, QK_ENTITY_t** gone, int* n_changed,
                                      QK_ENTITY_t** changed, int* n_made, QK_ENTITY_t** made);

QK_END_DECLS
