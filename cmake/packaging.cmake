# Install rules and the Debian package built from them (`make package`).
# Paths come from GNUInstallDirs, so CMAKE_INSTALL_PREFIX and DESTDIR work as
# CMake users expect; CPack installs the same rules under /usr.
include(GNUInstallDirs)

set(CXA_PACKAGE_NAME "codex-assistant")
set(CXA_PACKAGE_MAINTAINER "Brelk <maintainers@brelk.bond>" CACHE STRING
    "Maintainer field of the Debian package and its changelog")
set(CXA_LINUX_FILES "${CMAKE_SOURCE_DIR}/packaging/linux")
set(CXA_PACKAGE_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${CXA_PACKAGE_NAME}")

install(TARGETS codex-assistant RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The developer tool travels with the app, so an installed copy can be
# checked command by command, but stays off PATH: it is not a user command.
install(TARGETS codex-assistant-dev
        RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/${CXA_PACKAGE_NAME}")

# The desktop finds the app through these: the entry (its StartupWMClass is
# the program class the window sets), the icon and the AppStream metainfo,
# all named by the app identifier.
install(FILES "${CXA_LINUX_FILES}/bond.brelk.codex-installer.desktop"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
install(FILES "${CXA_LINUX_FILES}/bond.brelk.codex-installer.svg"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps")
install(FILES "${CXA_LINUX_FILES}/bond.brelk.codex-installer.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo")

# The manual page and the changelog are installed compressed the way Debian
# wants them: gzip -9 without a time stamp, so the bytes are reproducible.
find_program(CXA_GZIP gzip REQUIRED)
set(CXA_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")
set(CXA_COMPRESSED_DOCS)
foreach(name codex-assistant.1 changelog)
  add_custom_command(
    OUTPUT "${CXA_PACKAGING_OUT}/${name}.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${CXA_LINUX_FILES}/${name}" "${CXA_PACKAGING_OUT}/${name}"
    COMMAND "${CXA_GZIP}" -9nf "${CXA_PACKAGING_OUT}/${name}"
    DEPENDS "${CXA_LINUX_FILES}/${name}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND CXA_COMPRESSED_DOCS "${CXA_PACKAGING_OUT}/${name}.gz")
endforeach()
add_custom_target(cxa_compressed_docs ALL DEPENDS ${CXA_COMPRESSED_DOCS})
install(FILES "${CXA_PACKAGING_OUT}/codex-assistant.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${CXA_PACKAGING_OUT}/changelog.gz" "${CXA_LINUX_FILES}/copyright"
        DESTINATION "${CXA_PACKAGE_DOC_DIR}")

# ---- the Debian package ----
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${CXA_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Brelk")
set(CPACK_PACKAGE_CONTACT "${CXA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop assistant that sets up the Codex coding agent")
set(CPACK_PACKAGE_DESCRIPTION
    "Codex 安装与配置助手 inspects the computer, downloads and opens the Codex\n"
    "installer packages, and writes Codex's config.toml and models.json for the\n"
    "DeepSeek official API or a NewAPI relay, always backing up first. It can\n"
    "also set a per-user proxy environment. The installer packages are for\n"
    "Apple-silicon Macs, while the configuration part works on Linux too.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The opener the app uses for links and folders.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")
include(CPack)
