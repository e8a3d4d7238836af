#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""tools/check-host-boundary on small trees: each case a tree of a few files, and whether
the check must refuse it."""
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "tools" / "check-host-boundary"

CASES = [
    ("the standard library and the tree's headers only", {
        "engine/fight.cpp": '#include "console/console.h"\n#include <vector>\n',
        "console/console.h": "#include <cstdint>\n#include <span>\n",
        "hosts/posix/exec.cpp": "#include <unistd.h>\n",
        "hosts/sdl/screen.h": "#include <SDL_video.h>\n",
    }, None),
    ("a POSIX header in the game", {
        "picture/file.cpp": "#include <dirent.h>\n",
    }, "picture/file.cpp: a platform header outside hosts/, <dirent.h>"),
    ("a POSIX header through a host's header", {
        "stages/main.cpp": '#include "hosts/posix/clock.h"\n',
        "hosts/posix/clock.h": "#include <time.h>\n#include <sys/time.h>\n",
    }, "stages/main.cpp: a platform header outside hosts/, <sys/time.h> "
       "(through hosts/posix/clock.h)"),
    ("an SDL header through two headers into another host", {
        "hosts/desktop/program.cpp": '#include "hosts/sdl/readback.h"\n',
        "hosts/sdl/readback.h": '#include "hosts/sdl/window.h"\n',
        "hosts/sdl/window.h": "#include <SDL_video.h>\n",
    }, "hosts/desktop/program.cpp: an SDL header outside hosts/sdl/, <SDL_video.h> "
       "(through hosts/sdl/readback.h -> hosts/sdl/window.h)"),
    ("two headers that include each other", {
        "console/a.h": '#include "console/b.h"\n',
        "console/b.h": '#include "console/a.h"\n#include <X11/Xlib.h>\n',
    }, "console/a.h: a platform header outside hosts/, <X11/Xlib.h> (through console/b.h)"),
]


def main():
    failures = 0
    for what, files, refusal in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            for name, text in files.items():
                path = Path(scratch) / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            run = subprocess.run([sys.executable, str(CHECK), scratch], capture_output=True,
                                 text=True)
        refused = run.returncode != 0
        if refused != (refusal is not None) or (refusal and refusal not in run.stderr):
            failures += 1
            print(f"FAIL {what}: status {run.returncode}, expected "
                  f"{'the refusal ' + repr(refusal) if refusal else 'a pass'}\n{run.stderr}")
        else:
            print(f"ok   {what}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
