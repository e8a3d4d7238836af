#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A short session of the SDL host under valgrind in a private X server: FRAYON2's arena,
# an Arrow strike played with a key from xdotool, then SIGTERM during the enemy's turn;
# and VANDREL's title tune ended by SIGINT. Prints valgrind's summary of each run.
#   tests/hardening/valgrind_session.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vm-valgrind-XXXXXX")
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 4 -noreset -nolisten tcp -screen 0 1280x1024x24 4>"$work/display" &
xvfb=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

await() {  # await TRACE NEEDLE: until the trace holds the needle
  for _ in $(seq 1200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "timed out waiting for $2" >&2
  return 1
}

session() {  # session PROGRAM SIGNAL NEEDLE [KEY NEEDLE2]
  local program=$1 signal=$2 trace="$work/$1.jsonl"
  (cd "$build/game" && VANDRELMOOR_TRACE="$trace" exec valgrind --leak-check=full \
     --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
     --num-callers=30 --log-file="$work/$program.valgrind" "./$program") &
  local pid=$!
  await "$trace" "$3"
  if [[ $# -ge 5 ]]; then
    xdotool search --sync --name '^Vandrelmoor' windowfocus --sync key "$4"
    await "$trace" "$5"
  fi
  kill "-$signal" "$pid"
  wait "$pid" || true
  echo "== $program, $signal"
  grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|Invalid|uninitialised" \
    "$work/$program.valgrind" || true
  cp "$work/$program.valgrind" "$build/$program.valgrind.log"
}

session FRAYON2 TERM '"ev":"wait"' 1 'Enemy used'
session VANDREL INT '"ev":"tone"'
