// Arbitrary bytes as the hand-over variable: no crash, and whatever is taken for a record
// survives its own encoding unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/process/handover.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = vandrelmoor::DecodeHandover(text);
  if (!record) return 0;
  Check(record->queued_keys.size() <= 15);
  Check(record->timeline_us >= 0 && record->last_step_us >= 0);
  const std::string encoded = vandrelmoor::EncodeHandover(*record);
  const auto again = vandrelmoor::DecodeHandover(encoded);
  Check(again.has_value());
  Check(vandrelmoor::EncodeHandover(*again) == encoded);
  return 0;
}
