# Debian packages, made by `cpack -G DEB` in the build directory from the
# install rules of BotwireInstall.cmake:
#
#   botwire      the driver, the match program and the demo engine
#                (component "runtime"); Depends from dpkg-shlibdeps
#                (needs dpkg-dev and file)
#   botwire-dev  static libraries, headers, CMake and pkg-config files
#                (component "dev"); Depends on what a program built
#                against them needs: the RE2 and utf8proc development
#                packages and pkgconf
#
# Two packages, as Debian keeps programs apart from development files: a
# user who only runs the driver gets no compiler-side packages, and a
# program author gets the libraries without the programs. The libraries are
# static, so botwire-dev does not need botwire.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME botwire)
set(CPACK_PACKAGE_VERSION ${BOTWIRE_VERSION})
set(CPACK_PACKAGE_VENDOR "botwire")
set(CPACK_PACKAGE_CONTACT "botwire maintainers <botwire@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME botwire)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# Each description's first line is the package's synopsis.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "drives a Go engine over GTP
botwire starts a computer Go player (an engine) from a shell command line,
plays self-play games or replays an SGF record through the Go Text
Protocol, and checks the analysis the engine writes while it thinks.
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

include(CPack)
