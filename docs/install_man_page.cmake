# SPDX-License-Identifier: GPL-2.0-or-later
# Run when installing: fills in the manual page with the paths of this install (its FILES
# section names them) and installs it compressed, as Debian keeps manual pages. Expects
# VANDRELMOOR_MAN_IN (the template), VANDRELMOOR_MAN_WORK (a scratch folder in the build
# tree), VANDRELMOOR_GZIP, PROJECT_VERSION, the configured VANDRELMOOR_BINDIR,
# VANDRELMOOR_LIBEXECDIR, VANDRELMOOR_DATADIR and VANDRELMOOR_MANDIR, and the command's
# folder rule beside the stage programs.
include("${CMAKE_CURRENT_LIST_DIR}/../hosts/launcher/command_dir.cmake")

# A configured folder as an absolute path under this install's prefix.
function(vandrelmoor_installed out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${vandrelmoor_prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

vandrelmoor_installed(VANDRELMOOR_COMMAND_PATH "${VANDRELMOOR_COMMAND_DIR}/vandrelmoor")
vandrelmoor_installed(VANDRELMOOR_PROGRAMS_DIR "${VANDRELMOOR_LIBEXECDIR}/vandrelmoor")
vandrelmoor_installed(VANDRELMOOR_PICTURES_DIR "${VANDRELMOOR_DATADIR}/vandrelmoor")
vandrelmoor_installed(VANDRELMOOR_DOC_DIR "${VANDRELMOOR_DATADIR}/doc/vandrelmoor")
vandrelmoor_installed(man_dir "${VANDRELMOOR_MANDIR}/man6")

# A scratch folder of this install's own: installs into other places may run at the same
# time from the same build tree (the install tests do), each with its own paths.
string(SHA1 destination "$ENV{DESTDIR}${vandrelmoor_prefix}")
set(work "${VANDRELMOOR_MAN_WORK}/${destination}")
file(MAKE_DIRECTORY "${work}")
configure_file("${VANDRELMOOR_MAN_IN}" "${work}/vandrelmoor.6" @ONLY)
# -n leaves the name and time out, so the page is the same from one install to the next.
execute_process(COMMAND "${VANDRELMOOR_GZIP}" -9n -c "${work}/vandrelmoor.6"
                OUTPUT_FILE "${work}/vandrelmoor.6.gz"
                RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip of the manual page failed: ${gzip_status}")
endif()
file(INSTALL DESTINATION "${man_dir}" TYPE FILE FILES "${work}/vandrelmoor.6.gz")
file(REMOVE_RECURSE "${work}")
