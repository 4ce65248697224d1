/* Parts: their geometry, their identifiers and their files. Every part is a body. */
#pragma once

#include "qk/memory.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* Makes orphans construction geometry of the part, and brings in the orphans that they are made
   from. QK_ERROR_has_parent for geometry that belongs to a part, even this one. */
QK_ERROR_code_t QK_PART_add_geoms(QK_PART_t part, int n_geoms, const QK_GEOM_t* geoms);

/* Makes orphans of geometry that belongs to the part. QK_ERROR_still_in_use when topology or other
   geometry of the part uses it. */
QK_ERROR_code_t QK_PART_remove_geoms(QK_PART_t part, int n_geoms, const QK_GEOM_t* geoms);

/* The part's construction geometry: all of it, the curves, the surfaces. */
QK_ERROR_code_t QK_PART_ask_geoms(QK_PART_t part, int* n_geoms, QK_GEOM_t** geoms);
QK_ERROR_code_t QK_PART_ask_construction_curves(QK_PART_t part, int* n_curves, QK_CURVE_t** curves);
QK_ERROR_code_t QK_PART_ask_construction_surfs(QK_PART_t part, int* n_surfs, QK_SURF_t** surfs);

/* The instances that refer to the part. This kernel has no assemblies, so there are none. */
QK_ERROR_code_t QK_PART_ask_ref_instances(QK_PART_t part, int* n_instances,
                                          QK_ENTITY_t** instances);

/* The part's entity of a class or superclass with that identifier; null when there is none. */
QK_ERROR_code_t QK_PART_find_entity_by_ident(QK_PART_t part, QK_CLASS_t entity_class,
                                             int identifier, QK_ENTITY_t* entity);

/* Gives a fresh identifier to each entity whose own is invalid or also an older entity's, and
   returns those entities with their old and new identifiers. */
QK_ERROR_code_t QK_PART_rectify_identifiers(QK_PART_t part, int* n_entities, QK_ENTITY_t** entities,
                                            int** old_identifiers, int** new_identifiers);

#define QK_transmit_format_text 18220
#define QK_transmit_format_binary 18221
#define QK_transmit_meshes_embedded 26130

typedef struct {
  int o_t_version;
  int transmit_format;
  QK_LOGICAL_t reserved_1;
  int transmit_version; /* 0: the latest, which is the only one */
  QK_LOGICAL_t reserved_2;
  const void* reserved_3;
  int transmit_meshes;
} QK_PART_transmit_o_t;

static inline QK_PART_transmit_o_t QK_PART_transmit_o_default(void) {
  QK_PART_transmit_o_t options = {
      4,    QK_transmit_format_text,    QK_LOGICAL_true, 0, QK_LOGICAL_true,
      NULL, QK_transmit_meshes_embedded};
  return options;
}

/* Writes parts, valid or not, with all that they hold and refer to, in the form of
   docs/part-format.md: to a chain of blocks for QK_MEMORY_block_f, or to a file. The file is
   written whole or not at all: the bytes go to a new file in the same folder, which is renamed over
   `path` once all are written. A file that cannot be written is QK_ERROR_bad_file, with the
   system's reason as the error record's detail, and leaves the file that was at `path`, and no
   other. */
QK_ERROR_code_t QK_PART_transmit_b(int n_parts, const QK_PART_t* parts,
                                   const QK_PART_transmit_o_t* options, QK_MEMORY_block_t* chain);
QK_ERROR_code_t QK_PART_transmit(int n_parts, const QK_PART_t* parts, const char* path,
                                 const QK_PART_transmit_o_t* options);

/* Reads parts in either format into the current partition. Data that is cut short or garbled is
   QK_ERROR_bad_file and creates nothing; the error record has the line and what is wrong there. A
   file that cannot be read is QK_ERROR_bad_file at line 0, with the system's reason as the detail
   ("No such file or directory", "Is a directory"). */
QK_ERROR_code_t QK_PART_receive_b(const QK_MEMORY_block_t* chain, int* n_parts, QK_PART_t** parts);
QK_ERROR_code_t QK_PART_receive(const char* path, int* n_parts, QK_PART_t** parts);

QK_END_DECLS
