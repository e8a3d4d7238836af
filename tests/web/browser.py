# SPDX-License-Identifier: GPL-2.0-or-later
"""A headless Chromium driven through the DevTools protocol, for the browser tests and
benchmarks: the system's chromium over --remote-debugging-pipe (no network port, no
browser download), the site served from a folder on 127.0.0.1."""

import base64
import functools
import http.server
import itertools
import json
import os
import queue
import shutil
import socketserver
import subprocess
import tempfile
import threading
import time

CHROMIUM = os.environ.get("VANDRELMOOR_CHROMIUM", "/usr/bin/chromium")

# The key script's names as the browser's keyboard events: (key, code, virtual key code,
# text, modifiers); modifiers 8 is Shift.
_NAMED_KEYS = {
    "Space": (" ", "Space", 32, " ", 0),
    "Enter": ("Enter", "Enter", 13, "\r", 0),
    "Esc": ("Escape", "Escape", 27, "", 0),
    "Tab": ("Tab", "Tab", 9, "", 0),
    "Backspace": ("Backspace", "Backspace", 8, "", 0),
    "Shift": ("Shift", "ShiftLeft", 16, "", 8),
    "Ctrl": ("Control", "ControlLeft", 17, "", 2),
    "Alt": ("Alt", "AltLeft", 18, "", 1),
    "Left": ("ArrowLeft", "ArrowLeft", 37, "", 0),
    "Up": ("ArrowUp", "ArrowUp", 38, "", 0),
    "Right": ("ArrowRight", "ArrowRight", 39, "", 0),
    "Down": ("ArrowDown", "ArrowDown", 40, "", 0),
    "Pause": ("Pause", "Pause", 19, "", 0),
}


def key_event(name, held=0):
    """The keyDown parameters of Input.dispatchKeyEvent for a key-script key name, with
    the modifier bits `held` held down besides (8: Shift)."""
    if name in _NAMED_KEYS:
        key, code, vk, text, modifiers = _NAMED_KEYS[name]
    elif len(name) in (2, 3) and name[0] == "F" and name[1:].isdigit() and 1 <= int(name[1:]) <= 12:
        key, code, vk, text, modifiers = name, name, 111 + int(name[1:]), "", 0
    elif len(name) == 1 and name.isdigit():
        key, code, vk, text, modifiers = name, "Digit" + name, ord(name), name, 0
    elif len(name) == 1 and name.isalpha():
        upper = name.upper()
        key, code, vk, text = name, "Key" + upper, ord(upper), name
        modifiers = 8 if name.isupper() else 0
    else:
        raise ValueError(f"no browser key for {name!r}")
    event = {"key": key, "code": code, "windowsVirtualKeyCode": vk, "modifiers": modifiers | held}
    if text:
        event.update(type="keyDown", text=text, unmodifiedText=text.lower())
    else:
        event.update(type="rawKeyDown")
    return event


class ProtocolError(RuntimeError):
    pass


class Browser:
    """One headless Chromium with a fresh profile; close() ends it and removes the profile."""

    def __init__(self, extra_args=()):
        if not os.access(CHROMIUM, os.X_OK):
            raise RuntimeError(f"{CHROMIUM} is missing: install Debian's chromium package")
        self._profile = tempfile.mkdtemp(prefix="vandrelmoor-chromium-")
        args = [
            CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-default-browser-check", "--disable-extensions",
            # Containers give /dev/shm a few megabytes, too little for the renderer.
            "--disable-dev-shm-usage",
            f"--user-data-dir={self._profile}", "--remote-debugging-pipe", *extra_args,
        ]
        # Chromium's sandbox refuses to run as root; only then it goes.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # The pipe's ends are the browser's descriptors 3 (commands) and 4 (answers).
        def place_pipes():
            # By way of free numbers, in case a pipe end already is 3 or 4.
            commands, answers = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(commands, 3)
            os.dup2(answers, 4)
        self.process = subprocess.Popen(
            args, preexec_fn=place_pipes, pass_fds=(3, 4),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._ids = itertools.count(1)
        self._lock = threading.Lock()
        self._replies = {}
        self._events = {}  # session id -> queue of (method, params)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        buffer = b""
        with os.fdopen(self._from_browser, "rb", buffering=0) as pipe:
            while True:
                chunk = pipe.read(1 << 16)
                if not chunk:
                    break
                buffer += chunk
                while b"\0" in buffer:
                    message, buffer = buffer.split(b"\0", 1)
                    self._dispatch(json.loads(message))
        with self._lock:
            for waiting in self._replies.values():
                waiting.put({"error": {"message": "the browser has gone"}})

    def _dispatch(self, message):
        with self._lock:
            if "id" in message:
                waiting = self._replies.pop(message["id"], None)
                if waiting is not None:
                    waiting.put(message)
                return
            events = self._events.get(message.get("sessionId", ""))
        if events is not None:
            events.put((message["method"], message.get("params", {})))

    def send(self, method, session=None, timeout=60, **params):
        message_id = next(self._ids)
        waiting = queue.Queue()
        message = {"id": message_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        with self._lock:
            self._replies[message_id] = waiting
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        try:
            reply = waiting.get(timeout=timeout)
        except queue.Empty:
            raise ProtocolError(f"{method}: no answer in {timeout} s") from None
        if "error" in reply:
            raise ProtocolError(f"{method}: {reply['error'].get('message')}")
        return reply.get("result", {})

    def new_page(self, width=1024, height=768):
        target = self.send("Target.createTarget", url="about:blank")["targetId"]
        session = self.send("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        with self._lock:
            self._events[session] = queue.Queue()
        page = Page(self, session, target)
        page.send("Page.enable")
        page.send("Runtime.enable")
        page.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)
        return page

    def events(self, session):
        return self._events[session]

    def pids(self):
        """The browser's process and all of its descendants."""
        found = [self.process.pid]
        for pid in found:
            try:
                with open(f"/proc/{pid}/task/{pid}/children") as children:
                    found.extend(int(child) for child in children.read().split())
            except OSError:
                pass
        return found

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
        except (ProtocolError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Page:
    def __init__(self, browser, session, target):
        self.browser = browser
        self.session = session
        self.target = target
        self.console = []     # the page's console messages, as text
        self.exceptions = []  # uncaught exceptions, as text

    def send(self, method, **params):
        return self.browser.send(method, session=self.session, **params)

    def _drain(self, wanted=None, timeout=0.0):
        """Takes in the page's events; returns the first one named `wanted`."""
        events = self.browser.events(self.session)
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                method, params = events.get(timeout=max(left, 0)) if left > 0 else events.get_nowait()
            except queue.Empty:
                return None
            if method == "Runtime.consoleAPICalled":
                self.console.append(" ".join(str(arg.get("value", arg.get("description", "")))
                                             for arg in params.get("args", [])))
            elif method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                self.exceptions.append(details.get("exception", {}).get("description")
                                       or details.get("text", ""))
            if method == wanted:
                return params

    def navigate(self, url, timeout=30):
        self._drain()
        self.send("Page.navigate", url=url)
        if self._drain("Page.loadEventFired", timeout) is None:
            raise ProtocolError(f"{url} did not load in {timeout} s")

    def evaluate(self, expression, await_promise=False):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        self._drain()
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise ProtocolError(f"{expression}: "
                                f"{details.get('exception', {}).get('description', details.get('text'))}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30, interval=0.02):
        """Polls `expression` until it is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"{expression} stayed false for {timeout} s; "
                                   f"state {self.evaluate('window.vandrelmoor && vandrelmoor.state')!r}, "
                                   f"notice {self.evaluate('window.vandrelmoor && vandrelmoor.notice')!r}, "
                                   f"exceptions {self.exceptions}, console {self.console[-5:]}")
            time.sleep(interval)

    def press(self, name, held=0):
        """Presses and releases the key the key script calls `name`, with the modifier
        bits `held` held down (8: Shift)."""
        down = key_event(name, held)
        self.send("Input.dispatchKeyEvent", **down)
        up = {k: v for k, v in down.items() if k not in ("text", "unmodifiedText")}
        up["type"] = "keyUp"
        self.send("Input.dispatchKeyEvent", **up)

    def click(self, x, y):
        """The mouse's left button pressed and let go at (x, y) CSS pixels."""
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def touch_screen(self, width, height):
        """Makes the page a phone's: a touch screen of width x height CSS pixels, two
        device pixels each (a page loaded after it knows it for a touch screen)."""
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=2, mobile=True)
        self.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def tap(self, x, y):
        """A finger touches the screen at (x, y) CSS pixels and lifts."""
        self.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def screen(self):
        """The frame as the page shows it: (width, height, RGBA bytes)."""
        shot = self.evaluate("vandrelmoor.screen()")
        return shot["width"], shot["height"], base64.b64decode(shot["rgba"])


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Notes each request's path and status in `requests`; a file whose name starts with
    one of the `types` keys is sent as that content type. `kept_misses`: a file that is
    not there is said to stay missing for an hour, which the browser's cache keeps."""

    def __init__(self, *args, requests, types, kept_misses, **kwargs):
        self._requests = requests
        self._types = types
        self._kept_misses = kept_misses
        super().__init__(*args, **kwargs)

    def send_error(self, code, message=None, explain=None):
        self._missing = code == 404
        super().send_error(code, message, explain)

    def end_headers(self):
        if self._kept_misses and getattr(self, "_missing", False):
            self.send_header("Cache-Control", "max-age=3600")
        super().end_headers()

    def guess_type(self, path):
        name = os.path.basename(path)
        for prefix, kind in self._types.items():
            if name.startswith(prefix):
                return kind
        return super().guess_type(path)

    def log_request(self, code="-", size="-"):
        self._requests.append((self.command, self.path, int(code) if str(code).isdigit() else code))

    def log_message(self, *args):
        pass


class Site:
    """Serves `folder` on 127.0.0.1 on a port of its own, in a thread, as
    `python3 -m http.server` would; `requests` lists (method, path, status) as served."""

    def __init__(self, folder, types=None, kept_misses=False):
        self.requests = []
        handler = functools.partial(_QuietHandler, directory=str(folder),
                                    requests=self.requests, types=types or {},
                                    kept_misses=kept_misses)
        socketserver.ThreadingTCPServer.allow_reuse_address = True
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}/"
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
