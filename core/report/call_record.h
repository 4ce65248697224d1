// The journal's record of a call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/report/elements.h"
#include "qk/session.h"

namespace qmr {

class serial_api_error : public serial_object {
 public:
  serial_api_error(int code, int severity) : code_(code), severity_(severity) {}
  void Write(XmlReportWriter& writer) const override;

 private:
  int code_;
  int severity_;
};

// A Function element. The head opens it and the results close it; the call runs in between.
class serial_kernel_call : public serial_object {
 public:
  serial_kernel_call(std::string_view name, bool light_weight)
      : name_(name), light_weight_(light_weight) {}

  void Write(XmlReportWriter& writer) const override;
  virtual void WriteHead(XmlReportWriter& writer) const;
  void WriteResults(XmlReportWriter& writer) const;
  // The error alone, when there is one.
  void WriteError(XmlReportWriter& writer) const;

  Elements received;
  Elements returned;
  std::optional<serial_api_error> error;

 private:
  std::string name_;
  bool light_weight_;
};

// The session's settings as they are at construction, written as the calls that would make them so.
class serial_session_flags : public serial_object {
 public:
  serial_session_flags();
  void Write(XmlReportWriter& writer) const override;

 private:
  Elements calls_;
};

// An exported call, which the session's settings go before.
class serial_api_call : public serial_kernel_call {
 public:
  using serial_kernel_call::serial_kernel_call;
  void WriteHead(XmlReportWriter& writer) const override;

 private:
  serial_session_flags session_flags_;
};

// The versions of the library and of the kernel.
class serial_version_info : public serial_object {
 public:
  serial_version_info() { QK_SESSION_ask_kernel_version(&kernel_); }
  void Write(XmlReportWriter& writer) const override;

 private:
  QK_SESSION_kernel_version_t kernel_{};
};

}  // namespace qmr
