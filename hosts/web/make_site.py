#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Lays out the browser build's static site: every file named by its content hash, and
index.html holding the site's manifest (the programs, the pictures and each file's name
on the server, size and integrity hash), so that a page only ever loads the files of its
own build, whatever a browser or a proxy kept from an earlier one.

  make_site.py SITE TEMPLATE PROGRAMS PICTURES NAME=PATH...

PROGRAMS and PICTURES are CMake lists (`;` between names). Each NAME=PATH puts the file
PATH into the site as NAME with its hash before the extension (pictures/title.gif
becomes pictures/title.0123456789abcdef.gif). Files of earlier builds are removed from
SITE: what is left is exactly this build's site."""

import base64
import hashlib
import json
import sys
from pathlib import Path, PurePosixPath

# Sixteen hex digits (64 bits) of SHA-256 tell a build's file from another's.
HASH_DIGITS = 16

# The template's place holders for the page's own files.
PAGE_FILES = {"@PAGE_SCRIPT@": "vandrelmoor.js", "@PAGE_STYLE@": "vandrelmoor.css",
              "@PAGE_ICON@": "icon.png"}


def hashed_name(name, digest):
    path = PurePosixPath(name)
    return str(path.with_name(f"{path.stem}.{digest[:HASH_DIGITS]}{path.suffix}"))


def write_if_changed(path, data):
    if path.is_file() and path.read_bytes() == data:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def main(argv):
    if len(argv) < 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    site, template = Path(argv[1]), Path(argv[2])
    programs = [name for name in argv[3].split(";") if name]
    pictures = [name for name in argv[4].split(";") if name]
    files = {}
    kept = {site / "index.html"}
    for pair in argv[5:]:
        name, _, source = pair.partition("=")
        data = Path(source).read_bytes()
        digest = hashlib.sha256(data)
        url = hashed_name(name, digest.hexdigest())
        files[name] = {"url": url, "bytes": len(data),
                       "integrity": "sha256-" + base64.b64encode(digest.digest()).decode()}
        write_if_changed(site / url, data)
        kept.add(site / url)
    for name in [f"{program}.{kind}" for program in programs for kind in ("js", "wasm")] + \
            [f"pictures/{picture}" for picture in pictures] + list(PAGE_FILES.values()):
        if name not in files:
            print(f"make_site.py: no file given for {name}", file=sys.stderr)
            return 2

    manifest = {"programs": programs, "pictures": pictures, "files": files}
    page = template.read_text()
    # The JSON sits in a <script> element: "</" may not appear in it.
    page = page.replace("@VANDRELMOOR_SITE_JSON@",
                        json.dumps(manifest, sort_keys=True).replace("</", "<\\/"))
    for holder, name in PAGE_FILES.items():
        page = page.replace(holder, files[name]["url"])
    write_if_changed(site / "index.html", page.encode())

    for path in sorted(site.rglob("*"), reverse=True):
        if path.is_file() and path not in kept:
            path.unlink()
        elif path.is_dir() and not any(path.iterdir()):
            path.rmdir()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
