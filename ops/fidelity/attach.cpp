// Attaching test points: the caller's own, or generated ones.
#include "core/fidelity/fidelity_operation.h"
#include "core/fidelity/fidelity_record.h"
#include "core/fidelity/test_points.h"
#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

// Both forms of the call go by this name in journals and error records.
constexpr const char* kAttachName = "QMR_TOPOL_attach_fidelity_info";

// Neither operation journals its results itself: the frame closes the call's entry after Run, with
// the code of a write that failed. Journalling the results first would close the entry as if the
// write had gone well, and the error would find no entry left to go into.
int AttachGeneratedPoints(int application_entity_id, TestPointRequest request) {
  // Whatever code the generator fails with is replaced by this one, so the caller cannot tell the
  // causes apart.
  if (GenerateTestPoints(request)) return QMR_ERROR_cant_generate_test_points;
  // The points and parameters stay owned by request, which lives until the write returns. An empty
  // parameter list goes over as null, not as a pointer to nothing.
  return WriteFidelityAttributes(application_entity_id, {&request.topology, 1},
                                 Count(request.points), AsKernel(request.points.data()),
                                 request.parameters.empty() ? nullptr : request.parameters.data());
}

// Writes fidelity information to one vertex, edge or face. The two SetArguments overloads fill the
// same given_, so Run need not know which form was called.
class QIM_TopolAttachFidelity : public FidelityOperation {
 public:
  int SetArguments(Tag topol, int application_entity_id, int n_points, const QK_VECTOR_t* points) {
    JournalArguments([&](ArgumentList& in) {
      JournalTopol(in, topol)
          .Value("application_entity_id", application_entity_id)
          .Value("n_test_points", n_points)
          .Records("test_points", ArrayOf(n_points, points), "test_point");
    });
    // Refusal comes after journalling, so that the journal shows the arguments that were refused.
    AcceptVertexEdgeOrFace(topol);
    // Only the caller's pointer is kept, not a copy of the points; this holds because Run happens
    // within the same exported call. This form has no parameters to pass, hence the null.
    given_ = {application_entity_id, n_points, points, nullptr};
    return QMR_ERROR_no_errors;
  }

  int SetArguments(Tag topol, const QMR_TOPOL_fidelity_info_t* info) {
    // There would be nothing to read the points from.
    if (!info) return QMR_ERROR_bad_value;
    JournalArguments([&](ArgumentList& in) { JournalTopol(in, topol).Record(*info); });
    AcceptVertexEdgeOrFace(topol);
    given_ = {info->application_entity_id, info->n_test_points, info->test_points,
              info->test_parameters};
    return QMR_ERROR_no_errors;
  }

  int Run() override {
    const Tag topol = TargetEntity();
    const auto [id, n_points, points, parameters] = given_;
    // A count without an array asks for generated points: n_points = 5 with null points gives a
    // request with maximum 5 and minimum 5. Parameters given alongside are then dropped in favour
    // of the generator's own. A count of 0 goes straight to the write.
    if (n_points > 0 && !points)
      return AttachGeneratedPoints(id,
                                   {.topology = topol, .maximum = n_points, .minimum = n_points});
    return WriteFidelityAttributes(id, {&topol, 1}, n_points, points, parameters);
  }

 private:
  // The pointers are borrowed from the caller. Points may be null, and parameters is null in the
  // four-argument form.
  struct {
    int application_entity_id;
    int n_points;
    const QK_VECTOR_t* points;
    const double* parameters;
  } given_{};
};

class QIM_TopolGenerateFidelInfo : public FidelityOperation {
 public:
  int SetArguments(Tag topol, int application_entity_id,
                   const QMR_TOPOL_generate_fidelity_info_o_t* given) {
    const auto options = UpgradeOptions(given);
    if (!options) return QMR_ERROR_bad_value;
    JournalArguments([&](ArgumentList& in) {
      JournalTopol(in, topol).Value("appid", application_entity_id).Record(*options);
    });
    AcceptVertexEdgeOrFace(topol);
    // Zero passes for each of the three; a negative value is refused, after the journal has
    // recorded it.
    const bool is_valid = options->preferred_density >= 0 && options->quantity_lower_bound >= 0 &&
                          options->quantity_upper_bound >= 0;
    if (!is_valid) throw CQDMildErrorException(QMR_ERROR_bad_value);
    application_entity_id_ = application_entity_id;
    options_ = *options;
    return ApplyRequestedVersion(options_.qmr_version);
  }

  int Run() override {
    // With a lower bound of 3 and an upper bound of 10, the request has maximum 10 and minimum 3
    // from 26.1 on, and maximum 3 and minimum 10 before that.
    TestPointRequest request{.topology = TargetEntity(),
                             .maximum = options_.quantity_upper_bound,
                             .minimum = options_.quantity_lower_bound,
                             .density = options_.preferred_density};
    // Older releases take the bounds the other way round.
    if (!BehaviourFrom(26, 1)) std::swap(request.maximum, request.minimum);
    return AttachGeneratedPoints(application_entity_id_, request);
  }

 private:
  int application_entity_id_ = 0;
  QMR_TOPOL_generate_fidelity_info_o_t options_{};
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_TOPOL_attach_fidelity_info(QK_TOPOL_t topol, int application_entity_id,
                                                int n_test_points,
                                                const QK_VECTOR_t test_points[]) {
  return qmr::ExportedOperation<qmr::QIM_TopolAttachFidelity>(
      qmr::kAttachName, std::tuple(topol, application_entity_id, n_test_points, test_points));
}

// The two-element tuple picks the SetArguments overload that takes an info record.
QMR_ERROR_code_t QMR_TOPOL_attach_fidelity_info_2(QK_TOPOL_t topol,
                                                  const QMR_TOPOL_fidelity_info_t* fidelity_info) {
  return qmr::ExportedOperation<qmr::QIM_TopolAttachFidelity>(qmr::kAttachName,
                                                              std::tuple(topol, fidelity_info));
}

QMR_ERROR_code_t QMR_TOPOL_generate_fidelity_info(
    QK_TOPOL_t topol, int application_entity_id,
    const QMR_TOPOL_generate_fidelity_info_o_t* options) {
  return qmr::ExportedOperation<qmr::QIM_TopolGenerateFidelInfo>(
      __func__, std::tuple(topol, application_entity_id, options));
}
