# The Debian package: the application, its launcher, a desktop entry and an icon.
# scripts/package builds it with CPack and writes its .sha256 beside it.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/pebblewright.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/pebblewright.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

execute_process(COMMAND dpkg --print-architecture
                OUTPUT_VARIABLE PEBBLEWRIGHT_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT PEBBLEWRIGHT_DEB_ARCH)
  set(PEBBLEWRIGHT_DEB_ARCH amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pebblewright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tray application that captures ideas and hands them to coding agents")
set(CPACK_PACKAGE_CONTACT "Pebblewright maintainers <${PEBBLEWRIGHT_FEEDBACK_ADDRESS}>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PEBBLEWRIGHT_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6svg6, qt6-qpa-plugins, breeze-icon-theme, fonts-noto-cjk")
set(CPACK_DEBIAN_FILE_NAME "pebblewright_${PROJECT_VERSION}_${PEBBLEWRIGHT_DEB_ARCH}.deb")
include(CPack)
