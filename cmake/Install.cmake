# Where the programs, their manual pages, the example machine files and the shell completion go
# (cmake --install), and the Debian package made from the same rules (cpack -G DEB).

include(GNUInstallDirs)

install(TARGETS volsum volsum16 volsumd drivemap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The X device and the terminal device, which volsum and volsum16 load when they open a window
# or take the terminal (at the place relative to bin/ they look for them).
if(TARGET pm_x11_module)
  install(TARGETS pm_x11_module pm_terminal_module LIBRARY DESTINATION ${VOLSUM_MODULE_DIR})
endif()
# The HTTP helper of a remote machine, where the programs look for it (../libexec/volsum).
install(TARGETS volsum-fetch RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/volsum)

install(FILES examples/office.toml examples/big-server.toml examples/troubled.toml
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Manual pages go in compressed, as a Debian package carries them (gzip -n: no name or time in
# the header, so a rebuild gives the same bytes). volsum16 shares the page of volsum.
set(VOLSUM_MAN_PAGES volsum.1 volsumd.1 drivemap.1 volsum-machine.5)
set(man_out ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${man_out})
set(man_outputs)
foreach(page IN LISTS VOLSUM_MAN_PAGES)
  add_custom_command(OUTPUT ${man_out}/${page}.gz
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${man_out}/${page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND man_outputs ${man_out}/${page}.gz)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${man_out}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})
file(CREATE_LINK volsum.1.gz ${man_out}/volsum16.1.gz SYMBOLIC)
install(FILES ${man_out}/volsum16.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# bash-completion loads a completion by the command's name: one file, under each name.
foreach(program volsum volsum16 volsumd)
  install(FILES completion/volsum DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program})
endforeach()

# The launcher entry, icons, AppStream metadata, copyright and changelog.
add_subdirectory(packaging)

set(CPACK_PACKAGE_NAME volsum)
set(CPACK_PACKAGE_VENDOR "VOLSUM developers")
set(CPACK_PACKAGE_CONTACT "VOLSUM developers <developers@volsum.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://volsum.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "capacity and free space of every drive, to the byte")
# Lines of at most 79 characters (the package adds one blank in front); an empty line is a
# paragraph break.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "VOLSUM lists the drives of the machine, one drive letter for each mounted\n"
    "volume, with capacity, free space, file system and label or network name.\n"
    "Local and network drives are listed apart with their totals and a grand\n"
    "total, added up to the byte.\n"
    "\n"
    "It comes as three programs:\n"
    " * volsum shows the listing in a dialog with a usage gauge and the buttons\n"
    "   Refresh, Quit and Help: in a window of its own on an X display (the\n"
    "   desktop's menu starts it there) or on the terminal;\n"
    " * volsum16 shows the same dialog without the gauge;\n"
    " * volsumd prints the listing on the console, in colour on a terminal and\n"
    "   as plain text into a file or a pipe.\n"
    "drivemap shows which mount each drive letter stands for. A machine file can\n"
    "describe a simulated machine to list instead of this one.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY volsum)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the libraries the programs and the device modules are linked with, each with the version
# its symbols need (dpkg-shlibdeps). The terminal descriptions (ncurses-base) are essential.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the programs load by name when first needed, which dpkg-shlibdeps cannot see:
# libblkid (the fallback label reader; the version of the newest call used), libcurl (the HTTP
# helper's transport for https and proxies; 7.85.0 for the protocol options given as text) and
# libtinfo (the colour console; named already for the terminal module, which links it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libblkid1 (>= 2.17.2), libcurl4 (>= 7.85.0)")
# A window on a display wants a monospaced font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core | fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, man-db")
include(CPack)
