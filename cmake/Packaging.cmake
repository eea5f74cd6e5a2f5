# CPack configuration: in a release build directory, `cpack -G DEB` makes the
# Debian binary package (its version and changelog come from
# cmake/debian/changelog; the copyright file is LICENSE in Debian's format),
# and in a Windows build `cpack -G ZIP` the Windows zip: kvtocvl.exe,
# kvtocvl-dump.exe, README.md and LICENSE in one folder.

set(KVTOCVL_MAINTAINER "the kvtocvl authors <kvtocvl@example.org>"
    CACHE STRING "Maintainer of the Debian package")

set(CPACK_PACKAGE_NAME kvtocvl)
set(CPACK_PACKAGE_VENDOR "the kvtocvl authors")
set(CPACK_PACKAGE_CONTACT "${KVTOCVL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "move a Kavrin mailer's FidoNet setup into a Corvale board")
set(CPACK_PACKAGE_DESCRIPTION
    "kvtocvl reads the binary configuration of the Kavrin front-end mailer and
writes the tables of the FidoNet module of a Corvale bulletin-board system:
phone translations, file-request paths, magic names, nodelists, origins,
addresses and echo areas. It marks the echo conferences as FidoNet
conferences, writes the passthru table and adds one board user per mailer
link. The board's DOS names are mapped onto host directories.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/scratch/")

if(WIN32)
  # kvtocvl-1.05-windows-x86_64.zip, unpacking into a folder of that name.
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" KVTOCVL_PROCESSOR)
  set(CPACK_PACKAGE_FILE_NAME "kvtocvl-${PROJECT_VERSION}-windows-${KVTOCVL_PROCESSOR}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()

# The first line of the changelog, "kvtocvl (1.05) unstable; urgency=medium",
# gives the package version; it must be this project's version. The package
# is native (built by upstream from its own tree), so the version has no
# Debian revision and the changelog is installed as changelog.gz; a revision
# ("1.05-2") would make it changelog.Debian.gz.
set(KVTOCVL_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/cmake/debian)
file(STRINGS ${KVTOCVL_DEBIAN_DIR}/changelog KVTOCVL_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KVTOCVL_CHANGELOG_TOP MATCHES "^kvtocvl \\(([^-)]+)(-([^)]+))?\\)")
  message(FATAL_ERROR "cmake/debian/changelog: no version on the first line")
endif()
set(CPACK_DEBIAN_PACKAGE_VERSION ${CMAKE_MATCH_1})
set(KVTOCVL_DEBIAN_CHANGELOG changelog)
if(CMAKE_MATCH_3)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_3})
  set(KVTOCVL_DEBIAN_CHANGELOG changelog.Debian)
endif()
if(NOT CPACK_DEBIAN_PACKAGE_VERSION STREQUAL PROJECT_VERSION)
  message(WARNING "cmake/debian/changelog is for version ${CPACK_DEBIAN_PACKAGE_VERSION}, "
                  "the project is ${PROJECT_VERSION}: add a changelog entry before packaging")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVTOCVL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

# Installed only into the package: Debian's copyright file and the compressed
# changelog (reproducible: gzip -n, no name or time stamp).
set(KVTOCVL_DEBIAN_DOCS ${PROJECT_BINARY_DIR}/debian-docs)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE KVTOCVL_LICENSE_TEXT)
if(NOT KVTOCVL_LICENSE_TEXT MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n")
  message(FATAL_ERROR "LICENSE: expected the MIT licence with one copyright line")
endif()
set(KVTOCVL_COPYRIGHT "${CMAKE_MATCH_1}")
string(LENGTH "${CMAKE_MATCH_0}" KVTOCVL_NOTICE_LENGTH)
string(SUBSTRING "${KVTOCVL_LICENSE_TEXT}" ${KVTOCVL_NOTICE_LENGTH} -1 KVTOCVL_LICENSE_TEXT)
string(REGEX REPLACE "\n+$" "" KVTOCVL_LICENSE_TEXT "${KVTOCVL_LICENSE_TEXT}")
string(REPLACE "\n\n" "\n.\n" KVTOCVL_LICENSE_TEXT "${KVTOCVL_LICENSE_TEXT}")
string(REPLACE "\n" "\n " KVTOCVL_LICENSE_TEXT "${KVTOCVL_LICENSE_TEXT}")
file(WRITE ${KVTOCVL_DEBIAN_DOCS}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kvtocvl

Files: *
Copyright: ${KVTOCVL_COPYRIGHT}
License: Expat

License: Expat
 ${KVTOCVL_LICENSE_TEXT}
")
install(FILES ${KVTOCVL_DEBIAN_DOCS}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
if(KVTOCVL_GZIP)
  add_custom_command(
    OUTPUT ${KVTOCVL_DEBIAN_DOCS}/${KVTOCVL_DEBIAN_CHANGELOG}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${KVTOCVL_DEBIAN_DIR}/changelog
            ${KVTOCVL_DEBIAN_DOCS}/${KVTOCVL_DEBIAN_CHANGELOG}
    COMMAND ${KVTOCVL_GZIP} -9 -n -f ${KVTOCVL_DEBIAN_DOCS}/${KVTOCVL_DEBIAN_CHANGELOG}
    DEPENDS ${KVTOCVL_DEBIAN_DIR}/changelog
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
  add_custom_target(kvtocvl_debian_changelog ALL
                    DEPENDS ${KVTOCVL_DEBIAN_DOCS}/${KVTOCVL_DEBIAN_CHANGELOG}.gz)
  install(FILES ${KVTOCVL_DEBIAN_DOCS}/${KVTOCVL_DEBIAN_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
# The package holds what `cmake --install` installs and the Debian files above.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")

set(CPACK_GENERATOR DEB)
include(CPack)
