// SPDX-License-Identifier: GPL-2.0-or-later
// The program entry of the minimal host: a stage program linked with vm_minimal runs on
// it. Its arguments are the trace file's path, then the keys to press.
#include "console/program.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/trace.h"
#include "hosts/minimal/minimal_host.h"

namespace vandrelmoor {

int RunConsoleProgram(const ProgramIdentity& program, std::span<const char* const> arguments,
                      const std::function<void(Console&)>& body) {
  std::unique_ptr<Trace> trace;
  std::vector<std::string> keys;
  try {
    if (!arguments.empty()) trace = std::make_unique<Trace>(arguments[0], program.name);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "%s: %s\n", program.name.c_str(), error.what());
    return 2;
  }
  for (std::size_t i = 1; i < arguments.size(); ++i) keys.emplace_back(arguments[i]);
  MinimalHost host(keys);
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

}  // namespace vandrelmoor
