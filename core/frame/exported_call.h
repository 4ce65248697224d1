// The protocol of the exported functions. Most entry points are one statement:
//
//   QMR_ERROR_code_t QMR_GEOM_heal(QK_GEOM_t geom, const QMR_GEOM_heal_o_t* options, int* n,
//                                  QK_GEOM_t** geoms) {
//     return qmr::ExportedOperation<qmr::QIM_GeomHeal>(__func__, std::tuple(geom, options),
//                                                      std::tuple(n, geoms));
//   }
#pragma once

#include <concepts>
#include <tuple>

#include "core/frame/callable_ref.h"
#include "core/frame/errors.h"
#include "core/frame/operation.h"

namespace qmr {

// Runs the work of the exported function `name`: opens and closes the library report, writes the
// kernel's journal comments, turns whatever the work throws into a code, and raises the last error
// to the application. Only the application's own exceptions come out.
int ExportedCall(const char* name, CallableRef<int> work);

// Tests for what a caller must pass. An entry point answers QMR_ERROR_bad_value when one fails.
constexpr bool AllGiven(const auto*... pointers) { return (... && (pointers != nullptr)); }
constexpr bool IsArray(int count, const void* items) { return count == 0 || (count > 0 && items); }

// An operation whose steps are not the usual three: `steps` gets the new object and returns the
// code.
template <std::derived_from<QIM_API> Operation, std::invocable<Operation&> Steps>
int ExportedOperation(const char* name, const Steps& steps) {
  return ExportedCall(name, [&] {
    Operation operation;
    return operation.Conclude([&] { return steps(operation); });
  });
}

// SetArguments with the inputs, Execute, and ReturnResults with the outputs if there are any, each
// only if all went well so far. No output may be null.
template <std::derived_from<QIM_API> Operation, class... Inputs, class... Outputs>
int ExportedOperation(const char* name, const std::tuple<Inputs...>& inputs,
                      const std::tuple<Outputs*...>& outputs = {}) {
  return ExportedOperation<Operation>(name, [&](Operation& operation) {
    // The results would be written through a null output after the work was done; the call is
    // refused before it changes anything instead.
    if (!std::apply([](auto*... output) { return AllGiven(output...); }, outputs))
      return QMR_ERROR_bad_value;
    if (int code =
            std::apply([&](auto... input) { return operation.SetArguments(input...); }, inputs))
      return code;
    if (int code = operation.Execute()) return code;
    if constexpr (sizeof...(Outputs) > 0) {
      std::apply([&](auto*... output) { operation.ReturnResults(output...); }, outputs);
    }
    return QMR_ERROR_no_errors;
  });
}

// A function that releases a result: `release` gets the record and returns the code.
template <class Result, std::invocable<Result&> Release>
int ExportedRelease(const char* name, Result* result, const Release& release) {
  return ExportedCall(name, [&] { return result ? release(*result) : QMR_ERROR_bad_value; });
}

}  // namespace qmr
