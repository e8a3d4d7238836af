# SPDX-License-Identifier: GPL-2.0-or-later
# Run when installing: sets VANDRELMOOR_COMMAND_DIR, the folder under the prefix for the
# `vandrelmoor` command, from the prefix the install has (`cmake --install --prefix`, or
# the Debian package's /usr, staged under DESTDIR). Debian keeps the commands of games in
# /usr/games, so under the prefix /usr the command goes to games/; under any other prefix
# (~/.local, /usr/local, /opt/...) to the bin folder, where PATH finds it. games/ and bin/
# both lie one level below the prefix, so the command's relative paths to the stage
# programs and the pictures hold in either. Expects VANDRELMOOR_BINDIR (the configured
# CMAKE_INSTALL_BINDIR); a bin folder of one's own choosing is always kept.
string(REGEX REPLACE "(.)/+$" "\\1" vandrelmoor_prefix "${CMAKE_INSTALL_PREFIX}")
if(vandrelmoor_prefix STREQUAL "/usr" AND VANDRELMOOR_BINDIR STREQUAL "bin")
  set(VANDRELMOOR_COMMAND_DIR games)
else()
  set(VANDRELMOOR_COMMAND_DIR "${VANDRELMOOR_BINDIR}")
endif()
