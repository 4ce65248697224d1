/*
 * Changes regions and whole bodies that already exist. The entry points turn tags into entities
 * with Arg and hand them to an editing routine, while the two that set a region solid or void do
 * so directly. Calls that can yield several bodies return a count and an array. The shell repair
 * also reports a status and, on request, tracking records.
 */
#include "qk/regions.h"

#include "qdkernel/edit/nesting.h"
#include "qdkernel/edit/topology/bodies.h"
#include "qdkernel/edit/topology/sharing.h"
#include "qdkernel/entry/entry.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/topol/transfer.h"

using namespace qk;

QK_ERROR_code_t QK_REGION_make_solid(QK_REGION_t region) {
  return Entry(__func__, [&] {
    // The outside region surrounds the body without bound, so it can't be filled and is refused
    // before anything changes.
    Require(!Arg<Region>(region).is_outside(), QK_ERROR_unsuitable_entity, region);
    Region(region).set_solid(true);
  });
}

QK_ERROR_code_t QK_REGION_make_void(QK_REGION_t region) {
  return Entry(__func__, [&] {
    // A region that is already void is left untouched, and the call still succeeds.
    if (Arg<Region>(region).solid()) Region(region).set_solid(false);
  });
}

QK_ERROR_code_t QK_REGION_combine_bodies(QK_REGION_t region, QK_BODY_t donor) {
  return Entry(__func__, [&] { AbsorbBody(Arg<Region>(region), Arg<Body>(donor)); });
}

QK_ERROR_code_t QK_BODY_disjoin(QK_BODY_t body, int* n_bodies, QK_BODY_t** bodies) {
  return Entry(__func__, [&] { HandBack(Disjoin(Arg<Body>(body)), n_bodies, bodies); });
}

QK_ERROR_code_t QK_BODY_make_manifold_bodies(QK_BODY_t body, int* n_bodies, QK_BODY_t** bodies) {
  return Entry(__func__, [&] { HandBack(MakeManifoldBodies(Arg<Body>(body)), n_bodies, bodies); });
}

QK_ERROR_code_t QK_BODY_reverse_orientation(QK_BODY_t body) {
  return Entry(__func__, [&] { ReverseBody(Arg<Body>(body)); });
}

QK_ERROR_code_t QK_BODY_repair_shells(QK_BODY_t body, const QK_BODY_repair_shells_o_t* options,
                                      int* status, QK_TOPOL_track_r_t* tracking) {
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_BODY_repair_shells_o_default());
    const int type = given.body_type;
    // Checked before the repair starts, so a bad option leaves the body as it was.
    Require(type == QK_BODY_type_solid || type == QK_BODY_type_sheet ||
                type == QK_BODY_type_unspecified,
            QK_ERROR_bad_option);
    // The repair is always given somewhere to record; whether the caller sees the records is
    // decided at the end.
    Tracking records;
    const ShellRepair outcome = RepairShells(Arg<Body>(body), type, records);
    // A repair that fails is reported through the status, not as an error code. Any outcome other
    // than repaired or failed counts as no change.
    HandBack(outcome == ShellRepair::kRepaired ? QK_BODY_repair_shells_repaired
             : outcome == ShellRepair::kFailed ? QK_BODY_repair_shells_failed
                                               : QK_BODY_repair_shells_no_change,
             status);
    // Without the tracking option the caller gets an empty set of records, so the result is filled
    // in either way.
    HandBack(given.tracking == QK_BODY_repair_shells_track_yes ? records : Tracking(), tracking);
  });
}

QK_ERROR_code_t QK_BODY_set_type(QK_BODY_t body, int type,
                                 const QK_BODY_set_type_o_t* /*options*/) {
  return Entry(__func__, [&] { SetBodyType(Arg<Body>(body), type); });
}

QK_ERROR_code_t QK_BODY_share_geom(QK_BODY_t body, QK_LOGICAL_t /*check*/, int* n_shared) {
  return Entry(__func__, [&] { HandBackIfWanted(ShareGeometry(Arg<Body>(body)), n_shared); });
}

QK_ERROR_code_t QK_BODY_subtract_bodies(QK_BODY_t target, int n_tools, const QK_BODY_t* tools,
                                        int* n_bodies, QK_BODY_t** bodies) {
  return Entry(__func__, [&] {
    SubtractEnclosed(Arg<Body>(target), Args<Body>(n_tools, tools));
    // The target is edited in place and keeps its tag, so on success the array holds just that one
    // body.
    HandBack(std::array{Body(target)}, n_bodies, bodies);
  });
}
