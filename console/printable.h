// SPDX-License-Identifier: GPL-2.0-or-later
// Outside text (paths from the environment, words of a key script) made safe to put into a
// one-line message on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace vandrelmoor {

// `text` with every byte that is not part of a printable UTF-8 character written as \xNN:
// control characters (C0, DEL, C1), a NUL, a newline, stray or overlong bytes, and the
// characters that show nothing but steer or hide the text around them (a byte-order mark,
// zero-width and bidirectional marks, the line and paragraph separators). What it
// gives is printable already, so it may be applied again (to a message made of parts that
// were) without change.
std::string Printable(std::string_view text);

// Whether `text` is printable UTF-8 through and through: Printable would leave it as it is.
bool IsPrintable(std::string_view text);

}  // namespace vandrelmoor
