# The Debian package: the application, its launcher, a desktop entry, an icon, a manual
# page, and the copyright and changelog Debian asks for. scripts/package builds it with
# CPack (in a build folder of its own, with Debian's hardening flags) and writes its
# .sha256 beside it.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/pebblewright.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/pebblewright.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Compressed without a name or time stamp, so the same text gives the same bytes.
function(pebblewright_install_gzipped source name destination)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${compressed} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

set(PEBBLEWRIGHT_DEB_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/pebblewright)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${PEBBLEWRIGHT_DEB_DOC_DIR})
# A native package (the project is its own upstream): its changelog is changelog.gz.
pebblewright_install_gzipped(${CMAKE_SOURCE_DIR}/packaging/changelog changelog ${PEBBLEWRIGHT_DEB_DOC_DIR})
configure_file(${CMAKE_SOURCE_DIR}/packaging/pebblewright.1.in ${CMAKE_BINARY_DIR}/packaging/pebblewright.1 @ONLY)
pebblewright_install_gzipped(${CMAKE_BINARY_DIR}/packaging/pebblewright.1 pebblewright.1
                             ${CMAKE_INSTALL_MANDIR}/man1)

execute_process(COMMAND dpkg --print-architecture
                OUTPUT_VARIABLE PEBBLEWRIGHT_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT PEBBLEWRIGHT_DEB_ARCH)
  set(PEBBLEWRIGHT_DEB_ARCH amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pebblewright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tray application that captures ideas and hands them to coding agents")
set(CPACK_PACKAGE_DESCRIPTION [=[
Pebblewright sits in the system tray. Ctrl+Alt+Space opens a small floating
capture panel: type an idea and save it to a local inbox, queue it as the next
message of a Codex task, or copy it and bring Codex forward.

The inbox window reviews, searches, edits, archives and restores ideas. The
agents window lists the sessions of the coding agents found on this machine
(Codex, Claude Code and others), shows their transcripts and sends messages to
them. Ideas can stay in step between machines through a folder that a
file-sync tool carries, and a paired phone on the local network can read and
send to Codex tasks.]=])
set(CPACK_PACKAGE_CONTACT "Pebblewright maintainers <${PEBBLEWRIGHT_FEEDBACK_ADDRESS}>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PEBBLEWRIGHT_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6svg6, qt6-qpa-plugins")
# Large, and the application runs without them (see the README).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "breeze-icon-theme, fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "pebblewright_${PROJECT_VERSION}_${PEBBLEWRIGHT_DEB_ARCH}.deb")
include(CPack)
