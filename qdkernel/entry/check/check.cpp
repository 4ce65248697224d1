/*
 * Implements the checking functions of the C interface. Each turns its arguments into kernel
 * terms, runs the check and hands the faults back as records, all inside Entry, which turns
 * failures into error codes. The option records build on each other: BodyStages extends
 * FaceStages, which extends EdgeStages. Faults that are found are results and do not make the call
 * fail.
 */
#include "qk/check.h"

#include <algorithm>

#include "qdkernel/check/checker.h"
#include "qdkernel/check/face_pairs.h"
#include "qdkernel/entry/entry.h"

namespace qk {
namespace {

// Whether a stage's token is the one that switches it on. Refuses a token of another stage.
bool IsOn(int token, int off, int on) {
  // The tokens of a stage have to be numbered in one run from off to on. One in between selects
  // part of the stage and counts as on here, so the caller has to tell it apart.
  Require(token >= off && token <= on, QK_ERROR_bad_option);
  return token != off;
}

// The stages that all three option records have.
template <class Options>
CheckOptions EdgeStages(const Options& given) {
  const bool fit = IsOn(given.fit, QK_check_fit_no, QK_check_fit_yes);
  // A limit of 0 or less is raised to 1, so at least one fault can be reported. The partial fit
  // tokens each switch off the other half: QK_check_fit_faces leaves edge_fit false and face_fit
  // true, while QK_check_fit_yes sets both.
  CheckOptions options{
      .max_faults = std::max(given.max_faults, 1),
      .continuity = IsOn(given.continuity, QK_check_continuity_no, QK_check_continuity_yes),
      .edge_fit = fit && given.fit != QK_check_fit_faces,
      .face_fit = fit && given.fit != QK_check_fit_edges,
      .size_box = IsOn(given.size_box, QK_check_size_box_no, QK_check_size_box_yes),
      .oldest_generation = given.generation == QK_check_generation_oldest};
  // The token is validated here even when the stage stays on. Full checking keeps the default of
  // CheckOptions, and basic narrows it to the data.
  if (!IsOn(given.geom, QK_check_geom_no, QK_check_geom_full))
    options.geometry = GeometryStage::kOff;
  if (given.geom == QK_check_geom_basic) options.geometry = GeometryStage::kData;
  return options;
}

template <class Options>
CheckOptions FaceStages(const Options& given) {
  // The shared stages are read first, so a bad token among them is refused before those of the
  // face are looked at.
  CheckOptions options = EdgeStages(given);
  options.meshes = IsOn(given.mesh, QK_check_mesh_no, QK_check_mesh_yes);
  options.self_contact =
      IsOn(given.self_contact, QK_check_self_contact_no, QK_check_self_contact_yes);
  options.loops = IsOn(given.loops, QK_check_loops_no, QK_check_loops_yes);
  return options;
}

CheckOptions BodyStages(const QK_BODY_check_o_t& given) {
  CheckOptions options = FaceStages(given);
  options.face_pairs = IsOn(given.face_face, QK_check_face_face_no, QK_check_face_face_yes);
  options.shells = IsOn(given.shells, QK_check_shells_no, QK_check_shells_yes);
  options.structure = IsOn(given.structure, QK_check_structure_no, QK_check_structure_yes);
  options.detailed_states = given.states == QK_check_states_detailed;
  return options;
}

// With nothing found, HandBack still gets an empty list, so the outputs go through the same path
// either way.
void HandBackFaults(const Faults& found, int* n_faults, QK_check_fault_t** faults) {
  std::vector<QK_check_fault_t> records;
  for (const Fault& fault : found) {
    records.push_back({fault.state, fault.first.tag(), fault.second.tag(), ToApi(fault.position)});
  }
  HandBack(records, n_faults, faults);
}

}  // namespace
}  // namespace qk

using namespace qk;

QK_ERROR_code_t QK_EDGE_check(QK_EDGE_t edge, const QK_EDGE_check_o_t* options, int* n_faults,
                              QK_check_fault_t** faults) {
  // __func__ is passed from outside the lambda, where it still names the interface function;
  // inside, it would name the lambda's call operator.
  return Entry(__func__, [&] {
    // Options are read before the tag is resolved, so a bad option is refused first.
    const CheckOptions stages = EdgeStages(OptionsOr(options, QK_EDGE_check_o_default()));
    HandBackFaults(Check(Arg<Edge>(edge), stages), n_faults, faults);
  });
}

QK_ERROR_code_t QK_FACE_check(QK_FACE_t face, const QK_FACE_check_o_t* options, int* n_faults,
                              QK_check_fault_t** faults) {
  return Entry(__func__, [&] {
    const CheckOptions stages = FaceStages(OptionsOr(options, QK_FACE_check_o_default()));
    HandBackFaults(Check(Arg<Face>(face), stages), n_faults, faults);
  });
}

QK_ERROR_code_t QK_FACE_check_pair(QK_FACE_t face_1, QK_FACE_t face_2,
                                   const QK_FACE_check_pair_o_t*, int* n_faults,
                                   QK_check_fault_t** faults) {
  return Entry(__func__, [&] {
    const Face first = Arg<Face>(face_1), second = Arg<Face>(face_2);
    // Yields one clash at most, so the caller gets zero or one record here, never a full list of
    // the places where the faces meet.
    const std::optional<Fault> clash = FindClash(first, second);
    HandBackFaults(clash ? Faults{*clash} : Faults(), n_faults, faults);
  });
}

QK_ERROR_code_t QK_BODY_check(QK_BODY_t body, const QK_BODY_check_o_t* options, int* n_faults,
                              QK_check_fault_t** faults) {
  return Entry(__func__, [&] {
    const CheckOptions stages = BodyStages(OptionsOr(options, QK_BODY_check_o_default()));
    HandBackFaults(Check(Arg<Body>(body), stages), n_faults, faults);
  });
}
