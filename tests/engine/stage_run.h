// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a stage program from the game folder on the headless host with a key script, and
// reads back its trace and screenshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vandrelmoor::testing {

// One trace line: its fields, strings unescaped (UTF-8), numbers as written.
struct TraceLine {
  std::map<std::string, std::string, std::less<>> fields;

  std::string Get(std::string_view name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
  }
  int Int(std::string_view name) const { return std::stoi(Get(name)); }
};

// A finished run; its work folder (script, trace, shots) goes with it.
struct StageRun {
  StageRun() = default;
  StageRun(StageRun&& other) noexcept
      : status(other.status),
        trace(std::move(other.trace)),
        shots(std::move(other.shots)),
        work(std::exchange(other.work, {})) {}
  StageRun& operator=(StageRun&&) = delete;
  ~StageRun() {
    std::error_code ignored;
    if (!work.empty()) std::filesystem::remove_all(work, ignored);
  }

  int status = -1;  // the exit status, -1 when the program did not exit normally
  std::vector<TraceLine> trace;
  std::filesystem::path shots;
  std::filesystem::path work;
};

// Starts `program` in the game folder with `script` as its key script, the clock at noon.
StageRun RunStageProgramHeadless(std::string_view program, std::string_view script);

// A screenshot as ArenaMode palette indices (0-15): 640 x 480, or empty when the file is
// missing, of another size, or holds a colour outside the 16.
std::vector<std::uint8_t> ReadArenaShot(const std::filesystem::path& path);

}  // namespace vandrelmoor::testing
