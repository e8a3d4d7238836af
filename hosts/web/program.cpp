// The browser's program entry: the page has prepared the module (its pictures, its
// trace, the hand-over from the previous program); this runs the game on the browser
// host and tells the page how it ended.
#include "console/program.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "console/console.h"
#include "console/trace.h"
#include "hosts/web/page.h"
#include "hosts/web/web_host.h"

namespace vandrelmoor {
namespace {

int Run(const ProgramIdentity& program, const std::function<void(Console&)>& body) {
  const IconImage& icon = program.icon;
  const bool has_icon =
      icon.size > 0 && icon.rgba.size() >= static_cast<std::size_t>(icon.size) *
                                               static_cast<std::size_t>(icon.size) * 4;
  vm_page_started(program.name.c_str(), program.window_title.c_str(),
                  has_icon ? icon.rgba.data() : nullptr, has_icon ? icon.size : 0);

  std::unique_ptr<Trace> trace;
  std::array<char, 128> trace_path{};
  if (vm_page_trace_device(trace_path.data(), static_cast<int>(trace_path.size())) != 0) {
    try {
      trace =
          std::make_unique<Trace>(trace_path.data(), program.name, false, TraceFlush::AtEveryWait);
    } catch (const std::runtime_error& error) {
      std::fprintf(stderr, "%s: %s\n", program.name.c_str(), error.what());
      return 2;
    }
  }

  WebHost host;
  Console console(host, trace.get());
  if (trace) trace->Start(host.Now());
  try {
    body(console);
    console.EndProgram();
  } catch (const ProgramEnded& ended) {
    return ended.status;
  }
  return 0;
}

}  // namespace

int RunConsoleProgram(const ProgramIdentity& program, const std::function<void(Console&)>& body) {
  const int status = Run(program, body);
  vm_page_ended(status);
  return status;
}

}  // namespace vandrelmoor
