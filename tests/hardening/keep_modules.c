// SPDX-License-Identifier: GPL-2.0-or-later
/* Loaded before everything else in the sanitizer runs of the suite (LD_PRELOAD): makes
 * dlclose keep every module mapped. Mesa's OpenGL driver, which SDL's accelerated
 * renderer loads, is otherwise unloaded before the leak check at exit, and what it still
 * holds is then reported as leaks of an unknown module that no suppression can name. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
