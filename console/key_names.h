// SPDX-License-Identifier: GPL-2.0-or-later
// The key script's names for keys, and what each key produces on a PC keyboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"

namespace vandrelmoor {

// A single printable ASCII character stands for itself ("1", "a", "A", ";"); the named
// keys are Space Enter Esc Tab Backspace Shift Ctrl Alt Left Right Up Down Home End PgUp
// PgDn Ins Del F1 ... F12, and the keys that only wake a wait: CapsLock NumLock ScrollLock
// PrintScreen Super Menu, a character key with Ctrl or Alt held ("Ctrl+c", "Alt+x",
// "Ctrl+Alt+d"), and any other key by its USB usage number ("Key128"). Every name is one
// word. Names are case-sensitive. Returns nothing for an unknown name. The result's `name`
// is the canonical name, as the trace shows it.
std::optional<KeyPress> KeyFromName(std::string_view name);

// The name of a key that only has its USB usage number (0 to 1023): "Key128".
std::string KeyNameForNumber(int usage);

}  // namespace vandrelmoor
