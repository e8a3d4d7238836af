// The key script's names for keys, and what each key produces on a PC keyboard.
#pragma once

#include <optional>
#include <string_view>

#include "console/host.h"

namespace vandrelmoor {

// A single printable ASCII character stands for itself ("1", "a", "A", ";"); the named
// keys are Space Enter Esc Tab Backspace Shift Ctrl Alt Left Right Up Down Home End PgUp
// PgDn Ins Del F1 ... F12. Names are case-sensitive. Returns nothing for an unknown name.
// The result's `name` is the canonical name, as the trace shows it.
std::optional<KeyPress> KeyFromName(std::string_view name);

}  // namespace vandrelmoor
