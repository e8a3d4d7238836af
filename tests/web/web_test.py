# SPDX-License-Identifier: GPL-2.0-or-later
"""The game in a real browser: the site of the web build played in headless Chromium,
checked against the headless host's programs run with the same keys.

Run by ctest (tests/web/CMakeLists.txt), one test case at a time, with
VANDRELMOOR_WEB_SITE (the site folder), VANDRELMOOR_GAME_DIR (the native game folder),
VANDRELMOOR_WEB_PLAYER (the whole-game player) and TMPDIR (scratch space) set."""

import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from browser import Browser, Site  # noqa: E402
from firefox import Firefox  # noqa: E402

SITE = Path(os.environ.get("VANDRELMOOR_WEB_SITE", ""))
GAME = Path(os.environ.get("VANDRELMOOR_GAME_DIR", ""))
PLAYER = os.environ.get("VANDRELMOOR_WEB_PLAYER", "")
# The recorded games of the session tests, with the traces their replays must give.
GAMES = Path(__file__).resolve().parent.parent / "session" / "games"

# On the page's virtual timeline a whole game takes seconds; a stretch this long without a
# trace line means the page has stopped.
STALL_SECONDS = 60
# The page on the headless host's terms: a virtual timeline and its clock. Only the title
# tune's test, where timing is what is tested, plays in real time.
VIRTUAL = "trace&virtual&clock=43200"


def read_png_rgb(path):
    """(width, height, RGB bytes) of an 8-bit RGB PNG as the headless host writes it."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2), f"{path}: not 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    out = bytearray(stride * height)
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 3] if x >= 3 else 0
            up = previous[x]
            corner = previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + guess) & 0xFF
        out[y * stride:(y + 1) * stride] = line
        previous = line
    return width, height, bytes(out)


def rgb_of_rgba(rgba):
    """The RGB bytes of RGBA pixels, each alpha checked to be opaque."""
    assert all(a == 255 for a in rgba[3::4]), "the canvas holds pixels that are not opaque"
    out = bytearray(len(rgba) // 4 * 3)
    out[0::3], out[1::3], out[2::3] = rgba[0::4], rgba[1::4], rgba[2::4]
    return bytes(out)


def differing_pixels(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


def events(lines):
    return [json.loads(line) for line in lines]


def manifest(folder=SITE):
    """The site's manifest, as index.html holds it."""
    page = (Path(folder) / "index.html").read_text()
    found = re.search(r'<script type="application/json" id="vandrelmoor-site">(.*?)</script>',
                      page, re.S)
    return json.loads(found.group(1))


def served_name(name):
    """The name on the server of the site's file `name` (VANDREL.wasm, pictures/title.gif)."""
    return manifest()["files"][name]["url"]


def headless_replay(recording, work, program="VANDREL"):
    """Replays `recording` (a file) on the headless host; returns its exit status, its
    standard error and its trace lines."""
    work.mkdir(parents=True, exist_ok=True)
    trace = work / "replay.jsonl"
    env = {k: v for k, v in os.environ.items() if not k.startswith(("VANDRELMOOR_", "SDL_"))}
    env.update(VANDRELMOOR_HEADLESS="1", VANDRELMOOR_REPLAY=str(recording),
               VANDRELMOOR_TRACE=str(trace))
    done = subprocess.run([str(GAME / program)], cwd=GAME, env=env, timeout=120,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return done.returncode, done.stderr, trace.read_text().splitlines() if trace.exists() else []


def headless_run(program, script, work, folder=GAME):
    """Runs `program` on the headless host in `folder` with the key script `script`;
    returns its exit status and its trace events. Screenshots land in work/shots."""
    work.mkdir(parents=True, exist_ok=True)
    (work / "script").write_text(script)
    trace = work / "trace.jsonl"
    env = {k: v for k, v in os.environ.items() if not k.startswith(("VANDRELMOOR_", "SDL_"))}
    env.update(VANDRELMOOR_HEADLESS="1", VANDRELMOOR_CLOCK="43200",
               VANDRELMOOR_INPUT=str(work / "script"), VANDRELMOOR_TRACE=str(trace),
               VANDRELMOOR_SHOTS=str(work / "shots"))
    status = subprocess.run([str(folder / program)], cwd=folder, env=env, timeout=120,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return status, events(trace.read_text().splitlines())


class BrowserCase(unittest.TestCase):
    """Each test gets a browser, a page and the site served from a folder."""

    def setUp(self):
        if not (SITE / "index.html").is_file():
            self.fail(f"no site at {SITE}: build it with `make web`")
        self.work = Path(tempfile.mkdtemp(prefix="web-test-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.browser = Browser()
        self.addCleanup(self.browser.close)
        self.page = self.browser.new_page()
        self.seen = 0  # trace lines taken from the page
        self.unread = []  # events taken but not yet followed by wait_for_event

    def serve(self, removed=(), added=None, types=None, kept_misses=False):
        """Serves the site, or a copy of it without the files `removed` (named as in the
        manifest) and with the folder `added` as games/; `types`: content types by file
        name prefix, `kept_misses`: missing files cached (see Site). The served folder is
        self.served."""
        self.served = SITE
        if removed or added:
            self.served = self.work / "site"
            shutil.copytree(SITE, self.served)
            for name in removed:
                (self.served / served_name(name)).unlink()
            if added:
                shutil.copytree(added, self.served / "games")
        self.site = Site(self.served, types, kept_misses)
        self.addCleanup(self.site.close)
        return self.site.url

    def open(self, url, query=VIRTUAL):
        """Opens the page and starts the game with the key that lets it sound."""
        self.page.navigate(f"{url}?{query}")
        self.page.wait_for("vandrelmoor.state === 'prompt'", timeout=20)
        self.page.press("Space")

    def trace(self):
        return events(self.page.evaluate("vandrelmoorTrace"))

    def play(self, player_args=(), limit=STALL_SECONDS):
        """Answers the page's trace with the whole-game tests' player until the run is
        over; a stretch of `limit` seconds without a trace line fails."""
        player = subprocess.Popen([PLAYER, *player_args], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(player.kill)
        last_line = time.monotonic()
        while self.page.evaluate("vandrelmoor.state") == "running":
            lines = self.next_lines()
            if lines:
                last_line = time.monotonic()
            elif time.monotonic() - last_line > limit:
                self.fail(f"no trace line for {limit} s; the last: "
                          f"{self.page.evaluate('vandrelmoorTrace.slice(-3)')}")
            for line in lines:
                player.stdin.write(line + "\n")
                player.stdin.flush()
                while (answer := player.stdout.readline().strip()) != ".":
                    self.assertTrue(answer.startswith("key "), answer)
                    self.page.press(answer[4:])
            time.sleep(0.005)

    def next_lines(self):
        lines = self.page.evaluate(f"vandrelmoorTrace.slice({self.seen})")
        self.seen += len(lines)
        return lines

    def wait_for_event(self, match, timeout=60):
        """Follows the trace until an event for which `match` holds; returns it. The
        events after it stay for the next call."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.unread += events(self.next_lines())
            while self.unread:
                event = self.unread.pop(0)
                if match(event):
                    return event
            time.sleep(0.02)
        self.fail(f"no such trace event within {timeout} s; state "
                  f"{self.page.evaluate('vandrelmoor.state')}, exceptions {self.page.exceptions}, "
                  f"the last lines {self.page.evaluate('vandrelmoorTrace.slice(-4)')}, "
                  f"console {self.page.console[-4:]}")

    def assertScreenEquals(self, shot):
        width, height, rgba = self.page.screen()
        shot_width, shot_height, expected = read_png_rgb(shot)
        self.assertEqual((width, height), (shot_width, shot_height))
        actual = rgb_of_rgba(rgba)
        self.assertEqual(differing_pixels(actual, expected), 0,
                         "pixels differ between the canvas and the headless screenshot")


class ArenaFirstFrame(BrowserCase):
    """The arena as a stage program first shows it, read back from the canvas, is the
    headless host's screenshot of the same moment."""

    def check(self, program, headless_script, page_keys):
        status, _ = headless_run(program, headless_script + "shot arena\n", self.work / "headless")
        self.assertEqual(status, 3, "the headless run ends at the round's wait")
        url = self.serve()
        self.open(url, f"{VIRTUAL}&program={program}")
        for key, after in page_keys:
            self.wait_for_event(after)
            self.page.press(key)
        self.wait_for_event(lambda e: e["ev"] == "wait" and e["seconds"] == 0
                            and e["program"] == program)
        self.assertScreenEquals(self.work / "headless" / "shots" / "arena.png")
        self.assertEqual(self.page.exceptions, [])

    def test_stage_one_after_the_title_and_the_menu(self):
        # The key that ends the title's wait stays queued; the menu takes it as Start.
        self.check("VANDREL", "key 1\n",
                   [("1", lambda e: e["ev"] == "wait" and e["seconds"] == 0)])

    def test_stage_four(self):
        self.check("FRAYON4", "", [])


class WholeGame(BrowserCase):
    """A whole game won in the page on its virtual timeline: keys sent to the page as the
    headless whole-game test's player answers the page's trace, through the five stage
    programs to the end; the same keys given to the headless host as a key script play
    the same game, to the trace line."""

    def test_through_all_hand_overs_to_the_ending(self):
        self.open(self.serve())
        self.play(["--press", "VANDREL", "title.gif", "2", "--press", "VANDREL", "info.gif", "1",
                   "--carry", "VANDREL", "1"])

        self.assertEqual(self.page.evaluate("vandrelmoor.state"), "ended",
                         self.page.evaluate("vandrelmoor.notice"))
        self.assertIn("ended", self.page.evaluate("vandrelmoor.notice"))
        trace = self.trace()
        # The stage programs as the site lists them, which the build takes from the stage
        # table; the last one's victory is the ending.
        programs = manifest()["programs"]
        last = programs[-1]
        self.assertEqual([e["program"] for e in trace if e["ev"] == "start"], programs)
        self.assertEqual([f"{e['program']}>{e['target']}" for e in trace if e["ev"] == "run"],
                         [f"{a}>{b}.EXE" for a, b in zip(programs, programs[1:])])
        self.assertEqual([(e["program"], e["code"]) for e in trace if e["ev"] == "end"],
                         [(last, 0)])
        pictures = [(e["program"], e["file"], e["result"]) for e in trace if e["ev"] == "picture"]
        self.assertEqual(pictures[:2], [("VANDREL", "title.gif", "shown"),
                                        ("VANDREL", "info.gif", "shown")])
        self.assertEqual(pictures[-3:], [(last, "win1.gif", "shown"),
                                         (last, "end1.gif", "shown"),
                                         (last, "end2.gif", "shown")])
        times = [e["t"] for e in trace]
        self.assertEqual(times, sorted(times), "one timeline across the hand-overs")

        # The "1" that ended the pause after win2.gif was still queued when FRAYON2
        # started: its first round plays it, answered only by a Shift that wakes the wait.
        frayon2 = [e for e in trace if e["program"] == "FRAYON2"]
        first_wait = next(i for i, e in enumerate(frayon2) if e["ev"] == "wait")
        self.assertEqual((frayon2[first_wait + 1]["ev"], frayon2[first_wait + 1].get("key")),
                         ("key", "Shift"))
        used = next(e for e in frayon2[first_wait:] if e["ev"] == "text"
                    and e["text"].startswith("Warrior used"))
        self.assertIn("Arrow strike", used["text"])
        self.assertEqual(self.page.exceptions, [])

        script = "".join(f"key {e['key']}\n" for e in trace if e["ev"] == "key")
        status, headless = headless_run("VANDREL", script, self.work / "headless")
        self.assertEqual(status, 0)
        self.assertEqual(trace, headless, "the page's game is the headless host's")

        # The page's recording of the run, made across its hand-overs, replays headless
        # to the page's own trace.
        recording = self.page.evaluate("vandrelmoor.recording()")
        self.assertTrue(recording.startswith("vandrelmoor-recording 1\nmade-by vandrelmoor "))
        self.assertIn("\n# made on the page host\n", recording)
        (self.work / "page.rec").write_text(recording)
        status, errors, replayed = headless_replay(self.work / "page.rec", self.work / "replay")
        self.assertEqual((status, errors), (0, ""))
        self.assertEqual(replayed, self.page.evaluate("vandrelmoorTrace"))


class TitleTune(BrowserCase):
    """The title tune's notes as the page schedules them on Web Audio are the headless
    trace's tones and rests, joined to the sample, from the first note."""

    def test_scheduled_notes_follow_the_headless_trace(self):
        _, headless = headless_run("VANDREL", "", self.work / "headless")
        first_wait = next(i for i, e in enumerate(headless) if e["ev"] == "wait")
        expected = [(e["hz"] if e["ev"] == "tone" else 0, e["ms"])
                    for e in headless[:first_wait] if e["ev"] in ("tone", "rest")]
        self.assertGreater(len(expected), 100)

        self.open(self.serve(), "trace")
        self.wait_for_event(lambda e: e["ev"] == "wait")
        traced = [(e["hz"] if e["ev"] == "tone" else 0, e["ms"])
                  for e in self.trace() if e["ev"] in ("tone", "rest")]
        self.assertEqual(traced, expected, "the page's trace has the headless trace's notes")

        sounds = self.page.evaluate("vandrelmoor.sounds")
        self.assertEqual([s["hz"] for s in sounds], [hz for hz, _ in expected])
        rate = sounds[0]["rate"]
        for sound, (hz, ms) in zip(sounds, expected):
            # Each span ends on the sample nearest its end on the timeline, which the tune
            # keeps to the microsecond.
            self.assertLessEqual(abs(sound["count"] / rate * 1000 - ms), 1000 / rate + 0.002,
                                 f"{hz} Hz for {ms} ms")
        gaps = []
        for before, after in zip(sounds, sounds[1:]):
            # One place of the timeline on the audio clock for the whole tune: a note
            # starts on the audio clock where it starts on the timeline, to the sample.
            self.assertAlmostEqual(after["at"] - before["at"], (after["first"] - before["first"]) / rate,
                                   delta=1e-6, msg="the tune's notes keep their places")
            gaps.append(after["first"] - before["first"] - before["count"])
        # The notes of one music string join to the sample; between the title tune's
        # strings the console starts the next one at the clock, a moment later.
        self.assertGreaterEqual(min(gaps), 0, "no note overlaps the one before it")
        self.assertLess(sum(1 for gap in gaps if gap > 0), 10)
        scheduled_ms = (sounds[-1]["at"] + sounds[-1]["count"] / rate - sounds[0]["at"]) * 1000
        notes_ms = sum(ms for _, ms in expected)
        self.assertLess(abs(scheduled_ms - notes_ms) / notes_ms, 0.005)
        self.assertEqual(self.page.exceptions, [])

        # Recorded in real time, the run so far replays headless to the page's trace, `t`
        # included, and ends where the recording does, at the title's wait.
        (self.work / "page.rec").write_text(self.page.evaluate("vandrelmoor.recording()"))
        status, errors, replayed = headless_replay(self.work / "page.rec", self.work / "replay")
        self.assertEqual(status, 3, errors)
        self.assertIn("page.rec ends at line", errors)
        page = self.page.evaluate("vandrelmoorTrace")
        self.assertEqual(replayed[:len(page)], page)
        self.assertEqual([json.loads(line)["ev"] for line in replayed[len(page):]],
                         ["input-exhausted", "end"])


class Replays(BrowserCase):
    """Recordings played in the page: the committed recorded games, made headless, replay
    there to their committed traces; a recording that no longer fits stops with the
    desktop's report."""

    def test_recorded_games_replay_to_their_traces(self):
        url = self.serve(added=GAMES)
        for game in sorted(GAMES.glob("*.rec")):
            with self.subTest(game=game.stem):
                self.open(url, f"{VIRTUAL}&replay=games/{game.name}")
                self.page.wait_for("vandrelmoor.state !== 'running'", timeout=120)
                self.assertEqual(self.page.evaluate("vandrelmoor.state"), "ended",
                                 self.page.evaluate("vandrelmoor.notice"))
                self.assertEqual(self.page.evaluate("vandrelmoorTrace"),
                                 game.with_suffix(".trace").read_text().splitlines())
                self.assertEqual(self.page.evaluate("vandrelmoor.replay.report"), "")
                self.assertEqual(self.page.evaluate("vandrelmoor.recording()"), "")

    def test_a_file_opened_and_its_speed_changed_midway_replays_to_its_trace(self):
        # In real time, as a player watches it: the file through the page's own file
        # input, then 4x from the speed control during the title tune, then as fast as it
        # can in the middle of a wait; the recording, not the pace, sets `t`.
        game = GAMES / "info-exit.rec"
        self.page.navigate(self.serve() + "?trace")
        self.page.wait_for("vandrelmoor.state === 'prompt'", timeout=20)
        element = self.page.send("Runtime.evaluate",
                                 expression="document.getElementById('recording-file')")
        self.page.send("DOM.setFileInputFiles", files=[str(game)],
                       objectId=element["result"]["objectId"])
        self.page.wait_for("vandrelmoor.state === 'running' && vandrelmoor.replay")
        choose = ("(() => { const speed = document.getElementById('speed');"
                  " speed.value = '%s'; speed.dispatchEvent(new Event('change')); })()")
        tones = "vandrelmoorTrace.filter((line) => line.includes('\"ev\":\"tone\"')).length"
        self.page.wait_for(f"{tones} >= 1", timeout=20)
        self.page.evaluate(choose % "4")
        self.page.wait_for(f"{tones} >= 8", timeout=20)
        self.page.evaluate(choose % "Infinity")
        self.page.wait_for("vandrelmoor.state !== 'running'", timeout=60)
        self.assertEqual(self.page.evaluate("vandrelmoor.state"), "ended",
                         self.page.evaluate("vandrelmoor.notice"))
        self.assertEqual(self.page.evaluate("[vandrelmoor.replay.name, vandrelmoor.replay.speed === Infinity]"),
                         ["info-exit.rec", True])
        self.assertEqual(self.page.evaluate("vandrelmoorTrace"),
                         game.with_suffix(".trace").read_text().splitlines())
        self.assertEqual(self.page.exceptions, [])

    def test_the_run_so_far_is_saved_as_a_file(self):
        # In the middle of a run, past the title: the button saves what the run has recorded
        # up to then, under the run's start in local time.
        downloads = self.work / "downloads"
        downloads.mkdir()
        self.browser.send("Browser.setDownloadBehavior", behavior="allow",
                          downloadPath=str(downloads))
        self.open(self.serve())
        self.wait_for_event(lambda e: e["ev"] == "wait")
        self.page.press("Space")
        self.wait_for_event(lambda e: e["ev"] == "key")
        self.wait_for_event(lambda e: e["ev"] != "key")  # the menu is being drawn
        self.assertEqual(self.page.evaluate("vandrelmoor.state"), "running")
        self.assertEqual(self.page.evaluate(
            "document.getElementById('save-recording').disabled"), False)
        recording = self.page.evaluate("vandrelmoor.recording()")
        self.page.evaluate("document.getElementById('save-recording').click()")
        deadline = time.monotonic() + 20
        while not (saved := [f for f in downloads.iterdir() if f.suffix == ".rec"]):
            self.assertLess(time.monotonic(), deadline, "no recording was downloaded")
            time.sleep(0.05)
        self.assertRegex(saved[0].name, r"^vandrelmoor-\d{8}-\d{6}\.rec$")
        self.assertEqual(saved[0].read_text(), recording)
        self.assertIn("\nprogram VANDREL 0 43200000000\n", recording)

    def test_the_pages_clip_is_the_desktops(self):
        # The info screen's game: the title picture, the menu, the info picture.
        game = GAMES / "info-exit.rec"
        self.open(self.serve(added=GAMES), f"{VIRTUAL}&replay=games/{game.name}")
        self.page.wait_for("vandrelmoor.state === 'ended'", timeout=60)
        for stretch, options in [({}, []), ({"from": 2, "to": 9.3}, ["--from", "2", "--to", "9.3"])]:
            with self.subTest(stretch=stretch):
                clip = self.page.evaluate(f"vandrelmoor.saveClip({json.dumps(stretch)})",
                                          await_promise=True)
                self.assertEqual((clip["name"], clip["report"]), ("info-exit.gif", ""))
                desktop = self.work / "desktop.gif"
                subprocess.run([str(GAME / "vandrelmoor"), "--replay", str(game), "--clip",
                                str(desktop), *options], check=True, timeout=120,
                               env={k: v for k, v in os.environ.items()
                                    if not k.startswith("VANDRELMOOR_")})
                self.assertEqual(base64.b64decode(clip["gif"]), desktop.read_bytes())
                self.assertEqual(self.page.evaluate("vandrelmoor.state"), "ended")

    def test_misfit_and_cut_recordings_stop_with_the_desktops_report(self):
        lines = (GAMES / "win.rec").read_text().splitlines(keepends=True)
        first_key_wait = next(i for i, line in enumerate(lines) if line.startswith("w k "))
        misfit = lines[:first_key_wait] + ["w k 1 0 k\n"] + lines[first_key_wait + 1:]
        cut = lines[:first_key_wait]
        # A stop signal the desktop recorded; the page has none, and ends the replay there
        # with the recorded run's status, as the desktop does.
        stopped = lines[:first_key_wait + 1] + ["stop 15\n"]
        # A later build's format: refused before the game starts.
        newer = ["vandrelmoor-recording 2\n"] + lines[1:]
        cases = [("misfit.rec", misfit, "failed", 2, "The replay stopped: "),
                 ("cut.rec", cut, "ended", 3, "The recording ends here: "),
                 ("stopped.rec", stopped, "ended", 128 + 15, "stopped here by signal 15"),
                 ("newer.rec", newer, "failed", 2, "format 2 is newer than this build reads: "
                                                   "it reads format 1")]
        games = self.work / "games"
        games.mkdir()
        for name, text, _, _, _ in cases:
            (games / name).write_text("".join(text))
        url = self.serve(added=games)
        for name, _, state, status, says in cases:
            with self.subTest(recording=name):
                self.open(url, f"{VIRTUAL}&replay=games/{name}")
                self.page.wait_for("vandrelmoor.state !== 'running'", timeout=60)
                self.assertEqual(self.page.evaluate("vandrelmoor.state"), state)
                desktop_status, desktop_report, _ = headless_replay(games / name, self.work / name)
                self.assertEqual(desktop_status, status)
                report = self.page.evaluate("vandrelmoor.replay.report")
                # The same report, but for the recording's name: a path on the desktop.
                self.assertEqual(report, desktop_report.strip().replace(str(games / name), name))
                notice = self.page.evaluate("vandrelmoor.notice")
                self.assertIn(report, notice)
                self.assertIn(says, notice)
                trace = self.trace()
                if name == "newer.rec":
                    self.assertEqual(trace, [], "the game did not start")
                else:
                    self.assertEqual((trace[-1]["ev"], trace[-1]["code"]), ("end", status))


class Ending(BrowserCase):
    """The menu's Exit ends the game; the page says so and plays again from the start."""

    def test_exit_then_play_again(self):
        self.open(self.serve())
        self.wait_for_event(lambda e: e["ev"] == "wait")
        self.page.press("3")  # stays queued from the title's wait; the menu takes it
        self.page.wait_for("vandrelmoor.state === 'ended'", timeout=30)
        self.assertIn("ended", self.page.evaluate("vandrelmoor.notice"))
        ends = [e for e in self.trace() if e["ev"] == "end"]
        self.assertEqual([(e["program"], e["code"]) for e in ends], [("VANDREL", 0)])

        self.page.press("Enter")
        self.wait_for_event(lambda e: e["ev"] == "start")
        self.wait_for_event(lambda e: e["ev"] == "picture")
        self.assertEqual(self.page.evaluate("vandrelmoor.state"), "running")
        starts = [e for e in self.trace() if e["ev"] == "start"]
        self.assertEqual([e["program"] for e in starts], ["VANDREL", "VANDREL"])
        self.assertLess(starts[1]["t"], ends[0]["t"], "a new run has a timeline of its own")
        self.assertEqual(self.page.exceptions, [])


class Failures(BrowserCase):
    """What goes wrong is reported, in the page as on the desktop."""

    def test_missing_picture_prints_file_not_found(self):
        self.open(self.serve(removed=["pictures/title.gif"]))
        picture = self.wait_for_event(lambda e: e["ev"] == "picture")
        self.assertEqual((picture["file"], picture["result"]), ("title.gif", "missing"))
        self.wait_for_event(lambda e: e["ev"] == "wait")
        texts = [(e["row"], e["col"], e["text"]) for e in self.trace() if e["ev"] == "text"]
        self.assertEqual(texts, [(1, 1, "File Not Found")])
        # Printed before any mode is chosen, in the screen's first text row (8 x 16 cells),
        # white on black, as the desktop window shows it.
        width, height, rgba = self.page.screen()
        self.assertEqual((width, height), (640, 480))
        lit = {(i // 4 % width, i // 4 // width): bytes(rgba[i:i + 3])
               for i in range(0, len(rgba), 4) if rgba[i:i + 3] != b"\0\0\0"}
        self.assertGreater(len(lit), 100)
        self.assertEqual(set(lit.values()), {b"\xff\xff\xff"})
        self.assertLess(max(x for x, _ in lit), 14 * 8)
        self.assertLess(max(y for _, y in lit), 16)

    def test_first_program_that_cannot_load_is_reported(self):
        self.page.navigate(self.serve(removed=["VANDREL.wasm"]) + "?trace")
        notice = self.page.wait_for(
            "vandrelmoor.state === 'failed' && vandrelmoor.notice", timeout=20)
        self.assertIn(served_name("VANDREL.wasm"), notice)
        self.assertIn("404", notice)

    def test_next_program_that_cannot_start_is_reported_on_the_screen(self):
        # The server lets the browser cache its "not found" for an hour: "Try again" must
        # ask the server again all the same.
        self.open(self.serve(removed=["FRAYON5.js"], kept_misses=True), f"{VIRTUAL}&program=FRAYON4")
        self.play()
        self.assertEqual(self.page.evaluate("vandrelmoor.state"), "failed")
        self.assertIn(served_name("FRAYON5.js"), self.page.evaluate("vandrelmoor.notice"))
        trace = self.trace()
        run = next(i for i, e in enumerate(trace) if e["ev"] == "run")
        self.assertEqual(trace[run]["target"], "FRAYON5.EXE")
        # The report is broken at blanks to the screen's width, as on the desktop.
        lines = [e["text"] for e in trace[run:] if e["ev"] == "text"]
        self.assertGreaterEqual(len(lines), 1)
        self.assertTrue(all(len(line) <= 80 for line in lines), lines)
        report = " ".join(lines)
        self.assertTrue(report.startswith(f"Cannot start FRAYON5.EXE: {served_name('FRAYON5.js')}"),
                        report)
        self.assertEqual(trace[-1]["ev"], "end")
        self.assertEqual(trace[-1]["code"], 1)
        self.assertNotIn("start", [e["ev"] for e in trace[run:]])

        # The module back on the server, "Try again" (which has the focus) goes on with the
        # hand-over: FRAYON5 starts on the same timeline, the time the notice stood left out.
        shutil.copy(SITE / served_name("FRAYON5.js"), self.served / served_name("FRAYON5.js"))
        self.assertFalse(self.page.evaluate("document.getElementById('retry').hidden"))
        time.sleep(2)
        self.page.press("Enter")
        start = self.wait_for_event(lambda e: e["ev"] == "start")
        self.assertEqual(start["program"], "FRAYON5")
        self.assertGreaterEqual(start["t"], trace[-1]["t"])
        self.assertLess(start["t"] - trace[-1]["t"], 2000)
        self.wait_for_event(lambda e: e["ev"] == "mode" and e["mode"] == "arena")
        self.assertEqual(self.page.evaluate("[vandrelmoor.state, vandrelmoor.notice]"), ["running", ""])
        self.assertEqual(self.page.exceptions, [])


def tones_and_rests(trace):
    return [e["hz"] if e["ev"] == "tone" else 0 for e in trace if e["ev"] in ("tone", "rest")]


class Sound(BrowserCase):
    """Browsers let a page sound only after a gesture they count; the page starts the run
    and its sound on one, and asks again at the next where the first was refused."""

    def test_a_tap_starts_the_title_tune_with_sound(self):
        self.page.touch_screen(390, 844)
        self.page.navigate(f"{self.serve()}?trace")
        self.assertIn("Tap", self.page.wait_for("vandrelmoor.state === 'prompt' && vandrelmoor.notice"))
        self.page.tap(195, 150)
        self.wait_for_event(lambda e: e["ev"] == "wait")
        sounds = self.page.evaluate("vandrelmoor.sounds")
        traced = tones_and_rests(self.trace())
        self.assertGreater(len(traced), 100)
        self.assertEqual([s["hz"] for s in sounds], traced)
        self.assertEqual(self.page.evaluate("vandrelmoor.audio"), "running")

    def test_a_refused_start_is_asked_again_at_the_next_gesture(self):
        # Esc starts the run, but browsers do not count it as a gesture that may sound.
        self.page.navigate(f"{self.serve()}?trace")
        self.page.wait_for("vandrelmoor.state === 'prompt'")
        self.page.press("Esc")
        self.wait_for_event(lambda e: e["ev"] == "tone")
        self.assertEqual(self.page.evaluate("[vandrelmoor.sounds.length, vandrelmoor.audio]"),
                         [0, "suspended"])
        # The next key (stays queued for the menu) lets it sound: every later note plays.
        self.page.press("1")
        self.wait_for_event(lambda e: e["ev"] == "wait")
        trace = self.trace()
        pressed = next(i for i, e in enumerate(trace) if e["ev"] == "key")
        after = tones_and_rests(trace[pressed:])
        sounds = [s["hz"] for s in self.page.evaluate("vandrelmoor.sounds")]
        self.assertGreater(len(after), 20)
        self.assertEqual(sounds[-len(after):], after)
        # Only the note sounding at the press (its tone and its rest) may come before.
        self.assertLessEqual(len(sounds), len(after) + 4)
        self.assertEqual(self.page.evaluate("vandrelmoor.audio"), "running")


# Where the page's parts lie, in CSS pixels: {name: [left, top, right, bottom]}; the
# buttons' entry says also whether a tap at its centre reaches it.
LAYOUT = """(() => {
  const rect = (el) => { const r = el.getBoundingClientRect();
                         return [r.left, r.top, r.right, r.bottom]; };
  const shown = (el) => el.getClientRects().length > 0;
  const buttons = [...document.querySelectorAll('#notice button, #bar button, #keys button')]
    .filter(shown).map((b) => {
      const [l, t, r, bt] = rect(b);
      const hit = document.elementFromPoint((l + r) / 2, (t + bt) / 2);
      return { text: b.textContent, rect: [l, t, r, bt], hit: hit === b, key: !!b.dataset.code };
    });
  const [screen, notice, keys] = ['view', 'notice', 'keys'].map((id) => document.getElementById(id));
  return { viewport: [0, 0, innerWidth, innerHeight], screen: rect(screen),
           notice: shown(notice) ? rect(notice) : null, keys: shown(keys) ? rect(keys) : null,
           scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight],
           buttons };
})()"""

# Resolves once the page has laid itself out again and painted.
SETTLED = "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))"


def inside(inner, outer, slack=0.5):
    return (inner[0] >= outer[0] - slack and inner[1] >= outer[1] - slack
            and inner[2] <= outer[2] + slack and inner[3] <= outer[3] + slack)


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class LayoutChecks:
    """At the sizes of a phone held upright and sideways, a small desktop and a large
    one, the screen is the largest 4:3 box that fits beside the page's controls, the
    notice lies over the screen, and every control is inside the viewport, where a tap
    at its centre reaches it; on a touch screen the game's keys are big enough for a
    finger and sit beside the screen when the page is wide."""

    SIZES = [(390, 844, True), (844, 390, True), (1024, 768, False), (1920, 1080, False)]

    def check(self, layout, width, height, touch, what):
        where = f"{width}x{height} {what}: {layout}"
        viewport, screen = layout["viewport"], layout["screen"]
        self.assertEqual(viewport[2:], [width, height], where)
        self.assertLessEqual(layout["scroll"], [width, height], where)
        self.assertTrue(inside(screen, viewport), where)
        screen_width, screen_height = screen[2] - screen[0], screen[3] - screen[1]
        self.assertAlmostEqual(screen_width / screen_height, 4 / 3, delta=0.01, msg=where)
        if layout["notice"]:
            self.assertTrue(inside(layout["notice"], screen), where)
        for button in layout["buttons"]:
            self.assertTrue(inside(button["rect"], viewport), f"{button['text']}, {where}")
            self.assertTrue(button["hit"], f"{button['text']} is covered, {where}")
        keys = [b for b in layout["buttons"] if b["key"]]
        if not touch:
            self.assertIsNone(layout["keys"], where)
            return
        self.assertEqual([b["text"] for b in keys],
                         ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "Shift", "Space", "Esc"])
        for key in keys:
            rect = key["rect"]
            self.assertGreaterEqual(min(rect[2] - rect[0], rect[3] - rect[1]), 44, f"{key}, {where}")
            self.assertFalse(overlap(rect, screen), f"{key}, {where}")
        if width > height:
            self.assertGreaterEqual(min(k["rect"][0] for k in keys), screen[2], where)
            self.assertEqual(screen_height, height, where)
        else:
            self.assertGreaterEqual(min(k["rect"][1] for k in keys), screen[3], where)
            self.assertEqual(screen_width, width, where)


class Layout(LayoutChecks, BrowserCase):
    __doc__ = LayoutChecks.__doc__

    def show(self, width, height, touch, query):
        if touch:
            self.page.touch_screen(width, height)
        else:
            self.page.send("Emulation.setTouchEmulationEnabled", enabled=False)
            self.page.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                           deviceScaleFactor=1, mobile=False)
        self.page.navigate(f"{self.url}?{query}")

    def test_prompt_and_failure_notice_at_each_size(self):
        self.url = self.serve()
        for width, height, touch in self.SIZES:
            with self.subTest(size=f"{width}x{height}"):
                self.show(width, height, touch, "")
                prompt = self.page.wait_for("vandrelmoor.state === 'prompt' && vandrelmoor.notice")
                self.assertIn("Tap" if touch else "Press a key", prompt)
                self.check(self.page.evaluate(LAYOUT), width, height, touch, "prompt")
                self.show(width, height, touch, "program=NOPE")
                self.page.wait_for("vandrelmoor.state === 'failed'")
                self.check(self.page.evaluate(LAYOUT), width, height, touch, "failed")

    def test_the_key_row_through_a_game_to_its_end_and_again(self):
        # Upright: tap to start; the key row's 3 (queued through the title's wait) is the
        # menu's Exit; turned sideways the notice stays over the screen; the key row's
        # Space plays again.
        self.url = self.serve()
        self.show(390, 844, True, "trace")
        self.page.wait_for("vandrelmoor.state === 'prompt'")
        self.page.tap(195, 150)
        self.wait_for_event(lambda e: e["ev"] == "wait")
        layout = self.page.evaluate(LAYOUT)
        key = {b["text"]: b["rect"] for b in layout["buttons"]}
        centre = lambda rect: ((rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2)  # noqa: E731
        self.page.tap(*centre(key["3"]))
        self.page.wait_for("vandrelmoor.state === 'ended'", timeout=30)
        for width, height in [(390, 844), (844, 390)]:
            self.page.touch_screen(width, height)
            self.page.wait_for(f"innerWidth === {width}")
            self.page.evaluate(SETTLED, await_promise=True)
            layout = self.page.evaluate(LAYOUT)
            self.check(layout, width, height, True, "ended")
            self.assertIn("Play again", [b["text"] for b in layout["buttons"]])
        key = {b["text"]: b["rect"] for b in layout["buttons"]}
        self.page.tap(*centre(key["Space"]))
        self.page.wait_for("vandrelmoor.state === 'running'")
        self.wait_for_event(lambda e: e["ev"] == "start")
        self.assertEqual([e["program"] for e in self.trace() if e["ev"] == "start"],
                         ["VANDREL", "VANDREL"])
        self.assertEqual(self.page.exceptions, [])


class InFirefox(LayoutChecks, unittest.TestCase):
    """The layout in Firefox, which cannot be made a touch screen from outside: each size
    is a frame of that size in a larger page. Firefox runs the page from a file too."""

    def test_from_a_file_the_game_starts(self):
        firefox = Firefox()
        self.addCleanup(firefox.close)
        firefox.navigate((SITE / "index.html").as_uri() + "?trace")
        firefox.wait_for("window.vandrelmoor && vandrelmoor.state === 'prompt'")
        firefox.send("WebDriver:PerformActions", actions=[{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": " "}, {"type": "keyUp", "value": " "}]}])
        shown = firefox.wait_for("vandrelmoorTrace.find((line) => line.includes('title.gif'))")
        self.assertEqual(json.loads(shown)["result"], "shown")

    def test_prompt_and_failure_notice_at_each_size(self):
        work = Path(tempfile.mkdtemp(prefix="web-test-"))
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        shutil.copytree(SITE, work / "site")
        (work / "site" / "sized.html").write_text(
            '<!DOCTYPE html><html><body style="margin:0"><iframe style="border:0;display:block">'
            '</iframe><script>const query = new URLSearchParams(location.search);'
            'const frame = document.querySelector("iframe");'
            'frame.width = query.get("width"); frame.height = query.get("height");'
            'frame.src = query.get("page");</script></body></html>\n')
        site = Site(work / "site")
        self.addCleanup(site.close)
        firefox = Firefox()
        self.addCleanup(firefox.close)
        for width, height, _ in self.SIZES:
            for query, state in [("", "prompt"), ("program=NOPE", "failed")]:
                with self.subTest(size=f"{width}x{height}", state=state):
                    page = f"index.html?{query}".replace("?", "%3F").replace("=", "%3D")
                    firefox.send("WebDriver:SwitchToParentFrame")
                    firefox.navigate(f"{site.url}sized.html?width={width}&height={height}&page={page}")
                    firefox.wait_for("document.querySelector('iframe').contentWindow.vandrelmoor")
                    firefox.send("WebDriver:SwitchToFrame", id=0)
                    firefox.wait_for(f"window.vandrelmoor && vandrelmoor.state === '{state}'")
                    firefox.wait_for(SETTLED)
                    self.check(firefox.evaluate(LAYOUT), width, height, False, state)


class Controls(BrowserCase):
    """Fullscreen has a way out on the screen, and the loading notice counts the bytes."""

    def centre(self, element):
        box = self.page.evaluate(f"document.getElementById('{element}').getBoundingClientRect().toJSON()")
        return box["x"] + box["width"] / 2, box["y"] + box["height"] / 2

    def test_fullscreen_has_a_way_out(self):
        self.page.navigate(self.serve())
        self.page.wait_for("vandrelmoor.state === 'prompt'")
        self.page.click(*self.centre("fullscreen"))
        self.page.wait_for("document.fullscreenElement !== null")
        self.page.evaluate(SETTLED, await_promise=True)
        layout = self.page.evaluate(LAYOUT)
        self.assertEqual([b for b in layout["buttons"] if not b["key"]], [])  # the bar is gone
        leave = self.page.evaluate("document.getElementById('leave').getBoundingClientRect().toJSON()")
        self.assertTrue(inside([leave["left"], leave["top"], leave["right"], leave["bottom"]],
                               layout["screen"]))
        x, y = self.centre("leave")
        self.assertEqual(self.page.evaluate(f"document.elementFromPoint({x}, {y}).id"), "leave")
        self.page.click(x, y)
        self.page.wait_for("document.fullscreenElement === null")
        self.assertEqual(self.page.evaluate("vandrelmoor.state"), "prompt")

    def test_loading_counts_the_bytes(self):
        url = self.serve()
        self.page.send("Network.enable")
        # About two seconds for the first program's files.
        self.page.send("Network.emulateNetworkConditions", offline=False, latency=20,
                       downloadThroughput=200_000, uploadThroughput=200_000)
        self.page.send("Page.navigate", url=url)
        counted = self.page.wait_for(
            "window.vandrelmoor && /^Loading… (\\d+) of (\\d+) KB$/.exec(vandrelmoor.notice)")
        self.assertLess(int(counted[1]), int(counted[2]))
        self.page.wait_for("vandrelmoor.state === 'prompt'")
        loaded, total = self.page.evaluate("[vandrelmoor.loaded, vandrelmoor.total]")
        self.assertEqual(loaded, total)
        self.assertEqual(round(total / 1024), int(counted[2]))


class Keyboard(BrowserCase):
    """Tab and Shift+Tab move the focus through the page's controls while the game runs,
    a focused control takes its Enter, and Pause stops the game where it is; the page's
    messages lie over the screen, never in it."""

    def test_focus_mute_and_pause(self):
        self.open(self.serve(), "trace")
        self.wait_for_event(lambda e: e["ev"] == "tone")
        focused = "document.activeElement.id"
        self.page.press("Tab")
        self.assertEqual(self.page.evaluate(focused), "fullscreen")
        self.page.press("Tab")
        self.page.press("Tab")
        self.assertEqual(self.page.evaluate(focused), "mute")
        self.page.press("Tab", held=8)
        self.assertEqual(self.page.evaluate(focused), "pause")
        self.page.press("Tab")
        self.page.press("Enter")
        self.assertEqual(self.page.evaluate("[vandrelmoor.message, document.getElementById('mute')"
                                            ".getAttribute('aria-pressed')]"), ["Sound off", "true"])
        self.page.press("F8", held=2)  # Ctrl+F8, as in the window
        self.assertEqual(self.page.evaluate("[vandrelmoor.message, document.getElementById('mute')"
                                            ".getAttribute('aria-pressed')]"), ["Sound on", "false"])

        self.page.press("Pause")
        self.assertEqual(self.page.evaluate("[vandrelmoor.paused, vandrelmoor.message]"),
                         [True, "Paused \u2014 press Pause to go on"])
        self.page.wait_for("vandrelmoor.audio === 'suspended'")
        held = len(self.page.evaluate("vandrelmoorTrace"))
        time.sleep(1.5)
        self.assertEqual(len(self.page.evaluate("vandrelmoorTrace")), held, "the game stands still")
        self.page.press("Pause")
        self.assertEqual(self.page.evaluate("[vandrelmoor.paused, vandrelmoor.message]"), [False, ""])
        self.wait_for_event(lambda e: e["ev"] == "wait")

        trace = self.trace()
        # No key of the page's reached the game, and the pause is no time of its.
        self.assertEqual([e for e in trace if e["ev"] == "key"], [])
        steps = [b["t"] - a["t"] for a, b in zip(trace, trace[1:])]
        self.assertLess(max(steps), 1000, "the timeline left the pause out")
        self.assertEqual(self.page.exceptions, [])

    def test_messages_never_reach_the_screen(self):
        self.open(self.serve(), "trace")
        self.wait_for_event(lambda e: e["ev"] == "wait")
        before = self.page.screen()
        self.page.evaluate("document.getElementById('shot').click()")
        name = self.page.wait_for("vandrelmoor.message")
        self.assertRegex(name, r"^vandrelmoor-VANDREL-.*\.png$")
        self.assertEqual(self.page.screen(), before)
        self.page.wait_for("vandrelmoor.message === ''", timeout=5)


class SiteFiles(BrowserCase):
    """A page loads only the files of its own build that its program needs, and says
    what is wrong with a file the server got wrong."""

    def test_only_the_named_programs_files_load(self):
        url = self.serve()
        self.page.navigate(f"{url}?program=FRAYON3")
        self.page.wait_for("vandrelmoor.state === 'prompt'")
        self.assertEqual(self.page.evaluate("vandrelmoor.loaded === vandrelmoor.total"), True)
        files = manifest()["files"]
        wanted = {"/" + files[name]["url"] for name in files
                  if name.startswith(("FRAYON3.", "pictures/", "vandrelmoor.", "icon."))}
        def requested():
            return {path for _, path, _ in list(self.site.requests)
                    if path != "/?program=FRAYON3"}
        # The browser asks for the page's icon on its own, after the page's load event,
        # which the prompt does not wait for: on a busy machine it comes a little later.
        self.page.wait_for("document.readyState === 'complete'")
        deadline = time.monotonic() + 20
        while not wanted <= requested() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(requested(), wanted)
        self.assertEqual([r for r in self.site.requests if r[2] != 200], [])

    def test_what_went_wrong_is_named(self):
        original = manifest()
        swapped = json.loads(json.dumps(original))
        swapped["files"]["FRAYON4.js"] = original["files"]["FRAYON3.js"]
        swapped["files"]["FRAYON4.wasm"] = original["files"]["FRAYON3.wasm"]
        cases = [
            # (what, how the site is changed, the address's query, what the notice says)
            ("the page's script as text", {"types": {"vandrelmoor.": "text/plain"}}, "",
             "came as text/plain"),
            ("a module as text", {"types": {"FRAYON4.": "text/plain"}}, "program=FRAYON4",
             "came as text/plain"),
            ("another program's module", {"manifest": swapped}, "program=FRAYON4",
             "The module sent as FRAYON4 is FRAYON3"),
            ("a module of another build", {"bytes": ("FRAYON4.wasm", "FRAYON3.wasm")},
             "program=FRAYON4", served_name("FRAYON4.wasm")),
        ]
        for what, change, query, said in cases:
            with self.subTest(what):
                folder = self.work / what.replace(" ", "-").replace("'", "")
                shutil.copytree(SITE, folder)
                if "manifest" in change:
                    index = folder / "index.html"
                    index.write_text(index.read_text().replace(
                        json.dumps(original, sort_keys=True), json.dumps(change["manifest"], sort_keys=True)))
                if "bytes" in change:
                    into, source = change["bytes"]
                    shutil.copy(SITE / served_name(source), folder / served_name(into))
                with Site(folder, change.get("types")) as site:
                    self.page.navigate(f"{site.url}?{query}")
                    self.page.wait_for("window.vandrelmoor && vandrelmoor.state === 'prompt' "
                                       "|| window.vandrelmoor && vandrelmoor.state === 'failed'")
                    if self.page.evaluate("vandrelmoor.state") == "prompt":
                        self.page.press("Space")
                    notice = self.page.wait_for(
                        "vandrelmoor.state === 'failed' && vandrelmoor.notice", timeout=20)
                    self.assertIn(said, notice)

    def test_from_a_file_the_page_says_to_serve_it(self):
        self.page.navigate((SITE / "index.html").as_uri())
        notice = self.page.wait_for("window.vandrelmoor && vandrelmoor.state === 'failed' "
                                    "&& vandrelmoor.notice")
        self.assertIn("serve this folder with any web server", notice)


if __name__ == "__main__":
    unittest.main()
