#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A headless stage program's start: FRAYON2 from exec to its first wait, in CPU time.

    bench_headless.py GAME_DIR BASELINE_GAME_DIR

FRAYON2 starts on the headless host with a key script that is a named pipe this program
holds open and never writes, so the program draws its arena, writes its trace and stops
at its first round's key wait, reading the pipe. Once its trace shows the wait and the
process sleeps, its CPU time so far is read from /proc/PID/schedstat (the scheduler's
count, in nanoseconds, from the spawn on) with its page faults and the libraries it has
mapped; then the pipe is closed and the program ends. Its peer is the same program of
the baseline build, whose stage programs link SDL; the two take turns, 41 pairs, and the
figure is the median, the ratio the median of the pair ratios with their interquartile
range.
"""

import os
import statistics
import sys
import tempfile
import time

PAIRS = 41
PROGRAM = "FRAYON2"


def first_wait(game_dir, scratch):
    keys = os.path.join(scratch, "keys")
    trace = os.path.join(scratch, "trace.jsonl")
    for path in (keys, trace):
        if os.path.exists(path):
            os.unlink(path)
    os.mkfifo(keys)
    env = {"PATH": "/usr/bin:/bin", "VANDRELMOOR_HEADLESS": "1", "VANDRELMOOR_INPUT": keys,
           "VANDRELMOOR_TRACE": trace}
    pid = os.posix_spawn(os.path.join(game_dir, PROGRAM), [PROGRAM], env)
    writer = os.open(keys, os.O_WRONLY)  # the program opens the other end at its start
    try:
        give_up = time.monotonic() + 10
        while time.monotonic() < give_up:
            try:
                with open(trace, "rb") as lines:
                    if b'"ev":"wait"' in lines.read():
                        break
            except FileNotFoundError:
                pass
            time.sleep(0.0005)
        else:
            raise RuntimeError(f"{PROGRAM} did not reach its first wait")
        # The trace is written just before the read of the pipe that blocks.
        while True:
            with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            if fields[0] == "S":
                break
            time.sleep(0.0002)
        with open(f"/proc/{pid}/schedstat", encoding="ascii") as schedstat:
            cpu_ms = int(schedstat.read().split()[0]) / 1e6
        with open(f"/proc/{pid}/maps", encoding="ascii") as maps:
            libraries = {line.split()[-1] for line in maps if ".so" in line}
        faults = int(fields[7])
    finally:
        os.close(writer)
        os.waitpid(pid, 0)
    return cpu_ms, faults, libraries


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    game_dir, baseline_dir = (os.path.abspath(path) for path in sys.argv[1:])
    name = f"headless start, {PROGRAM}, exec to its first wait, CPU"
    ours, theirs = [], []
    with tempfile.TemporaryDirectory(prefix="vm-bench-headless-") as scratch:
        try:
            for pair in range(PAIRS):
                order = [(game_dir, ours), (baseline_dir, theirs)]
                for folder, results in order if pair % 2 == 0 else reversed(order):
                    results.append(first_wait(folder, scratch))
        except (OSError, RuntimeError) as error:
            print(f"{name}: not measured ({error})")
            return 1
    ratios = sorted(a[0] / b[0] for a, b in zip(ours, theirs))
    quartiles = statistics.quantiles(ratios, n=4)
    sdl = lambda libraries: any("/libSDL2" in library for library in libraries)
    for label, results in (("this build", ours), ("baseline", theirs)):
        print(f"{label}: {len(results[0][2])} libraries mapped, SDL among them: "
              f"{'yes' if sdl(results[0][2]) else 'no'}; "
              f"{statistics.median(r[1] for r in results):.0f} page faults", file=sys.stderr)
    print(f"{name}: {statistics.median(r[0] for r in ours):.3f} ms "
          f"(the baseline build, SDL mapped: {statistics.median(r[0] for r in theirs):.3f} ms, "
          f"ratio {statistics.median(ratios):.4f}, interquartile {quartiles[0]:.4f}–"
          f"{quartiles[2]:.4f} of {PAIRS} pairs)")
    print(f"headless start, {PROGRAM}, page faults to its first wait: "
          f"{statistics.median(r[1] for r in ours):.0f} faults "
          f"(the baseline build, SDL mapped: {statistics.median(r[1] for r in theirs):.0f} faults, "
          f"ratio {statistics.median(r[1] for r in ours) / statistics.median(r[1] for r in theirs):.4f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
