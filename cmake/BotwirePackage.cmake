# Debian packages, made by `cpack -G DEB` in a build directory configured
# with -DCMAKE_INSTALL_PREFIX=/usr (so that the libraries land in the
# multiarch directory; cpack refuses any other), from the install rules of
# BotwireInstall.cmake:
#
#   botwire      the driver, the match program and the demo engine with
#                their manual pages (component "runtime"); Depends from
#                dpkg-shlibdeps (needs dpkg-dev and file)
#   botwire-dev  static libraries, headers, CMake and pkg-config files
#                (component "dev"); Depends on what a program built
#                against them needs: the RE2 and utf8proc development
#                packages and pkgconf
#
# Two packages, as Debian keeps programs apart from development files: a
# user who only runs the driver gets no compiler-side packages, and a
# program author gets the libraries without the programs. The libraries are
# static, so botwire-dev does not need botwire. Each package carries its
# machine-readable copyright file and its changelog under
# /usr/share/doc/PACKAGE/, and is checked by lintian in
# scripts/package_test.sh.

# The Maintainer field, "Name <address>". The default is a placeholder on a
# domain reserved for documentation (RFC 2606); a real build of packages to
# hand out sets its own: -DBOTWIRE_MAINTAINER="Jane Doe <jane@example.net>".
set(BOTWIRE_MAINTAINER "botwire maintainers <maintainers@example.org>" CACHE STRING
    "Maintainer of the Debian packages, as \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME botwire)
set(CPACK_PACKAGE_VERSION ${BOTWIRE_VERSION})
set(CPACK_PACKAGE_VENDOR "The botwire authors")
set(CPACK_PACKAGE_CONTACT "${BOTWIRE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BOTWIRE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cmake/package_config.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/package_config.cmake.in
               ${CMAKE_BINARY_DIR}/cmake/package_config.cmake @ONLY)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME botwire)
# "games" is for programs in /usr/games; these are tools around engines.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# Each description's first line is the package's synopsis.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "drives a Go engine over GTP
botwire starts a computer Go player (an engine) from a shell command line,
plays self-play games or replays an SGF record through the Go Text
Protocol, and checks the analysis the engine writes while it thinks.
botwire-match plays matches between two engines and rates them.
botwire-regress runs GTP regression suites (.tst files) against an engine.
botwire-demo-engine is a small Monte Carlo tree search engine to drive.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME botwire-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libre2-dev, libutf8proc-dev, pkgconf")
set(CPACK_COMPONENT_DEV_DESCRIPTION "botwire libraries: GTP engine link, SGF and board records
Static C++20 libraries with their headers, a CMake package
(find_package(botwire CONFIG)) and pkg-config files: botwire (an engine
child process and its GTP exchange), botwire-stonerec (board coordinates,
game records, the SGF reader and the engine analysis reader) and
botwire-textutil (text helpers).")

# The copyright file in Debian's machine-readable format, its licence text
# taken from LICENSE (the lines after the copyright line), and the
# changelog, compressed as Debian wants it (gzip -9n: no name, no time, so
# the same bytes every build).
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE botwire_license_lines)
set(botwire_license_text "")
set(botwire_after_notice FALSE)
foreach(line IN LISTS botwire_license_lines)
  if(botwire_after_notice)
    if(line STREQUAL "")
      string(APPEND botwire_license_text " .\n")
    else()
      string(APPEND botwire_license_text " ${line}\n")
    endif()
  elseif(line MATCHES "^Copyright ")
    set(botwire_after_notice TRUE)
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" botwire_license_text "${botwire_license_text}")
set(botwire_debian_dir ${CMAKE_BINARY_DIR}/debian)
file(CONFIGURE OUTPUT ${botwire_debian_dir}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: botwire
Upstream-Contact: ${BOTWIRE_MAINTAINER}

Files: *
Copyright: 2026 The botwire authors
License: Expat
${botwire_license_text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
               ${botwire_debian_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${botwire_debian_dir}/changelog.gz
  COMMAND gzip -9nc ${botwire_debian_dir}/changelog > ${botwire_debian_dir}/changelog.gz
  DEPENDS ${botwire_debian_dir}/changelog
  COMMENT "Debian changelog")
add_custom_target(botwire_debian_changelog ALL DEPENDS ${botwire_debian_dir}/changelog.gz)
foreach(component runtime dev)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${botwire_debian_dir}/copyright ${botwire_debian_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
endforeach()

include(CPack)
