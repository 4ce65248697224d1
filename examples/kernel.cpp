#include "kernel.h"

#include <map>

#include "qmr.h"

namespace repair {
namespace {

// Both the kernel and the library hand their errors to the application's handler.
QK_ERROR_sf_t last_error;

QK_ERROR_code_t RememberError(QK_ERROR_sf_t* error) {
  last_error = *error;
  return QK_ERROR_none;
}

struct Advice {
  std::string name;  // Some errors are only returned, and come to no handler with their names.
  std::string text;
};

Advice AdviceFor(QK_ERROR_code_t code) {
#define ADVICE(error, text) \
  {                         \
    error, { #error, text } \
  }
  static const std::map<QK_ERROR_code_t, Advice> kAdvice{
      ADVICE(QK_ERROR_bad_file,
             "Check that the input is a whole part file, and that the output can be written."),
      ADVICE(QMR_ERROR_wrong_entity, "This operation does not take this kind of body."),
      ADVICE(QMR_ERROR_unsuitable_entity, "This operation does not take this kind of body."),
      ADVICE(QMR_ERROR_bad_tolerance, "Give a tolerance, in metres, of at least 1e-8."),
      ADVICE(QMR_ERROR_bad_value, "Give a tolerance, in metres, of at least 1e-8."),
      ADVICE(QMR_ERROR_cant_clean_body, "The body is not manifold; `inspect` shows where."),
      ADVICE(QMR_ERROR_bad_filename,
             "Name the report with 1 to 255 printable ASCII characters, the first not a blank."),
      ADVICE(QMR_ERROR_cant_open_file,
             "Check that the report's folder exists and can be written.")};
#undef ADVICE
  if (kAdvice.contains(code)) return kAdvice.at(code);
  return {"error " + std::to_string(code),
          "Run it again with --report FILE.xml, and send us that file."};
}

}  // namespace

void Check(QK_ERROR_code_t code) {
  if (code == QK_ERROR_none) return;
  auto [name, advice] = AdviceFor(code);
  if (last_error.code == code) {
    if (*last_error.code_token) name = last_error.code_token;
    name += std::string(" in ") + last_error.function;
    if (last_error.line > 0) name += " at line " + std::to_string(last_error.line);
    if (*last_error.detail) name += std::string(": ") + last_error.detail;
  }
  throw Error(name + "\n" + advice);
}

Session::Session() {
  Check(QK_SESSION_start(nullptr));
  Check(QK_THREAD_register_error_cbs(RememberError));
}

Session::~Session() { QK_SESSION_stop(); }

Tags Receive(const std::string& path) {
  int count = 0;
  QK_PART_t* parts = nullptr;
  Check(QK_PART_receive(path.c_str(), &count, &parts));
  return Take(count, parts);
}

void Transmit(const Tags& bodies, const std::string& path) {
  Check(QK_PART_transmit(static_cast<int>(bodies.size()), bodies.data(), path.c_str(), nullptr));
}

}  // namespace repair
