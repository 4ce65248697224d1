/*
 * Wraps the kernel's C calls for the application: it opens and closes the session, turns error
 * codes into exceptions and moves part files in and out. The registered handler keeps the details
 * of the latest error, and Check joins them to the code that the call returned. A Session must
 * therefore be alive round the kernel calls, while CheckCanWrite uses the file system alone and
 * can run before it.
 */
#include "kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "qmr.h"

namespace repair {
namespace {

// Both the kernel and the library hand their errors to the application's handler.
QK_ERROR_sf_t last_error;

// Only copies the record and leaves the throwing to Check, so that no C++ exception passes through
// the kernel's C code.
QK_ERROR_code_t RememberError(QK_ERROR_sf_t* error) {
  last_error = *error;
  return QK_ERROR_none;
}

struct Advice {
  std::string name;  // Some errors are only returned, and come to no handler with their names.
  std::string text;  // What to do about it, when the error itself does not say.
};

Advice AdviceFor(QK_ERROR_code_t code) {
#define ADVICE(error, text) \
  {                         \
    error, { #error, text } \
  }
  // An empty text means that the name is enough, and Check then adds no advice.
  static const std::map<QK_ERROR_code_t, Advice> kAdvice{
      ADVICE(QK_ERROR_bad_file, ""),
      ADVICE(QMR_ERROR_wrong_entity, "this operation does not take this kind of body"),
      ADVICE(QMR_ERROR_unsuitable_entity, "this operation does not take this kind of body"),
      ADVICE(QMR_ERROR_bad_tolerance, "give a tolerance, in metres, of at least 1e-8"),
      ADVICE(QMR_ERROR_bad_value, "give a tolerance, in metres, of at least 1e-8"),
      ADVICE(QMR_ERROR_cant_clean_body, "the body is not manifold; `inspect` shows where"),
      ADVICE(QMR_ERROR_bad_filename,
             "name it with 1 to 255 printable ASCII characters, the first not a blank"),
      ADVICE(QMR_ERROR_cant_open_file, "check that its folder exists and can be written")};
#undef ADVICE
  if (kAdvice.contains(code)) return kAdvice.at(code);
  return {"error " + std::to_string(code),
          "run it again with --report FILE.xml, and send us that file"};
}

}  // namespace

void Check(QK_ERROR_code_t code, const std::string& doing) {
  if (code == QK_ERROR_none) return;
  auto [name, advice] = AdviceFor(code);
  std::string reason;
  // The record may be left from an earlier call whose code nobody checked, so its details are used
  // only when the codes agree.
  if (last_error.code == code) {
    if (*last_error.code_token) name = last_error.code_token;
    name += std::string(" in ") + last_error.function;
    reason = last_error.detail;
    if (last_error.line > 0) reason += " at line " + std::to_string(last_error.line);
  }
  last_error = {};
  std::string message = name;
  // The kernel's own reason takes the place of the advice, and empty parts leave no stray colon.
  for (const std::string& part : {doing, reason.empty() ? advice : reason}) {
    if (!part.empty()) message += ": " + part;
  }
  throw Error(message);
}

Session::Session() {
  Check(QK_SESSION_start(nullptr));
  Check(QK_THREAD_register_error_cbs(RememberError));
}

// The result is ignored, since a destructor must not throw.
Session::~Session() { QK_SESSION_stop(); }

Tags Receive(const std::string& path) {
  int count = 0;
  QK_PART_t* parts = nullptr;
  Check(QK_PART_receive(path.c_str(), &count, &parts), "cannot read " + path);
  return Take(count, parts);
}

void Transmit(const Tags& bodies, const std::string& path) {
  Check(QK_PART_transmit(static_cast<int>(bodies.size()), bodies.data(), path.c_str(), nullptr),
        "cannot write " + path);
}

void CheckCanWrite(const std::string& path) {
  const auto refuse = [&](int reason) {
    throw Error("QK_ERROR_bad_file: cannot write " + path + ": " + std::strerror(reason));
  };
  std::error_code unknown;
  // Needed because the probe lies beside the path: for a folder "parts", "parts.probe" could be
  // made without trouble.
  if (std::filesystem::is_directory(path, unknown)) refuse(EISDIR);
  // The kernel writes a new file beside the old one, and renames it over that.
  const std::string probe = path + ".probe";
  errno = 0;
  // The "x" makes fopen fail if the probe exists, so a file of that name is neither emptied nor
  // removed, and the path is accepted.
  if (std::FILE* file = std::fopen(probe.c_str(), "wbx")) {
    std::fclose(file);
    std::remove(probe.c_str());
  } else if (errno != EEXIST) {
    refuse(errno);
  }
}

}  // namespace repair
