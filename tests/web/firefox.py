# SPDX-License-Identifier: GPL-2.0-or-later
"""A headless Firefox driven through Marionette, its own remote protocol (length-prefixed
JSON over a TCP port on 127.0.0.1; no driver program, no browser download): the system's
firefox-esr with a fresh profile that asks the network for nothing."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
from pathlib import Path

FIREFOX = os.environ.get("VANDRELMOOR_FIREFOX", "/usr/bin/firefox-esr")

# A profile that stays off the network (updates, telemetry, safe browsing, captive portal
# checks) and opens Marionette on a free port, named in the profile's MarionetteActivePort.
_PREFERENCES = {
    "marionette.port": 0,
    "app.update.disabledForTesting": True,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "browser.newtabpage.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/",
}


class MarionetteError(RuntimeError):
    pass


class Firefox:
    """One headless Firefox with a fresh profile and a WebDriver session in its window;
    close() ends it and removes the profile."""

    def __init__(self, timeout=60):
        if not os.access(FIREFOX, os.X_OK):
            raise RuntimeError(f"{FIREFOX} is missing: install Debian's firefox-esr package")
        self._profile = Path(tempfile.mkdtemp(prefix="vandrelmoor-firefox-"))
        (self._profile / "user.js").write_text("".join(
            f"user_pref({json.dumps(name)}, {json.dumps(value)});\n"
            for name, value in _PREFERENCES.items()))
        env = dict(os.environ, MOZ_HEADLESS="1")
        env.pop("DISPLAY", None)
        self.process = subprocess.Popen(
            [FIREFOX, "--headless", "--marionette", "--no-remote", "--profile", str(self._profile),
             "about:blank"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = self._profile / "MarionetteActivePort"
        deadline = time.monotonic() + timeout
        while not port_file.is_file() or not port_file.read_text().strip():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("Firefox did not open its Marionette port")
            time.sleep(0.1)
        self._socket = socket.create_connection(("127.0.0.1", int(port_file.read_text())),
                                                timeout=timeout)
        self._buffer = b""
        self._ids = 0
        self._receive()  # the server's greeting
        self.send("WebDriver:NewSession", capabilities={"alwaysMatch": {"acceptInsecureCerts": True}})

    def _receive(self):
        while b":" not in self._buffer:
            self._read()
        length, _, rest = self._buffer.partition(b":")
        while len(rest) < int(length):
            self._read()
            length, _, rest = self._buffer.partition(b":")
        self._buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def _read(self):
        chunk = self._socket.recv(1 << 16)
        if not chunk:
            raise MarionetteError("Firefox closed the connection")
        self._buffer += chunk

    def send(self, command, **params):
        self._ids += 1
        body = json.dumps([0, self._ids, command, params]).encode()
        self._socket.sendall(str(len(body)).encode() + b":" + body)
        while True:
            reply = self._receive()
            if reply[0] == 1 and reply[1] == self._ids:
                break
        if reply[2]:
            raise MarionetteError(f"{command}: {reply[2].get('message', reply[2])}")
        result = reply[3]
        return result.get("value", result) if isinstance(result, dict) else result

    def navigate(self, url):
        self.send("WebDriver:Navigate", url=url)

    def evaluate(self, expression):
        return self.send("WebDriver:ExecuteScript", script=f"return ({expression});", args=[])

    def wait_for(self, expression, timeout=30, interval=0.05):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"{expression} stayed false for {timeout} s")
            time.sleep(interval)

    def set_viewport(self, width, height):
        """Sizes the window so that the page's viewport is width x height CSS pixels."""
        for _ in range(3):
            inner = self.evaluate("[innerWidth, innerHeight]")
            if inner == [width, height]:
                return
            outer = self.send("WebDriver:GetWindowRect")
            self.send("WebDriver:SetWindowRect", width=outer["width"] + width - inner[0],
                      height=outer["height"] + height - inner[1])
        inner = self.evaluate("[innerWidth, innerHeight]")
        if inner != [width, height]:
            raise MarionetteError(f"the viewport is {inner}, not {[width, height]}")

    def close(self):
        try:
            if getattr(self, "_socket", None):
                try:
                    self.send("Marionette:Quit")
                except (MarionetteError, OSError):
                    pass
                self._socket.close()
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
