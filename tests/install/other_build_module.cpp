// SPDX-License-Identifier: GPL-2.0-or-later
// A window module of another build, for the install test: the module's two symbols, with
// a build that is not this one's.
extern "C" {
[[gnu::visibility("default")]] extern const char vandrelmoor_window_module_build[];
const char vandrelmoor_window_module_build[] = "another build";
[[gnu::visibility("default")]] const void* vandrelmoor_window_module() {
  return nullptr;
}
}
