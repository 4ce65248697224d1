/* Changes that no modelling operation would make, for building damaged models on purpose. Each does
   just what it says, tests nothing and adjusts nothing else. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* Stores the precision of an edge or vertex. Anything up to 5e-9 means exact. */
QK_ERROR_code_t QK_TOPOL_force_precision(QK_TOPOL_t topol, double precision);
/* Gives a fin without a curve this one. `sense` says whether it runs with the fin. */
QK_ERROR_code_t QK_FIN_force_curve(QK_FIN_t fin, QK_CURVE_t curve, QK_INTERVAL_t interval,
                                   QK_LOGICAL_t sense);
/* Gives an edge without a nominal curve this one, bounded by the vertices when `interval` is
   null. */
QK_ERROR_code_t QK_EDGE_force_curve_nmnl(QK_EDGE_t edge, QK_CURVE_t curve,
                                         const QK_INTERVAL_t* interval, QK_LOGICAL_t sense);
/* Moves all that `other` holds into `shell`, of the same region, and deletes `other`. */
QK_ERROR_code_t QK_SHELL_force_merge(QK_SHELL_t shell, QK_SHELL_t other);

/* Moves a body with all its geometry, as a faulty exporter might. Attributes do not follow. */
QK_ERROR_code_t QK_BODY_force_shift(QK_BODY_t body, QK_VECTOR_t offset);

QK_END_DECLS
