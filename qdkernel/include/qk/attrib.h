/* Attributes and their definitions. Topology, geometry and groups can own attributes, which die
   and are copied with their owner and outlive changes of its geometry or precision. A definition
   belongs to the session and survives rollback. */
#pragma once

#include "qk/classes.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* One per owner. On a split it stays with the old tag; on a merge the survivor keeps its own. */
#define QK_ATTRIB_class_working 5801
/* Both: several per owner. Each product of a split gets a copy; the survivor of a merge gets all.
 */
#define QK_ATTRIB_class_inherited 5806
#define QK_ATTRIB_class_multiple 5807

/* Every field is an array of any length, at first empty. */
#define QK_ATTRIB_field_integer 5901
#define QK_ATTRIB_field_real 5902
#define QK_ATTRIB_field_string 5903
#define QK_ATTRIB_field_vector 5904     /* left alone by a transform of the owner */
#define QK_ATTRIB_field_coordinate 5905 /* vectors that move with the owner */
#define QK_ATTRIB_field_direction 5906  /* vectors that turn with the owner */
#define QK_ATTRIB_field_axis 5907       /* moves with the owner */
#define QK_ATTRIB_field_integer_2 5908  /* read and written as integers */
#define QK_ATTRIB_field_pointer 5909    /* transmitted as null */
#define QK_ATTRIB_field_ustring 5910

typedef unsigned short QK_UCHAR_t;

typedef struct {
  const char* name;
  int attdef_class;
  int n_owner_types;
  const QK_CLASS_t* owner_types; /* classes or superclasses */
  int n_fields;
  const int* field_types;
} QK_ATTDEF_sf_t;

typedef struct {
  const char* name;
  int attdef_class;
  int n_owner_types;
  const QK_CLASS_t* owner_types;
  int n_fields;
  const int* field_types;
  QK_LOGICAL_t reserved_1;
  const char* const* field_names; /* one for each field, or null */
  const void* reserved_2;
} QK_ATTDEF_sf_2_t;

/* A name can be defined once: QK_ERROR_name_in_use. */
QK_ERROR_code_t QK_ATTDEF_create(const QK_ATTDEF_sf_t* form, QK_ATTDEF_t* attdef);
QK_ERROR_code_t QK_ATTDEF_create_2(const QK_ATTDEF_sf_2_t* form, QK_ATTDEF_t* attdef);

/* Null, and no error, for an unknown name. */
QK_ERROR_code_t QK_ATTDEF_find(const char* name, QK_ATTDEF_t* attdef);

/* The form points into the definition itself and lasts as long as the session: free nothing. */
QK_ERROR_code_t QK_ATTDEF_ask(QK_ATTDEF_t attdef, QK_ATTDEF_sf_t* form);

/* The callbacks by which an application would follow owners itself, and whether each is switched
   on. This kernel offers none, so all are null and off. */
typedef void (*QK_ATTDEF_callback_f_t)(void);

typedef struct {
  QK_ATTDEF_callback_f_t on_split, on_merge, on_delete, on_copy;
} QK_ATTDEF_callbacks_t;

typedef struct {
  QK_LOGICAL_t on_split, on_merge, on_delete, on_copy;
} QK_ATTDEF_callback_flags_t;

QK_ERROR_code_t QK_ATTDEF_ask_callbacks(QK_ATTDEF_t attdef, QK_ATTDEF_callbacks_t* callbacks);
QK_ERROR_code_t QK_ATTDEF_ask_callback_flags(QK_ATTDEF_t attdef, QK_ATTDEF_callback_flags_t* flags);

/* QK_ERROR_wrong_class when the definition does not admit the owner; QK_ERROR_existing_attrib when
   the owner has one and can take no more. */
QK_ERROR_code_t QK_ATTRIB_create_empty(QK_ENTITY_t owner, QK_ATTDEF_t attdef, QK_ATTRIB_t* attrib);

QK_ERROR_code_t QK_ATTRIB_ask_attdef(QK_ATTRIB_t attrib, QK_ATTDEF_t* attdef);
QK_ERROR_code_t QK_ATTRIB_ask_owner(QK_ATTRIB_t attrib, QK_ENTITY_t* owner);

/* Fields are counted from 0. Setting replaces the whole field; a count of 0 empties it. A field of
   another type is QK_ERROR_wrong_field_type. */
QK_ERROR_code_t QK_ATTRIB_set_ints(QK_ATTRIB_t attrib, int field, int n_ints, const int* ints);
QK_ERROR_code_t QK_ATTRIB_ask_ints(QK_ATTRIB_t attrib, int field, int* n_ints, int** ints);
QK_ERROR_code_t QK_ATTRIB_ask_nth_int(QK_ATTRIB_t attrib, int field, int index, int* value);
QK_ERROR_code_t QK_ATTRIB_set_doubles(QK_ATTRIB_t attrib, int field, int n_doubles,
                                      const double* doubles);
QK_ERROR_code_t QK_ATTRIB_ask_doubles(QK_ATTRIB_t attrib, int field, int* n_doubles,
                                      double** doubles);
QK_ERROR_code_t QK_ATTRIB_set_vectors(QK_ATTRIB_t attrib, int field, int n_vectors,
                                      const QK_VECTOR_t* vectors);
QK_ERROR_code_t QK_ATTRIB_ask_vectors(QK_ATTRIB_t attrib, int field, int* n_vectors,
                                      QK_VECTOR_t** vectors);
QK_ERROR_code_t QK_ATTRIB_set_axes(QK_ATTRIB_t attrib, int field, int n_axes,
                                   const QK_AXIS_t* axes);
QK_ERROR_code_t QK_ATTRIB_ask_axes(QK_ATTRIB_t attrib, int field, int* n_axes, QK_AXIS_t** axes);
QK_ERROR_code_t QK_ATTRIB_set_pointers(QK_ATTRIB_t attrib, int field, int n_pointers,
                                       void* const* pointers);
QK_ERROR_code_t QK_ATTRIB_ask_pointers(QK_ATTRIB_t attrib, int field, int* n_pointers,
                                       void*** pointers);

/* Terminated strings. Null empties the field, and an empty field gives null. */
QK_ERROR_code_t QK_ATTRIB_set_string(QK_ATTRIB_t attrib, int field, const char* string);
QK_ERROR_code_t QK_ATTRIB_ask_string(QK_ATTRIB_t attrib, int field, char** string);
QK_ERROR_code_t QK_ATTRIB_set_ustring(QK_ATTRIB_t attrib, int field, const QK_UCHAR_t* string);
QK_ERROR_code_t QK_ATTRIB_ask_ustring(QK_ATTRIB_t attrib, int field, QK_UCHAR_t** string);

/* The same, by the field's name. */
QK_ERROR_code_t QK_ATTRIB_set_named_ints(QK_ATTRIB_t attrib, const char* field, int n_ints,
                                         const int* ints);
QK_ERROR_code_t QK_ATTRIB_ask_named_ints(QK_ATTRIB_t attrib, const char* field, int* n_ints,
                                         int** ints);
QK_ERROR_code_t QK_ATTRIB_set_named_doubles(QK_ATTRIB_t attrib, const char* field, int n_doubles,
                                            const double* doubles);
QK_ERROR_code_t QK_ATTRIB_ask_named_doubles(QK_ATTRIB_t attrib, const char* field, int* n_doubles,
                                            double** doubles);
QK_ERROR_code_t QK_ATTRIB_set_named_vectors(QK_ATTRIB_t attrib, const char* field, int n_vectors,
                                            const QK_VECTOR_t* vectors);
QK_ERROR_code_t QK_ATTRIB_ask_named_vectors(QK_ATTRIB_t attrib, const char* field, int* n_vectors,
                                            QK_VECTOR_t** vectors);

/* An entity's attributes of a definition (null: of any), oldest first. */
QK_ERROR_code_t QK_ENTITY_ask_attribs(QK_ENTITY_t entity, QK_ATTDEF_t attdef, int* n_attribs,
                                      QK_ATTRIB_t** attribs);

/* Deletes them. Harmless on an entity that has none or can have none. */
QK_ERROR_code_t QK_ENTITY_delete_attribs(QK_ENTITY_t entity, QK_ATTDEF_t attdef);

/* The topology of a class in `topol`, itself included, that has (or lacks) an attribute of the
   definition. */
QK_ERROR_code_t QK_TOPOL_ask_entities_by_attdef(QK_TOPOL_t topol, QK_CLASS_t topol_class,
                                                QK_LOGICAL_t have_attrib, QK_ATTDEF_t attdef,
                                                int* n_entities, QK_ENTITY_t** entities);

/* The attributes of a definition on a part and on all that it holds, in tag order. */
QK_ERROR_code_t QK_PART_ask_all_attribs(QK_PART_t part, QK_ATTDEF_t attdef, int* n_attribs,
                                        QK_ATTRIB_t** attribs);

/* Says whether an attribute is wanted, from its definition's name and the values of all its integer
   fields. It must not change the model. */
typedef QK_LOGICAL_t (*QK_ATTRIB_filter_f_t)(const char* attdef_name, int n_ints, const int* ints,
                                             void* context);

typedef struct {
  int o_t_version;
  QK_ATTDEF_t attdef; /* null: any */
  QK_LOGICAL_t want_attribs;
  QK_LOGICAL_t want_owners;
} QK_PART_ask_attribs_cb_o_t;

static inline QK_PART_ask_attribs_cb_o_t QK_PART_ask_attribs_cb_o_default(void) {
  QK_PART_ask_attribs_cb_o_t options = {1, QK_ENTITY_null, QK_LOGICAL_true, QK_LOGICAL_false};
  return options;
}

/* Those of the part's attributes that the filter accepts, and in parallel their owners. An array
   that is not wanted is null. The part's topology is not walked. */
QK_ERROR_code_t QK_PART_ask_attribs_cb(QK_PART_t part, QK_ATTRIB_filter_f_t filter, void* context,
                                       const QK_PART_ask_attribs_cb_o_t* options, int* n_attribs,
                                       QK_ATTRIB_t** attribs, QK_ENTITY_t** owners);

typedef struct {
  int o_t_version;
  QK_CLASS_t owner_class; /* only from owners of this class or superclass */
} QK_PART_delete_attribs_o_t;

static inline QK_PART_delete_attribs_o_t QK_PART_delete_attribs_o_default(void) {
  QK_PART_delete_attribs_o_t options = {1, QK_CLASS_entity};
  return options;
}

/* Deletes the part's attributes of the definitions. `n_deleted` may be null. */
QK_ERROR_code_t QK_PART_delete_attribs(QK_PART_t part, int n_attdefs, const QK_ATTDEF_t* attdefs,
                                       const QK_PART_delete_attribs_o_t* options, int* n_deleted);

QK_END_DECLS
