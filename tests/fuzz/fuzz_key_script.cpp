// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as a key script: no crash; a whole text is refused exactly when one of
// its lines is, at that line; no shot step can name a file outside the shots folder; and a
// script that passes gives, read from its file one step at a time, exactly the steps of
// its lines, in order, and then ends.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "hosts/headless/key_script.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int first_bad_line = 0;
  int number = 0;
  std::vector<int> step_lines;
  for (std::size_t start = 0; start < text.size() && first_bad_line == 0;) {
    // A line ends at LF, at CR, or at CR LF taken as one end.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
    ++number;
    const vandrelmoor::ScriptLine parsed = vandrelmoor::ParseScriptLine(line);
    Check(parsed.error.empty() || !parsed.step);
    if (parsed.step) step_lines.push_back(number);
    if (line.size() > 4096 || !parsed.error.empty()) first_bad_line = number;
    if (parsed.step && parsed.step->kind == vandrelmoor::ScriptStep::Kind::Shot) {
      const std::string& name = parsed.step->shot_name;
      Check(!name.empty() && name.find('/') == std::string::npos &&
            name.find("..") == std::string::npos);
    }
    if (parsed.step && parsed.step->kind == vandrelmoor::ScriptStep::Kind::AfterKey) {
      Check(parsed.step->after_ms >= 0);
    }
    start = end + (crlf ? 2 : 1);
  }
  const auto error = vandrelmoor::ValidateScriptText(text);
  Check(error.has_value() == (first_bad_line != 0));
  if (error) Check(error->Line() == first_bad_line);
  if (error) return 0;

  const int fd = memfd_create("key-script", MFD_CLOEXEC);
  Check(fd >= 0);
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = write(fd, data + done, size - done);
    Check(put > 0);
    done += static_cast<std::size_t>(put);
  }
  Check(lseek(fd, 0, SEEK_SET) == 0);
  vandrelmoor::KeyScript script(fd, "fuzz");  // takes the descriptor over
  std::vector<int> read_lines;
  while (const vandrelmoor::ScriptStep* step = script.Next(false)) {
    read_lines.push_back(step->line);
    script.Take();
  }
  Check(script.Ended());
  Check(read_lines == step_lines);
  return 0;
}
