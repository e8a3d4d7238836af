#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The browser build's figures, in headless Chromium on this machine:

    bench/web/bench_web.py WEB_BUILD_DIR      (default build-web)

Prints one line per figure, `name: value unit (peer: value unit, ratio r)`, as bench/run
expects; each figure is the median of several rounds, its peer measured in the same run.

- Idle CPU: the CPU time (the scheduler's count, all threads) of the browser's
  renderer processes over 10 s while FRAYON2 waits for the key of its first round,
  against the same browser showing a static page; after 3 s of settling; 3 rounds, each
  in a fresh browser.
- Navigation to the first frame: from the start of the navigation until the page is
  ready for the gesture that lets it sound, plus from that gesture (a key pressed 0.3 s
  later, a player's reaction, from the key event's own time stamp) until the title
  picture, VANDREL's first frame, is on the canvas (the animation frame after it was
  drawn); the player's own time in between is left out; 7 rounds, each in a fresh browser
  with an empty cache.
- Site size: every file of the site compressed with gzip -9, as a server sends it.
- Key-to-frame latency: the probe program LATENCY (bench/web/latency.cpp) in the page;
  a key event sent at a random moment until the animation frame after the canvas shows
  its answer, from the key event's own time stamp; 200 presses in a round's WaitForKey
  and 200 in the menu's ReadKey polling.
"""

import gzip
import json
import os
import random
import re
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests" / "web"))
from browser import Browser, Site  # noqa: E402

REFRESH_MS = 1000 / 60


def note(text):
    print(text, file=sys.stderr, flush=True)


def renderer_seconds(browser):
    """CPU seconds so far of all threads of the browser's renderer processes, from the
    scheduler's count (nanoseconds, where the tick count would be 10 ms coarse)."""
    total = 0
    for pid in browser.pids():
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if b"--type=renderer" not in cmdline.read():
                    continue
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                    total += int(stat.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def start_game(page, url, query):
    page.navigate(f"{url}?{query}")
    page.wait_for("vandrelmoor.state === 'prompt'", timeout=30)
    page.press("Space")


def idle_cpu(site_url, static_url, rounds=3, settle=3.0, span=10.0):
    game, static = [], []
    for _ in range(rounds):
        for results, open_page in ((game, "game"), (static, "static")):
            with Browser() as browser:
                page = browser.new_page()
                if open_page == "game":
                    start_game(page, site_url, "trace&program=FRAYON2")
                    page.wait_for("vandrelmoorTrace.some(l => l.includes('\"ev\":\"wait\"'))")
                else:
                    page.navigate(static_url)
                time.sleep(settle)
                before = renderer_seconds(browser)
                time.sleep(span)
                results.append((renderer_seconds(browser) - before) / span * 100)
    ours, peer = statistics.median(game), statistics.median(static)
    return [f"browser idle CPU, FRAYON2 waiting in its fight, renderer: {ours:.4f} % of a core "
            f"(static page: {peer:.4f} % of a core, ratio {ratio(ours, peer)})"]


def first_frame(site_url, rounds=7, reaction=0.3):
    ready, shown = [], []
    for _ in range(rounds):
        with Browser() as browser:
            page = browser.new_page()
            page.navigate(f"{site_url}?trace")
            page.wait_for("vandrelmoor.state === 'prompt'", timeout=30)
            time.sleep(reaction)
            page.press("Space")
            page.wait_for("vandrelmoor.frames.length > 0 && vandrelmoor.frames[0].shown > 0")
            prompt_at, started_at, frame_at = page.evaluate(
                "[vandrelmoor.promptAt, vandrelmoor.startedAt, vandrelmoor.frames[0].shown]")
            ready.append(prompt_at)
            shown.append(prompt_at + frame_at - started_at)
    return [f"browser navigation to the first frame, title picture: {statistics.median(shown):.1f} ms "
            f"(navigation until the page awaits the gesture: {statistics.median(ready):.1f} ms, "
            f"ratio {ratio(statistics.median(shown), statistics.median(ready))})"]


def site_size(site):
    packed = unpacked = 0
    for path in sorted(Path(site).rglob("*")):
        if path.is_file():
            data = path.read_bytes()
            unpacked += len(data)
            packed += len(gzip.compress(data, compresslevel=9, mtime=0))
    mb = 1 << 20
    return [f"browser site, gzip-compressed: {packed / mb:.3f} MB "
            f"(uncompressed: {unpacked / mb:.3f} MB, ratio {ratio(packed, unpacked)})"]


def latency(site_copy_url, samples=200):
    lines = []
    with Browser() as browser:
        page = browser.new_page()
        start_game(page, site_copy_url, "trace&program=LATENCY")
        page.wait_for("vandrelmoor.frames.length > 0 && vandrelmoor.frames.at(-1).shown > 0")
        for case in ("round's WaitForKey", "menu's ReadKey"):
            measured = []
            for _ in range(samples):
                time.sleep(random.uniform(0.02, 0.06))
                frames = page.evaluate("vandrelmoor.frames.length")
                presses = page.evaluate("vandrelmoor.presses.length")
                page.press("1")
                page.wait_for(f"vandrelmoor.frames.length > {frames} && "
                              f"vandrelmoor.frames[{frames}].shown > 0 && "
                              f"vandrelmoor.presses.length > {presses}", interval=0.002)
                pressed_at, shown_at = page.evaluate(
                    f"[vandrelmoor.presses[{presses}].at, vandrelmoor.frames[{frames}].shown]")
                measured.append(shown_at - pressed_at)
            median = statistics.median(measured)
            lines.append(f"browser key-to-frame latency, {case}, median: {median:.3f} ms "
                         f"(one 60 Hz refresh: {REFRESH_MS:.2f} ms, ratio {ratio(median, REFRESH_MS)})")
    return lines


def ratio(value, peer):
    return f"{value / peer:.4f}" if peer else "n/a"


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build-web").resolve()
    site = build / "site"
    probe = build / "bench" / "web"
    if not (site / "index.html").is_file() or not (probe / "LATENCY.wasm").is_file():
        note(f"no browser build in {build}: run `make web`")
        return 2
    work = Path(tempfile.mkdtemp(prefix="bench-web-"))
    try:
        # A copy of the site with the latency probe among its programs and a static page.
        copy = work / "site"
        shutil.copytree(site, copy)
        index = copy / "index.html"
        page = index.read_text()
        found = re.search(r'(id="vandrelmoor-site">)(.*?)(</script>)', page, re.S)
        manifest = json.loads(found.group(2))
        manifest["programs"].insert(0, "LATENCY")
        for name in ("LATENCY.js", "LATENCY.wasm"):
            shutil.copy(probe / name, copy / name)
            manifest["files"][name] = {"url": name, "bytes": (probe / name).stat().st_size}
        index.write_text(page[:found.start(2)] + json.dumps(manifest) + page[found.end(2):])
        (copy / "static.html").write_text(
            "<!DOCTYPE html><html><head><title>Static</title></head>"
            "<body style=\"background:#000;color:#aaa\"><p>A static page.</p></body></html>\n")
        with Site(copy) as served:
            steps = [
                lambda: idle_cpu(served.url, served.url + "static.html"),
                lambda: first_frame(served.url),
                lambda: site_size(site),
                lambda: latency(served.url),
            ]
            for step in steps:
                started = time.monotonic()
                for line in step():
                    print(line, flush=True)
                note(f"  ({time.monotonic() - started:.0f} s)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
