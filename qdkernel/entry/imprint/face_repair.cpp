/*
 * Runs repairs on faces and reports what became of them through a Tracking record. QK_FACE_repair
 * handles one face and may leave it in several pieces, while QK_FACE_fix_mesh_defects works
 * through a list and can also return the faces it changed, in a block that
 * QK_FACE_fix_mesh_defects_r_f frees.
 */
#include "qk/face_repair.h"

#include "qdkernel/edit/imprint/face_repair.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/entry/topol/arguments.h"

using namespace qk;

QK_ERROR_code_t QK_FACE_repair(QK_FACE_t face, const QK_FACE_repair_o_t* options,
                               QK_TOPOL_track_r_t* tracking) {
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_FACE_repair_o_default());
    const std::vector<Face> pieces = RepairFace(
        Arg<Face>(face), {given.split_at_creases != 0, given.remove_self_intersections != 0});
    Tracking track;
    // Several pieces are recorded as a split; otherwise the outcome is recorded as derived from
    // the face.
    pieces.size() > 1 ? track.Split(Face(face), pieces) : track.Derived(Face(face), pieces);
    HandBack(track, tracking);
  });
}

QK_ERROR_code_t QK_FACE_fix_mesh_defects(int n_faces, const QK_FACE_t* faces,
                                         const QK_FACE_fix_mesh_defects_o_t* options,
                                         QK_ENTITY_track_r_t* tracking,
                                         QK_FACE_fix_mesh_defects_r_t* result) {
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_FACE_fix_mesh_defects_o_default());
    // Infinity stands for a tolerance that the caller did not give.
    const double tolerance = given.have_tolerance ? PrecisionArg(given.tolerance) : kInfinity;
    Tracking track;
    std::vector<Face> changed;
    for (const Face face : Args<Face>(n_faces, faces)) {
      if (FixMeshDefects(face, tolerance, track)) changed.push_back(face);
    }
    HandBack(track, tracking);
    if (result) HandBack(changed, &result->n_faces, &result->faces);
  });
}

QK_ERROR_code_t QK_FACE_fix_mesh_defects_r_f(QK_FACE_fix_mesh_defects_r_t* result) {
  return Entry(__func__, [&] {
    // The result is cleared afterwards, so it keeps no pointer to the freed block.
    FreeBlock(Pointee(result).faces);
    *result = {};
  });
}
