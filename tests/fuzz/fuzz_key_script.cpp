// Arbitrary bytes as a key script: no crash; a whole text is refused exactly when one of
// its lines is, at that line; and no shot step can name a file outside the shots folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/key_script.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int first_bad_line = 0;
  int number = 0;
  for (std::size_t start = 0; start < text.size() && first_bad_line == 0;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    ++number;
    const vandrelmoor::ScriptLine parsed = vandrelmoor::ParseScriptLine(line);
    Check(parsed.error.empty() || !parsed.step);
    if (line.size() > 4096 || !parsed.error.empty()) first_bad_line = number;
    if (parsed.step && parsed.step->kind == vandrelmoor::ScriptStep::Kind::Shot) {
      const std::string& name = parsed.step->shot_name;
      Check(!name.empty() && name.find('/') == std::string::npos &&
            name.find("..") == std::string::npos);
    }
    if (parsed.step && parsed.step->kind == vandrelmoor::ScriptStep::Kind::AfterKey) {
      Check(parsed.step->after_ms >= 0);
    }
    start = end + 1;
  }
  const auto error = vandrelmoor::ValidateScriptText(text);
  Check(error.has_value() == (first_bad_line != 0));
  if (error) Check(error->Line() == first_bad_line);
  return 0;
}
