/*
 * Turns recorded calls into Function elements of the XML journal, and builds the run of calls that
 * describes the session's settings. A call is written in two halves: the head opens Function and
 * writes the received arguments, and the results write the returned arguments and any error, then
 * close it, so that the real call can run in between. Both halves share one process-wide index,
 * which the head prints and the results advance. An exported call writes the settings ahead of its
 * own head, as they stood when the call object was built.
 */
#include "core/report/call_record.h"

#include "core/frame/errors.h"
#include "core/frame/module_info.h"
#include "core/report/argument_list.h"
#include "core/report/xml_writer.h"

namespace qmr {
namespace {

// Counts the Function elements of all the reports of the process.
int func_index = 1;

constexpr bool kLight = true;
constexpr bool kHeavy = false;

constexpr QK_SESSION_software_option_t kJournalledSoftwareOptions[] = {4201, 4202, 4203, 4204,
                                                                       4205, 4206, 4210};

// The severity is itself the index into kNames, so the names must stand in the order of the codes;
// a value outside none to fatal gives "unknown".
const char* SeverityName(int severity) {
  constexpr const char* kNames[] = {"QMR_ERROR_none", "QMR_ERROR_mild", "QMR_ERROR_serious",
                                    "QMR_ERROR_fatal"};
  return QMR_ERROR_none <= severity && severity <= QMR_ERROR_fatal ? kNames[severity] : "unknown";
}

// Not closed when the element round it could not be opened.
bool WriteArguments(XmlReportWriter& writer, std::string_view tag, const Elements& arguments,
                    bool may_close = true) {
  // An empty list makes one empty element, which needs no end tag. The arguments are written even
  // after a failed start tag, since part references among them keep the numbering of the parts.
  const bool opened = writer.OpenElement(tag, {}, arguments.empty()) && may_close;
  for (const Element& argument : arguments) argument->Write(writer);
  return opened && (arguments.empty() || writer.EndElement(tag));
}

void WriteVersion(XmlReportWriter& writer, std::string_view tag, const auto& version) {
  writer.OpenElement(tag);
  for (const auto& [name, number] : {std::pair("MajorRevision", version.major_revision),
                                     std::pair("MinorRevision", version.minor_revision),
                                     std::pair("BuildNumber", version.build_number)}) {
    writer.OpenElement(name);
    writer.WriteInt(number);
    writer.EndElement(name);
  }
  writer.EndElement(tag);
}

// T is deduced from the query's out parameter alone, as type_identity_t keeps `preset` out of the
// deduction. The query's return code is ignored, so one that writes nothing yields the preset.
template <class T>
T Setting(int (*ask)(T*), std::type_identity_t<T> preset = {}) {
  ask(&preset);
  return preset;
}

}  // namespace

void serial_api_error::Write(XmlReportWriter& writer) const {
  writer.OpenElement("Error", {{"type", SeverityName(severity_)}, {"code", ErrorCodeName(code_)}},
                     /*empty=*/true);
}

void serial_kernel_call::Write(XmlReportWriter& writer) const {
  WriteHead(writer);
  WriteResults(writer);
}

// Prints the index without advancing it and leaves Function open. Another call written before
// WriteResults would nest inside this one and repeat its number.
void serial_kernel_call::WriteHead(XmlReportWriter& writer) const {
  const bool opened = writer.OpenElement("Function", {{"name", name_},
                                                      {"funcIndex", std::to_string(func_index)},
                                                      {"lightWeight", light_weight_ ? "1" : "0"}});
  WriteArguments(writer, "ReceivedArguments", received, opened);
}

void serial_kernel_call::WriteResults(XmlReportWriter& writer) const {
  const bool written = WriteArguments(writer, "ReturnedArguments", returned);
  WriteError(writer);
  // The index moves on only once the end tag is written; after a failure in ReturnedArguments,
  // Function is left open and the number is kept.
  if (written && writer.EndElement("Function")) ++func_index;
}

void serial_kernel_call::WriteError(XmlReportWriter& writer) const {
  if (error) error->Write(writer);
}

serial_session_flags::serial_session_flags() {
  const auto add = [&](std::string_view name, bool weight, Elements serial_kernel_call::*side,
                       ArgumentList& arguments) {
    // TakeElements empties the list, which is why the single `list` below can serve one call after
    // another.
    auto call = std::make_unique<serial_kernel_call>(name, weight);
    (*call).*side = arguments.TakeElements();
    calls_.push_back(std::move(call));
  };
  const auto set = [&](std::string_view name, bool weight, ArgumentList& arguments) {
    add(name, weight, &serial_kernel_call::received, arguments);
  };
  const auto ask = [&](std::string_view name, ArgumentList& arguments) {
    add(name, kLight, &serial_kernel_call::returned, arguments);
  };

  ArgumentList list, smp_fields;
  set("QK_SESSION_set_check_continuity", kHeavy,
      list.Value("whether", Setting(QK_SESSION_ask_check_continuity)));
  set("QK_SESSION_set_check_self_int", kLight,
      list.Value("whether", Setting(QK_SESSION_ask_check_self_int)));
  set("QK_SESSION_set_close_knots", kHeavy,
      list.Value("whether", Setting(QK_SESSION_ask_close_knots)));
  set("QK_SESSION_set_tag_limit", kLight, list.Value("limit", Setting(QK_SESSION_ask_tag_limit)));

  const QK_SESSION_smp_t smp = Setting(QK_SESSION_ask_smp);
  smp_fields.Value("thread_format", smp.thread_format)
      .Value("n_threads", smp.n_threads)
      .Value("on_single_processor", smp.on_single_processor);
  set("QK_SESSION_set_smp", kHeavy, list.PlainOptions(1, smp_fields));
  set("QK_SESSION_set_smp_stacksize", kLight,
      list.Size("size", Setting(QK_SESSION_ask_smp_stacksize)));

  // One call for each option, as a pair of option and value. An option whose query writes nothing
  // is journalled with 0.
  for (QK_SESSION_software_option_t option : kJournalledSoftwareOptions) {
    int value = 0;
    QK_SESSION_ask_software_option(option, &value);
    set("QK_SESSION_set_software_option", kHeavy,
        list.Token("QK_SESSION_software_option_t", "option", option).Value("ival", value));
  }

  // Journalled as a query, with the value among the returned arguments, unlike the settings that
  // go in as the received arguments of a set call.
  ask("QK_SESSION_ask_user_field_len",
      list.Value("user_field_length", Setting(QK_SESSION_ask_user_field_len)));
  set("QK_SESSION_set_unicode", kLight, list.Value("whether", Setting(QK_SESSION_ask_unicode)));
  set("QK_SESSION_set_roll_forward", kHeavy,
      list.Value("roll_forward_on", Setting(QK_SESSION_is_roll_forward_on)));
  ask("QK_SESSION_is_rollback_on", list.Value("rollback_on", Setting(QK_SESSION_is_rollback_on)));
  set("QK_SESSION_set_facet_geometry", kHeavy,
      list.Value("facet_geometry",
                 Setting(QK_SESSION_ask_facet_geometry, QK_SESSION_facet_geometry_no)));
  set("QK_SESSION_comment", kLight, list.Text("comment", "intel_nt"));
}

// Each call is a complete Function with its own index. With seven software options there are 19,
// so if report_start had index 1 and every end tag is written, the first exported call's settings
// take 2 to 20 and the call itself 21.
void serial_session_flags::Write(XmlReportWriter& writer) const {
  for (const Element& call : calls_) call->Write(writer);
}

// The settings must be finished before this call's Function opens, or they would nest inside it.
void serial_api_call::WriteHead(XmlReportWriter& writer) const {
  session_flags_.Write(writer);
  serial_kernel_call::WriteHead(writer);
}

void serial_version_info::Write(XmlReportWriter& writer) const {
  WriteVersion(writer, "MendrakeVersion", QIM_ModuleInfo);
  WriteVersion(writer, "QuendriteVersion", kernel_);
}

}  // namespace qmr
